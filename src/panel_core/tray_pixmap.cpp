/*
 * Moves each pixel's alpha byte from the end to the front, so 10, 20, 30, 255 becomes 255, 10, 20,
 * 30; a trailing partial pixel is dropped.
 */
#include "panel_core/tray_pixmap.h"

namespace vellum_quills {

std::vector<std::uint8_t> argb_from_rgba(const std::vector<std::uint8_t>& rgba) {
    std::vector<std::uint8_t> argb(rgba.size() - rgba.size() % 4);
    for (std::size_t index = 0; index + 3 < rgba.size(); index += 4) {
        argb[index] = rgba[index + 3];
        argb[index + 1] = rgba[index];
        argb[index + 2] = rgba[index + 1];
        argb[index + 3] = rgba[index + 2];
    }
    return argb;
}

}  // namespace vellum_quills
