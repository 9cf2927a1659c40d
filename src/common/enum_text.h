#pragma once

// An enumeration and its texts, from one table of names indexed by the enumerators in order: the
// store, the page's JSON and the command line all read and write them through it.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace vellum_quills {

template <class Enum, std::size_t Count>
[[nodiscard]] constexpr std::string_view enum_text(Enum value, const std::array<std::string_view, Count>& names) {
    return names[static_cast<std::size_t>(value)];
}

// Names match byte for byte.
template <class Enum, std::size_t Count>
[[nodiscard]] constexpr std::optional<Enum> enum_named(std::string_view text,
                                                       const std::array<std::string_view, Count>& names) {
    for (std::size_t index = 0; index < Count; ++index)
        if (names[index] == text) return static_cast<Enum>(index);
    return std::nullopt;
}

}  // namespace vellum_quills
