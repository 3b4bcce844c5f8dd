/*
 * Checks how a shot is fired, flies and ends, on a clock that is moved by hand. The fixture's
 * table builds the argument of the "bullet" action, and the call answers an Impact before the
 * timer has fired it. Once fired, the shot notes onStart, carries its waypoints in model.move and
 * is listed in impactGroup until it ends or hits. The listeners write into the fixture's lists,
 * which the tests read after advancing the clock.
 */
#include "actionfixture.h"

namespace stage {
namespace {

class ActionBullet : public testing::ActionTest {
  protected:
    std::vector<TablePtr> started, finished, hits;
    // A destructor body runs before the members are destroyed, so the stage goes while the lists
    // its listeners write into still exist.
    ~ActionBullet() override { stageManager().remove(); }

    std::shared_ptr<Entity> shooter(double x = 30, double y = 10) {
        return spawn(enemyRec, x, y, model(), enemies);
    }
    // A bullet table from `from` to `to`; `start` may be a getter of the column.
    TablePtr table(const std::shared_ptr<Entity>& who, Value startX, double startY, double toX,
                   double toY, Value params, Value type = T{}) {
        // Makes a listener that keeps the table it is called with. The function holds a reference
        // to the list, so it must be given one of the fixture's lists and not a local.
        auto rec = [](std::vector<TablePtr>& into) {
            return T{{"note", fn([&into](const Value& r) {
                         into.push_back(r.table());
                         return Value();
                     })}};
        };
        return T{{"oneself", who},
                 {"target", players},
                 {"impact", impactTemplate(0, 0, L{})},
                 {"startingPoint", T{{"position", T{{"x", startX}, {"y", startY}}}}},
                 {"destination", T{{"position", T{{"x", toX}, {"y", toY}}}}},
                 {"params", params},
                 {"type", type},
                 {"listener", T{{"onStart", rec(started)},
                                {"onFinish", rec(finished)},
                                {"onCollision", rec(hits)}}}};
    }
    static TablePtr waypoints(const Value& impact) {
        return impact.object()->v->path({"model", "move"}).table();
    }
};

TEST_F(ActionBullet, FliesEqualStepsAndLeavesTheRegistryAtTheEnd) {
    auto who = shooter();
    const Value shot = call("bullet", Value(table(who, 30, 10, 10, 10,
                                                  T{{"moveCount", 10}, {"moveDuration", 50}})));
    ASSERT_TRUE(shot.as<Impact>());
    EXPECT_TRUE(started.empty());  // fired from the timer, after the call
    harness.advance(20);
    ASSERT_EQ(started.size(), 1u);
    const auto moves = waypoints(shot);
    ASSERT_EQ(moves->length(), 10u);
    for (int i = 1; i <= 10; ++i) {
        // The 20 units from 30 to 10 in ten steps make 2 each: 28 first, 10 last. The starting
        // point is not a waypoint.
        EXPECT_DOUBLE_EQ(moves->get(i)["xUnit"].number(), 30 - 2 * i);
        EXPECT_EQ(moves->get(i)["duration"], Value(50));
    }
    const Value index = shot.object()->v->path({"model", "index"});
    EXPECT_EQ(group("impactGroup")->get(Key(index.text())), shot);
    const auto& s = started[0];
    EXPECT_EQ(s->get("impact"), shot);
    EXPECT_EQ(s->get("target"), Value(players));
    EXPECT_EQ(s->get("oneself"), Value(who));
    EXPECT_EQ(s->get("position")["start"]["x"], Value(30));
    EXPECT_EQ(s->get("position")["ended"]["x"], Value(10));
    // The flight takes 10 x 50 = 500 ms. At 420 ms it is still under way, at 620 ms it is over.
    harness.advance(400);
    EXPECT_FALSE(group("impactGroup")->empty());
    EXPECT_TRUE(finished.empty());
    harness.advance(200);
    EXPECT_TRUE(group("impactGroup")->empty());
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_FALSE(shot.object()->live());
}

TEST_F(ActionBullet, AimsAtTheCallOrAtTheFiring) {
    for (bool atCall : {true, false}) {
        SCOPED_TRACE(atCall);
        auto who = shooter(30, 10);
        // The getter holds the shooter weakly, so it does not keep it alive, and answers nil once
        // it is gone.
        std::weak_ptr<Entity> weak = who;
        const Value column = fn([weak]() -> Value {
            auto e = weak.lock();
            return e ? Value(e->view()->data().xUnit) : Value();
        });
        // shootDelayPosition set to false fixes the starting point at the call; with an empty type
        // it is read at the firing.
        const Value type = atCall ? Value(T{{"shootDelayPosition", false}}) : Value(T{});
        const Value shot = call("bullet", Value(table(who, column, 10, 0, 10,
                                                      T{{"shootDelay", 500}}, type)));
        who->moveUnitTo(T{{"x", 25}, {"y", 10}});
        harness.advance(520);
        const auto moves = waypoints(shot);
        ASSERT_TRUE(moves);
        // The shooter moved from 30 to 25 during the delay. back() is needed because the list
        // still holds the shot of the first pass.
        EXPECT_EQ(started.back()->get("position")["start"]["x"], Value(atCall ? 30 : 25));
        EXPECT_EQ(moves->get(1)["xUnit"], Value(0));
        who->remove();
    }
}

TEST_F(ActionBullet, AShooterThatDiesDuringTheDelayNeverFires) {
    auto who = shooter();
    const Value shot = call("bullet", Value(table(who, 30, 10, 10, 10, T{{"shootDelay", 500}})));
    // The shooter has 100 health, so this kills it before the delay is over. The Impact from the
    // call remains but gets no sprite.
    who->notify(T{{"name", "damage"}, {"value", 1000}});
    harness.advance(600);
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(group("impactGroup")->empty());
    EXPECT_FALSE(shot.as<Impact>()->view()->sprite());

    // Removed outright during the delay: the same.
    auto gone = shooter();
    call("bullet", Value(table(gone, 30, 10, 10, 10, T{{"shootDelay", 300}})));
    gone->remove();
    harness.advance(400);
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(call("bullet", Value(table(gone, 30, 10, 10, 10, T{}))), Value(false));
}

TEST_F(ActionBullet, TheFirstHitReachesOnCollisionAndUnregisters) {
    addHeroine(10, 10);
    auto who = shooter(30, 10);
    // Four steps of 6.5 reach 19.5, 13, 6.5 and 0, so the heroine at 10 is passed in the third.
    call("bullet", Value(table(who, 26, 10, 0, 10, T{{"moveCount", 4}, {"moveDuration", 100}})));
    harness.advance(600);
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits[0]->get("target"), Value(heroine));
    EXPECT_TRUE(group("impactGroup")->empty());
}

TEST_F(ActionBullet, AStagePauseHoldsTheShot) {
    auto who = shooter();
    call("bullet", Value(table(who, 30, 10, 10, 10, T{{"shootDelay", 500}})));
    harness.advance(200);
    stageManager().pause();
    harness.advance(1000);
    stageManager().resume();
    // Paused time does not count towards the delay: 200 + 280 = 480 ms is too early, and 40 more
    // make 520.
    harness.advance(280);
    EXPECT_TRUE(started.empty());
    harness.advance(40);
    EXPECT_EQ(started.size(), 1u);
}

TEST_F(ActionBullet, ACountOfNothingIsOneStep) {
    auto who = shooter();
    for (Value count : {Value(0), Value(-3), Value("many"), Value(2.7)}) {
        SCOPED_TRACE(identityText(count));
        const Value shot = call("bullet", Value(table(who, 30, 10, 10, 10, T{{"moveCount", count}})));
        harness.advance(20);
        const auto moves = waypoints(shot);
        ASSERT_TRUE(moves);
        // 2.7 is cut to two steps, 20 and 10; the other values become one step straight to 10.
        EXPECT_EQ(moves->length(), count == Value(2.7) ? 2u : 1u);
        EXPECT_EQ(moves->get(static_cast<int>(moves->length()))["xUnit"], Value(10));
    }
}

TEST_F(ActionBullet, TheFunctionTableReadsTheEntityUntilItGoes) {
    auto e = shooter(12, 7);
    // The name "boss" becomes a key and the prefix of the others. The functions read the entity
    // when they are called, so after its removal they answer nil.
    const Value t = call("createEntityFunctionTable", T{{"target", e}, {"name", "boss"}});
    EXPECT_EQ(t["boss"](), Value(e));
    EXPECT_EQ(t["boss.xUnit"](), Value(12));
    EXPECT_EQ(t["boss.yUnit"](), Value(7));
    EXPECT_EQ(t["boss.health"](), Value(100));
    e->remove();
    for (const char* k : {"boss", "boss.xUnit", "boss.yUnit", "boss.health"}) EXPECT_TRUE(t[k]().isNil()) << k;
    EXPECT_TRUE(call("createEntityFunctionTable", T{{"name", "x"}}).isNil());
}

}  // namespace
}  // namespace stage
