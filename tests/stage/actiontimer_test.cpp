/*
 * Checks the two timed actions, repeating timers and property transitions, on a simulated clock. A
 * timer runs its items once per period and a transition moves the properties of a display object;
 * each is registered in a stage group until it ends. Pausing the stage holds what is registered at
 * that moment, resuming lets it finish its remaining time, and removing the stage leaves a
 * transition with nothing to fire. The tests start an action, advance the harness and compare
 * logged times, with slack because frames need not land on the exact millisecond.
 */
#include <gtest/gtest.h>

#include "platform/display.h"
#include "stage/actionfactory.h"
#include "stage/actionrecord.h"
#include "stagefixture.h"

namespace stage {
namespace {

using actionfactory::actionTimer;
using actionfactory::actionTransition;

class ActionTimer : public testing::StageTest {
  protected:
    // An item that counts its runs and gives what `answer` gives for the run's number.
    Value counter(std::vector<std::int64_t>& at, std::function<Value(int)> answer = nullptr) {
        // `at` is held by reference, so the vector a test passes in has to outlive the timer's
        // runs.
        return Function::make([this, &at, answer](const Value& record) {
            EXPECT_TRUE(record.as<ActionRecord>());
            // Logged before `answer` is asked, so the run number it receives counts from 1.
            at.push_back(harness.now());
            return answer ? answer(static_cast<int>(at.size())) : Value();
        });
    }
    static Value call(const std::shared_ptr<ActionRecord>& r, const char* op) {
        // An ended record has no function table left. The text "ended" takes the place of an
        // answer, so tests can ask at any time without following a null pointer.
        if (!r->f) return Value("ended");
        return r->f->get(op)();
    }
    std::size_t registered() const { return stageManager().group("timerGroup")->size(); }
};

TEST_F(ActionTimer, CountedLoopRunsItsPeriodsAndEnds) {
    std::vector<std::int64_t> at;
    Value params = T{{"items", T{{"a", counter(at)}}}, {"type", T{{"loop", 3}}}, {"time", T{{"millisecond", 1000}}}};
    const std::int64_t start = harness.now();
    auto r = actionTimer(params).as<ActionRecord>();
    ASSERT_TRUE(r && r->f);
    // The record works on the caller's own table, not on a copy, which is why the timer and its
    // group key can be read from `params` below.
    EXPECT_EQ(r->v, params.table());
    EXPECT_EQ(registered(), 1u);
    EXPECT_TRUE(params["time"]["timer"].as<TimerRef>());
    const Value key = params["time"]["indexTimerGroup"];
    ASSERT_TRUE(key.isText());
    EXPECT_EQ(stageManager().group("timerGroup")->get(key.text()), params["time"]["timer"]);
    // The periods end at 1000, 2000 and 3000 ms. At 3500 a fourth would not be due yet, so it is
    // the ended record and the empty group that prove the loop is over.
    harness.advance(3500);
    ASSERT_EQ(at.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(at[k] - start, 1000.0 * (k + 1), 20);
    EXPECT_TRUE(r->ended());
    EXPECT_EQ(registered(), 0u);
    // Without `loop`: one period.
    std::vector<std::int64_t> once;
    actionTimer(T{{"items", T{{1, counter(once)}}}, {"time", T{{"millisecond", 100}}}});
    harness.advance(1000);
    EXPECT_EQ(once.size(), 1u);  // nobody kept the record, and it ran out all the same
}

TEST_F(ActionTimer, WhatTheItemsGiveDecides) {
    std::vector<std::int64_t> at;
    auto r = actionTimer(T{{"items", T{{"a", counter(at, [](int n) { return n == 4 ? Value(false) : Value(); })}}},
                           {"type", T{{"loop", 0}}},
                           {"time", T{{"millisecond", 100}}}})
                 .as<ActionRecord>();
    // loop 0 sets no count, so only the item can end this timer: nil lets it go on, and the false
    // of the fourth run stops it although about ten periods fit here.
    harness.advance(1000);
    EXPECT_EQ(at.size(), 4u);
    EXPECT_TRUE(r->ended());

    // One false beside one true goes on; a table without functions ends after one period.
    std::vector<std::int64_t> a, b;
    auto both = actionTimer(T{{"items", T{{"no", counter(a, [](int) { return Value(false); })},
                                          {"yes", counter(b, [](int) { return Value(true); })}}},
                              {"type", T{{"loop", 0}}},
                              {"time", T{{"millisecond", 100}}}})
                    .as<ActionRecord>();
    auto none = actionTimer(T{{"items", T{{1, 5}}}, {"type", T{{"loop", 0}}}, {"time", T{{"millisecond", 100}}}})
                    .as<ActionRecord>();
    harness.advance(650);
    // Six periods fit into 650 ms. The item that answers false is called as often as the other, so
    // its answer does not drop it from the timer.
    EXPECT_EQ(a.size(), 6u);
    EXPECT_EQ(b.size(), 6u);
    EXPECT_FALSE(both->ended());
    EXPECT_TRUE(none->ended());
    call(both, "remove");
    // The second call finds no functions on the record and gets "ended" from the helper.
    call(both, "remove");
    EXPECT_TRUE(both->ended());
    harness.advance(500);
    EXPECT_EQ(a.size(), 6u);
    EXPECT_EQ(registered(), 0u);
}

TEST_F(ActionTimer, RemovedFromItsOwnItemAfterEveryItemRan) {
    std::vector<std::int64_t> a, b;
    // Declared ahead of the item, which needs the record that creating the timer returns. The
    // reference is filled in time because no item runs inside the creating call.
    std::shared_ptr<ActionRecord> r;
    auto stopper = Function::make([&](const Value&) {
        a.push_back(harness.now());
        // The item then answers true, which would keep loop 0 going, so the end comes from this
        // removal alone. The other item still gets its run in the same period.
        call(r, "remove");
        return Value(true);
    });
    r = actionTimer(T{{"items", T{{"a", stopper}, {"b", counter(b)}}},
                      {"type", T{{"loop", 0}}},
                      {"time", T{{"millisecond", 0}}}})
            .as<ActionRecord>();
    EXPECT_TRUE(a.empty());  // a 0 ms period fires on the next frame, never inside the call
    harness.step();
    harness.advance(200);
    EXPECT_EQ(a.size(), 1u);
    EXPECT_EQ(b.size(), 1u);
    EXPECT_TRUE(r->ended());
}

TEST_F(ActionTimer, PeriodGetterIsReadOnce) {
    int reads = 0;
    std::vector<std::int64_t> at;
    Value params = T{{"items", T{{"a", counter(at)}}},
                     {"type", T{{"loop", 3}}},
                     {"time", T{{"millisecond", fn([&] { return Value(++reads == 1 ? 800 : 100); })}}}};
    const std::int64_t start = harness.now();
    actionTimer(params);
    harness.advance(2500);
    ASSERT_EQ(at.size(), 3u);
    // Read once, the length of 800 ms puts the runs at 800, 1600 and 2400. Asking the getter for
    // every period would give 800, 900 and 1000. The number read replaces the getter in `params`.
    EXPECT_NEAR(at[2] - start, 2400, 20);
    EXPECT_EQ(params["time"]["millisecond"], Value(800));
    EXPECT_EQ(reads, 1);
}

TEST_F(ActionTimer, PercentStopAndNoPeriod) {
    auto r = actionTimer(T{{"items", T{{"a", fn([] { return Value(); })}}},
                           {"type", T{{"loop", 0}}},
                           {"time", T{{"millisecond", 1000}}}})
                 .as<ActionRecord>();
    harness.advance(250);
    // 250 of 1000 ms make 25 percent. The 3000 ms of pause add nothing, so 500 more after the
    // resume make 750 ms and 75 percent.
    EXPECT_NEAR(call(r, "getPercent").number(), 25, 2);
    stageManager().pause();
    const Value held = call(r, "getPercent");
    harness.advance(3000);
    EXPECT_EQ(call(r, "getPercent"), held);  // a stage pause holds it, and its share
    stageManager().resume();
    harness.advance(500);
    EXPECT_NEAR(call(r, "getPercent").number(), 75, 3);

    // stop leaves loop 1 in a shared type and ends.
    Value shared = T{{"loop", 0}};
    auto s = actionTimer(T{{"items", T{}}, {"type", shared}, {"time", T{{"millisecond", 500}}}})
                 .as<ActionRecord>();
    // This writes into the type table the caller handed in, so another holder of that table sees
    // the 1 as well.
    call(s, "stop");
    EXPECT_EQ(shared["loop"], Value(1));
    EXPECT_TRUE(s->ended());

    // A zero period is wholly passed; an ended record gives nothing.
    auto z = actionTimer(T{{"items", T{}}, {"time", T{{"millisecond", 0}}}}).as<ActionRecord>();
    // The answer is 100 before a frame has passed; a share computed as 0 of 0 would have no value.
    EXPECT_EQ(call(z, "getPercent"), Value(100));
    call(r, "remove");
    EXPECT_EQ(call(r, "getPercent"), Value("ended"));

    // Without a period length (or with one that is no number) nothing runs.
    for (Value time : {Value(T{}), Value(T{{"millisecond", "soon"}}), Value()}) {
        // The three cases are an empty table, a text and no time at all. A record comes back each
        // time but carries no functions, so a caller has to look at `f` to learn whether the timer
        // runs.
        std::vector<std::int64_t> at;
        auto n = actionTimer(T{{"items", T{{"a", counter(at)}}}, {"time", time}}).as<ActionRecord>();
        ASSERT_TRUE(n);
        EXPECT_FALSE(n->f);
        harness.advance(1100);
        EXPECT_TRUE(at.empty());
    }
}

TEST_F(ActionTimer, StagePauseHoldsOnlyWhatWasRegisteredAtIt) {
    std::vector<std::int64_t> early, late;
    actionTimer(T{{"items", T{{"a", counter(early)}}}, {"time", T{{"millisecond", 500}}}});
    stageManager().pause();
    // Started inside the pause, this one is not held and fires while the stage still stands. The
    // earlier one keeps its full 500 ms and needs them after the resume.
    actionTimer(T{{"items", T{{"a", counter(late)}}}, {"time", T{{"millisecond", 500}}}});
    harness.advance(1000);
    EXPECT_TRUE(early.empty());
    EXPECT_EQ(late.size(), 1u);
    stageManager().resume();
    harness.advance(600);
    EXPECT_EQ(early.size(), 1u);
}

// Adds nothing to the stage fixture and only gives the transitions a suite of their own.
class ActionTransition : public testing::StageTest {};

TEST_F(ActionTransition, RegisteredUntilItCompletesAcrossAPause) {
    // With no object to move, or a wrapper around null, the answer is false and nothing is
    // registered: the group checked below holds just the one real transition.
    EXPECT_EQ(actionTransition(T{{"x", 10}}), Value(false));
    EXPECT_EQ(actionTransition(T{{"displayObject", DisplayRef::wrap(nullptr)}}), Value(false));

    auto rect = platform::newRect(0, 0, 10, 10);
    const Value obj = DisplayRef::wrap(rect);
    int starts = 0;
    std::vector<Value> completed;
    // The object is given through a getter here, and both listeners must receive the object it
    // yields, not the getter.
    const Value r = actionTransition(T{{"displayObject", fn([obj] { return obj; })},
                                       {"x", 100},
                                       {"alpha", 0.5},
                                       {"time", 1000},
                                       {"delay", 200},
                                       {"onStart", Function::make([&](const Value& o) {
                                            EXPECT_EQ(o, obj);
                                            ++starts;
                                            return Value();
                                        })},
                                       {"onComplete", Function::make([&](const Value& o) {
                                            completed.push_back(o);
                                            return Value();
                                        })}});
    // A started transition gives nil, unlike the false of a refusal, so it is reached through the
    // stage's group, where the entry carries its own key as `index`.
    EXPECT_TRUE(r.isNil());
    auto group = stageManager().group("transitionGroup");
    ASSERT_EQ(group->size(), 1u);
    const Key key = group->keys()[0];
    EXPECT_EQ(group->get(key).object()->v->get("index"), Value(key.text()));
    // The delay of 200 and the move of 1000 end at 1200 ms of running time. Leaving out the pause,
    // the readings fall at 250, just started, 700, half way, 1150, not yet done, and 1300, past
    // the end.
    harness.advance(250);
    EXPECT_EQ(starts, 1);
    harness.advance(450);  // half way
    stageManager().pause();
    const double x = rect->x;
    harness.advance(2000);
    EXPECT_DOUBLE_EQ(rect->x, x);
    stageManager().resume();
    harness.advance(450);
    EXPECT_TRUE(completed.empty());
    harness.advance(150);
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0], obj);
    // Resuming continues the move without reporting a second start.
    EXPECT_EQ(starts, 1);
    EXPECT_NEAR(rect->x, 100, 1e-9);
    EXPECT_NEAR(rect->alpha, 0.5, 1e-9);
    EXPECT_TRUE(group->empty());
}

TEST_F(ActionTransition, DelayStartAndEndTimes) {
    auto rect = platform::newRect(0, 0, 10, 10);
    const Value obj = DisplayRef::wrap(rect);
    std::vector<std::int64_t> startedAt, completedAt;
    const std::int64_t t0 = harness.now();
    actionTransition(T{{"displayObject", obj},
                       {"x", 60},
                       {"time", 600},
                       {"delay", 200},
                       {"onStart", fn([&] { return startedAt.push_back(harness.now() - t0), Value(); })},
                       {"onComplete", fn([&] {
                            // Unregistered before its listener hears of the end.
                            EXPECT_TRUE(stageManager().group("transitionGroup")->empty());
                            return completedAt.push_back(harness.now() - t0), Value();
                        })}});
    EXPECT_EQ(stageManager().group("transitionGroup")->size(), 1u);
    harness.advance(1000);
    ASSERT_EQ(startedAt.size(), 1u);
    ASSERT_EQ(completedAt.size(), 1u);
    // The move's own time begins after the delay: start at 200, end at 200 + 600 = 800.
    EXPECT_NEAR(startedAt[0], 200, 20);
    EXPECT_NEAR(completedAt[0], 800, 20);
    EXPECT_NEAR(rect->x, 60, 1e-9);
}

TEST_F(ActionTransition, DeltaAddsToTheCurrentValues) {
    auto rect = platform::newRect(0, 0, 10, 10);
    rect->x = 30;
    rect->alpha = 0.5;
    // With `delta` the numbers are offsets, not targets: x goes to 30 + 20 = 50 and alpha to 0.5 -
    // 0.25 = 0.25.
    actionTransition(T{{"displayObject", DisplayRef::wrap(rect)}, {"x", 20}, {"alpha", -0.25}, {"delta", true}, {"time", 100}});
    harness.advance(300);
    EXPECT_NEAR(rect->x, 50, 1e-9);
    EXPECT_NEAR(rect->alpha, 0.25, 1e-9);
}

TEST_F(ActionTransition, StageRemovedMidMoveLeavesNothingToFire) {
    auto rect = platform::newRect(0, 0, 10, 10);
    int completed = 0;
    actionTransition(T{{"displayObject", DisplayRef::wrap(rect)},
                       {"x", 100},
                       {"time", 1000},
                       {"onComplete", fn([&] { return ++completed, Value(); })}});
    harness.advance(300);
    // Only 300 of the 1000 ms have passed. The clock then runs on to 2300, far beyond the point
    // where onComplete would have come.
    stageManager().remove();
    harness.advance(2000);  // under ASan: nothing may reach freed stage state
    EXPECT_EQ(completed, 0);
}

TEST_F(ActionTransition, AViewAnimatesItsSprite) {
    auto view = makeView(10, 5);
    // A view is accepted in place of a display object. The change lands on its sprite, so the
    // scale is read there.
    actionTransition(T{{"displayObject", ViewRef::wrap(view)}, {"xScale", 2}, {"time", 100}});
    harness.advance(200);
    EXPECT_NEAR(view->sprite()->xScale, 2, 1e-9);
}

}  // namespace
}  // namespace stage
