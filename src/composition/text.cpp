#include "composition/text.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "common/ascii.h"

namespace vellum_quills::composition {

namespace {

bool is_ascii_white_space(unsigned char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

// ICU counts in int32_t; these keep the casts in one place. Texts handed to ICU are chunked below
// that limit.
std::int32_t to_int32(std::size_t value) { return static_cast<std::int32_t>(value); }

// The character starting at `index`, which is moved past it; an ill-formed sequence reads as a
// negative value and is passed over as one unit.
UChar32 next_character(std::string_view text, std::size_t& index) {
    // Look ahead at most four bytes so the offsets stay small whatever the text's length.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data() + index);
    const auto length = to_int32(std::min<std::size_t>(text.size() - index, 4));
    std::int32_t position = 0;
    UChar32 character = 0;
    U8_NEXT(bytes, position, length, character);
    index += static_cast<std::size_t>(position);
    return character;
}

// The character ending just before `index`, which is moved to its start.
UChar32 previous_character(std::string_view text, std::size_t& index) {
    // Look back at most four bytes so the offsets stay small whatever the text's length.
    const std::size_t window_start = index >= 4 ? index - 4 : 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data() + window_start);
    auto position = to_int32(index - window_start);
    UChar32 character = 0;
    U8_PREV(bytes, 0, position, character);
    index = window_start + static_cast<std::size_t>(position);
    return character;
}

// Final-sigma context never spans white space, so long texts are mapped in pieces that end just
// after a space or line break.
constexpr std::size_t max_chunk = std::size_t{1} << 28;

std::size_t chunk_length(std::string_view text) {
    if (text.size() <= max_chunk) return text.size();
    const std::size_t cut = text.substr(0, max_chunk).find_last_of(" \t\n\r");
    if (cut != std::string_view::npos && cut > 0) return cut + 1;
    // No break at all: cut on a character boundary.
    std::size_t boundary = max_chunk;
    while (boundary > 0 && (static_cast<unsigned char>(text[boundary]) & 0xC0) == 0x80) --boundary;
    return boundary;
}

}  // namespace

bool is_white_space(char32_t character) {
    if (character < 0x80) return is_ascii_white_space(static_cast<unsigned char>(character));
    return character <= 0x10FFFF && u_isUWhiteSpace(static_cast<UChar32>(character));
}

std::string_view trim_start(std::string_view text) {
    std::size_t index = 0;
    while (index < text.size()) {
        const auto byte = static_cast<unsigned char>(text[index]);
        if (byte < 0x80) {
            if (!is_ascii_white_space(byte)) break;
            ++index;
            continue;
        }
        std::size_t next = index;
        const UChar32 character = next_character(text, next);
        if (character < 0 || !u_isUWhiteSpace(character)) break;
        index = next;
    }
    return text.substr(index);
}

std::string_view trim_end(std::string_view text) {
    std::size_t index = text.size();
    while (index > 0) {
        const auto byte = static_cast<unsigned char>(text[index - 1]);
        if (byte < 0x80) {
            if (!is_ascii_white_space(byte)) break;
            --index;
            continue;
        }
        std::size_t previous = index;
        const UChar32 character = previous_character(text, previous);
        if (character < 0 || !u_isUWhiteSpace(character)) break;
        index = previous;
    }
    return text.substr(0, index);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

bool is_blank(std::string_view text) { return trim_start(text).empty(); }

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void append_lower(std::string& out, std::string_view text) {
    if (is_ascii(text)) {
        const std::size_t old_size = out.size();
        out.append(text);
        std::transform(out.begin() + static_cast<std::ptrdiff_t>(old_size), out.end(), out.begin() + static_cast<std::ptrdiff_t>(old_size),
                       ascii_lower);
        return;
    }
    icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(std::min<std::size_t>(text.size(), max_chunk)));
    while (!text.empty()) {
        const std::size_t length = chunk_length(text);
        UErrorCode status = U_ZERO_ERROR;
        // "" names the root locale, so the mapping never depends on the process locale.
        icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(text.data(), to_int32(length)), sink, nullptr, status);
        if (U_FAILURE(status)) {
            // Only an allocation failure gets here; keep the text rather than lose it.
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
}

std::string to_lower(std::string_view text) {
    std::string out;
    append_lower(out, text);
    return out;
}

std::size_t scalar_count(std::string_view text) {
    std::size_t count = 0;
    std::size_t index = 0;
    while (index < text.size()) {
        if (static_cast<unsigned char>(text[index]) < 0x80) {
            ++index;
        } else {
            (void)next_character(text, index);
        }
        ++count;
    }
    return count;
}

bool is_valid_utf8(std::string_view text) {
    std::size_t index = 0;
    while (index < text.size()) {
        if (static_cast<unsigned char>(text[index]) < 0x80) {
            ++index;
        } else if (next_character(text, index) < 0) {
            return false;
        }
    }
    return true;
}

std::string to_valid_utf8(std::string_view text) {
    if (is_valid_utf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t index = 0;
    while (index < text.size()) {
        const std::size_t start = index;
        if (static_cast<unsigned char>(text[index]) < 0x80) {
            ++index;
            out.push_back(text[start]);
        } else if (next_character(text, index) < 0) {
            out.append("\uFFFD");
        } else {
            out.append(text.substr(start, index - start));
        }
    }
    return out;
}

}  // namespace vellum_quills::composition
