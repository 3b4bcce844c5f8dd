/*
 * Checks the views that actions put on the stage: when they start, show, follow a target and go
 * away, and which layer they stand on. Views are made by name through the fixture, and the harness
 * clock then drives their timers and frames. Two things tell whether a view still exists: its
 * object is live, and the stage manager's viewGroup lists it under its indexViewGroup. Spawned
 * enemies add hidden damage flashes to the same group, so tests that count views compare with a
 * number taken beforehand.
 */
#include "actionfixture.h"
#include "stage/defaultitems.h"

namespace stage {
namespace {

class ActionView : public testing::ActionTest {
  protected:
    // Goes through the spawn action instead of building the entity directly, so the enemy gets the
    // effects and groups that spawning sets up.
    std::shared_ptr<Entity> enemy(double x = 20, double y = 10) {
        return call("spawn", T{{"entity", T{{"model", model()}, {"view", zombieView(4)}, {"control", T{}}}},
                               {"spawnPosition", T{{"xUnit", x}, {"yUnit", y}}}})
            .as<Entity>();
    }
    static std::shared_ptr<battle::View> viewIn(const Value& v) { return viewOf(v); }
    // Liveness is tested first, because the group key is read from the object's own table and a
    // removed object is not asked for it.
    static bool registered(const Value& v) {
        const auto& o = v.object();
        if (!o || !o->live()) return false;
        return group("viewGroup")->has(Key(o->v->get("indexViewGroup").text()));
    }
};

// Loop 0 never ends by itself, so the continuous time is what removes this view.
TEST_F(ActionView, AnEndlessFollowingViewGoesAfterItsContinuousTime) {
    auto e = enemy();
    const Value v = call("view", T{{"target", e},
                                   {"resource", effect()},
                                   {"position", T{{"x", 5}, {"y", -3}}},
                                   {"type", T{{"loop", 0}, {"toFront", true}}},
                                   {"time", T{{"continuousTime", 500}}}});
    auto* s = viewIn(v)->sprite();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->isVisible);
    auto* target = e->view()->sprite();
    EXPECT_EQ(s->parent(), target->parent());
    // The position of a view with a target is an offset from the target's sprite.
    EXPECT_DOUBLE_EQ(s->x, target->x + 5);
    // The 200 ms move is over by the next check at 300 ms, where the offset of 5 must still hold.
    call("moveToUnit", T{{"target", e}, {"unitX", -6}, {"duration", 200}});
    harness.advance(300);
    EXPECT_NEAR(s->x, target->x + 5, 1e-9);  // followed
    EXPECT_TRUE(registered(v));
    // The clock now stands at 560 ms, which leaves room for the late first frame.
    harness.advance(260);  // 500 ms after the first start, a frame after the call
    EXPECT_FALSE(v.object()->live());
    EXPECT_TRUE(group("viewGroup")->empty() || !registered(v));
}

TEST_F(ActionView, OneRunThenRemovalAfterItsDelay) {
    // The remove delay counts from the end of the run: 600 + 1000 = 1600 ms. The view is alive at
    // 700 and 1500 ms and gone at 1700.
    const Value v = call("view", T{{"resource", effect()},
                                   {"displayGroup", display["effect"]},
                                   {"position", T{{"x", 100}, {"y", 80}}},
                                   {"type", T{{"loop", 1}}},
                                   {"time", T{{"removeDelay", 1000}}}});
    auto* s = viewIn(v)->sprite();
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->x, 100);
    // Without a target the sprite goes straight into the given group, and its position is a place
    // there.
    EXPECT_EQ(s->parent(), displayAs<platform::Group>(display["effect"]).get());
    harness.advance(700);  // one run of four frames, 600 ms
    EXPECT_TRUE(v.object()->live());
    harness.advance(800);
    EXPECT_TRUE(v.object()->live());
    harness.advance(200);
    EXPECT_FALSE(v.object()->live());
    EXPECT_TRUE(group("viewGroup")->empty());
}

