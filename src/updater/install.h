#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>

#include "common/result.h"

namespace vellum_quills::updater {

// Replaces the executable at `installed` with `contents` in one step: the new file is written beside
// it, synced, given the installed file's permissions and renamed over it, so the path always holds
// either the old program or the whole new one. On failure nothing at `installed` has changed and no
// temporary file is left behind; the error is a sentence for the update dialog.
[[nodiscard]] Result<void> install_executable(const std::filesystem::path& installed,
                                              std::span<const std::byte> contents);

}  // namespace vellum_quills::updater
