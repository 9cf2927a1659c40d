#include "library/snapshot_text.h"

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
// Finds the line of each marker in turn. Markers come in text order, so each search starts where the
// previous one stopped and a long line with many markers is scanned once, not once per marker.
class LineFinder {
public:
    explicit LineFinder(std::string_view text) : text_(text) {}

    // A marker stands alone when nothing but white space shares its line.
    bool stands_alone(const composition::Marker& marker) {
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

std::string compose_resolved(std::string_view template_text, std::span<const composition::Marker> markers,
                             std::span<const composition::Block* const> blocks, std::span<const std::int64_t> chosen) {
    if (markers.empty()) return std::string(template_text);
    std::string output;
    output.reserve(template_text.size());
    std::vector<std::size_t> emptied;
    std::size_t copied = 0;
    LineFinder lines(template_text);
    for (std::size_t index = 0; index < markers.size(); ++index) {
        const composition::Marker& marker = markers[index];
        const bool alone = lines.stands_alone(marker);
        const std::string value =
            blocks[index] ? composition::block_text(*blocks[index], chosen, alone ? '\n' : ' ') : std::string();
        const std::string_view piece = template_text.substr(copied, marker.start - copied);
        if (!value.empty() || alone) {
            output += piece;
        } else if (!piece.empty() && piece.back() == ' ') {
            // An empty value inside a line takes one neighbouring space with it, so no double space
            // is left behind.
            output += piece.substr(0, piece.size() - 1);
        } else if (marker.end < template_text.size() && template_text[marker.end] == ' ') {
            output += piece;
            copied = marker.end + 1;
            continue;
        } else {
            output += piece;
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
