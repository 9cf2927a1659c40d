#pragma once

// ASCII case folding: A to Z only, every other byte as it is. It is how SQLite's lower() and NOCASE
// fold, and how schemes and plain ASCII keys compare without the full Unicode rules.

#include <algorithm>
#include <string_view>

namespace vellum_quills {

[[nodiscard]] constexpr char ascii_lower(char byte) {
    return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

[[nodiscard]] constexpr bool ascii_equal_ignoring_case(std::string_view left, std::string_view right) {
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                      [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
}

// Negative, zero or positive as the folded bytes, taken as unsigned, order `left` before `right`.
[[nodiscard]] constexpr int ascii_compare_ignoring_case(std::string_view left, std::string_view right) {
    const std::size_t common = std::min(left.size(), right.size());
    for (std::size_t index = 0; index < common; ++index) {
        const int difference = static_cast<unsigned char>(ascii_lower(left[index])) -
                               static_cast<unsigned char>(ascii_lower(right[index]));
        if (difference != 0) return difference;
    }
    if (left.size() == right.size()) return 0;
    return left.size() < right.size() ? -1 : 1;
}

}  // namespace vellum_quills
