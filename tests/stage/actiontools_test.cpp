/*
 * Exercises the action library's helpers directly on small hand-built tables, entities and
 * function values. The cases cover resolving parameters that may be functions, keyed and appended
 * groups, listener delivery, target checks, exemption rolls, loop counters and debug output.
 * Several helpers keep their state in the table they are given: a group holds its entries and a
 * loop table its progress, so the order of calls within a test is part of what is checked. Other
 * cases change the debug table, the configuration or the debug sink, and put them back before they
 * end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/addedlog.h"
#include "foundation/config.h"
#include "stage/actionfactory.h"
#include "stage/tablephase.h"
#include "stagefixture.h"

namespace stage {
namespace {

using namespace actionfactory;

class ActionTools : public testing::StageTest {};

TEST_F(ActionTools, ParamsAndRuns) {
    EXPECT_EQ(getParam(fn([] { return Value(3); })), Value(3));
    auto t = T{}.ptr();
    EXPECT_EQ(getParam(t), Value(t));
    EXPECT_TRUE(getParam(Value()).isNil());

    // One counter serves all three callables, so the results 1, 2, 3 also show that each earlier
    // call ran its function exactly once.
    int runs = 0;
    EXPECT_EQ(doFunc(fn([&] { return Value(++runs); })), Value(1));
    auto call = tablephase::PhasedCall::create(
        Function::make([&](const Value&) { return Value(++runs); }), Table::make(), "x.()");
    EXPECT_EQ(doFunc(call), Value(2));
    EXPECT_EQ(doFunc(T{{"doFunc", fn([&] { return Value(++runs); })}}), Value(3));
    // A table without a "doFunc" entry yields nil, while a plain boolean, number or nil below
    // yields false; callers can tell the two apart.
    EXPECT_TRUE(doFunc(T{}).isNil());
    EXPECT_EQ(doFunc(true), Value(false));
    EXPECT_EQ(doFunc(5), Value(false));
    EXPECT_EQ(doFunc(Value()), Value(false));

    // The add is text with an operator: 10 with "-=2" gives 8, and the absent y comes out as 0.
    Value p = getPosition(T{{"x", 10}, {"xAdd", "-=2"}});
    EXPECT_EQ(p["x"], Value(8));
    EXPECT_EQ(p["y"], Value(0));
    // A bare number as the add is not applied, so x stays 10.
    EXPECT_EQ(getPosition(T{{"x", 10}, {"xAdd", 2}})["x"], Value(10));
    // The function is resolved before the add: 4, then "+=1", gives 5.
    EXPECT_EQ(getPosition(T{{"y", fn([] { return Value(4); })}, {"yAdd", "+=1"}})["y"], Value(5));
    EXPECT_TRUE(getPosition(Value()).isNil());
}

TEST_F(ActionTools, KeyedGroups) {
    auto group = T{}.ptr();
    auto item = T{}.ptr();
    const Value key = groupInsert(T{{"group", group}, {"item", item}});
    // With no key given, the key comes from the item's id, so inserting the same item again lands
    // on the same entry and the size stays 1.
    EXPECT_EQ(groupInsert(T{{"group", group}, {"item", item}}), key);
    EXPECT_EQ(group->size(), 1u);
    const std::string serial = std::to_string(item->id());
    // The id is left-padded with zeros to 20 characters: an id of 57 would become eighteen zeros
    // and "57".
    EXPECT_EQ(key, Value(std::string(20 - serial.size(), '0') + serial));
    EXPECT_EQ(getGroupItem(T{{"group", group}, {"key", key}}), Value(item));
    // An explicit key loses its "table: " prefix. The same item now sits in the group twice, under
    // its padded id and under "9".
    EXPECT_EQ(groupInsert(T{{"group", group}, {"item", item}, {"key", "table: 9"}}), Value("9"));
    EXPECT_TRUE(groupInsert(T{{"item", item}}).isNil());
    EXPECT_TRUE(groupInsert(T{{"group", group}}).isNil());

    debug()->set(Key("addKeyName"), true);
    EXPECT_EQ(
        groupInsert(
            T{{"group", group}, {"item", item}, {"keyAddFront", "timer_"}, {"keyAddBack", "_a"}}),
        Value("timer_" + std::string(20 - serial.size(), '0') + serial + "_a"));
    debug()->set(Key("addKeyName"), false);

    EXPECT_EQ(groupRemove(T{{"group", group}, {"key", key}}), Value(true));
    EXPECT_EQ(groupRemove(T{{"group", group}, {"key", key}}), Value(false));
    EXPECT_EQ(groupRemove(T{{"group", group}}), Value(false));
    // Three entries were made (padded id, "9" and the "timer_" one) and one was removed; the two
    // failed removals changed nothing.
    EXPECT_EQ(group->size(), 2u);
}

// A listener group mixes keyed entries and entries appended without a key; delivery walks
// what was there when it started, so a listener may take itself or a later one out.
TEST_F(ActionTools, ListenerGroupAppendsRemovesByIdentityAndDelivers) {
    auto group = T{}.ptr();
    std::vector<std::string> heard;
    // Declared ahead of the listeners because "self" captures "late" by reference and reads it
    // only at delivery, after it has been assigned.
    Value late, second;
    Value self = fn([&](const Value&) -> Value {
        heard.push_back("self");
        groupRemoveItem(T{{"group", group}, {"item", self}});
        groupRemoveItem(T{{"group", group}, {"item", late}});
        return {};
    });
    second = fn([&](const Value&) -> Value {
        heard.push_back("second");
        return {};
    });
    late = fn([&](const Value&) -> Value {
        heard.push_back("late");
        return {};
    });
    Value taker = fn([&](const Value&) -> Value {
        heard.push_back("taker");
        return true;
    });
    // Appending returns the entry's position, counted from 1; without a group it returns nil.
    EXPECT_EQ(groupAppend(T{{"group", group}, {"item", self}}), Value(1));
    EXPECT_EQ(groupAppend(T{{"group", group}, {"item", second}}), Value(2));
    EXPECT_EQ(groupAppend(T{{"group", group}, {"item", late}}), Value(3));
    const Value key = groupInsert(T{{"group", group}, {"item", taker}});
    EXPECT_TRUE(groupAppend(T{{"item", self}}).isNil());

    // "self" leaves and takes "late" with it: "second" moves down a place and is still heard.
    EXPECT_TRUE(groupNotify(group, T{{"name", "death"}}));
    EXPECT_EQ(heard, (std::vector<std::string>{"self", "second", "taker"}));
    // The length counts positioned entries only, so the taker, still present under its text key,
    // is not in it.
    EXPECT_EQ(group->length(), 1u);
    EXPECT_EQ(group->get(1), second);

    // Removal by identity also finds an entry stored under a text key, and returns false once the
    // item is gone.
    EXPECT_EQ(groupRemoveItem(T{{"group", group}, {"item", taker}}), Value(true));
    EXPECT_FALSE(group->has(Key(key.text())));
    EXPECT_EQ(groupRemoveItem(T{{"group", group}, {"item", taker}}), Value(false));
    heard.clear();
    // The result reports whether a listener returned true; with the taker removed, "second" is
    // heard but the delivery gives false.
    EXPECT_FALSE(groupNotify(group, T{}));
    EXPECT_EQ(heard, (std::vector<std::string>{"second"}));
    EXPECT_FALSE(groupNotify(Value(), T{}));
}

// A listener that adds one and delivers to a group of its own (the same walk, nested): the
// newcomer waits for the next delivery and the outer walk goes on where it was.
TEST_F(ActionTools, ListenerGroupDeliveryNestsAndSkipsNewcomers) {
    auto outer = T{}.ptr();
    auto inner = T{}.ptr();
    std::vector<std::string> heard;
    auto named = [&](std::string name) {
        // The name is captured by value, since the parameter is gone by the time the listener
        // runs.
        return fn([&heard, name](const Value&) -> Value {
            heard.push_back(name);
            return {};
        });
    };
    const Value newcomer = named("newcomer");
    // Three inner listeners against two outer ones at the start: a position shared between the
    // walks would make the outer one lose "o2".
    for (const char* name : {"i1", "i2", "i3"}) groupAppend(T{{"group", inner}, {"item", named(name)}});
    groupAppend(T{{"group", outer}, {"item", fn([&](const Value&) -> Value {
                                         heard.push_back("o1");
                                         groupAppend(T{{"group", outer}, {"item", newcomer}});
                                         groupNotify(Value(inner), T{});
                                         return {};
                                     })}});
    groupAppend(T{{"group", outer}, {"item", named("o2")}});
    EXPECT_FALSE(groupNotify(Value(outer), T{}));
    EXPECT_EQ(heard, (std::vector<std::string>{"o1", "i1", "i2", "i3", "o2"}));
    heard.clear();
    // Takes "o1" out, which would otherwise append the newcomer again and repeat the inner
    // delivery.
    groupRemoveItem(T{{"group", outer}, {"item", outer->get(1)}});
    EXPECT_FALSE(groupNotify(Value(outer), T{}));
    EXPECT_EQ(heard, (std::vector<std::string>{"o2", "newcomer"}));
}

TEST_F(ActionTools, TargetChecks) {
    auto live = makeEntity(1, 1);
    auto stopped = makeEntity(1, 1);
    stopped->v->set(Key("ai"), T{{"isAction", false}});
    auto acting = makeEntity(1, 1);
    acting->v->set(Key("ai"), T{{"isAction", true}});
    auto removed = makeEntity(1, 1);
    removed->remove();
    struct Case {
        Value x;
        bool present, mayAct;
    };
    // An entity may act unless its ai table says isAction is false; a removed entity counts as
    // absent although the handle still refers to it.
    const Case cases[] = {{Value(live), true, true},
                          {Value(stopped), true, false},
                          {Value(acting), true, true},
                          {Value(removed), false, false},
                          {Value(), false, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(checkTargetNil(c.x), c.present);
        EXPECT_EQ(checkIsAction(c.x), c.mayAct);
    }

    stageManager().v->path({"entity", "player"}).table()->set(Key("entity"), live);
    EXPECT_EQ(getPlayer(), Value(live));
    EXPECT_TRUE(getEnemyEntityManager().isNil());
}

TEST_F(ActionTools, ActionExceptionsRollThePercentOfExemption) {
    auto t = makeEntity(1, 1);
    auto model = t->v->get("model").table();
    auto check = [&](const Value& words) {
        return checkActionException(T{{"target", t}, {"exception", words}});
    };
    EXPECT_EQ(check(L{"knockbackless"}), Value(true));  // no quality
    // Two forms of quality: a word listed by position exempts outright, a word used as a key
    // exempts with that percent chance.
    model->set(Key("quality"),
               T{{1, "moveless"}, {"knockbackless", 100}, {"never", 0}, {"some", 30}});
    int exempt = 0;
    for (int i = 0; i < 10000; ++i) {
        ASSERT_EQ(check(L{"knockbackless"}), Value(false));
        ASSERT_EQ(check(L{"never"}), Value(true));
        exempt += check(L{"some"}) == Value(false);
    }
    // 30 % of 10000 rolls is 3000 with a standard deviation of about 46, so a margin of 300 makes
    // a chance failure very unlikely.
    EXPECT_GE(exempt, 2700);
    EXPECT_LE(exempt, 3300);
    // One matching word is enough, even when an earlier one does not match.
    EXPECT_EQ(check(L{"immunity", "moveless"}), Value(false));
    EXPECT_EQ(check(L{"immunity"}), Value(true));
    EXPECT_TRUE(checkActionException(T{{"exception", L{"moveless"}}}).isNil());
}

TEST_F(ActionTools, LoopCountersShareTheirTypeTable) {
    auto type = T{{"loop", 3}}.ptr();
    // Checked after a run, a loop of 3 allows two repeats, three runs in all; checked before a
    // run, as below, it passes three times.
    EXPECT_TRUE(checkLoopCountAtAfter(type));
    EXPECT_TRUE(checkLoopCountAtAfter(type));
    EXPECT_FALSE(checkLoopCountAtAfter(type));
    auto shared = T{{"loop", 3}}.ptr();
    EXPECT_TRUE(checkLoopCountAtAfter(shared));
    EXPECT_TRUE(checkLoopCountAtAfter(Value(shared)));  // a second user of the same table
    EXPECT_FALSE(checkLoopCountAtAfter(shared));

    auto before = T{{"loop", 3}}.ptr();
    for (bool expected : {true, true, true, false})
        EXPECT_EQ(checkLoopCountAtBefore(before), expected);
    EXPECT_FALSE(checkLoopCountAtAfter(T{}));
    EXPECT_FALSE(checkLoopCountAtBefore(T{}));
    EXPECT_FALSE(checkLoopCountAtAfter(Value()));
    // A loop of 0 passes this check, unlike a missing loop, which fails it.
    EXPECT_TRUE(checkLoopCountAtAfter(T{{"loop", 0}}));
    EXPECT_TRUE(checkLoopCountAtBefore(T{{"loop", 0}}));
}

TEST_F(ActionTools, TraceIsSilentByDefault) {
    std::string out;
    foundation::setDebugSink([&](std::string_view s) { out += s; });
    const bool saved = foundation::config().IS_DEBUG;
    // Switched on so that the silence below is due to the debug table's flags, not to this
    // setting.
    foundation::config().IS_DEBUG = true;
    printName("spawn");
    printContent("content");
    printEvent("event");
    EXPECT_EQ(out, "");
    debug()->set(Key("all"), true);
    printName("spawn");
    EXPECT_NE(out.find("[spawn]"), std::string::npos);
    debug()->set(Key("all"), false);
    foundation::config().IS_DEBUG = saved;
    // The sink writes to a local string by reference, so it must be detached before the test
    // returns.
    foundation::setDebugSink(nullptr);
    EXPECT_TRUE(module()->get("checkActionException").isFunction());
}

}  // namespace
}  // namespace stage
