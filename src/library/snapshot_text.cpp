#include "library/snapshot_text.h"

#include <algorithm>
#include <vector>

#include "composition/text.h"

namespace vellum_quills::library {

std::string sqlite_folded_key(std::string_view key) {
    const auto first = key.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    key = key.substr(first, key.find_last_not_of(' ') - first + 1);
    std::string folded(key);
    for (char& byte : folded)
        if (byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte - 'A' + 'a');
    return folded;
}

std::string prompt_label(std::string_view name, std::string_view text) {
    if (const std::string_view trimmed = composition::trim(name); !trimmed.empty()) return std::string(trimmed);
    // Trimming also drops the carriage return of a CRLF line ending.
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (const std::string_view line = composition::trim(text.substr(start, end - start)); !line.empty())
            return std::string(line);
        start = end + 1;
    }
    return "Untitled prompt";
}

namespace {
// True when `inner` is a valid key as it stands: 1 to 40 ASCII bytes, no white space at either end
// and none of "{", "}", CR or LF. Such a key needs no trimming and has as many characters as bytes,
// which spares the full test for the keys that templates almost always hold.
bool plain_ascii_key(std::string_view inner) {
    if (inner.empty() || inner.size() > composition::max_key_length) return false;
    const auto is_space = [](char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); };
    if (is_space(inner.front()) || is_space(inner.back())) return false;
    return std::none_of(inner.begin(), inner.end(), [](char byte) {
        return static_cast<unsigned char>(byte) >= 0x80 || byte == '{' || byte == '}' || byte == '\n' || byte == '\r';
    });
}
}  // namespace

void find_markers(std::string_view text, std::vector<MarkerView>& found) {
    found.clear();
    std::size_t position = 0;
    // The first "}}" at or after the latest searched opening. It is also the first one after every
    // later opening that starts before it, so a failed candidate never searches again.
    std::size_t close = std::string_view::npos;
    while (true) {
        const std::size_t start = text.find("{{", position);
        if (start == std::string_view::npos) return;
        if (close == std::string_view::npos || start + 2 > close) {
            close = text.find("}}", start + 2);
            if (close == std::string_view::npos) return;
        }
        const std::string_view inner = text.substr(start + 2, close - start - 2);
        if (plain_ascii_key(inner)) {
            found.push_back(MarkerView{inner, start, close + 2});
            position = close + 2;
        } else if (inner.find_first_of("{}") == std::string_view::npos && composition::valid_key(inner)) {
            // The brace test comes first and stops at the first brace, which keeps the scan linear:
            // a failed candidate costs no more than the distance to the next "{".
            found.push_back(MarkerView{composition::trim(inner), start, close + 2});
            position = close + 2;
        } else {
            position = start + 2;
        }
    }
}

namespace {
// Finds the line of each marker in turn. Markers come in text order, so each search starts where the
// previous one stopped and a long line with many markers is scanned once, not once per marker.
class LineFinder {
public:
    explicit LineFinder(std::string_view text) : text_(text) {}

    // A marker stands alone when nothing but white space shares its line.
    bool stands_alone(const MarkerView& marker) {
        const std::size_t line_feed = text_.substr(scanned_, marker.start - scanned_).rfind('\n');
        if (line_feed != std::string_view::npos) line_start_ = scanned_ + line_feed + 1;
        scanned_ = marker.start;
        if (line_end_ < marker.end) {
            line_end_ = text_.find('\n', marker.end);
            if (line_end_ == std::string_view::npos) line_end_ = text_.size();
        }
        return composition::is_blank(text_.substr(line_start_, marker.start - line_start_)) &&
               composition::is_blank(text_.substr(marker.end, line_end_ - marker.end));
    }

private:
    std::string_view text_;
    std::size_t scanned_ = 0;
    std::size_t line_start_ = 0;
    std::size_t line_end_ = 0;
};
}  // namespace

std::string compose_resolved(std::string_view template_text, std::span<const MarkerView> markers,
                             std::span<const MarkerFill> fills, std::span<const std::int64_t> chosen) {
    if (markers.empty()) return std::string(template_text);
    std::string output;
    output.reserve(template_text.size());
    std::vector<std::size_t> emptied;
    std::size_t copied = 0;
    LineFinder lines(template_text);
    std::string block_value;
    for (std::size_t index = 0; index < markers.size(); ++index) {
        const MarkerView& marker = markers[index];
        const bool alone = lines.stands_alone(marker);
        std::string_view value = fills[index].text;
        if (fills[index].block) {
            block_value = composition::block_text(*fills[index].block, chosen, alone ? '\n' : ' ');
            value = block_value;
        }
        const std::string_view between = template_text.substr(copied, marker.start - copied);
        if (!value.empty() || alone) {
            output += between;
        } else if (!between.empty() && between.back() == ' ') {
            // An empty value inside a line takes one neighbouring space with it, so no double space
            // is left behind.
            output += between.substr(0, between.size() - 1);
        } else if (marker.end < template_text.size() && template_text[marker.end] == ' ') {
            output += between;
            copied = marker.end + 1;
            continue;
        } else {
            output += between;
        }
        if (value.empty() && alone) emptied.push_back(output.size());
        output += value;
        copied = marker.end;
    }
    output += template_text.substr(copied);
    if (emptied.empty()) return output;
    const bool ends_with_line_feed = !template_text.empty() && template_text.back() == '\n';
    return composition::remove_emptied_lines(output, emptied, ends_with_line_feed);
}

}  // namespace vellum_quills::library
