#include <gtest/gtest.h>

#include <vector>

#include "platform/runtime.h"
#include "platform/testing/harness.h"

using namespace platform;
using platform::testing::Harness;

TEST(Timer, FiresAfterDelayFromTheLoopNotFromTheCall) {
    Harness h;
    int fired = 0;
    performWithDelay(100, [&](const TimerEvent&) { ++fired; });
    EXPECT_EQ(fired, 0);
    h.advance(99);
    EXPECT_EQ(fired, 0);
    h.advance(17);
    EXPECT_EQ(fired, 1);
    h.advance(1000);
    EXPECT_EQ(fired, 1);
}

TEST(Timer, OneShotReportsLast) {
    Harness h;
    std::vector<TimerEvent> events;
    auto t = performWithDelay(50, [&](const TimerEvent& e) { events.push_back(e); });
    h.advance(200);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].count, 1);
    EXPECT_TRUE(events[0].last);
    EXPECT_FALSE(t.isActive());
}

TEST(Timer, RepeatingCatchesUpInOrderAndCountsLast) {
    Harness h;
    std::vector<std::pair<int, bool>> got;
    performWithDelay(
        100, [&](const TimerEvent& e) { got.emplace_back(e.count, e.last); }, 3);
    h.advance(1000);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], std::make_pair(1, false));
    EXPECT_EQ(got[2], std::make_pair(3, true));
}
