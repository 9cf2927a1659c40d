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
        {"the largest side", 600, 32767.4, 1, "600 x 32767"},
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
        EXPECT_EQ(outcome(checked_window_size("window.set_size", row.width, row.height, row.scale, {})), row.expected);
    }
}

// The page's process cannot draw a window of more than 2^29 device pixels, whatever its sides: the
// window that results from a call (the larger of each side of what is asked and what the window keeps)
// covers at most 16,384 × 16,384 device pixels.
TEST(WindowSize, TheWindowThatResultsStaysWithinTheAreaThePageCanDraw) {
    const auto too_large = [](const char* operation, const char* window) {
        return std::string("invalid args `width` for command `") + operation +
               "`: width × height must be at most 268435456 device pixels (the window would be " + window + ")";
    };
    struct Row {
        const char* name;
        const char* operation;
        double width;
        double height;
        int scale;
        WindowSize kept;  // the minimum size for set_size, the current size for set_min_size
        std::string expected;
    };
    const WindowSize min_size{320, 460};
    const WindowSize current{420, 800};
    const std::vector<Row> rows = {
        {"the largest square", "window.set_size", 16384, 16384, 1, min_size, "16384 x 16384"},
        {"one row more", "window.set_size", 16384, 16385, 1, min_size,
         too_large("window.set_size", "16384 × 16385")},
        {"the longest side, as tall as fits", "window.set_size", 32767, 8192, 1, min_size, "32767 x 8192"},
        {"the longest side, one row more", "window.set_size", 32767, 8193, 1, min_size,
         too_large("window.set_size", "32767 × 8193")},
        {"both sides the longest", "window.set_size", 32767, 32767, 1, min_size,
         too_large("window.set_size", "32767 × 32767")},
        {"a minimum size of the largest square", "window.set_min_size", 16384, 16384, 1, current, "16384 x 16384"},
        {"a minimum size past the limit", "window.set_min_size", 23200, 23200, 1, current,
         too_large("window.set_min_size", "23200 × 23200")},
        // Each call alone would fit; together they would make a window the page cannot draw.
        {"a size across a wide minimum size", "window.set_size", 8192, 32767, 1, {32767, 8192},
         too_large("window.set_size", "32767 × 32767")},
        {"a minimum size across a tall window", "window.set_min_size", 32767, 460, 1, {420, 8193},
         too_large("window.set_min_size", "32767 × 8193")},
        {"a small minimum size in a large window", "window.set_min_size", 330, 470, 1, {32767, 8192}, "330 x 470"},
        // Device pixels count: at scale 2 each logical pixel is four.
        {"the largest square at scale 2", "window.set_size", 8192, 8192, 2, min_size, "8192 x 8192"},
        {"one row more at scale 2", "window.set_size", 8192, 8193, 2, min_size,
         too_large("window.set_size", "16384 × 16386")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(outcome(checked_window_size(row.operation, row.width, row.height, row.scale, row.kept)),
                  row.expected);
    }
}

}  // namespace
}  // namespace vellum_quills
