#pragma once
// The tray icon's image in the form the desktop's tray takes it; pure, so it is tested without a display.

#include <cstdint>
#include <vector>

namespace vellum_quills {

// The icon as StatusNotifierItem's IconPixmap carries it: ARGB32 samples in network byte order.
[[nodiscard]] std::vector<std::uint8_t> argb_from_rgba(const std::vector<std::uint8_t>& rgba);

}  // namespace vellum_quills
