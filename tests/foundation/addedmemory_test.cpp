/*
 * Checks the performance meter and the developer overlay, both of which are display groups that
 * update themselves as frames run. The meter is driven through taps and through a replaceable
 * source of texture memory; the overlay through elapsed time and stored preferences. That source
 * and the preferences are global, so the tests reset the source when done and clear the
 * preferences before use.
 */
#include "foundation/addedmemory.h"

#include <gtest/gtest.h>

#include "foundation/config.h"
#include "foundation/preference.h"
#include "platform/runtime.h"
#include "platform/testing/harness.h"

namespace {

using namespace foundation;

TEST(Meter, Label) {
    // Fractions are cut, not rounded: 59.9 prints as 59 and 1873.7 as 001873. The middle number is
    // divided by a million, and all three are padded with zeros to a fixed width.
    EXPECT_EQ(meterLabel(59.9, 12345000, 1873.7), "59 012.34 001873");
    EXPECT_EQ(meterLabel(7, 0, 0), "07 000.00 000000");
}

TEST(Meter, TapsAlternateBetweenStoppedAndShown) {
    platform::testing::Harness h;
    loadAddedMemory();
    // The second load must not create a second meter.
    loadAddedMemory();
    auto m = loadedMeter();
    ASSERT_TRUE(m);
    EXPECT_EQ(h.findAll("meter").size(), 1u);
    EXPECT_DOUBLE_EQ(m->group()->alpha, 0.01);
    EXPECT_TRUE(m->added());
    auto b = m->group()->contentBounds();
    EXPECT_DOUBLE_EQ((b.xMin + b.xMax) / 2, 240);
    EXPECT_DOUBLE_EQ(b.yMin, 305);
    h.advance(100);
    EXPECT_NE(m->label()->text(), "00 00.00 000");
    EXPECT_NEAR(DISPLAY_FPS, 60, 3);

    // The meter starts out running but nearly invisible. The first tap stops it, the second starts
    // and shows it, and the third stops and hides it again.
    struct Step {
        bool added;
        double alpha;
    } steps[] = {{false, 0.01}, {true, 1}, {false, 0.01}};
    for (auto s : steps) {
        h.tap(240, 310);  // alpha 0.01 still takes taps
        h.step();
        EXPECT_EQ(m->added(), s.added);
        EXPECT_DOUBLE_EQ(m->group()->alpha, s.alpha);
    }
    const std::string frozen = m->label()->text();
    // The meter is stopped after the third tap, so even a new memory reading must not reach the
    // label.
    setTextureMemorySource([] { return 99000000.0; });
    h.advance(100);
    EXPECT_EQ(m->label()->text(), frozen);
    setTextureMemorySource(nullptr);
}

// Time stands still between frames: the meter must not divide by zero.
struct StillClock : platform::Clock {
    // Moves only when a test assigns it, whatever time the frames themselves are given.
    std::int64_t now = 0;
    std::int64_t mstime() const override { return now; }
    double wallSeconds() const override { return 0; }
    std::int64_t utcOffsetSeconds() const override { return 0; }
};

TEST(Meter, FramesInTheSameMillisecondChangeNothing) {
    auto clock = std::make_shared<StillClock>();
    platform::Runtime rt(platform::RuntimeOptions{.clock = clock});
    auto m = memoryMeter();
    // The meter was made at time 0, so this frame measures 20 ms, and 1000 / 20 = 50 frames per
    // second.
    clock->now = 20;
    rt.runFrame(20);
    const double fps = DISPLAY_FPS;
    EXPECT_DOUBLE_EQ(fps, 50);
    setTextureMemorySource([] { return 5000000.0; });
    // The clock still says 20, so no time has passed: the rate stays at 50 and the label does not
    // take up the new memory reading.
    rt.runFrame(20);
    EXPECT_DOUBLE_EQ(DISPLAY_FPS, fps);
    EXPECT_EQ(m->label()->text().substr(0, 9), "50 000.00");
    setTextureMemorySource(nullptr);
}

TEST(DeveloperOverlay, FadesForEverAndRereadsTheHearts) {
    platform::testing::Harness h;
    config().deviceId = "device-1";
    config().DOMAIN = "http://127.0.0.1";
    TempPreference.clearAll();
    TempPreference.set("info", "heart", 3);
    auto g = showDeveloperOverlay();
    ASSERT_EQ(g->numChildren(), 2u);
    auto server = std::dynamic_pointer_cast<platform::Text>(g->child(1));
    EXPECT_EQ(server->text(), "http://127.0.0.1 only simulator 3");
    EXPECT_DOUBLE_EQ(g->contentBounds().yMax, 320);
    EXPECT_DOUBLE_EQ(g->contentBounds().xMin, 0);
    EXPECT_EQ(server->font().name, "bold");
    EXPECT_EQ(server->font().size, 13);
    // The fade rises by 0.0005 per millisecond, so 505 ms gives about 0.25 and 1005 ms about 0.5.
    h.advance(505);
    EXPECT_NEAR(g->alpha, 0.25, 0.01);
    TempPreference.set("info", "heart", 4);
    // This lands above the overlay, which must bring itself back to the top of the stage.
    platform::newRect(0, 0, 10, 10);
    h.advance(500);
    EXPECT_NEAR(g->alpha, 0.5, 0.01);
    h.step();
    EXPECT_EQ(server->text(), "http://127.0.0.1 only simulator 4");
    EXPECT_EQ(h.rt().stage().children().back(), g);
    for (int i = 0; i < 5; ++i) h.advance(1000);
    EXPECT_TRUE(g->runningTransition().isActive());
    // The endless fade must stop with its group, or it would go on working on a removed object.
    g->removeSelf();
    h.advance(100);
    EXPECT_EQ(h.rt().activeTransitionCount(), 0u);
}

}  // namespace
