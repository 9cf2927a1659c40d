#include "composition/json_writer.h"

#include <charconv>
#include <cstddef>

namespace vellum_quills::composition::json_writer {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at `bytes`, or, when it is broken, how many bytes
// to drop: the lead byte and the continuation bytes accepted before the first one that does not
// fit. The byte that broke the sequence is then read again on its own.
struct Sequence {
    bool valid;
    std::size_t length;
};

Sequence utf8_sequence(const unsigned char* bytes, std::size_t available) {
    const unsigned char lead = bytes[0];
    std::size_t length = 0;
    unsigned char second_low = 0x80;
    unsigned char second_high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) second_low = 0xA0;   // no overlong forms
        if (lead == 0xED) second_high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) second_low = 0x90;   // no overlong forms
        if (lead == 0xF4) second_high = 0x8F;  // nothing above U+10FFFF
    } else {
        return Sequence{false, 1};
    }
    for (std::size_t offset = 1; offset < length; ++offset) {
        if (offset >= available) return Sequence{false, offset};
        const unsigned char low = offset == 1 ? second_low : 0x80;
        const unsigned char high = offset == 1 ? second_high : 0xBF;
        if (bytes[offset] < low || bytes[offset] > high) return Sequence{false, offset};
    }
    return Sequence{true, length};
}

constexpr char hex_digits[] = "0123456789abcdef";

}  // namespace

void append_string(std::string& out, std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    out += '"';
    std::size_t run = 0;  // start of the bytes not yet appended, which need no escape
    std::size_t index = 0;
    while (index < size) {
        const unsigned char c = bytes[index];
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            ++index;
            continue;
        }
        if (c >= 0x80) {
            const Sequence sequence = utf8_sequence(bytes + index, size - index);
            if (sequence.valid) {
                index += sequence.length;
                continue;
            }
            out.append(text.data() + run, index - run);
            out += replacement_character;
            index += sequence.length;
            run = index;
            continue;
        }
        out.append(text.data() + run, index - run);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default: {
            const char escape[] = {'\\', 'u', '0', '0', hex_digits[c >> 4], hex_digits[c & 0x0F]};
            out.append(escape, sizeof escape);
        }
        }
        ++index;
        run = index;
    }
    out.append(text.data() + run, size - run);
    out += '"';
}

void append_integer(std::string& out, std::int64_t number) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    out.append(buffer, result.ptr);
}

void append_optional_integer(std::string& out, const std::optional<std::int64_t>& number) {
    if (number) append_integer(out, *number);
    else out += "null";
}

void append_bool(std::string& out, bool flag) { out += flag ? "true" : "false"; }

}  // namespace vellum_quills::composition::json_writer
