#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace vellum_quills::updater {

// Release archives are never larger than this once unpacked; a bigger entry is refused, not read.
inline constexpr std::uint64_t max_release_executable_size = 512ull * 1024 * 1024;

// Reads a gzip-compressed tar archive that must hold exactly one entry: the regular file
// `executable_name` (optionally written "./name"). Absolute names, names with "..", links, folders
// and any other entry are refused, so nothing in a release can reach outside the one file we install.
// Call only on bytes whose signature has been verified.
[[nodiscard]] Result<std::vector<std::byte>> extract_release_executable(
    std::span<const std::byte> archive, std::string_view executable_name,
    std::uint64_t max_size = max_release_executable_size);

}  // namespace vellum_quills::updater
