/*
 * Checks the conversion between content points and grid cells 10 units wide, whose rows count
 * upwards from the bottom edge at y = 320.
 */
#include "foundation/addedlocation.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using foundation::locationToUnit;
using foundation::UnitCell;
using foundation::unitToLocation;

// The expected columns fit ceil(x / 10) - 1, so x = 10 is still column 0 and 10.5 is column 1. The
// rows fit (320 - y) / 10 rounded half up and held to 32: y = 315 gives 0.5, hence row 1.
TEST(AddedLocation, PointsToCells) {
    struct Case {
        double x, y;
        UnitCell cell;
    } cases[] = {
        {0, 0, {-1, 32}},      {5, 320, {0, 0}},   {11, 316, {1, 0}},    {10, 315, {0, 1}},
        {10.5, 315.5, {1, 0}}, {480, 5, {47, 32}}, {-30, -30, {-1, 32}},
    };
    for (const auto& c : cases) {
        // Twice: the second answer comes from the remembered counts.
        EXPECT_EQ(locationToUnit(c.x, c.y), c.cell) << c.x << ", " << c.y;
        EXPECT_EQ(locationToUnit(c.x, c.y), c.cell) << c.x << ", " << c.y;
    }
}

TEST(AddedLocation, CellsToPointsAndBack) {
    auto origin = unitToLocation();
    EXPECT_DOUBLE_EQ(origin.x, 0);
    EXPECT_DOUBLE_EQ(origin.y, 320);
    // The answer is the centre of the block: x = (3 + 2 / 2) * 10 = 40 and y = 320 - (4 + 6 / 2) *
    // 10 = 250.
    auto block = unitToLocation(3, 4, 2, 6);
    EXPECT_DOUBLE_EQ(block.x, 40);
    EXPECT_DOUBLE_EQ(block.y, 250);
    for (int c : {0, 7, 47})
        for (int r : {0, 12, 31}) {
            // A cell's centre lies half a row up and that half rounds up, hence r + 1 on the way
            // back.
            auto p = unitToLocation(c, r, 1, 1);
            EXPECT_EQ(locationToUnit(p.x, p.y), (UnitCell{c, r + 1}));
        }
    EXPECT_DOUBLE_EQ(foundation::unitX(1), 6);
    EXPECT_DOUBLE_EQ(foundation::unitY(2.5), 15);
}

TEST(AddedLocation, FarAndUnreadableCoordinatesStillAnswer) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(locationToUnit(nan, nan), (UnitCell{-1, 32}));
    // The count of columns is capped at 100000000, so a huge x cannot overflow the integer.
    EXPECT_EQ(locationToUnit(1e15, 1e15).column, 100000000 - 1);
    EXPECT_EQ(locationToUnit(1e6, 0).column, 99999);
}

}  // namespace
