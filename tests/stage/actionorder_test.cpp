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
    std::vector<std::string> runs;

    // A step entry that notes its label and gives `answer`.
    Value step(const std::string& label, Value answer = Value()) {
        return fn([this, label, answer] {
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
        tablephase::changeParams(table, Value(keys));
        const Value phased = tablephase::phase(table);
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
    harness.advance(1100);
    EXPECT_EQ(joined(), "ABABAB");

    // Neither acts: both at once, then the cooldown, then a new pass.
    runs.clear();
    auto f = spawn(rec, 20, 5);
    bind(f, L{T{{"a", step("A", false)}}, T{{"b", step("B", false)}}}, T{{"loop", 0}},
         T{{"millisecond", 500}});
    actionPlay(T{{"target", f}});
    EXPECT_EQ(joined().substr(joined().size() - 2), "AB");
    e->remove();
    runs.clear();
    harness.advance(520);
    EXPECT_EQ(joined(), "AB");
    f->remove();
}

TEST_F(ActionOrder, PassesEndTheRecord) {
    auto e = spawn(rec, 10, 5);
    bind(e, L{T{{"a", step("A")}}}, T{{"loop", 2}}, T{{"millisecond", 100}});
    actionPlay(T{{"target", e}});
    auto r = order(e);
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
    e->v->path({"model"}).table()->set(Key("actionDuration"), 300);
    harness.advance(1020);
    EXPECT_EQ(joined(), "AA");  // the pending cooldown kept its 1000 ms
    harness.advance(300);
    EXPECT_EQ(joined(), "AAA");  // the next one read 300
    stageManager().pause();
    harness.advance(2000);
    EXPECT_EQ(joined(), "AAA");
    stageManager().resume();
    harness.advance(320);
    EXPECT_EQ(joined(), "AAAA");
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
    EXPECT_EQ(actionPlay(T{{"target", e}}), Value(true));
    EXPECT_EQ(joined(), "AB");
    // Answers for an entity without `ai`, and for none.
    auto plain = spawn(rec, 20, 5);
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
    std::weak_ptr<Entity> weak = e;
    bind(e, L{T{{"a", fn([this, weak] {
                      runs.push_back("A");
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
    EXPECT_EQ(joined(), "AB");
    f->remove();
}

}  // namespace
}  // namespace stage
