/*
 * Runs actions by name through call and checks both what they answer and what they do: damage and
 * healing, freezing, touch listeners, a sweep over the enemies, a marker rectangle and the
 * player's getters. Entities are spawned by the fixture, and timed effects come about as
 * harness.advance moves the clock. Missing or removed targets are passed in as well, to pin down
 * the answer for them.
 */
#include "actionfixture.h"

namespace stage {
namespace {

class ActionDamage : public testing::ActionTest {
  protected:
    std::vector<std::string> runs;

    // An AI of one step that notes each run, on a 300 ms cooldown.
    void bindCounter(const std::shared_ptr<Entity>& e) {
        // The first step runs inside the call itself, and loop 0 keeps the order repeating.
        call("setAction", T{{"target", e},
                            {"action", T{{"action", ref({"action", "actionOrder"},
                                                        T{{"oneself", "oneself"},
                                                          {"time", T{{"millisecond", 300}}},
                                                          {"type", T{{"loop", 0}}},
                                                          {"items", L{T{{"note", fn([this] {
                                                                            runs.push_back("step");
                                                                            return Value(true);
                                                                        })}}}}})}}}});
    }
    std::shared_ptr<Entity> enlisted(double x) {
        auto e = spawn(enemyRec, x, 10, model(), enemies);
        // The group keeps functions that return the entity, so a removed entity stays listed until
        // groupRemove takes out its key.
        actionfactory::groupInsert(T{{"group", stageManager().v->path({"entity", "enemy", "group"})},
                                     {"item", Function::constant(Value(e))},
                                     {"key", Value(e)}});
        return e;
    }
};

TEST_F(ActionDamage, DamageAndHealingGoThroughTheEntity) {
    auto e = spawn(enemyRec, 20, 10, model(50), enemies);
    EXPECT_EQ(call("damageTarget", T{{"target", e}, {"value", 30}}), Value(true));
    EXPECT_EQ(health(e), 20);
    ASSERT_EQ(enemyRec.count("damage"), 1);
    EXPECT_EQ(enemyRec.named("damage")[0]->get("value"), Value(30));
    // With heal set the sign does not matter: -30 raises 20 to 50, and 500 below raises too, up to
    // the maximum of 100. The changeHealth note still carries -30.
    call("damageTarget", T{{"target", e}, {"value", -30}, {"type", T{{"heal", true}}}});
    EXPECT_EQ(health(e), 50);
    EXPECT_EQ(enemyRec.named("changeHealth")[0]->get("value"), Value(-30));
    call("damageTarget", T{{"target", e}, {"value", 500}, {"type", T{{"heal", true}}}});
    EXPECT_EQ(health(e), 100);
    EXPECT_EQ(call("damageTarget", T{{"value", 30}}), Value(false));
    e->remove();
    EXPECT_EQ(call("damageTarget", T{{"target", e}, {"value", 30}}), Value(false));
}

TEST_F(ActionDamage, AFreezeStopsTheAiAndItsEndRunsTheNextStep) {
    auto e = spawn(enemyRec, 20, 10, model(), enemies);
    bindCounter(e);
    ASSERT_EQ(runs.size(), 1u);
    harness.advance(100);
    EXPECT_EQ(call("freeze", T{{"target", e}, {"time", T{{"millisecond", 500}}}}), Value(true));
    // A second freeze during the first is refused and adds no time.
    EXPECT_EQ(call("freeze", T{{"target", e}, {"time", T{{"millisecond", 500}}}}), Value(false));
    harness.advance(400);
    EXPECT_EQ(runs.size(), 1u);  // the cooldown at 300 found the AI stopped
    // The freeze runs from 100 to 600 ms and this stops at 620. The step comes with the end of the
    // freeze; a fresh cooldown would have put it at 900.
    harness.advance(120);
    EXPECT_EQ(runs.size(), 2u);  // at 500 ms, at once

    // Two freezes back to back.
    runs.clear();
    call("freeze", T{{"target", e}, {"time", T{{"millisecond", 500}}}, {"type", T{{"loop", 2}}}});
    harness.advance(520);
    // One step gets in at the seam between the two freezes, then the AI is stopped again until the
    // second ends.
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_EQ(e->v->path({"ai", "isAction"}), Value(false));
    harness.advance(500);
    EXPECT_EQ(e->v->path({"ai", "isAction"}), Value(true));
}

TEST_F(ActionDamage, TouchListenersTakeTouchesUntilRemoved) {
    auto root = displayAs<platform::Group>(display["ui"]);
    auto back = platform::newRect(100, 100, 50, 50, root.get());
    // Added after back to the same group at the same place, so it lies on top and is offered the
    // touch first.
    auto front = platform::newRect(100, 100, 50, 50, root.get());
    int behind = 0, heard = 0;
    back->addTouchListener([&](const platform::TouchEvent&) {
        ++behind;
        return true;
    });
    // Captured by reference, so the test can change what the listener answers between touches.
    Value answer = true;
    const Value record = call("eventTouch", T{{"displayObject", DisplayRef::wrap(front)},
                                              {"listener", T{{"touch", fn([&](const Value&) {
                                                                 ++heard;
                                                                 return answer;
                                                             })}}}});
    harness.touch(platform::TouchPhase::Began, 100, 100);
    harness.advance(20);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(behind, 0);
    answer = Value();  // nothing lets it through
    harness.touch(platform::TouchPhase::Began, 100, 100);
    harness.advance(20);
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(behind, 1);
    // With the listener gone the touch goes to back alone: heard stays at 2.
    record.as<ActionRecord>()->f->get("remove")();
    harness.touch(platform::TouchPhase::Began, 100, 100);
    harness.advance(20);
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(behind, 2);
    EXPECT_TRUE(call("eventTouch", T{}).isTable());  // no display object: the table itself
}

TEST_F(ActionDamage, ASweepVisitsEachEnemyOnceWhileItsFunctionKills) {
    std::vector<std::shared_ptr<Entity>> all = {enlisted(10), enlisted(20), enlisted(30), enlisted(40)};
    all[3]->remove();  // removed while still listed: it reaches the function
    auto group = stageManager().v->path({"entity", "enemy", "group"}).table();
    std::vector<Value> seen;
    Value killed;
    call("doActionEnemyAll", fn([&](const Value& e) {
             seen.push_back(e);
             if (killed.isNil()) {
                 // The first visit kills another enemy, which leaves the group as at a death.
                 for (auto& other : all) {
                     // Passes over the enemy being visited and the one removed before, so the
                     // victim is a live enemy still waiting for its visit.
                     if (Value(other) == e || !other->live()) continue;
                     killed = Value(other);
                     actionfactory::groupRemove(T{{"group", group}, {"key", killed}});
                     other->notify(T{{"name", "damage"}, {"value", 1000}});
                     break;
                 }
             }
             return Value();
         }));
    // Four were listed and one was taken out before its turn, which leaves three, the removed
    // all[3] among them.
    ASSERT_EQ(seen.size(), 3u);
    // The test assumes no order of visits; the pairs are compared to show that no enemy came
    // twice.
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_NE(seen[i], killed);
        for (std::size_t j = i + 1; j < seen.size(); ++j) EXPECT_NE(seen[i], seen[j]);
    }
    EXPECT_NE(std::find(seen.begin(), seen.end(), Value(all[3])), seen.end());
    call("doActionEnemyAll", Value(3));  // not a function: nothing
}

TEST_F(ActionDamage, ARectangleShowsOverAViewForAWhile) {
    auto e = spawn(enemyRec, 20, 10, model(), enemies);
    auto* sprite = e->view()->sprite();
    auto* parent = sprite->parent();
    const std::size_t before = parent->numChildren();
    EXPECT_TRUE(call("drawRect", T{{"view", e->v->get("view")}}).isNil());
    ASSERT_EQ(parent->numChildren(), before + 1);
    // Children are counted from 0, so the old count is the index of the new one.
    auto rect = std::dynamic_pointer_cast<platform::Rect>(parent->child(before));
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->fill.a, 10);
    EXPECT_DOUBLE_EQ(rect->x, sprite->x);
    EXPECT_DOUBLE_EQ(rect->width(), sprite->contentBounds().width());
    // The rectangle is still there at 990 ms and gone at 1030.
    harness.advance(990);
    EXPECT_FALSE(rect->isRemoved());
    harness.advance(40);
    EXPECT_TRUE(rect->isRemoved());
    EXPECT_EQ(call("drawRect", T{}), Value(false));
}

TEST_F(ActionDamage, ThePlayersTableIsBuiltOnceThereIsAHeroine) {
    EXPECT_TRUE(call("getPlayerFunctionTable", Value()).isNil());
    addHeroine(3, 5);
    const Value t = call("getPlayerFunctionTable", Value());
    ASSERT_TRUE(t.isTable());
    EXPECT_EQ(t["player"](), Value(heroine));
    EXPECT_EQ(t["player.yUnit"](), Value(5));
    // The nil answered before there was a heroine is not kept, but the table is: a second call
    // answers the same one.
    EXPECT_EQ(call("getPlayerFunctionTable", Value()), t);
}

}  // namespace
}  // namespace stage
