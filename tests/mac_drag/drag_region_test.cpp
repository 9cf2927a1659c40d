/*
 * Checks a drag region that is kept in shared globals and read back by the hit test. Reports
 * written through set_drag_region land in DRAG_WIDTH and DRAG_HEIGHT; the short form of
 * in_drag_region reads them, while the long form takes the sizes as arguments. The globals outlive
 * a test, so the tests that write them put zeros back at the end.
 */
#include "mac_drag/drag_region.h"

#include <gtest/gtest.h>

namespace vellum_quills::mac_drag {
namespace {

TEST(DragRegion, StoresTheReportWithinTheStrip) {
    struct Case {
        double width, height, stored_width, stored_height;
    };
    // A height of 100 is cut to 72, but a width of 1000 is stored whole.
    const Case cases[] = {
        {-10, 100, 0, 72}, {200, -3, 200, 0}, {200, 48, 200, 48}, {1000, 72, 1000, 72}, {0.5, 71.9, 0.5, 71.9},
    };
    for (const Case& row : cases) {
        set_drag_region(row.width, row.height);
        EXPECT_EQ(DRAG_WIDTH, row.stored_width);
        EXPECT_EQ(DRAG_HEIGHT, row.stored_height);
    }
    set_drag_region(0, 0);
}

TEST(DragRegion, HitRuleIncludesTheLeftAndTopEdgesOnly) {
    struct Case {
        const char* name;
        double width, height, x, y, strip_width;
        bool hit;
    };
    // With width 1000 and strip 420, x = 419.5 hits and x = 420 misses: the smaller width is the
    // bound.
    const Case cases[] = {
        {"inside", 200, 48, 10, 10, 420, true},
        {"top-left corner", 200, 48, 0, 0, 420, true},
        {"right edge", 200, 48, 200, 10, 420, false},
        {"bottom edge", 200, 48, 10, 48, 420, false},
        {"left of the window", 200, 48, -1, 10, 420, false},
        {"above the strip", 200, 48, 10, -0.5, 420, false},
        {"no report yet", 0, 0, 0, 0, 420, false},
        {"wider than the strip", 1000, 48, 419.5, 10, 420, true},
        {"at the strip's right edge", 1000, 48, 420, 10, 420, false},
        {"below the strip", 1000, 72, 10, 80, 420, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(in_drag_region(row.width, row.height, row.x, row.y, row.strip_width), row.hit);
    }
}

TEST(DragRegion, TheStripReadsTheStoredRegion) {
    EXPECT_FALSE(in_drag_region(10, 10, 420));  // before any report every press reaches the page
    set_drag_region(200, 48);
    EXPECT_TRUE(in_drag_region(10, 10, 420));
    EXPECT_FALSE(in_drag_region(10, 48, 420));
    set_drag_region(0, 0);
}

}  // namespace
}  // namespace vellum_quills::mac_drag
