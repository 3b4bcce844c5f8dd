/*
 * Drives managed groups on the harness's simulated clock and checks what becomes of their
 * transitions, timers and registered children. A Harness is made before the groups it serves, time
 * passes only through h.advance, and the results are read from counters the callbacks raise, from
 * the register counts and from the removal flags. Two relations are kept apart throughout: the
 * parent a group is created in, and the register filled by push, along which pause, resume, cancel
 * and remove travel.
 */
#include "foundation/managedgroup.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/runtime.h"
#include "platform/testing/harness.h"

namespace {

using foundation::ManagedChild;
using foundation::ManagedGroup;
using foundation::newManagedGroup;
using platform::TransitionParams;

// A registered child that is not a group: records what reaches it.
struct Recorder : ManagedChild {
    // Kept in order of arrival, so a test can compare the whole sequence and not just whether a
    // call came.
    std::vector<std::string> calls;
    void pause() override { calls.push_back("pause"); }
    void resume() override { calls.push_back("resume"); }
    void cancel() override { calls.push_back("cancel"); }
    void remove() override { calls.push_back("remove"); }
};

// Names alpha and leaves the other targets at their defaults; without a third argument onComplete
// stays empty.
TransitionParams fade(double alpha, double ms, std::function<void()> done = nullptr) {
    TransitionParams p;
    p.alpha = alpha;
    p.time = ms;
    p.onComplete = std::move(done);
    return p;
}

TEST(ManagedGroup, SecondTransitionReplacesTheFirst) {
    platform::testing::Harness h;
    auto g = newManagedGroup();
    int first = 0, second = 0;
    g->transition(fade(0, 100, [&] { ++first; }));
    // The second transition moves x and not alpha, so an alpha still at 1 shows that the whole
    // fade was dropped, not merely its callback.
    TransitionParams p;
    p.x = 50;
    p.time = 100;
    p.onComplete = [&] { ++second; };
    g->transition(p);
    h.advance(300);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_DOUBLE_EQ(g->alpha, 1);  // the replaced fade never moved it
    EXPECT_DOUBLE_EQ(g->x, 50);
}

TEST(ManagedGroup, ChainedBlinkRunsUntilCancelOrRemoval) {
    for (bool byRemoval : {false, true}) {
        platform::testing::Harness h;
        auto g = newManagedGroup();
        int steps = 0;
        // The function hands itself on as the next completion, so it needs a name to capture. It
        // holds references to blink, g and steps, which must outlive the last advance.
        std::function<void()> blink = [&] {
            ++steps;
            g->transition(fade(g->alpha > 0.5 ? 0 : 1, 100, blink));
        };
        g->transition(fade(0, 100, blink));
        h.advance(1050);
        // At 100 ms a step, 1050 ms has room for ten completions; the bound of 9 tolerates time
        // lost to frames between one fade and the next.
        EXPECT_GE(steps, 9);
        byRemoval ? g->removeSelf() : g->cancel();
        const int at = steps;
        h.advance(1000);
        EXPECT_EQ(steps, at) << (byRemoval ? "removal" : "cancel");
        EXPECT_FALSE(g->runningTransition().isActive());
    }
}

TEST(ManagedGroup, OneShotTimerLeavesTheRegisterWhenItFires) {
    platform::testing::Harness h;
    auto g = newManagedGroup();
    int fired = 0;
    foundation::ManagedTimerRef handle;
    // The listener refers to handle before it is assigned. That works because it is captured by
    // reference and the first firing waits for h.advance.
    handle = g->timer(100, [&](const platform::TimerEvent& e) {
        ++fired;
        EXPECT_TRUE(e.last);
        // The timer has left the register before its listener runs, so the listener sees 0 and its
        // own remove finds the work done.
        EXPECT_EQ(g->timerCount(), 0u);
        handle->remove();  // the battle world does this inside the listener
    });
    ASSERT_TRUE(handle);
    EXPECT_EQ(g->timerCount(), 1u);
    h.advance(200);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(g->timerCount(), 0u);
    EXPECT_FALSE(handle->timer().isActive());
    // A spent timer may be removed again, and pausing and resuming the group must not bring it
    // back.
    handle->remove();
    g->pause();
    g->resume();
    h.advance(200);
    EXPECT_EQ(fired, 1);
}

TEST(ManagedGroup, CountedTimerStaysUntilItsLastFiring) {
    platform::testing::Harness h;
    auto g = newManagedGroup();
    std::vector<std::size_t> registered;
    // Three firings at 100, 200 and 300 ms. The count read inside them is 1, 1, then 0, as the
    // last one unregisters the timer first.
    g->timer(
        100, [&](const platform::TimerEvent&) { registered.push_back(g->timerCount()); }, 3);
    h.advance(500);
    EXPECT_EQ(registered, (std::vector<std::size_t>{1, 1, 0}));
}

TEST(ManagedGroup, EndlessTimerStopsWhilePausedAndFiresAfterResume) {
    platform::testing::Harness h;
    auto g = newManagedGroup();
    int fired = 0;
    // A count of 0 means no last firing, so the timer stays registered until it is removed by
    // hand.
    auto t = g->timer(
        100, [&](const platform::TimerEvent&) { ++fired; }, 0);
    h.advance(350);
    EXPECT_EQ(fired, 3);
    g->pause();
    h.advance(1000);
    EXPECT_EQ(fired, 3);
    g->resume();  // 50 ms were left of the interrupted wait
    // Firings fall 50, 150 and 250 ms after the resume, which takes the count from 3 to 6.
    h.advance(300);
    EXPECT_EQ(fired, 6);
    EXPECT_EQ(g->timerCount(), 1u);
    t->remove();
    EXPECT_EQ(g->timerCount(), 0u);
    h.advance(300);
    EXPECT_EQ(fired, 6);
}

TEST(ManagedGroup, PushAndPopByNameAndByChild) {
    platform::testing::Harness h;
    auto g = newManagedGroup();
    EXPECT_EQ(g->pop("never"), nullptr);
    auto a = std::make_shared<Recorder>();
    auto b = std::make_shared<Recorder>();
    // Pushed without a name, the child is its own key, and pop takes it by reference. A named
    // child answers to its name alone.
    g->push(a);
    EXPECT_EQ(g->childCount(), 1u);
    EXPECT_EQ(g->pop(*a), a);
    EXPECT_EQ(g->childCount(), 0u);
    g->push(a, "body");
    g->push(b, "body");  // same key: replaced
    EXPECT_EQ(g->childCount(), 1u);
    EXPECT_EQ(g->child("body"), b);
    EXPECT_EQ(g->pop(*b), nullptr);  // registered by name, not by itself
    EXPECT_EQ(g->pop("body"), b);
    EXPECT_EQ(g->childCount(), 0u);
}

TEST(ManagedGroup, CascadeReachesChildrenAfterCancel) {
    platform::testing::Harness h;
    auto root = newManagedGroup();
    // The argument gives inner its parent; the push that follows is what puts it in root's
    // register.
    auto inner = newManagedGroup(root.get());
    root->push(inner, "inner");
    auto rec = std::make_shared<Recorder>();
    inner->push(rec);
    int fired = 0;
    inner->timer(
        100, [&](const platform::TimerEvent&) { ++fired; }, 0);
    // Cancelling ends the timers below but keeps the children registered, which is why the later
    // pause and resume still get to the recorder two levels down.
    root->cancel();
    EXPECT_EQ(inner->timerCount(), 0u);
    EXPECT_EQ(root->childCount(), 1u);
    root->pause();
    root->resume();
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"cancel", "pause", "resume"}));
    h.advance(300);
    EXPECT_EQ(fired, 0);
}

