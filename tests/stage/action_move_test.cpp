/*
 * Checks how moveFollow, moveCercle and moveToUnit place an enemy, measured in stage units. The
 * tests spawn a walker, call an action by name through the fixture and read the position at once,
 * because the coordinates already hold the end of a step while its duration still runs. The
 * harness clock is advanced to see a step end or to let the next one begin. Horizontal checks
 * often subtract 2 from the entity's x to get the front point, which is what lands on a target.
 */
#include <cmath>

#include "actionfixture.h"

namespace stage {
namespace {

class ActionMove : public testing::ActionTest {
  protected:
    // An enemy facing left whose front point is at `front` on row `row`.
    std::shared_ptr<Entity> walker(double front, double row) {
        // These model values drive a step when the call brings no move table; moveDistance is the
        // 4 units across that the tests expect.
        Value m = model();
        m.table()->set(Key("moveDistance"), 4);
        m.table()->set(Key("initative"), 2);
        m.table()->set(Key("actionDuration"), 800);
        Value v = zombieView(4);
        v.table()->set(Key("direction"), -1);
        // The view is 4 units wide and faces left, so the front lies half a width, 2 units, to the
        // left of x.
        return spawn(enemyRec, front + 2, row, m, enemies, v);
    }
};

TEST_F(ActionMove, FollowStepsAreLimitedPerAxisAndGatedVertically) {
    addHeroine(1, 5);  // front point (3, 5)
    struct Case {
        double front, dx, dy;
    };
    // The heroine's front is 34.6 and 15 units away, so both steps across are cut to 4. From 37.6
    // the row stays at 10; from 18 it goes towards row 5 but stops after 2, at 8.
    for (const Case& c : {Case{37.6, -4, 0}, Case{18, -4, -2}}) {
        SCOPED_TRACE(c.front);
        auto e = walker(c.front, 10);
        // Emptied before the call so that the counts below see this step's end and nothing
        // recorded while spawning.
        enemyRec.clear();
        EXPECT_EQ(call("moveFollow", T{{"oneself", e}, {"target", heroine}}), Value(true));
        EXPECT_DOUBLE_EQ(xOf(e), c.front + 2 + c.dx);
        EXPECT_DOUBLE_EQ(yOf(e), 10 + c.dy);
        harness.advance(480);
        EXPECT_EQ(enemyRec.count("order", "ended"), 0);
        harness.advance(40);
        EXPECT_EQ(enemyRec.count("order", "ended"), 1);  // over 500 ms
        e->remove();
    }
}

TEST_F(ActionMove, ARushLandsOnTheTargetAndTargetPassWalksOn) {
    addHeroine(1, 5);
    auto e = walker(12, 10);
    // The limit of 100 exceeds the 9 units from 12 to 3, so the step is shortened to end on the
    // heroine's front point.
    call("moveFollow", T{{"oneself", e}, {"target", heroine},
                         {"move", T{{"x", 100}, {"y", 100}, {"duration", 500}, {"initative", 1}}}});
    EXPECT_DOUBLE_EQ(xOf(e) - 2, 3);  // horizontally on the point
    EXPECT_DOUBLE_EQ(yOf(e), 10);     // front at 12 > 10: no vertical step
    harness.advance(600);
    call("moveFollow", T{{"oneself", e}, {"target", heroine}});
    EXPECT_DOUBLE_EQ(xOf(e) - 2, 3);  // level: no step
    // With targetPass a level target no longer holds the enemy back: 3 - 4 = -1.
    call("moveFollow", T{{"oneself", e}, {"target", heroine}, {"type", T{{"targetPass", true}}}});
    EXPECT_DOUBLE_EQ(xOf(e) - 2, -1);  // the full size, facing left
}

TEST_F(ActionMove, AFlightPastTheGuardRectangleIsNotShortened) {
    auto e = walker(37.6, 10);
    // From 37.6 to -40 is 77.6 units, under the limit of 100, so the whole way is covered in one
    // step.
    call("moveFollow", T{{"oneself", e},
                         {"position", T{{"x", -40}, {"y", 10}}},
                         {"move", T{{"x", 100}, {"y", 0}, {"duration", 100}}}});
    EXPECT_DOUBLE_EQ(xOf(e) - 2, -40);
    // Both movers answer false when ai.isAction is false.
    e->v->set(Key("ai"), T{{"isAction", false}});
    EXPECT_EQ(call("moveFollow", T{{"oneself", e}}), Value(false));
    EXPECT_EQ(call("moveCercle", T{{"oneself", e}}), Value(false));
}

TEST_F(ActionMove, CircleStepsStayOnTheEllipse) {
    auto e = walker(20, 10);
    // The centre is the position plus the radii, (30 + 3, 0 + 10) = (33, 10).
    const Value params = T{{"oneself", e},
                           {"position", T{{"x", 30}, {"y", 0}}},
                           {"move", T{{"x", 3}, {"y", 10}, {"distance", 1}, {"duration", 1000}}}};
    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(call("moveCercle", params), Value(true));
        const double x = xOf(e), y = yOf(e);
        EXPECT_NEAR(std::pow((x - 33) / 3, 2) + std::pow((y - 10) / 10, 2), 1, 1e-9);
        // The angle in radians is the stored moveCount plus one: the first call gives 33 + 3 *
        // sin(2), about 35.73.
        EXPECT_DOUBLE_EQ(x, 33 + 3 * std::sin(i + 1));
        EXPECT_EQ(e->v->path({"model", "moveCount"}), Value(i));
        harness.advance(1000);
    }
}

TEST_F(ActionMove, ABoundAiWalksThroughTheHotKeys) {
    addHeroine(1, 5);
    auto e = walker(30, 10);
    // The texts "oneself" and "player" are resolved when the action is bound. The first step is
    // taken within this call, 30 - 4 = 26, and loop 0 repeats the order after each actionDuration.
    call("setAction",
         T{{"target", e},
           {"action", T{{"action", ref({"action", "actionOrder"},
                                       T{{"oneself", "oneself"},
                                         {"time", T{{"millisecond", "oneself.actionDuration"}}},
                                         {"type", T{{"loop", 0}}},
                                         {"items", L{T{{"move", ref({"action", "moveFollow"},
                                                                    T{{"oneself", "oneself"},
                                                                      {"target", "player"}})}}}}})}}}});
    EXPECT_DOUBLE_EQ(xOf(e) - 2, 26);
    harness.advance(820);  // actionDuration 800 in the fixture's model
    EXPECT_DOUBLE_EQ(xOf(e) - 2, 22);
    // unitX and unitY are offsets from the present place: 22 + 1 and 10 - 1.
    call("moveToUnit", T{{"target", e}, {"unitX", 1}, {"unitY", -1}});
    EXPECT_DOUBLE_EQ(xOf(e) - 2, 23);
    EXPECT_DOUBLE_EQ(yOf(e), 9);
}

}  // namespace
}  // namespace stage
