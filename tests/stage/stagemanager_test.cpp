/*
 * Checks the life of the shared stage state: what a reset builds, how pause and resume treat the
 * transitions, timers and views registered in its groups, and what a removal tears down. A last
 * test covers the layers of the display. The fixture's helpers put a transition or a timer into
 * the groups, where the stage manager finds it. Time passes on the harness's virtual clock, so the
 * tests can place their checks a little before and a little after a deadline.
 */
#include <gtest/gtest.h>

#include "foundation/addedlog.h"
#include "foundation/config.h"
#include "stage/actionfactory.h"
#include "stage/functionfactory.h"
#include "stage/stageview.h"
#include "stage/treasure.h"
#include "stagefixture.h"

namespace stage {
namespace {

class StageManager : public testing::StageTest {
  protected:
    // Registers a transition as the transition action does: its completion unregisters it,
    // then calls the caller's completion.
    std::shared_ptr<TransitionRef> registerTransition(
        const std::shared_ptr<platform::DisplayObject>& target, platform::TransitionParams p) {
        auto group = stageManager().group("transitionGroup");
        // The completion is written before the key exists: the insertion further down gives the
        // key, and this shared string carries it into the lambda.
        auto key = std::make_shared<std::string>();
        // Held weakly, so a completion that arrives after the group is gone skips the
        // unregistering and is still counted.
        std::weak_ptr<Table> weakGroup = group;
        p.onComplete = [this, weakGroup, key] {
            if (auto g = weakGroup.lock())
                actionfactory::groupRemove(T{{"group", g}, {"key", *key}});
            ++completions;
        };
        auto ref = TransitionRef::wrap(platform::transitionTo(target, p));
        *key = actionfactory::groupInsert(T{{"group", group}, {"item", Value(ref)}}).text();
        return ref;
    }
    // Nothing takes the entry out when the timer fires, unlike a transition. The counter behind
    // fired must outlive the timer.
    std::shared_ptr<TimerRef> registerTimer(double ms, int* fired) {
        auto ref = TimerRef::wrap(platform::performWithDelay(ms, [fired](auto&) { ++*fired; }));
        actionfactory::groupInsert(
            T{{"group", stageManager().group("timerGroup")}, {"item", Value(ref)}});
        return ref;
    }
    int completions = 0;
};

TEST_F(StageManager, ResetMakesEveryField) {
    const std::vector<std::string_view> expected = {
        "isPause",   "display", "displayGroup", "timerGroup",  "transitionGroup",
        "viewGroup", "event",   "status",       "stage",       "entity",
        "map",       "ui",      "impact",       "impactGroup", "default"};
    EXPECT_EQ(std::vector<std::string_view>(kStageStateFields.begin(), kStageStateFields.end()),
              expected);
    auto& holder = stageManager();
    holder.f->set(Key("x"), 1);
    holder.reset();
    EXPECT_TRUE(holder.f->empty());
    EXPECT_EQ(holder.v->size(), kStageStateFields.size());
    for (auto field : kStageStateFields) {
        const Value v = holder.v->get(field);
        if (field == "isPause")
            EXPECT_EQ(v, Value(false));
        else if (field == "displayGroup")
            EXPECT_TRUE(displayAs<platform::Group>(v));
        else
            EXPECT_TRUE(v.isTable()) << field;
    }
    const Value state(holder.v);
    EXPECT_TRUE(state["event"]["touch"].table()->empty());
    for (const char* side : {"player", "enemy", "boss", "ally"})
        EXPECT_TRUE(state["entity"][side].table()->empty());
    EXPECT_EQ(state["default"].table()->size(), 6u);
    for (const char* slot : {"entity", "impact", "view", "stage", "ai", "items"})
        EXPECT_TRUE(state["default"][slot].table()->empty()) << slot;
    EXPECT_EQ(&gStage(), &stageManager());
}

TEST_F(StageManager, ResumedTransitionRunsForWhatWasLeft) {
    auto box = platform::newRect(0, 0, 10, 10);
    platform::TransitionParams p;
    p.x = 100;
    p.y = 50;
    p.time = 1000;
    auto ref = registerTransition(box, p);
    harness.advance(400);
    stageManager().pause();
    EXPECT_TRUE(ref->paused);
    EXPECT_FALSE(ref->handle.isActive());
    const double x = box->x;
    harness.advance(500);
    EXPECT_EQ(box->x, x);
    stageManager().resume();
    ASSERT_TRUE(ref->handle.isActive());
    // 400 of the 1000 ms have run, so the resumed transition lasts 600: after 590 the box is still
    // short of 100, and 30 more carry it past the end.
    EXPECT_DOUBLE_EQ(ref->handle.duration(), 600);
    EXPECT_EQ(ref->handle.params()->x, 100);
    EXPECT_EQ(ref->handle.params()->y, 50);
    harness.advance(590);
    EXPECT_LT(box->x, 100);
    EXPECT_EQ(completions, 0);
    harness.advance(30);
    EXPECT_EQ(box->x, 100);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(stageManager().group("transitionGroup")->empty());

    // The completed transition has left the group, so a further pause and resume finds nothing to
    // start again.
    stageManager().pause();
    stageManager().resume();
    harness.advance(1000);
    EXPECT_EQ(completions, 1);
}

// From 50 by 100 the box must end at 150. The pauses fall at 400 and 800 ms of running time;
// adding the whole 100 again at a resume would carry it too far.
TEST_F(StageManager, RelativeMovePausedPartWayEndsWhereItWould) {
    auto box = platform::newRect(50, 0, 10, 10);
    platform::TransitionParams p;
    p.x = 100;
    p.delta = true;
    p.time = 1000;
    registerTransition(box, p);
    harness.advance(400);
    stageManager().pause();
    stageManager().pause();  // a second pause touches nothing
    harness.advance(200);
    stageManager().resume();
    harness.advance(400);
    stageManager().pause();
    stageManager().resume();
    harness.advance(1000);
    EXPECT_EQ(box->x, 150);
    EXPECT_EQ(completions, 1);
}

// The pause comes 200 ms into a 500 ms delay, before the box has moved. The target stays 10 + 20 =
// 30, and the 1000 ms that follow would cover even the full delay and move again.
TEST_F(StageManager, PausedDuringItsDelayItKeepsItsOwnTargets) {
    auto box = platform::newRect(10, 0, 10, 10);
    platform::TransitionParams p;
    p.x = 20;
    p.delta = true;
    p.time = 100;
    p.delay = 500;
    registerTransition(box, p);
    harness.advance(200);
    stageManager().pause();
    stageManager().resume();
    harness.advance(1000);
    EXPECT_EQ(box->x, 30);
    EXPECT_EQ(completions, 1);
}

TEST_F(StageManager, PauseHoldsTimersViewsAndMoves) {
    int fired = 0;
    registerTimer(1000, &fired);
    auto view = makeView(5, 5);
    actionfactory::groupInsert(
        T{{"group", stageManager().group("viewGroup")}, {"item", Value(ViewRef::wrap(view))}});
    battle::UnitMove move;
    move.x = 20;
    move.duration = 1000;
    view->moveUnitTo(move);
    harness.advance(500);
    stageManager().pause();
    const double x = view->sprite()->x;
    const int frame = view->sprite()->frame();
    int during = 0;
    // This timer is in no group, so the pause does not reach it: it fires and proves that the
    // clock itself still runs.
    platform::performWithDelay(100, [&](auto&) { ++during; });
    harness.advance(2000);
    EXPECT_EQ(during, 1);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(view->sprite()->x, x);
    EXPECT_EQ(view->sprite()->frame(), frame);
    stageManager().resume();
    // 500 ms ran before the pause, so 480 more make 980 and the timer still waits; the next 40
    // take it to 1020. The view's move also lasts 1000 ms and ends in that same gap.
    harness.advance(480);
    EXPECT_EQ(fired, 0);
    const double late = view->sprite()->x;
    harness.advance(40);
    EXPECT_EQ(fired, 1);
    const double end = view->sprite()->x;
    EXPECT_NE(late, end);
    harness.advance(200);
    EXPECT_EQ(view->sprite()->x, end);  // the move had ended
}

TEST_F(StageManager, ExpiredTimersStayRegisteredUntilRemove) {
    int fired = 0;
    auto ref = registerTimer(100, &fired);
    harness.advance(200);
    EXPECT_EQ(fired, 1);
    // Pausing and resuming neither revives the spent timer nor clears its entry.
    stageManager().pause();
    stageManager().resume();
    EXPECT_EQ(stageManager().group("timerGroup")->size(), 1u);
    EXPECT_TRUE(ref->handle.isExpired());

    int pending = 0;
    auto live = registerTimer(100, &pending);
    stageManager().remove();
    // Removal cancels a waiting timer, which then reads as expired although it has not fired.
    EXPECT_TRUE(live->handle.isExpired());
    harness.advance(500);
    EXPECT_EQ(pending, 0);
}

TEST_F(StageManager, RemoveTearsTheStageDown) {
    auto& holder = stageManager();
    auto root = displayAs<platform::Group>(holder.v->get("displayGroup"));
    auto child = platform::newRect(0, 0, 5, 5, root.get());
    auto live = testing::TestEntity::create();
    auto gone = testing::TestEntity::create();
    // Removed before the teardown: its count is 1 already and must still be 1 afterwards, so the
    // teardown may not run its removal a second time.
    gone->remove();
    auto impacts = holder.group("impactGroup");
    actionfactory::groupInsert(T{{"group", impacts}, {"item", Value(live)}});
    actionfactory::groupInsert(T{{"group", impacts}, {"item", Value(gone)}});
    // An entry that is no object, which the teardown has to pass over.
    impacts->set(Key("text"), "not an impact");
    holder.f = functionfactory::registry();
    // Holding the old table keeps its address in use, so the later comparison can tell a new table
    // from the old one.
    const auto before = holder.v;

    holder.remove();
    EXPECT_TRUE(root->isRemoved());
    EXPECT_TRUE(child->isRemoved());
    EXPECT_FALSE(live->live());
    EXPECT_EQ(live->removals, 1);
    EXPECT_EQ(gone->removals, 1);
    EXPECT_NE(holder.v, before);
    EXPECT_TRUE(holder.f->empty());
    EXPECT_TRUE(holder.group("impactGroup")->empty());
    EXPECT_EQ(holder.v->get("isPause"), Value(false));
}

TEST_F(StageManager, DebugListingOnlyWithDebugOn) {
    std::string out;
    foundation::setDebugSink([&](std::string_view s) { out += s; });
    int fired = 0;
    registerTimer(1000, &fired);
    // A reference into the shared configuration, so the assignments below switch debugging for
    // other code too; the saved value is put back at the end.
    auto& debug = foundation::config().IS_DEBUG;
    const bool saved = debug;
    debug = false;
    stageManager().resume();
    EXPECT_EQ(out, "");
    debug = true;
    stageManager().resume();
    EXPECT_NE(out.find("-> gStage Timer : "), std::string::npos);
    EXPECT_NE(out.find("1 : "), std::string::npos);
    EXPECT_NE(out.find("-> gStage viewGroup : "), std::string::npos);
    debug = saved;
    foundation::setDebugSink(nullptr);
}

class StageView : public testing::StageTest {};

TEST_F(StageView, LayersInOrder) {
    auto display = stageview::create();
    auto root = displayAs<platform::Group>(display->get("displayGroup"));
    ASSERT_TRUE(root);
    ASSERT_EQ(root->numChildren(), 5u);
    EXPECT_EQ(root->child(0)->name, "");
    EXPECT_EQ(root->child(1), displayOf(display->get("map")));
    EXPECT_EQ(root->child(2), displayOf(display->get("entity")));
    EXPECT_EQ(root->child(3), displayOf(display->get("die")));
    EXPECT_EQ(root->child(4), displayOf(display->get("ui")));
    // Two names for one layer, which is why the root has five children and not six.
    EXPECT_EQ(display->get("die"), display->get("effect"));
    auto entity = displayAs<platform::Group>(display->get("entity"));
    auto layer = displayAs<platform::Group>(display->get("layer"));
    ASSERT_EQ(entity->numChildren(), 1u);
    EXPECT_EQ(entity->child(0), layer);
    EXPECT_EQ(layer->numChildren(), 32u);
    // Rows count from 1 while children count from 0: row 32 is child 31, and row 33 gives nothing.
    EXPECT_EQ(stageview::rowGroup(display, 1), layer->child(0));
    EXPECT_EQ(stageview::rowGroup(display, 32), layer->child(31));
    EXPECT_FALSE(stageview::rowGroup(display, 33));

    int shown = 0;
    Value chest = T{{"show", fn([&] {
                         ++shown;
                         return Value();
                     })}};
    treasure::init(chest);
    EXPECT_EQ(shown, 1);
    root->removeSelf();
}

}  // namespace
}  // namespace stage
