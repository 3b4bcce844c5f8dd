/*
 * Exercises timers by registering callbacks with performWithDelay, moving a Harness clock with
 * advance or step, and comparing what the callbacks recorded with what the handles report.
 * performWithDelay takes no runtime argument, so a test builds its Harness before it makes a
 * timer. Due times are met on whole frames of about 16.7 ms, which is why the waits leave a margin
 * around a deadline. The last test replays seeded random operations against a simple model and
 * compares both firing logs.
 */
#include <gtest/gtest.h>

#include <random>
#include <tuple>
#include <vector>

#include "platform/runtime.h"
#include "platform/testing/harness.h"

using namespace platform;
using platform::testing::Harness;

TEST(Timer, FiresAfterDelayFromTheLoopNotFromTheCall) {
    Harness h;
    int fired = 0;
    // Making the timer must not call the callback at once. After 99 ms it is still short of its
    // delay, and another 17 ms, about one frame, reach it.
    performWithDelay(100, [&](const TimerEvent&) { ++fired; });
    EXPECT_EQ(fired, 0);
    h.advance(99);
    EXPECT_EQ(fired, 0);
    h.advance(17);
    EXPECT_EQ(fired, 1);
    h.advance(1000);
    EXPECT_EQ(fired, 1);
}

TEST(Timer, OneShotReportsLastAndExpires) {
    Harness h;
    std::vector<TimerEvent> events;
    auto t = performWithDelay(50, [&](const TimerEvent& e) { events.push_back(e); });
    EXPECT_TRUE(t.isActive());
    h.advance(200);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].count, 1);
    EXPECT_TRUE(events[0].last);
    EXPECT_FALSE(t.isActive());
    EXPECT_TRUE(t.isExpired());
    EXPECT_EQ(t.remaining(), 0);
}

TEST(Timer, NTimesCountsAndMarksOnlyTheLast) {
    Harness h;
    std::vector<std::pair<int, bool>> got;
    performWithDelay(
        100, [&](const TimerEvent& e) { got.emplace_back(e.count, e.last); }, 3);
    h.advance(1000);
    EXPECT_EQ(got, (std::vector<std::pair<int, bool>>{{1, false}, {2, false}, {3, true}}));
}

TEST(Timer, ZeroIterationsFiresUntilCancelled) {
    Harness h;
    int fired = 0;
    bool sawLast = false;
    auto t = performWithDelay(
        100,
        [&](const TimerEvent& e) {
            ++fired;
            sawLast = sawLast || e.last;
        },
        0);
    h.advance(1000);
    EXPECT_EQ(fired, 10);  // the 100 ms battle tick fires 10 times a second
    EXPECT_FALSE(sawLast);
    t.cancel();
    h.advance(1000);
    EXPECT_EQ(fired, 10);
}

TEST(Timer, CancellingItselfInItsCallbackStopsCatchUp) {
    Harness h;
    // 5 ms steps: three firings fall into each 16.7 ms frame.
    int fired = 0;
    // The handle is declared first because the callback captures it by reference. The first frame
    // owes firings at 5, 10 and 15 ms; the second one cancels, so the one at 15 must be skipped
    // although it is already due.
    TimerHandle self;
    self = performWithDelay(
        5,
        [&](const TimerEvent& e) {
            ++fired;
            if (e.count == 2) self.cancel();
        },
        0);
    h.advance(200);
    EXPECT_EQ(fired, 2);
    EXPECT_FALSE(self.isActive());
}

TEST(Timer, RemovingItsOwnerInItsCallbackCancelsTheOwnersTimers) {
    Harness h;
    auto owner = newRect(0, 0, 10, 10);
    int first = 0, second = 0;
    performWithDelay(
        100,
        [&](const TimerEvent&) {
            ++first;
            owner->removeSelf();
        },
        0, owner);
    // Due in the same frame, after the first: must not fire once the owner is gone.
    auto other = performWithDelay(
        100, [&](const TimerEvent&) { ++second; }, 0, owner);
    h.advance(1000);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_FALSE(other.isActive());
    // A removed owner takes no new timer: the call still returns a handle, but an inactive one.
    EXPECT_FALSE(performWithDelay(
                     10, [](const TimerEvent&) {}, 1, owner)
                     .isActive());
}

TEST(Timer, TimerMadeInACallbackRunsFromTheNextFrame) {
    Harness h;
    std::int64_t outerFrame = 0, innerFrame = 0;
    performWithDelay(50, [&](const TimerEvent&) {
        outerFrame = h.rt().frameNumber();
        // A delay of 0 is already met in the current frame, so firing it there would let a timer
        // that re-creates itself hold the dispatch for ever.
        performWithDelay(0, [&](const TimerEvent&) { innerFrame = h.rt().frameNumber(); });
        performWithDelay(-5, [&](const TimerEvent&) {});  // below 0 counts as the next frame too
    });
    h.advance(200);
    ASSERT_GT(outerFrame, 0);
    EXPECT_EQ(innerFrame, outerFrame + 1);
}

