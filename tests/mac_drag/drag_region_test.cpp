#include "mac_drag/drag_region.h"

#include <vector>

#include <gtest/gtest.h>

namespace vellum_quills::mac_drag {
namespace {

TEST(DragRegion, APressMovesTheWindowOnlyInsideTheReportedRegion) {
    struct Row {
        const char* name;
        double width;
        double height;
        double x;
        double y;
        double strip_width;
        bool inside;
    };
    const std::vector<Row> rows = {
        {"before any report", 0, 0, 0, 0, 420, false},
        {"10 right, 10 below", 200, 48, 10, 10, 420, true},
        {"the top-left corner belongs to it", 200, 48, 0, 0, 420, true},
        {"the right edge does not", 200, 48, 200, 10, 420, false},
        {"the bottom edge does not", 200, 48, 10, 48, 420, false},
        {"left of the window", 200, 48, -1, 10, 420, false},
        {"above the window", 200, 48, 10, -1, 420, false},
        {"a region wider than the strip ends at its edge", 1000, 48, 419, 10, 420, true},
        {"past the strip's edge", 1000, 48, 420, 10, 420, false},
        {"below the strip", 200, 72, 10, 73, 420, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(in_drag_region(row.width, row.height, row.x, row.y, row.strip_width), row.inside);
    }
}

TEST(DragRegion, StoredRegionIsClampedAndUsedByTheStrip) {
    set_drag_region(-10, 100);
    EXPECT_EQ(DRAG_WIDTH, 0.0);
    EXPECT_EQ(DRAG_HEIGHT, 72.0);
    set_drag_region(200, 48);
    EXPECT_TRUE(in_drag_region(199.5, 47.5, 420));
    EXPECT_FALSE(in_drag_region(200, 10, 420));
    set_drag_region(0, 0);
}

}  // namespace
}  // namespace vellum_quills::mac_drag
