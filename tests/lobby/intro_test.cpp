// The splash: its fades on the virtual clock and its one report.
#include <gtest/gtest.h>

#include "entryroad_fixture.h"
#include "fixtures.h"
#include "lobby/intro.h"
#include "platform/runtime.h"

namespace {

using namespace entrytest;
namespace intro = lobby::intro;

// Drives the splash on the harness's virtual clock and collects its reports, so its fades and its
// ending can be checked at exact times. One test follows a full run, the other cuts two short.
struct IntroScreen : ::testing::Test {
    ftest::DocumentsFixture docs;
    std::vector<Report> reports;
    // Takes a time on the harness's clock, not a duration: going from 200 to 600 advances 400 ms.
    void advanceTo(double ms) {
        docs.harness.advance(ms - static_cast<double>(docs.harness.now()));
    }
};

TEST_F(IntroScreen, FadesInHoldsFadesOutAndReportsOnceAfterTwoSeconds) {
    auto splash = intro::init(keepReports(reports));
    auto picture = splash->picture();
    ASSERT_TRUE(picture);
    const auto b = picture->contentBounds();
    EXPECT_EQ(b.xMin, 0);
    EXPECT_EQ(b.yMin, 0);
    EXPECT_EQ(b.xMax, 480);
    EXPECT_EQ(b.yMax, 320);
    EXPECT_EQ(picture->alpha, 0);

    struct Step {
        // The fade out starts at 200 + 800 = 1000 ms, so 1500 is halfway (0.5) and 1950 leaves
        // 50/1000 = 0.05. One frame of the fade in moves alpha by about 0.08, hence the tolerance
        // of 0.1.
        double at, alpha;
    };
    // In over 200 ms, 800 ms held, out over 1000 ms; a frame is 16.7 ms.
    for (const Step& s : {Step{100, 0.5}, Step{200, 1}, Step{600, 1}, Step{1000, 1},
                          Step{1500, 0.5}, Step{1950, 0.05}}) {
        advanceTo(s.at);
        EXPECT_NEAR(picture->alpha, s.alpha, 0.1) << "at " << s.at;
        EXPECT_TRUE(reports.empty()) << "at " << s.at;
    }
    advanceTo(2040);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].name, "intro");
    EXPECT_EQ(reports[0].phase, "login");
    EXPECT_EQ(reports[0].target, splash);
    advanceTo(5000);
    EXPECT_EQ(reports.size(), 1u);

    splash->remove();
    EXPECT_TRUE(picture->isRemoved());
    EXPECT_FALSE(intro::current());
    splash->remove();
}

TEST_F(IntroScreen, ASplashRemovedOrReplacedEarlyReportsNothing) {
    auto first = intro::init(keepReports(reports));
    advanceTo(500);
    auto second = intro::init(keepReports(reports));
    EXPECT_TRUE(first->isRemoved());
    EXPECT_EQ(intro::current(), second);
    advanceTo(1200);
    second->remove();
    // Uninterrupted, the two would have reported near 2000 and 2500 ms, so by 4000 a surviving
    // timer would show.
    advanceTo(4000);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(docs.harness.rt().activeTimerCount(), 0u);
    EXPECT_EQ(docs.harness.rt().activeTransitionCount(), 0u);
}

}  // namespace
