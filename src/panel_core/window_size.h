#pragma once
// The window sizes the page may ask for, checked before they reach the toolkit: an X11 window is at
// most 32,767 device pixels wide and tall, and GTK ends the process when asked for more. The page's
// process draws the whole view into one buffer of four bytes a device pixel whose size must fit a
// signed 32-bit count of bytes; a window past that ends the page's process on every load, so the
// window's area is bounded too, with room to spare below that point.

#include <string_view>

#include "common/result.h"

namespace vellum_quills {

// The longest side of a native window, in device pixels.
inline constexpr int longest_window_side = 32767;
// The most device pixels a window may cover: 16,384 × 16,384, half of what the page's process can
// draw, and still more than four 8K screens side by side.
inline constexpr long long largest_window_area = 268435456;

struct WindowSize {
    int width = 0;
    int height = 0;

    bool operator==(const WindowSize&) const = default;
};

// `width` and `height` are the page's logical pixels (finite numbers) for `operation`, `scale` the
// window's device pixels per logical pixel. Each side is rounded to a whole pixel and must come to at
// least one pixel and at most `longest_window_side` device pixels; otherwise the error names the side.
//
// `kept` is the size, in logical pixels, that the window keeps as a floor whatever is asked: its
// minimum size when its size is set, its current size when its minimum size is set. Each side of the
// window then becomes the larger of the two, and that window must cover at most `largest_window_area`
// device pixels; otherwise the error names `width`, the limit and the size the window would have had.
[[nodiscard]] Result<WindowSize> checked_window_size(std::string_view operation, double width, double height,
                                                     int scale, WindowSize kept);

}  // namespace vellum_quills
