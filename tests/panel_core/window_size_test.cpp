#include "panel_core/window_size.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vellum_quills {
namespace {

// "W x H" or the error's text.
std::string outcome(const Result<WindowSize>& size) {
    if (!size) return size.error().to_string();
    return std::to_string(size->width) + " x " + std::to_string(size->height);
}

TEST(WindowSize, OnlySidesTheWindowCanTakeReachTheToolkit) {
    const std::string too_wide =
        "invalid args `width` for command `window.set_size`: expected a number from 1 to 32767";
    const std::string too_tall =
        "invalid args `height` for command `window.set_size`: expected a number from 1 to 32767";
    struct Row {
        const char* name;
        double width;
        double height;
        int scale;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"an ordinary size", 420, 800, 1, "420 x 800"},
        {"fractions round to whole pixels", 52.8, 459.5, 1, "53 x 460"},
        {"the largest side", 32767, 32767.4, 1, "32767 x 32767"},
        {"one pixel more", 32767.5, 600, 1, too_wide},
        {"40000", 40000, 600, 1, too_wide},
        {"1e9", 420, 1e9, 1, too_tall},
        {"beyond any integer", 1e300, 600, 1, too_wide},
        {"the smallest side", 0.5, 1, 1, "1 x 1"},
        {"zero", 0, 600, 1, too_wide},
        {"below half a pixel", 420, 0.4, 1, too_tall},
        {"negative", -500, 600, 1, too_wide},
        {"not a number", std::nan(""), 600, 1, too_wide},
        {"infinite", 420, std::numeric_limits<double>::infinity(), 1, too_tall},
        // Device pixels count: at scale 2 a logical side of 16,384 is 32,768 pixels on the screen.
        {"the largest side at scale 2", 16383, 600, 2, "16383 x 600"},
        {"too wide at scale 2", 16384, 600, 2,
         "invalid args `width` for command `window.set_size`: expected a number from 1 to 16383"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(outcome(checked_window_size("window.set_size", row.width, row.height, row.scale)), row.expected);
    }
}

}  // namespace
}  // namespace vellum_quills