TEST_F(ActionView, AnUnderstudyHidesItsTargetWhileItPlays) {
    auto e = enemy();
    // The target's sprite is hidden from the first frames of the view until its single run is
    // over: still hidden at 540 ms, shown again at 660.
    call("view", T{{"target", e}, {"resource", effect()}, {"type", T{{"understudy", true}, {"loop", 1}}}});
    harness.advance(40);
    EXPECT_FALSE(e->view()->sprite()->isVisible);
    harness.advance(500);
    EXPECT_FALSE(e->view()->sprite()->isVisible);
    harness.advance(120);  // the run ends at 600 ms
    EXPECT_TRUE(e->view()->sprite()->isVisible);
}

TEST_F(ActionView, OnlyTheFirstViewOfATableIsDelayed) {
    const Value params = T{{"resource", effect()},
                           {"displayGroup", display["effect"]},
                           {"type", T{{"loop", 1}}},
                           {"time", T{{"startDelay", 300}}}};
    // Both calls pass the same table. The first view waits for the 300 ms startDelay, the second
    // starts at once.
    const Value first = call("view", params);
    const Value second = call("view", params);
    harness.advance(40);
    EXPECT_FALSE(viewIn(first)->sprite()->isVisible);
    EXPECT_TRUE(viewIn(second)->sprite()->isVisible);
    harness.advance(300);
    EXPECT_TRUE(viewIn(first)->sprite()->isVisible);
    // At 640 ms the second view has finished its 600 ms run; the first began at 300 and lasts
    // until about 900, so it is still alive.
    harness.advance(300);
    EXPECT_FALSE(second.object()->live());
    EXPECT_TRUE(first.object()->live());
    harness.advance(400);
    EXPECT_FALSE(first.object()->live());
    EXPECT_FALSE(second.object()->live());
}

TEST_F(ActionView, WaitingAndPlacedOnceViews) {
    auto e = enemy();
    // With autoPlay false the view exists but stays hidden, and as its run never starts it does
    // not end either.
    const Value waiting = call("view", T{{"target", e}, {"resource", effect()}, {"type", T{{"autoPlay", false}}}});
    // With targetFollow false the target's place is used once, so the x noted below must survive
    // the target's move by 10 units.
    const Value once = call("view", T{{"target", e}, {"resource", effect()},
                                      {"type", T{{"targetFollow", false}, {"loop", 0}}}});
    harness.advance(100);
    EXPECT_FALSE(viewIn(waiting)->sprite()->isVisible);
    EXPECT_TRUE(waiting.object()->live());
    const double x = viewIn(once)->sprite()->x;
    call("moveToUnit", T{{"target", e}, {"unitX", -10}});
    harness.advance(100);
    EXPECT_DOUBLE_EQ(viewIn(once)->sprite()->x, x);
    EXPECT_EQ(call("view", T{{"type", T{}}}), Value(false));  // no resource
}

TEST_F(ActionView, ATargetsDeathOrRemovalTakesItsViews) {
    auto dies = enemy();
    // Both views loop without end, so only the death can remove them; targetDeath false is what
    // exempts this one.
    const Value kept = call("view", T{{"target", dies}, {"resource", effect()},
                                      {"type", T{{"loop", 0}, {"targetDeath", false}}}});
    const Value goes = call("view", T{{"target", dies}, {"resource", effect()}, {"type", T{{"loop", 0}}}});
    // Damage of 1000 is enough to kill the fixture's enemy, and the views are checked after the
    // clock has run on.
    dies->notify(T{{"name", "damage"}, {"value", 1000}});
    harness.advance(100);
    EXPECT_FALSE(goes.object()->live());
    EXPECT_TRUE(kept.object()->live());

    // Removed without dying: the two damage flashes go too.
    const std::size_t before = group("viewGroup")->size();
    auto replaced = enemy();
    // The two extra entries are the damage flashes that spawning adds.
    EXPECT_EQ(group("viewGroup")->size(), before + 2);
    replaced->remove();
    EXPECT_EQ(group("viewGroup")->size(), before);
}

