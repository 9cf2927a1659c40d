/*
 * Turns stored strings into a comparison key and a display label, both returned as new strings
 * that own their characters.
 */
#include "library/snapshot_text.h"

#include <algorithm>

#include "common/ascii.h"
#include "composition/text.h"

namespace vellum_quills::library {

std::string sqlite_folded_key(std::string_view key) {
    const auto first = key.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    // Both searches find something here: in "  Ab " the first non-space is at 2 and the last at 3,
    // so two characters remain.
    key = key.substr(first, key.find_last_not_of(' ') - first + 1);
    std::string folded(key);
    std::transform(folded.begin(), folded.end(), folded.begin(), ascii_lower);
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
        // After the last line `end` is the text's size, so `start` becomes size + 1 and the loop
        // ends.
        start = end + 1;
    }
    return "Untitled prompt";
}

}  // namespace vellum_quills::library
