/*
 * Keeps the last reported region in two globals and tests presses against it, limiting the values
 * when they are stored.
 */
#include "mac_drag/drag_region.h"

#include <algorithm>

namespace vellum_quills::mac_drag {

double DRAG_WIDTH = 0.0;
double DRAG_HEIGHT = 0.0;

void set_drag_region(double width, double height) {
    DRAG_WIDTH = std::max(width, 0.0);
    // A height of 100 is stored as 72 and one of -5 as 0.
    DRAG_HEIGHT = std::min(std::max(height, 0.0), STRIP_HEIGHT);
}

bool in_drag_region(double width, double height, double x, double y, double strip_width) {
    return x >= 0.0 && x < std::min(width, strip_width) && y >= 0.0 && y < height;
}

bool in_drag_region(double x, double y, double strip_width) {
    return in_drag_region(DRAG_WIDTH, DRAG_HEIGHT, x, y, strip_width);
}

}  // namespace vellum_quills::mac_drag
