/*
 * Checks how a list of conditions picks the branch of actions to run, and how single conditions
 * answer on time, collision, position and status. Each call gets a plain table with its
 * conditions, operands and a `type` of flags. Loop counts, delays and cool-times carry over
 * between calls through that table, so those tests pass the same one again and again. Time moves
 * by the harness clock, which makes the periods exact enough to count.
 */
#include <gtest/gtest.h>

#include "stage/actionfactory.h"
#include "fieldfixture.h"

namespace stage {
namespace {

using namespace actionfactory;

// Builds the tables for `conditionOrder` and records in `ran` which actions were called, in order.
class ConditionOrder : public testing::FieldTest {
  protected:
    std::vector<std::string> ran;
    // The action notes its label and then gives `answer`, which lets a test tell an action that
    // was called from one that counts as done.
    Value action(const std::string& label, Value answer = true) {
        return fn([this, label, answer] {
            ran.push_back(label);
            return answer;
        });
    }
    Value order(Value conditions, Value type, Value success = Value(), Value fail = Value()) {
        // Only nil is replaced by the default action. An empty table is not nil, so a test can
        // pass `T{}` for a branch that has nothing to run.
        if (success.isNil()) success = T{{"s", action("success")}};
        if (fail.isNil()) fail = T{{"f", action("fail")}};
        return T{{"conditionList", conditions},
                 {"items", T{{"success", success}, {"fail", fail}}},
                 {"type", type}};
    }
};

TEST_F(ConditionOrder, Combinations) {
    struct Case {
        const char* what;
        Value conditions;
        Value type;
        const char* branch;  // "" when nothing runs
    };
    const Value yes = fn([] { return Value(true); }), no = fn([] { return Value(false); }),
                nothing = fn([] { return Value(); });
    // An empty list succeeds with "and" and fails with "or". Without either flag the result is
    // "fail" even though the condition is true, and without `loop` no branch runs.
    const std::vector<Case> cases = {
        {"and, none", T{}, T{{"and", true}, {"loop", 0}}, "success"},
        {"or, none", T{}, T{{"or", true}, {"loop", 0}}, "fail"},
        {"and, one false", T{{"a", yes}, {"b", no}}, T{{"and", true}, {"loop", 0}}, "fail"},
        {"and, nothing does not block", T{{"a", yes}, {"b", nothing}}, T{{"and", true}, {"loop", 0}},
         "success"},
        {"or, one true", T{{"a", no}, {"b", yes}}, T{{"or", true}, {"loop", 0}}, "success"},
        {"neither flag", T{{"a", yes}}, T{{"loop", 0}}, "fail"},
        {"no loop", T{{"a", yes}}, T{{"and", true}}, ""},
        {"no list", Value(), T{{"and", true}, {"loop", 0}}, "success"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ran.clear();
        const Value r = conditionOrder(order(c.conditions, c.type));
        // The result tells whether a branch acted, not which one: "or, none" runs the fail action
        // and still returns true.
        EXPECT_EQ(r, Value(std::string(c.branch) != ""));
        EXPECT_EQ(ran, std::string(c.branch).empty() ? std::vector<std::string>{}
                                                     : std::vector<std::string>{c.branch});
    }
    // Every condition is asked, with no short cut; branch answers of false or nothing are no act.
    int asked = 0;
    const Value counted = fn([&] {
        ++asked;
        return Value(false);
    });
    // The first false already settles an "and", yet all three are asked. The fail branch then runs
    // `f` and `g`, whose answers of false and nothing make the whole result false.
    EXPECT_EQ(conditionOrder(order(T{{"a", counted}, {"b", counted}, {"c", counted}},
                                   T{{"and", true}, {"loop", 0}}, T{},
                                   T{{"f", action("f", false)}, {"g", action("g", Value())}})),
              Value(false));
    EXPECT_EQ(asked, 3);
    // loop 2: two runs, then false without asking.
    Value twice = order(T{{"a", counted}}, T{{"or", true}, {"loop", 2}});
    // The runs are counted against the table itself, so the same `twice` has to be passed each
    // time.
    conditionOrder(twice);
    conditionOrder(twice);
    EXPECT_EQ(conditionOrder(twice), Value(false));
    // Three asks from before plus one for each of the two runs; the third call adds none.
    EXPECT_EQ(asked, 5);
}

class ConditionItem : public testing::FieldTest {
  protected:
    testing::Recorder rec;
};

TEST_F(ConditionItem, DelayAndCooltimeOnTheVirtualClock) {
    Value delay = T{{"time", T{{"millisecond", 5000}}}, {"type", T{{"loop", 0}}}};
    std::vector<int> trueAt;
    // Thirteen asks, one second apart. The first starts the period, so with 5000 ms the answer
    // turns true at about 5 and again about 10, or at 6 and 12 when the boundary falls just after
    // an ask.
    for (int s = 0; s <= 12; ++s) {
        if (conditionItemDelay(delay) == Value(true)) trueAt.push_back(s);
        harness.advance(1000);
    }
    ASSERT_EQ(trueAt.size(), 2u);
    EXPECT_TRUE(trueAt[0] == 5 || trueAt[0] == 6);
    EXPECT_GE(trueAt[1] - trueAt[0], 5);

    // A delay with loop 1 is true on every ask once its period ran out; without a period it
    // never runs out.
    Value once = T{{"time", T{{"millisecond", 100}}}, {"type", T{{"loop", 1}}}};
    // The first ask only starts the period, so its answer is not checked.
    conditionItemDelay(once);
    harness.advance(200);
    EXPECT_EQ(conditionItemDelay(once), Value(true));
    EXPECT_EQ(conditionItemDelay(once), Value(true));
    Value never = T{};
    conditionItemDelay(never);
    harness.advance(5000);
    EXPECT_EQ(conditionItemDelay(never), Value(false));

    // Cool-time: loop 1 never cools down; loop 0 is true, false for a period, then true.
    Value always = T{{"time", T{{"millisecond", 1000}}}, {"type", T{{"loop", 1}}}};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(conditionItemCooltime(always), Value(true));
    Value cool = T{{"time", T{{"millisecond", 1000}}}, {"type", T{{"loop", 0}}}};
    EXPECT_EQ(conditionItemCooltime(cool), Value(true));
    EXPECT_EQ(conditionItemCooltime(cool), Value(false));
    // Paused directly after the cool-time began, so none of its 1000 ms has passed yet.
    stageManager().pause();  // its timer is registered: the pause holds it
    harness.advance(2000);
    // 2000 ms is twice the period, but the held timer has not moved.
    EXPECT_EQ(conditionItemCooltime(cool), Value(false));
    stageManager().resume();
    // The full 1000 ms still has to run after the resume; 1100 covers it with a small margin.
    harness.advance(1100);
    EXPECT_EQ(conditionItemCooltime(cool), Value(true));
}

TEST_F(ConditionItem, CollisionPositionAndStatus) {
    auto heroine = spawn(rec, 3, 5);
    // `far` stands 10 units from the heroine in the same row and `near` 3, so only the second
    // touches her.
    auto far = spawn(rec, 13, 5);
    auto near = spawn(rec, 6, 5);
    auto probe = [&](const std::shared_ptr<Entity>& e, Value type = Value()) {
        return conditionItemCollision(T{{"target", heroine}, {"oneself", e}, {"type", type}});
    };
    EXPECT_EQ(probe(far), Value(false));
    EXPECT_EQ(probe(near), Value(true));
    // Without a target there is nothing to hit, and the answer is false, not an error.
    EXPECT_EQ(conditionItemCollision(T{{"oneself", near}}), Value(false));
    near->v->set(Key("ai"), T{{"isAction", false}});
    EXPECT_EQ(probe(near), Value(false));  // a stopped entity does not collide

    auto at7 = spawn(rec, 10, 7);
    auto position = [&](Value pos, const char* op) {
        // The entity's own value is the left operand: it stands at yUnit 7, so ">=" 5 holds and
        // "<" 5 does not.
        return conditionItemPosition(T{{"target", at7}, {"position", pos}, {"type", T{{op, true}}}});
    };
    EXPECT_EQ(position(T{{"yUnit", 5}}, ">="), Value(true));
    EXPECT_EQ(position(T{{"yUnit", 5}}, "<"), Value(false));
    EXPECT_EQ(position(T{{"xUnit", 10}, {"y", -1000}}, "=="), Value(true));  // only xUnit
    EXPECT_EQ(conditionItemPosition(T{{"position", T{{"xUnit", 1}}}, {"type", T{{">", true}}}}),
              Value(false));

    Value m = model(100);
    // Health is stored as text here, and the check against the number 100 below still has to
    // match.
    m.table()->set(Key("health"), "100");
    m.table()->set(Key("feature"), "normal");
    auto e = spawn(rec, 20, 5, m);
    auto status = [&](Value fields, Value type) {
        return conditionItemStatus(T{{"target", e}, {"status", T{{"model", fields}}}, {"type", type}});
    };
    EXPECT_EQ(status(T{{"health", 100}}, T{{"==", true}}), Value(true));
    EXPECT_EQ(status(T{{"mana", 1}}, T{{"==", true}}), Value(false));
    // Text is not ordered: "normal" would sort after "gold", yet ">" answers false, while "~="
    // does compare the two.
    EXPECT_EQ(status(T{{"feature", "gold"}}, T{{">", true}}), Value(false));
    EXPECT_EQ(status(T{{"feature", "gold"}}, T{{"~=", true}}), Value(true));
    // Health matches and the feature does not, so "and" gives false and "or" gives true for the
    // same two fields.
    EXPECT_EQ(status(T{{"health", 100}, {"feature", "gold"}}, T{{"==", true}, {"and", true}}),
              Value(false));
    EXPECT_EQ(status(T{{"health", 100}, {"feature", "gold"}}, T{{"==", true}, {"or", true}}),
              Value(true));
    EXPECT_EQ(conditionItemStatus(T{{"status", T{{"model", T{{"health", 1}}}}}, {"type", T{{"==", true}}}}),
              Value(false));
    // Removes the entities while `rec`, which they were spawned with, still exists; it is
    // destroyed with this fixture before the base class.
    for (auto& x : {heroine, far, near, at7, e}) x->remove();
}

}  // namespace
}  // namespace stage
