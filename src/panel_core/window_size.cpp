#include "panel_core/window_size.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "panel_core/command_texts.h"

namespace vellum_quills {

namespace {

Result<int> checked_side(std::string_view operation, std::string_view key, double value, int scale) {
    const int largest = longest_window_side / scale;
    const double rounded = std::round(value);
    if (!(rounded >= 1.0 && rounded <= largest)) {  // also false for NaN
        return fail(command_texts::invalid_argument(operation, key,
                                                    fmt::format("expected a number from 1 to {}", largest)));
    }
    return static_cast<int>(rounded);
}

}  // namespace

Result<WindowSize> checked_window_size(std::string_view operation, double width, double height, int scale,
                                       WindowSize kept) {
    scale = std::max(scale, 1);
    VQ_TRY_ASSIGN(const int checked_width, checked_side(operation, "width", width, scale));
    VQ_TRY_ASSIGN(const int checked_height, checked_side(operation, "height", height, scale));
    // The kept size comes from the toolkit and is not bounded by the checks above: 64 bits hold any
    // int side times a scale, and the area is compared as a double, exact far beyond the limit.
    const std::int64_t window_width = std::int64_t{std::max(checked_width, kept.width)} * scale;
    const std::int64_t window_height = std::int64_t{std::max(checked_height, kept.height)} * scale;
    if (static_cast<double>(window_width) * static_cast<double>(window_height) >
        static_cast<double>(largest_window_area)) {
        return fail(command_texts::invalid_argument(
            operation, "width",
            fmt::format("width × height must be at most {} device pixels (the window would be {} × {})",
                        largest_window_area, window_width, window_height)));
    }
    return WindowSize{checked_width, checked_height};
}

}  // namespace vellum_quills
