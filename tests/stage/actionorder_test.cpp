/*
 * Drives action orders, lists of steps an entity works through with a cooldown between them, on a
 * simulated clock. A test binds an order table to a spawned entity, which stores the result under
 * `ai`, plays it, advances the harness and compares a log of what ran. A step that answers false
 * hands over to the next at once; one that gives nil has acted and starts the cooldown. Binding
 * must come before play, and both binders replace the hot keys before phasing the table. The
 * second fixture follows the same path with condition orders inside the steps.
 */
#include <gtest/gtest.h>

#include "stage/actionfactory.h"
#include "stage/actionrecord.h"
#include "stage/hotkeyphase.h"
#include "stage/tablephase.h"
#include "fieldfixture.h"

namespace stage {
namespace {

using actionfactory::actionPlay;
using actionfactory::actionStop;

class ActionOrder : public testing::FieldTest {
  protected:
    testing::Recorder rec;
    // Collects the labels from every entity of a test until it is cleared, so a later expectation
    // may still contain earlier steps.
    std::vector<std::string> runs;

    // A step entry that notes its label and gives `answer`.
    Value step(const std::string& label, Value answer = Value()) {
        return fn([this, label, answer] {
            // Noted before the answer is given, so a step that answers false still shows in the
            // log as tried.
            runs.push_back(label);
            return answer;
        });
    }
    // Binds an order to the entity as the AI binder does: hot keys, then phase; stopped.
    void bind(const std::shared_ptr<Entity>& e, Value items, Value type, Value time) {
        Value table = T{{"action", ref({"action", "actionOrder"}, T{{"oneself", "oneself"},
                                                                   {"items", items},
                                                                   {"type", type},
                                                                   {"time", time}})}};
        auto keys = hotkeyphase::getTargetHotkey(T{{"name", "oneself"}, {"target", e}});
        // Rewrites `table` in place, so a text such as "oneself.actionDuration" is already tied to
        // this entity when the table is phased.
        tablephase::changeParams(table, Value(keys));
        const Value phased = tablephase::phase(table);
        // Keeping the order under `ai` lets actionPlay and actionStop find it from the entity
        // alone. With isAction false nothing runs until a test plays it.
        e->v->set(Key("ai"), T{{"action", phased["action"]}, {"isAction", false}});
    }
    std::shared_ptr<ActionRecord> order(const std::shared_ptr<Entity>& e) {
        return e->v->path({"ai", "action"}).as<ActionRecord>();
    }
    std::string joined() const {
        std::string s;
        for (const auto& r : runs) s += r;
        return s;
    }
};

TEST_F(ActionOrder, ActingStepsTakeTurnsOnTheCooldown) {
    auto e = spawn(rec, 10, 5);
    bind(e, L{T{{"a", step("A")}}, T{{"b", step("B")}}}, T{{"loop", 0}}, T{{"millisecond", 1000}});
    EXPECT_EQ(actionPlay(T{{"target", e}}), Value(true));
    EXPECT_EQ(joined(), "A");
    EXPECT_EQ(actionPlay(T{{"target", e}}), Value(false));  // already runs
    ASSERT_TRUE(order(e));
    // B is due at 1000 ms, so 990 is just short and 1020 just past. By 3020 the steps at 2000 and
    // 3000 have run as well, wrapping round to A because loop 0 sets no end.
    harness.advance(990);
    EXPECT_EQ(joined(), "A");
    harness.advance(30);
    EXPECT_EQ(joined(), "AB");
    harness.advance(2000);
    EXPECT_EQ(joined(), "ABAB");
    e->remove();
    harness.advance(3000);
    EXPECT_EQ(joined(), "ABAB");
}

TEST_F(ActionOrder, StepsThatDoNotActHandOverAtOnce) {
    // oneAction: A never acts, B does; C is never reached.
    auto e = spawn(rec, 10, 5);
    bind(e, L{T{{"a", step("A", false)}}, T{{"b", step("B")}}, T{{"c", step("C")}}},
         T{{"oneAction", true}, {"loop", 0}}, T{{"millisecond", 500}});
    actionPlay(T{{"target", e}});
    // oneAction ends a pass at the first step that acts, so each visit starts again at A. Visits
    // at 0, 500 and 1000 ms fit into 1100 and give AB three times.
    harness.advance(1100);
    EXPECT_EQ(joined(), "ABABAB");

    // Neither acts: both at once, then the cooldown, then a new pass.
    runs.clear();
    auto f = spawn(rec, 20, 5);
    bind(f, L{T{{"a", step("A", false)}}, T{{"b", step("B", false)}}}, T{{"loop", 0}},
         T{{"millisecond", 500}});
    actionPlay(T{{"target", f}});
    // Only the tail of the log is read, since `e` still has its own order running beside this one.
    EXPECT_EQ(joined().substr(joined().size() - 2), "AB");
    e->remove();
    // Cleared so that the next 520 ms hold just the second pass of `f`, due at 500. A pass in
    // which nothing acts still waits out its cooldown instead of spinning.
    runs.clear();
    harness.advance(520);
    EXPECT_EQ(joined(), "AB");
    f->remove();
}

TEST_F(ActionOrder, PassesEndTheRecord) {
    auto e = spawn(rec, 10, 5);
    bind(e, L{T{{"a", step("A")}}}, T{{"loop", 2}}, T{{"millisecond", 100}});
    actionPlay(T{{"target", e}});
    // Taken while `ai` still holds the record, which is gone from there by the end of the test;
    // this pointer keeps it readable.
    auto r = order(e);
    // Two passes of one step run at 0 and 100 ms. The record outlives the last step by one more
    // cooldown, so it is still open at 150 and ended at 250.
    harness.advance(150);
    EXPECT_EQ(joined(), "AA");
    EXPECT_FALSE(r->ended());
    harness.advance(100);
    EXPECT_TRUE(r->ended());
    EXPECT_EQ(stageManager().group("timerGroup")->size(), 0u);
    // An ended order is not restarted.
    actionStop(T{{"target", e}});
    EXPECT_EQ(actionPlay(T{{"target", e}}), Value(true));
    EXPECT_TRUE(e->v->path({"ai", "action"}).isNil());

    // No steps: ends at once, nothing waits.
    auto f = spawn(rec, 20, 5);
    bind(f, L{}, T{}, T{});
    actionPlay(T{{"target", f}});
    // Either outcome is accepted, a cleared `ai` or an ended record. The nil check stands first
    // because order(f) would otherwise give a null pointer to follow.
    EXPECT_TRUE(f->v->path({"ai", "action"}).isNil() || order(f)->ended());
    EXPECT_EQ(stageManager().group("timerGroup")->size(), 0u);
    e->remove();
    f->remove();
}

TEST_F(ActionOrder, CooldownFollowsActionDurationAndTheStagePause) {
    Value m = model();
    m.table()->set(Key("actionDuration"), 1000);
    auto e = spawn(rec, 10, 5, m);
    bind(e, L{T{{"a", step("A")}}}, T{{"loop", 0}}, T{{"millisecond", "oneself.actionDuration"}});
    actionPlay(T{{"target", e}});
    // The first cooldown has already read its length here, so the steps come at 0, 1000 and then
    // 1300 ms.
    e->v->path({"model"}).table()->set(Key("actionDuration"), 300);
    harness.advance(1020);
    EXPECT_EQ(joined(), "AA");  // the pending cooldown kept its 1000 ms
    harness.advance(300);
    EXPECT_EQ(joined(), "AAA");  // the next one read 300
    // The pause at 1320 catches a cooldown with about 280 ms left. The 2000 ms that follow do not
    // count, and 320 ms after the resume are enough for the fourth step.
    stageManager().pause();
    harness.advance(2000);
    EXPECT_EQ(joined(), "AAA");
    stageManager().resume();
    harness.advance(320);
    EXPECT_EQ(joined(), "AAAA");
    e->remove();
}

TEST_F(ActionOrder, StagePauseShiftsThePendingStepByItsLength) {
    auto e = spawn(rec, 10, 5);
    std::vector<std::int64_t> at;
    const std::int64_t t0 = harness.now();
    // push_back has no result, so the comma supplies a nil Value, which counts as having acted.
    bind(e, L{T{{"a", fn([&] { return at.push_back(harness.now() - t0), Value(); })}}}, T{{"loop", 0}},
         T{{"millisecond", 1000}});
    actionPlay(T{{"target", e}});
    harness.advance(500);
    stageManager().pause();
    harness.advance(2000);
    stageManager().resume();
    // Half of the 1000 ms was spent before the pause, so at 2500 another 500 remain and the step
    // is due at 3000. The clock stands at 2950 after this advance and at 3050 after the next.
    harness.advance(450);
    EXPECT_EQ(at.size(), 1u);
    harness.advance(100);
    ASSERT_EQ(at.size(), 2u);
    EXPECT_NEAR(at[1], 3000, 20);
    e->remove();
}

TEST_F(ActionOrder, StopWaitsAndPlayContinuesAtOnce) {
    auto e = spawn(rec, 10, 5);
    bind(e, L{T{{"a", step("A")}}, T{{"b", step("B")}}}, T{{"loop", 0}}, T{{"millisecond", 500}});
    actionPlay(T{{"target", e}});
    EXPECT_EQ(actionStop(T{{"target", e}}), Value(true));
    EXPECT_EQ(actionStop(T{{"target", e}}), Value(false));
    harness.advance(2000);
    EXPECT_EQ(joined(), "A");
    // The order keeps its place while stopped: play goes on with B, not A, and runs it inside the
    // call.
    EXPECT_EQ(actionPlay(T{{"target", e}}), Value(true));
    EXPECT_EQ(joined(), "AB");
    // Answers for an entity without `ai`, and for none.
    auto plain = spawn(rec, 20, 5);
    // Without `ai` the two answers differ: stopping counts as done, playing as failed. With no
    // target both are false.
    EXPECT_EQ(actionStop(T{{"target", plain}}), Value(true));
    EXPECT_EQ(actionPlay(T{{"target", plain}}), Value(false));
    EXPECT_EQ(actionStop(T{}), Value(false));
    EXPECT_EQ(actionPlay(T{}), Value(false));
    e->remove();
    plain->remove();
}

TEST_F(ActionOrder, RemovalsMidCycle) {
    // A step removes its own entity: the cycle ends quietly and nothing fires later.
    auto e = spawn(rec, 10, 5);
    // The step is stored in the entity's own `ai`, so capturing a shared pointer would make the
    // entity keep itself alive.
    std::weak_ptr<Entity> weak = e;
    bind(e, L{T{{"a", fn([this, weak] {
                      runs.push_back("A");
                      // This happens inside actionPlay, with the order still in its first step.
                      // The nil answer below would otherwise start a cooldown leading to B at 100
                      // ms.
                      if (auto self = weak.lock()) self->remove();
                      return Value();
                  })}},
              T{{"b", step("B")}}},
         T{{"loop", 0}}, T{{"millisecond", 100}});
    actionPlay(T{{"target", e}});
    harness.advance(1000);
    EXPECT_EQ(joined(), "A");

    // The stage removed while a cooldown is pending.
    auto f = spawn(rec, 20, 5);
    bind(f, L{T{{"b", step("B")}}}, T{{"loop", 0}}, T{{"millisecond", 100}});
    actionPlay(T{{"target", f}});
    stageManager().remove();
    harness.advance(1000);
    // The log was not cleared: A comes from the first entity and the single B from the play of
    // `f`. The step due 100 ms later is lost with the stage.
    EXPECT_EQ(joined(), "AB");
    f->remove();
}

}  // namespace
}  // namespace stage

