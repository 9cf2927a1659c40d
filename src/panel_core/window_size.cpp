#include "panel_core/window_size.h"

#include <algorithm>
#include <cmath>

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

Result<WindowSize> checked_window_size(std::string_view operation, double width, double height, int scale) {
    scale = std::max(scale, 1);
    VQ_TRY_ASSIGN(const int checked_width, checked_side(operation, "width", width, scale));
    VQ_TRY_ASSIGN(const int checked_height, checked_side(operation, "height", height, scale));
    return WindowSize{checked_width, checked_height};
}

}  // namespace vellum_quills