TEST(ManagedGroup, RemovedGroupAnswersNothing) {
    platform::testing::Harness h;
    auto g = newManagedGroup();
    g->removeSelf();
    g->removeSelf();
    EXPECT_FALSE(g->isLive());
    // A removed group returns no timer, so callers must check the handle. The runtime's own count
    // confirms that none was started behind it.
    EXPECT_EQ(g->timer(10, [](const platform::TimerEvent&) {}), nullptr);
    EXPECT_EQ(h.rt().activeTimerCount(), 0u);
    g->push(std::make_shared<Recorder>(), "x");
    EXPECT_EQ(g->childCount(), 0u);
    g->transition(fade(0, 10));
    EXPECT_EQ(h.rt().activeTransitionCount(), 0u);
    // The answer concerns what kind of group it is, not whether it is still live.
    EXPECT_TRUE(foundation::isManaged(g.get()));
}

TEST(ManagedGroup, RemovalRemovesRegisteredChildrenWhereverTheyAre) {
    platform::testing::Harness h;
    auto elsewhere = platform::newGroup();
    auto g = newManagedGroup();
    auto own = newManagedGroup(g.get());
    auto far = newManagedGroup(elsewhere.get());
    auto sibling = newManagedGroup();  // beside g on the stage
    auto rec = std::make_shared<Recorder>();
    // Four placements in one register: a child inside g, one in another group, one beside g, and
    // one with no place on the stage.
    g->push(own, "own");
    g->push(far);
    g->push(sibling, "sibling");
    g->push(rec);
    int fired = 0;
    far->timer(
        50, [&](const platform::TimerEvent&) { ++fired; }, 0);
    g->remove();
    EXPECT_TRUE(own->isRemoved());
    EXPECT_TRUE(far->isRemoved());
    EXPECT_TRUE(sibling->isRemoved());
    // The cascade takes far out of elsewhere but leaves that group itself standing.
    EXPECT_FALSE(elsewhere->isRemoved());
    EXPECT_EQ(elsewhere->numChildren(), 0u);
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"cancel", "remove"}));
    h.advance(200);
    EXPECT_EQ(fired, 0);
}