TEST(Timer, NegativeDelayFiresOnTheNextFrame) {
    Harness h;
    h.advance(100);
    std::int64_t made = h.rt().frameNumber(), fired = 0;
    performWithDelay(-1, [&](const TimerEvent&) { fired = h.rt().frameNumber(); });
    h.step();
    EXPECT_EQ(fired, made + 1);
}

TEST(Timer, ReusedHandleCannotCancelANewerTimer) {
    Harness h;
    auto old = performWithDelay(10, [](const TimerEvent&) {});
    h.advance(50);  // `old` has fired and its slot is free
    int fired = 0;
    // If this timer takes the freed slot, `old` still points there, so a handle has to tell its
    // own timer from a later one.
    auto fresh = performWithDelay(100, [&](const TimerEvent&) { ++fired; });
    old.cancel();
    old.pause();
    EXPECT_TRUE(fresh.isActive());
    EXPECT_FALSE(fresh.isPaused());
    h.advance(200);
    EXPECT_EQ(fired, 1);
    TimerHandle none;
    none.cancel();  // a handle to nothing is harmless too
    EXPECT_FALSE(none.isActive());
}

TEST(Timer, PauseOverTheDueTimeThenResumeFiresAfterTheRemainingTime) {
    Harness h;
    int fired = 0;
    auto t = performWithDelay(100, [&](const TimerEvent&) { ++fired; });
    h.advance(50);
    t.pause();
    // After 50 of the 100 ms, 50 are left, and the pause freezes that figure. After resuming, left
    // - 17 is about 33 ms and stays short of it; another 34 make about 67 and pass it.
    const double left = t.remaining();
    EXPECT_NEAR(left, 50, 0.01);
    h.advance(500);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(t.isPaused());
    EXPECT_NEAR(t.remaining(), left, 1e-9);
    t.resume();
    h.advance(left - 17);
    EXPECT_EQ(fired, 0);
    h.advance(34);
    EXPECT_EQ(fired, 1);
}

TEST(Timer, DueOrderWithTiesByCreation) {
    Harness h;
    std::vector<char> order;
    // Created first but due last, so creation order alone would give the wrong string; it decides
    // only between a and b, both due at 100.
    performWithDelay(200, [&](const TimerEvent&) { order.push_back('c'); });
    performWithDelay(100, [&](const TimerEvent&) { order.push_back('a'); });
    performWithDelay(100, [&](const TimerEvent&) { order.push_back('b'); });
    // 20 ms falls into the same frame as 16.7 ms: due order still puts it before 33.
    performWithDelay(20, [&](const TimerEvent&) { order.push_back('1'); });
    performWithDelay(10, [&](const TimerEvent&) { order.push_back('0'); });
    h.advance(300);
    EXPECT_EQ(std::string(order.begin(), order.end()), "01abc");
}

TEST(Timer, ReadBackForTheStage) {
    Harness h;
    auto t = performWithDelay(
        300, [](const TimerEvent&) {}, 4);
    EXPECT_EQ(t.iterations(), 4);
    EXPECT_EQ(t.delay(), 300);
    EXPECT_NEAR(t.dueTime(), 300, 1e-6);
    // At 400 ms the firing at 300 has happened and the next is due at 600, which leaves 200.
    h.advance(400);
    EXPECT_EQ(t.count(), 1);
    EXPECT_NEAR(t.remaining(), 200, 0.01);
    EXPECT_EQ(h.rt().activeTimerCount(), 1u);
}

TEST(Timer, ExceptionInCallbackBecomesUnhandledErrorAndTimerGoesOn) {
    Harness h;
    int fired = 0;
    performWithDelay(
        100,
        [&](const TimerEvent&) {
            ++fired;
            throw std::runtime_error("boom");
        },
        3);
    // A throw must neither escape advance nor end the timer: all three iterations run and each
    // adds its own error.
    h.advance(1000);
    EXPECT_EQ(fired, 3);
    ASSERT_EQ(h.errors().size(), 3u);
    EXPECT_EQ(h.errors()[0].message, "boom");
    EXPECT_NE(h.errors()[0].stackTrace.find("timer"), std::string::npos);
}

TEST(Timer, OwnersTimersAreDroppedAfterTheDispatchSoTheirCapturesFree) {
    Harness h;
    std::weak_ptr<DisplayObject> watch;
    {
        auto owner = newRect(0, 0, 10, 10);
        watch = owner;
        // The listener keeps its owner alive, as a managed group's own timers do.
        performWithDelay(
            60000, [owner](const TimerEvent&) {}, 0, owner);
        // The timer holds the listener and the listener holds the owner, so the object is freed
        // only when the timer is dropped. Its 60 second delay never comes due here; the removal
        // has to bring that about.
        owner->removeSelf();
    }
    h.step();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(h.rt().activeTimerCount(), 0u);
}