TEST_F(ActionView, RowLayers) {
    auto e = enemy();
    auto v = e->view();
    struct Case {
        double row;
        std::int64_t layer;
    };
    // The results fit 32 minus the row, rounded down and never under 1: row 6.5 gives 25.5 and so
    // 25, while rows 31 and 40 both give 1.
    for (const Case& c : {Case{0, 32}, Case{40, 1}, Case{6.5, 25}, Case{31, 1}}) {
        SCOPED_TRACE(c.row);
        v->setUnit(10, c.row);
        EXPECT_EQ(call("setDisplayLayer", T{{"view", e->v->get("view")}}), Value(c.layer));
        // The call also moves the sprite into the group of that row, it does not just report the
        // number.
        EXPECT_EQ(v->sprite()->parent(), stageview::rowGroup(display, c.layer).get());
    }
    // A plain display object has no unit row, so its screen position counts: the bottom edge of
    // the content matches row 0, layer 32.
    auto rect = platform::newRect(10, harness.rt().contentHeight(), 4, 4);
    EXPECT_EQ(call("setDisplayLayer", T{{"displayObject", DisplayRef::wrap(rect)}}), Value(32));
    // An undrawn view has no sprite to place, and the answer is false instead of a layer.
    auto gone = ViewRef::wrap(makeView(1, 1));
    gone->get()->undraw();
    EXPECT_EQ(call("setDisplayLayer", T{{"view", gone}}), Value(false));
}

TEST_F(ActionView, DamageFlashesWaitHiddenAndShowWhenPlayed) {
    auto e = enemy();
    // Spawning stores the flash under effect.damage, so it can be played again on later hits
    // without making a new view.
    const Value flash = e->v->path({"effect", "damage", "baseAttack"});
    auto v = viewIn(flash);
    ASSERT_TRUE(v && v->sprite());
    EXPECT_EQ(v->sprite()->blendMode, platform::BlendMode::Screen);
    EXPECT_FALSE(v->sprite()->isVisible);
    v->play("normal");
    harness.advance(20);
    // Playing gives the flash a varying look, so the test checks limits, alpha from 0.5 to 1 and a
    // whole number for the rotation, and no exact values.
    const double alpha = v->sprite()->alpha, rotation = v->sprite()->rotation;
    EXPECT_TRUE(v->sprite()->isVisible);
    EXPECT_GE(alpha, 0.5);
    EXPECT_LE(alpha, 1.0);
    EXPECT_EQ(rotation, std::floor(rotation));
    // New effects are merged into the existing damage table: "extra" is added and the flash
    // already there stays the same object.
    call("addEffectTarget", T{{"target", e}, {"items", T{{"damage", T{{"extra", 1}}}}}});
    EXPECT_EQ(e->v->path({"effect", "damage", "extra"}), Value(1));
    EXPECT_EQ(e->v->path({"effect", "damage", "baseAttack"}), flash);
}

TEST_F(ActionView, AnItemRunsItsActionTable) {
    auto e = enemy();
    // The item's sound and sheets must be in the fixture's folder before the item is used, as its
    // action looks them up by name.
    folder.write("resource/sound/barrier.wav", "sound");
    folder.add("resource/sprite/effect_item_title",
               battle::kit::SheetFolder::names("effect_item_title", {{"itemtitleback", 4},
                                                                     {"barriertitlefront", 4},
                                                                     {"fieldbackuse", 4},
                                                                     {"barrierfront", 4}}));
    const TablePtr item = defaultitems::tables();
    // Counted after the enemy has spawned, so its damage flashes are not taken for views of the
    // item.
    const std::size_t before = group("viewGroup")->size();
    // The item's info, step list and action are handed over as separate tables, all taken from the
    // default items.
    call("usedItem", T{{"name", "barrier"}, {"target", e}, {"info", item->get("barrierInfo")},
                       {"actionItems", item->get("itemActionItems")}, {"action", item->get("itemAction")}});
    EXPECT_TRUE(soundStarted("barrier.wav"));
    ASSERT_EQ(group("viewGroup")->size(), before + 4);
    auto ui = displayAs<platform::Group>(display["ui"]);
    int onUi = 0, onEntity = 0;
    // The four views are told apart by parent: two stand in the ui group, centred across the
    // content, and two share the enemy's layer.
    group("viewGroup")->forEach([&](const Key&, const Value& v) {
        auto view = viewIn(v);
        if (!view || !view->sprite()) return;
        if (view->sprite()->parent() == ui.get()) {
            ++onUi;
            EXPECT_DOUBLE_EQ(view->sprite()->x, harness.rt().contentWidth() / 2);
        } else if (view->sprite()->parent() == e->view()->sprite()->parent() && view->sprite()->isVisible) {
            ++onEntity;
        }
    });
    EXPECT_EQ(onUi, 2);
    EXPECT_EQ(onEntity, 2);
    // Using the item leaves its bound action on the entity, under items.action and the item's
    // name.
    const Value stored = e->v->path({"items", "action", "barrier"});
    ASSERT_TRUE(stored.isTable());
    // No hot-key text is left in the stored action, its steps' parameters included.
    const auto left = testing::hotkeyTextsLeft(stored);
    EXPECT_TRUE(left.empty()) << left.front();
}