TEST(ManagedGroup, RemovingAParentReachesRegisteredSiblings) {
    // The platform walks the layer's children while the first group registers the second:
    // the cascade must not disturb that walk.
    platform::testing::Harness h;
    auto layer = platform::newGroup();
    // The group holding the register is created first, so its cascade removes b and c while the
    // walk over the layer still has them ahead.
    auto a = newManagedGroup(layer.get());
    auto b = newManagedGroup(layer.get());
    auto c = newManagedGroup(layer.get());
    a->push(b);
    a->push(c);
    layer->removeSelf();
    EXPECT_TRUE(a->isRemoved() && b->isRemoved() && c->isRemoved());
    EXPECT_FALSE(b->isLive());
    h.advance(50);
}

TEST(ManagedGroup, CallbacksMayRemoveTheGroupOrStartMore) {
    platform::testing::Harness h;
    std::weak_ptr<ManagedGroup> weak;
    int extra = 0;
    {
        auto g = newManagedGroup();
        weak = g;
        auto child = newManagedGroup(g.get());
        g->push(child);
        // The callbacks capture a raw pointer: a shared one would let the group hold itself alive
        // through its own callback, and weak could not be relied on to expire.
        g->transition(fade(0, 100, [raw = g.get()] { raw->removeSelf(); }));
        // The firing at 50 ms starts a 10 ms timer that has time to end, which makes extra 1.
        g->timer(
            50,
            [raw = g.get(), &extra](const platform::TimerEvent&) {
                raw->timer(10, [&extra](const platform::TimerEvent&) { ++extra; });
            },
            2);
    }
    h.advance(400);
    // The timer made at 100 ms dies with the group, removed by the fade ending that frame.
    EXPECT_EQ(extra, 1);
    EXPECT_TRUE(weak.expired());  // removed inside its own completion and released after
}

}  // namespace