namespace stage {
namespace {

// Bound by hand as the AI binder binds: copy, the "oneself" and "player" hot keys, then
// phase, per entity.
class ActionOrderBound : public testing::FieldTest {
  protected:
    ActionOrderBound() {
        // Registered up front so that table() can name the strike through `ref`. The id in each
        // entry lets one list serve several entities.
        actionfactory::registerAction("testStrike", fn([this](const Value& params) {
            const Value self = actionfactory::getParam(params["oneself"]);
            strikes.emplace_back(self.object()->id(), harness.now());
            return Value(true);
        }));
    }
    testing::Recorder rec;
    std::vector<std::pair<std::uint64_t, std::int64_t>> strikes;  // (entity id, time)

    // Strike while the heroine is within reach, at most once per 2000 ms cool-time.
    static Value table() {
        // Each visit of the outer order asks both conditions, and `and` lets the strike run only
        // if both hold. actionDuration spaces the visits, apart from the 2000 ms cool-time, so a
        // strike falls on the first visit that both conditions allow.
        return T{{"action",
                  ref({"action", "actionOrder"},
                      T{{"oneself", "oneself"},
                        {"time", T{{"millisecond", "oneself.actionDuration"}}},
                        {"type", T{{"loop", 0}}},
                        {"items",
                         L{T{{"attack",
                              ref({"action", "conditionOrder"},
                                  T{{"conditionList",
                                     T{{"reach", ref({"action", "conditionItemCollision"},
                                                     T{{"target", "player"}, {"oneself", "oneself"}})},
                                       {"cool", ref({"action", "conditionItemCooltime"},
                                                    T{{"time", T{{"millisecond", 2000}}},
                                                      {"type", T{{"loop", 0}}}})}}},
                                    {"type", T{{"and", true}, {"loop", 0}}},
                                    {"items", T{{"success", T{{"hit", ref({"action", "testStrike"},
                                                                         T{{"oneself", "oneself"}})}}}}}})}}}}})}};
    }
    void bind(const std::shared_ptr<Entity>& e, const std::shared_ptr<Entity>& heroine, const Value& shared) {
        // changeParams writes into the table it is given. Binding the shared one directly would
        // leave the first entity's links in it for the second.
        Value copy = tablephase::copy(shared);
        auto keys = hotkeyphase::getTargetHotkey(T{{"name", "oneself"}, {"target", e}});
        // Merges the player keys into `keys`, so a single changeParams pass replaces both kinds.
        tablephase::addTable(Value(keys), Value(hotkeyphase::getTargetHotkey(T{{"name", "player"}, {"target", heroine}})));
        tablephase::changeParams(copy, Value(keys));
        const Value phased = tablephase::phase(copy);
        e->v->set(Key("ai"), T{{"action", phased["action"]}, {"isAction", false}});
        actionfactory::actionPlay(T{{"target", e}});
    }
    int strikesOf(const std::shared_ptr<Entity>& e) const {
        int n = 0;
        for (const auto& s : strikes) n += s.first == e->id();
        return n;
    }
};

TEST_F(ActionOrderBound, StrikesWithinReachOnItsOwnCooldowns) {
    auto heroine = spawn(rec, 3, 5);
    Value m = model();
    m.table()->set(Key("actionDuration"), 500);
    auto near = spawn(rec, 6, 5, m);
    auto far = spawn(rec, 30, 5, m);
    const Value shared = table();
    bind(near, heroine, shared);
    bind(far, heroine, shared);
    harness.advance(100);
    EXPECT_EQ(strikesOf(near), 1);
    EXPECT_EQ(strikesOf(far), 0);
    // The far one walks into reach. Its cool-time was asked at every visit all the same (the
    // order asks every condition), so it strikes once that has run out.
    far->moveUnitTo(T{{"x", 6}, {"y", 6}});
    // The far one used up its cool-time on its first visit, out of reach, so it first strikes near
    // 2000 ms, about when the near one strikes again. The clock now reads 2600, well before the
    // next strikes near 4000.
    harness.advance(2500);
    EXPECT_EQ(strikesOf(far), 1);
    EXPECT_EQ(strikesOf(near), 2);
    // Visits follow oneself.actionDuration: after the change the near one's strikes come at
    // its slower visits, the far one's at its own cool-time.
    near->v->path({"model"}).table()->set(Key("actionDuration"), 3000);
    const std::int64_t changed = harness.now();
    harness.advance(12000);
    // Gives the times between one entity's strikes after the change, so no gap mixes the old and
    // new rates. Fewer than two strikes give an empty list.
    auto gaps = [&](const std::shared_ptr<Entity>& e) {
        std::vector<std::int64_t> at, out;
        for (const auto& [id, t] : strikes)
            if (id == e->id() && t > changed) at.push_back(t);
        for (std::size_t k = 1; k < at.size(); ++k) out.push_back(at[k] - at[k - 1]);
        return out;
    };
    const auto nearGaps = gaps(near), farGaps = gaps(far);
    // Without these two checks an empty list would pass the loops below with nothing compared.
    ASSERT_FALSE(nearGaps.empty());
    ASSERT_GE(farGaps.size(), 3u);
    for (auto g : nearGaps) EXPECT_GE(g, 2990);
    // If the cool-time is a frame short at one visit, the strike slips to the next, 500 ms later;
    // 2000 + 500 and some slack make the upper bound.
    for (auto g : farGaps) {
        EXPECT_GE(g, 1990);
        EXPECT_LE(g, 2600);
    }
    // The two kept their own step positions and timers.
    EXPECT_FALSE(near->v->path({"ai", "action"}) == far->v->path({"ai", "action"}));
    for (auto& e : {heroine, near, far}) e->remove();
}

TEST_F(ActionOrderBound, AConditionThatRunsNothingHandsOverAtOnce) {
    auto e = spawn(rec, 10, 5);
    std::vector<std::string> runs;
    Value table = T{{"action",
                     ref({"action", "actionOrder"},
                         T{{"oneself", "oneself"},
                           {"time", T{{"millisecond", 1000}}},
                           {"type", T{{"loop", 0}}},
                           {"items", L{T{{"a", ref({"action", "conditionOrder"},
                                                   T{{"conditionList", T{}},
                                                     {"type", T{{"and", true}, {"loop", 0}}},
                                                     {"items", T{{"success", T{{"s", fn([&] {
                                                                                    runs.push_back("A");
                                                                                    return Value();
                                                                                })}}}}}})}},
                                       T{{"b", fn([&] {
                                              runs.push_back("B");
                                              return Value();
                                          })}}}}})}};
    // The entity is passed as heroine too, since no text in this table names the player.
    bind(e, e, table);
    // An empty condition list passes, so A is logged, yet the condition order does not count as
    // having acted and B follows in the same visit.
    EXPECT_EQ(runs, (std::vector<std::string>{"A", "B"}));  // B gives nothing: acted
    harness.advance(1020);
    EXPECT_EQ(runs, (std::vector<std::string>{"A", "B", "A", "B"}));
    e->remove();
    harness.advance(2000);  // the pending cooldown fires into nothing
    EXPECT_EQ(runs.size(), 4u);
}

}  // namespace
}  // namespace stage
