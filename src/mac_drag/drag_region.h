#pragma once

// The part of the window's top edge that moves the window: the free part of the page's own title
// bar, which the page reports with `set_drag_region`. Both values are in logical pixels from the
// window's top-left corner and are read and written on the main thread only, so they need no lock.

namespace vellum_quills::mac_drag {

// The height of the strip laid across the top of the window; the region never reaches below it.
inline constexpr double STRIP_HEIGHT = 72.0;

// Both 0 until the page's first report: every press then reaches the page.
extern double DRAG_WIDTH;
extern double DRAG_HEIGHT;

// Stores the page's report: the width at 0 or more, the height between 0 and STRIP_HEIGHT.
void set_drag_region(double width, double height);

// Whether a press at `x`, `y` (from the strip's top-left corner) on a strip `strip_width` wide falls
// in the region `width` × `height`. Its left and top edges belong to it, its right and bottom
// edges do not, and it is never wider than the strip.
[[nodiscard]] bool in_drag_region(double width, double height, double x, double y, double strip_width);

// The same with the stored region.
[[nodiscard]] bool in_drag_region(double x, double y, double strip_width);

}  // namespace vellum_quills::mac_drag
