// The countdown record on the virtual clock.
#include <gtest/gtest.h>

#include <vector>

#include "platform/testing/harness.h"
#include "stage/countdowntimer.h"

namespace stage::countdowntimer {
namespace {

class CountdownTimer : public ::testing::Test {
  protected:
    // Builds a record whose callbacks write into the fixture. Without withFinish the onFinish
    // callback stays empty, and that changes how the record ends, not just what is heard. Finishes
    // are noted in virtual time.
    std::shared_ptr<CountdownRecord> make(double duration, double period, bool withFinish = true) {
        CountdownParams p;
        p.continuousTime = duration;
        p.tickTime = period;
        p.onStart = [this] { ++starts; };
        p.onTick = [this](const TickNotice& n) { ticks.push_back(n); };
        if (withFinish) p.onFinish = [this](const platform::TimerEvent&) { finishes.push_back(h.now()); };
        return CountdownRecord::create(p);
    }
    std::vector<double> percents() const {
        std::vector<double> out;
        for (const auto& t : ticks) out.push_back(t.percent);
        return out;
    }
    platform::testing::Harness h;
    int starts = 0;
    std::vector<TickNotice> ticks;
    std::vector<std::int64_t> finishes;
};

TEST_F(CountdownTimer, TicksReportWhatWasMeasuredWhenTheyWereArmed) {
    auto c = make(1000, 250);
    c->start();
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(c->tickCountEnd(), 4);
    h.advance(990);
    // A tick carries the measurement taken one period earlier: the one at 250 says 0, the one at
    // 500 says 25 and the one at 750 says 50.
    EXPECT_EQ(percents(), (std::vector<double>{0, 25, 50}));
    EXPECT_EQ(ticks[1].count, 1);
    EXPECT_TRUE(finishes.empty());
    h.advance(20);
    // The end reports afresh, and the tick due with it never comes.
    ASSERT_EQ(ticks.size(), 4u);
    EXPECT_EQ(ticks.back().percent, 100);
    EXPECT_EQ(ticks.back().time, 1000);
    EXPECT_EQ(finishes.size(), 1u);
    EXPECT_FALSE(c->isUsed());
    h.advance(1000);
    EXPECT_EQ(ticks.size(), 4u);
}

TEST_F(CountdownTimer, APauseMakesTheEndLateByThePausedTime) {
    auto c = make(1000, 250);
    c->start();
    h.advance(400);
    c->pause();
    // A second pause in a row has no further effect.
    c->pause();
    h.advance(2000);
    // Counted before resuming: the tick at 250 had come, and none was added in the two paused
    // seconds.
    const auto during = ticks.size();
    c->resume();
    EXPECT_EQ(during, 1u);
    h.advance(590);
    EXPECT_TRUE(finishes.empty());
    h.advance(20);
    ASSERT_EQ(finishes.size(), 1u);
    // 1000 of running time and 2000 of pause. The reported time includes the pause as well.
    EXPECT_EQ(finishes[0], 3000);
    EXPECT_EQ(ticks.back().time, 3000);
}

TEST_F(CountdownTimer, WithoutOnFinishTicksGoOnPastTheEnd) {
    auto c = make(500, 250, false);
    c->start();
    h.advance(1300);
    ASSERT_GE(ticks.size(), 4u);
    // With a measurement one period old, the tick at 1250 reports 1000 of 500, which is 200
    // percent.
    EXPECT_GT(ticks.back().percent, 100);
    EXPECT_TRUE(c->isUsed());
    c->cancel();
    const auto n = ticks.size();
    h.advance(1000);
    EXPECT_EQ(ticks.size(), n);
}

TEST_F(CountdownTimer, CancelAndStartCountsFromZero) {
    auto c = make(1000, 250);
    c->start();
    h.advance(600);
    c->cancel();
    ticks.clear();
    c->start();
    h.advance(260);
    // The 600 milliseconds before the cancel leave no trace: the one tick is again number 0 at 0
    // percent.
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_EQ(ticks[0].percent, 0);
    EXPECT_EQ(ticks[0].count, 0);
}

TEST_F(CountdownTimer, ZeroPeriodOrDurationEndsWithoutDividing) {
    auto noPeriod = make(500, 0);
    noPeriod->start();
    h.advance(490);
    // A zero period arms no ticks, so the closing report of 100 percent is the only one.
    EXPECT_TRUE(ticks.empty());
    h.advance(20);
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_EQ(ticks[0].percent, 100);
    EXPECT_EQ(finishes.size(), 1u);

    ticks.clear();
    auto noDuration = make(0, 250);
    noDuration->start();
    h.step();
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_EQ(ticks[0].percent, 100);
    // The list is shared with the first record, hence two.
    EXPECT_EQ(finishes.size(), 2u);
}

TEST_F(CountdownTimer, RemovedRecordsIgnoreCallsAndTimers) {
    auto c = make(1000, 250);
    c->start();
    CountdownParams p;
    p.continuousTime = 1000;
    p.tickTime = 250;
    // Declared ahead of the callback that captures it by reference and assigned before the clock
    // moves. The record is removed from inside its own tick and has to survive that call.
    std::shared_ptr<CountdownRecord> selfRemoving;
    p.onTick = [&](const TickNotice&) { selfRemoving->remove(); };
    selfRemoving = CountdownRecord::create(p);
    selfRemoving->start();
    c->remove();
    h.advance(2000);
    EXPECT_TRUE(ticks.empty());
    EXPECT_TRUE(finishes.empty());
    EXPECT_FALSE(selfRemoving->live());
    c->start();
    // The one start counted is from before the removal.
    EXPECT_EQ(starts, 1);
}

}  // namespace
}  // namespace stage::countdowntimer