TEST_F(ActionView, ViewsAroundATargetAndTheCollisionMap) {
    const std::size_t before = group("viewGroup")->size();
    // With neither a target nor items there is nothing to place, and the answer is false.
    EXPECT_EQ(call("viewTarget", T{}), Value(false));
    // Each item's own position is added to the common one: "a" lands at (100 + 10, 50 - 5) = (110,
    // 45), and "b", which has none, stays at (100, 50).
    call("viewTarget", T{{"displayGroup", display["effect"]},
                         {"position", T{{"x", 100}, {"y", 50}}},
                         {"items", T{{"front", T{{"a", T{{"resource", effect()}, {"position", T{{"x", 10}, {"y", -5}}}, {"type", T{{"loop", 0}}}}}}},
                                     {"back", T{{"b", T{{"resource", effect()}, {"type", T{{"loop", 0}}}}}}}}}});
    std::vector<std::pair<double, double>> at;
    group("viewGroup")->forEach([&](const Key&, const Value& v) {
        if (auto view = viewIn(v); view && view->sprite()) at.emplace_back(view->sprite()->x, view->sprite()->y);
    });
    ASSERT_EQ(group("viewGroup")->size(), before + 2);
    // Sorted by x so that the checks do not depend on the order in which the group lists its
    // views.
    std::sort(at.begin(), at.end());
    EXPECT_EQ(at[0], std::make_pair(100.0, 50.0));
    EXPECT_EQ(at[1], std::make_pair(110.0, 45.0));

    // The map is made of whole cells, so (21.5, 7.2) is entered in column 21, row 7, under the
    // text of the entity's index.
    auto e = enemy(21.5, 7.2);
    EXPECT_EQ(call("updateCollisionTarget", T{}), Value(false));
    EXPECT_TRUE(call("updateCollisionTarget", T{{"target", e}}).isNil());
    const Value index = e->v->path({"model", "index"});
    EXPECT_EQ(stageManager().v->path({"collision", 21, 7})[index.text()], Value(e));
}

