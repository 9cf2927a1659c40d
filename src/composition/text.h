#pragma once

// Unicode helpers for UTF-8 text, independent of the process locale. Invalid UTF-8 never makes
// them fail: an ill-formed byte sequence is kept as it is and counts as one character.

#include <cstddef>
#include <string>
#include <string_view>

namespace vellum_quills::composition {

// True for the characters of the Unicode White_Space property (tab to carriage return, space,
// U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
[[nodiscard]] bool is_white_space(char32_t character);

// Views into `text` without White_Space characters at the start, at the end, or at both ends.
[[nodiscard]] std::string_view trim_start(std::string_view text);
[[nodiscard]] std::string_view trim_end(std::string_view text);
[[nodiscard]] std::string_view trim(std::string_view text);

// True when trimming leaves nothing.
[[nodiscard]] bool is_blank(std::string_view text);

[[nodiscard]] bool is_ascii(std::string_view text);

// The full Unicode default lowercase mapping of the root locale: one character may become several
// ("İ" becomes "i" and U+0307) and a capital sigma that ends a word becomes a final sigma.
[[nodiscard]] std::string to_lower(std::string_view text);
// Appends the lower-cased text to `out`, reusing its capacity.
void append_lower(std::string& out, std::string_view text);

// The number of Unicode scalar values (not bytes, not UTF-16 units).
[[nodiscard]] std::size_t scalar_count(std::string_view text);

// Well-formed UTF-8: no stray or missing continuation bytes, overlong forms or surrogates.
[[nodiscard]] bool is_valid_utf8(std::string_view text);
// `text` with each ill-formed sequence replaced by U+FFFD, for showing bytes of unknown encoding.
[[nodiscard]] std::string to_valid_utf8(std::string_view text);

}  // namespace vellum_quills::composition