TEST(Timer, HandlesThatOutliveTheirRuntimeAreHarmless) {
    TimerHandle t;
    TransitionHandle tr;
    std::shared_ptr<Rect> kept;
    {
        Harness h;
        t = performWithDelay(100, [](const TimerEvent&) {});
        kept = newRect(0, 0, 1, 1);
        tr = transitionTo(kept, {.x = 5});
    }
    Harness other;  // may even sit at the same address
    t.cancel();
    tr.pause();
    EXPECT_FALSE(t.isActive());
    EXPECT_FALSE(tr.isActive());
    EXPECT_EQ(t.remaining(), 0);
}

// The scheduler (a heap with lazily dropped entries) against a plain list scanned each frame,
// over a seeded mix of creations, pauses, resumes and cancels.
TEST(Timer, SchedulerAgreesWithAPlainModelUnderRandomOperations) {
    Harness h;
    // One timer as the plain list sees it. due is an absolute time, remaining matters only while
    // paused, and minFrame is the first frame in which the timer may fire, even if it is due
    // sooner.
    struct Model {
        double due = 0, delay = 0, remaining = 0;
        int iterations = 1, count = 0;
        bool alive = true, paused = false;
        std::int64_t minFrame = 0;
    };
    // model and handles share an index, which is also the id logged by the callback; entries are
    // not erased, so an id stays valid after its timer ends.
    std::vector<Model> model;
    std::vector<TimerHandle> handles;
    using Firing = std::tuple<std::int64_t, int, int>;  // frame, timer, count
    std::vector<Firing> real, expected;
    std::mt19937 rng(12345);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int frame = 1; frame <= 600; ++frame) {
        const double now = h.rt().frameTime();
        for (int op = pick(4); op > 0; --op) {
            // Kinds 0 to 4 create, 5 and 6 pause, 7 and 8 resume, 9 cancels. A finished timer may
            // be picked too, and the handle call then has to do nothing, as in the model.
            const int kind = pick(10);
            if (kind < 5 || model.empty()) {
                const int id = static_cast<int>(model.size());
                const double delay = pick(8) == 0 ? 0 : 1 + pick(300);
                const int iterations = pick(3) == 0 ? 0 : 1 + pick(5);
                model.push_back(
                    {now + delay, delay, 0, iterations, 0, true, false, h.rt().frameNumber() + 1});
                handles.push_back(performWithDelay(
                    delay,
                    [&real, &h, id](const TimerEvent& e) {
                        real.emplace_back(h.rt().frameNumber(), id, e.count);
                    },
                    iterations));
            } else {
                const int id = pick(static_cast<int>(model.size()));
                Model& m = model[id];
                if (kind < 7) {
                    handles[id].pause();
                    if (m.alive && !m.paused) {
                        m.paused = true;
                        m.remaining = std::max(0.0, m.due - now);
                    }
                } else if (kind < 9) {
                    handles[id].resume();
                    if (m.alive && m.paused) {
                        m.paused = false;
                        // The wait goes on from now with what was left: paused at 40 with due 100
                        // and resumed at 500, it comes due at 560.
                        m.due = now + m.remaining;
                        m.minFrame = h.rt().frameNumber() + 1;
                    }
                } else {
                    handles[id].cancel();
                    m.alive = false;
                }
            }
        }
        h.step();
        const double t = h.rt().frameTime();
        while (true) {
            int best = -1;
            for (int i = 0; i < static_cast<int>(model.size()); ++i) {
                const Model& m = model[i];
                if (!m.alive || m.paused || m.minFrame > frame || m.due > t + 1e-6) continue;
                if (best < 0 || m.due < model[best].due) best = i;  // ties: lower id = made first
            }
            if (best < 0) break;
            Model& m = model[best];
            ++m.count;
            expected.emplace_back(frame, best, m.count);
            if (m.iterations > 0 && m.count >= m.iterations) {
                m.alive = false;
            } else if (m.delay <= 0) {
                // A zero delay would stay due within this frame for ever, so it is held back to
                // the next one.
                m.due = t;
                m.minFrame = frame + 1;
            } else {
                // Counts from the due time, not from t, so a delay of 5 gives 5, 10, 15 without
                // drift and the loop may fire one timer several times in a frame.
                m.due += m.delay;
            }
        }
    }
    // Guards against a run in which hardly anything fired, where two short logs would agree
    // without proving much.
    ASSERT_GT(expected.size(), 500u);
    EXPECT_EQ(real, expected);
    std::size_t alive = 0;
    for (const auto& m : model) alive += m.alive;
    // Paused timers are alive in the model, so the runtime's count must include them.
    EXPECT_EQ(h.rt().activeTimerCount(), alive);
}
