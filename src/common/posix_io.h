#pragma once

// Whole reads and writes over a file descriptor: the loops that go on after a short transfer or an
// interrupted call. A failure is Error::Filesystem with errno and the system's text for it.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace vellum_quills {

// Everything up to the end of input.
[[nodiscard]] Result<std::string> read_all(int descriptor);

[[nodiscard]] Result<void> write_all(int descriptor, std::span<const std::byte> bytes);
[[nodiscard]] Result<void> write_all(int descriptor, std::string_view text);

// Error::Filesystem for an errno value, with the system's text for it.
[[nodiscard]] Error system_error(int code);

}  // namespace vellum_quills
