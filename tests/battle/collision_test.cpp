/*
 * Checks the overlap test between one object and a list of targets, in the full mode and in the
 * band mode that compares heights alone. The full mode stores the object's last centre and sweeps
 * the box from there to the current one, so a fast shot cannot jump over a thin target. Results
 * therefore depend on earlier calls with the same object. The hits() helper runs one check and
 * returns how often the callback was called.
 */
#include "battle/collision.h"

#include <gtest/gtest.h>

#include "platform/runtime.h"

namespace battle {
namespace {

class CollisionTest : public ::testing::Test {
  protected:
    // A box of the given collision size centred at (x, y).
    std::shared_ptr<platform::Group> box(double x, double y, double w, double h) {
        auto g = platform::newGroup();
        g->x = x;
        g->y = y;
        g->game.xSize = w;
        g->game.ySize = h;
        return g;
    }
    int hits(platform::DisplayObject& object, std::vector<CollisionTarget> others,
             std::string_view mode = "full", bool stopAtFirst = false) {
        int count = 0;
        collisionCheck(
            object, others,
            [&](platform::DisplayObject&, const CollisionTarget&) {
                ++count;
                // The callback's answer decides whether the scan goes on to the next target.
                return !stopAtFirst;
            },
            mode);
        return count;
    }
    platform::Runtime runtime;
};

TEST_F(CollisionTest, SweptBoxCatchesWhatItPassedThrough) {
    auto shot = box(100, 200, 10, 10);
    auto target = box(130, 200, 8, 40);
    EXPECT_EQ(hits(*shot, {target}), 0) << "first test: the current box alone";
    // The jump from 100 to 160 sweeps the range 95 to 165, which covers the target's 126 to 134.
    // At either end alone the shot's box misses it.
    shot->x = 160;
    EXPECT_EQ(hits(*shot, {target}), 1);
    EXPECT_EQ(hits(*shot, {target}), 0) << "second test in a row: the current box alone";
}

TEST_F(CollisionTest, TouchingEdgesDoNotHit) {
    auto shot = box(100, 200, 10, 10);
    auto target = box(109, 200, 8, 10);  // left edge 105 = the shot's right edge
    EXPECT_EQ(hits(*shot, {target}), 0);
    // Boxes are given as left, right, top, bottom. A target that starts at 104 overlaps the right
    // edge at 105 by one; one that starts at 105 does not.
    EXPECT_TRUE(sweptHit({95, 105, 195, 205}, {95, 105, 195, 205}, {104, 110, 195, 205}));
    EXPECT_FALSE(sweptHit({95, 105, 195, 205}, {95, 105, 195, 205}, {105, 110, 195, 205}));
}

TEST_F(CollisionTest, BandTestIgnoresHorizontalDistance) {
    auto heroine = box(50, 200, 20, 60);
    auto far = box(350, 210, 20, 60);
    auto above = box(50, 100, 20, 40);  // bottom 120 < heroine's top 170
    // The heroine covers heights 170 to 230 and the far box 180 to 240, so they share a band in
    // spite of 300 between them.
    EXPECT_EQ(hits(*heroine, {far, above}, "Y"), 1);
    EXPECT_EQ(hits(*heroine, {far, above}, "x"), 1);
    EXPECT_FALSE(lastX(*heroine)) << "the band test keeps no previous centre";
}

TEST_F(CollisionTest, FalseFromTheCallbackStopsTheScan) {
    auto shot = box(100, 200, 100, 100);
    EXPECT_EQ(hits(*shot, {box(100, 200, 10, 10), box(110, 200, 10, 10)}, "full", true), 1);
}

TEST_F(CollisionTest, HiddenObjectIsNotTestedAndKeepsItsPreviousCentre) {
    auto shot = box(100, 200, 10, 10);
    // With this previous centre a sweep to 160 would cross the target at 130, so the zero below is
    // due to the object being hidden.
    setLastX(*shot, 40);
    setLastY(*shot, 200);
    shot->isVisible = false;
    shot->x = 160;
    EXPECT_EQ(hits(*shot, {box(130, 200, 8, 8)}), 0);
    EXPECT_EQ(lastX(*shot), 40.0);
}

TEST_F(CollisionTest, LastXAloneSweepsFromTheLeftEdgeAtItsOwnHeight) {
    auto arrow = box(150, 200, 40, 10);
    // Only the previous x is set, so the sweep uses the arrow's current height, 195 to 205. It
    // reaches the box at 60, which the arrow's own span of 130 to 170 does not, and passes above
    // the one at 240.
    setLastX(*arrow, 0);
    auto onLine = box(60, 200, 8, 8);
    auto belowLine = box(60, 240, 8, 8);
    EXPECT_EQ(hits(*arrow, {onLine, belowLine}), 1);
    EXPECT_EQ(lastX(*arrow), 150.0);
    EXPECT_EQ(lastY(*arrow), 200.0);
}

TEST_F(CollisionTest, DisplayedSizeStandsInForAMissingCollisionSize) {
    auto shot = box(100, 200, 10, 10);
    // No collision size is set here, so half the drawn width is taken: 100 less 15 is 85.
    auto rect = platform::newRect(100, 200, 30, 30);
    EXPECT_EQ(hits(*shot, {rect}), 1);
    EXPECT_DOUBLE_EQ(collisionBox(*rect).left, 85);
    EXPECT_DOUBLE_EQ(collisionBox(*rect).bottom, 215);
}

}  // namespace
}  // namespace battle
