#pragma once
// The window sizes the page may ask for, checked before they reach the toolkit: an X11 window is at
// most 32,767 device pixels wide and tall, and GTK ends the process when asked for more.

#include <string_view>

#include "common/result.h"

namespace vellum_quills {

// The longest side of a native window, in device pixels.
inline constexpr int longest_window_side = 32767;

struct WindowSize {
    int width = 0;
    int height = 0;

    bool operator==(const WindowSize&) const = default;
};

// `width` and `height` are the page's logical pixels (finite numbers) for `operation`, `scale` the
// window's device pixels per logical pixel. Each side is rounded to a whole pixel and must come to at
// least one pixel and at most `longest_window_side` device pixels; otherwise the error names the side.
[[nodiscard]] Result<WindowSize> checked_window_size(std::string_view operation, double width, double height,
                                                     int scale);

}  // namespace vellum_quills