TEST_F(ActionView, RemovalsThatMeetOrComeLate) {
    // Removed by hand and by its own timers: once.
    const Value twice = call("view", T{{"resource", effect()},
                                       {"displayGroup", display["effect"]},
                                       {"type", T{{"loop", 0}}},
                                       {"time", T{{"continuousTime", 10}}}});
    harness.advance(100);
    EXPECT_FALSE(twice.object()->live());
    // The timer removed the view long ago. This call and the wait after it must pass without
    // effect on an object that is no longer live.
    call("remove", T{{"target", twice}});
    harness.advance(1300);

    // A "remove" listener answering true keeps the sprite on the screen; the view is emptied.
    const Value kept = call("view", T{{"resource", effect()},
                                      {"displayGroup", display["effect"]},
                                      {"type", T{{"loop", 1}}},
                                      {"listener", T{{"remove", fn([] { return Value(true); })}}}});
    // The raw pointer is fetched while the view still has its sprite, and the shared pointer keeps
    // the sprite valid once the view has let go of it.
    auto* sprite = viewIn(kept)->sprite();
    auto held = sprite->shared_from_this();
    harness.advance(700);
    EXPECT_FALSE(kept.object()->live());
    EXPECT_FALSE(held->isRemoved());
    // The listener left the sprite on the display, so the test has to take it away itself.
    held->removeSelf();

    // A sheet that cannot be made: the finite run ends on the next frame.
    const Value missing = call("view", T{{"resource", T{{"resource", "resource/sprite/nothing_here"}, {"motion", "normal"}}},
                                         {"type", T{{"loop", 1}}}});
    ASSERT_TRUE(missing.object());
    harness.advance(40);
    EXPECT_FALSE(missing.object()->live());

    // The stage goes with bullets, freezes, timed changes and views pending.
    auto e = enemy();
    // From here several actions are left unfinished on one enemy, each with a timer that has yet
    // to fire when the stage is removed.
    call("setAction", T{{"target", e}, {"action", T{{"action", ref({"action", "actionOrder"},
                                                                   T{{"oneself", "oneself"},
                                                                     {"items", L{T{{"a", fn([] { return Value(true); })}}}}})}}}});
    call("freeze", T{{"target", e}, {"time", T{{"millisecond", 500}}}});
    // Set again after the freeze so that the bullet and the timed change start while the AI counts
    // as acting.
    e->v->path({"ai"}).table()->set(Key("isAction"), true);
    call("bullet", T{{"oneself", e}, {"target", players}, {"impact", impactTemplate(0, 0, L{})},
                     {"startingPoint", T{{"position", T{{"x", 20}, {"y", 10}}}}},
                     {"destination", T{{"position", T{{"x", 0}, {"y", 10}}}}},
                     {"params", T{{"shootDelay", 300}}}});
    call("changeStatusEntity", T{{"target", e}, {"change", T{{"model", T{{"defense", 5}}}}},
                                 {"time", T{{"millisecond", 800}}}});
    call("view", T{{"target", e}, {"resource", effect()}, {"type", T{{"loop", 0}}}, {"time", T{{"continuousTime", 900}}}});
    harness.advance(100);
    // At 100 ms the bullet (300), the freeze (500), the timed change (800) and the view (900) are
    // all pending. The 2000 ms that follow pass each of these times, so a timer that survived the
    // removal would run on a stage that is gone.
    stageManager().remove();
    harness.advance(2000);
    EXPECT_TRUE(group("viewGroup")->empty());
    EXPECT_TRUE(group("impactGroup")->empty());
}

TEST_F(ActionView, EveryActionOfTheIndexResolvesByName) {
    // The names are the lookup keys that action tables use, so their spelling must match the index
    // exactly, "moveCercle" and "selfDeternination" included.
    const char* names[] = {
        "checkTargetNil", "checkIsAction", "checkActionException", "checkLoopCountAtAfter",
        "checkLoopCountAtBefore", "actionProbability", "actionPlay", "actionStop", "actionOrder",
        "printName", "printContent", "printEvent", "actionTimer", "actionTransition",
        "addEffectTarget", "addCommonEffectTarget", "bullet", "createEntityFunctionTable",
        "conditionOrder", "conditionItemCollision", "conditionItemDelay", "conditionItemCooltime",
        "conditionItemPosition", "conditionItemStatus", "changeStrongEnemy", "changeStrongPlayer",
        "changeStrongForCombo", "changeStatusEntityModel", "changeStatusEntity", "doFunc",
        "getParam", "getPosition", "doActionEnemyAll", "damageTarget", "drawRect", "eventTouch",
        "freeze", "getPlayer", "getPlayerEntityManager", "getEnemyEntityManager",
        "getPlayerFunctionTable", "groupInsert", "getGroupItem", "groupRemove", "moveToUnit",
        "moveCercle", "moveFollow", "knockback", "pause", "resume", "remove", "soundEffect",
        "spawn", "setAction", "shoot", "setNowAction", "selfDeternination", "setDisplayLayer",
        "usedItem", "updateCollisionTarget", "view", "viewTarget"};
    // Each name is looked up but not called, so this shows that it leads to a function and nothing
    // about what the function does.
    for (const char* name : names)
        EXPECT_TRUE(functionfactory::findFunction(L{"action", name}).isFunction()) << name;
}

}  // namespace
}  // namespace stage
