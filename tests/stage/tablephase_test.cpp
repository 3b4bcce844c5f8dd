/*
 * Exercises how templates become live tables: copying, ranges, function references, deferred
 * calls, arithmetic texts, name replacement and splitting, and at the end the lookup of functions
 * by path. phase() walks a template and, where a range or a reference stands, puts in a drawn
 * number, a result, a function or a deferred call; actionfactory::doFunc() then runs a deferred
 * call. Some tests register actions in a shared module and take them out again, because the
 * lambdas capture locals of the test.
 */
#include <gtest/gtest.h>

#include <set>

#include "foundation/addedlog.h"
#include "foundation/soundmanager.h"
#include "stage/actionfactory.h"
#include "stage/functionfactory.h"
#include "stage/mathfunctions.h"
#include "stage/numberphase.h"
#include "stage/tablejson.h"
#include "stage/tablephase.h"
#include "stagefixture.h"

namespace stage {
namespace {

using namespace tablephase;

class TablePhase : public testing::StageTest {};

TEST_F(TablePhase, CopyIsDeepAndSharesFunctionsAndObjects) {
    EXPECT_TRUE(copy(Value()).isNil());
    auto f = Function::constant(5);
    auto o = ViewRef::wrap(nullptr);
    auto shared = T{{"n", 1}}.ptr();
    Value source = T{{"f", Value(f)},
                     {"o", Value(o)},
                     {"a", shared},
                     {"b", shared},
                     {"list", L{T{{"x", 1}}, T{{"x", 2}}, T{{"x", 3}}}}};
    Value c = copy(source);
    EXPECT_EQ(c["f"], Value(f));
    EXPECT_EQ(c["o"], Value(o));
    // One source table under two keys becomes two copies, so sharing inside the template is not
    // kept.
    EXPECT_FALSE(c["a"] == c["b"]);
    EXPECT_FALSE(c["a"] == Value(shared));
    c["a"].table()->set(Key("n"), 2);
    EXPECT_EQ(shared->get("n"), Value(1));
    EXPECT_EQ(c["list"].table()->length(), 3u);
    EXPECT_EQ(c["list"][3]["x"], Value(3));

    // A function given as the whole argument is called and its result is copied, unlike f above,
    // which stays a function inside its table.
    auto made = Function::make([](const Value&) { return Value(T{{"k", 9}}); });
    Value fromGetter = copy(Value(made));
    EXPECT_EQ(fromGetter["k"], Value(9));
}

TEST_F(TablePhase, SelfContainingAndTooDeepTablesAreCut) {
    auto self = T{{"n", 1}}.ptr();
    self->set(Key("me"), self);
    Value c = copy(self);
    EXPECT_EQ(c["n"], Value(1));
    EXPECT_TRUE(c["me"].isNil());
    EXPECT_TRUE(phase(self)["me"].isNil());
    tablejson::toJson(self);

    // A chain of 1001 nested tables, past the depth limit; the copy keeps kMaxDepth levels, the
    // root being the first.
    auto root = Table::make();
    auto at = root;
    for (int i = 0; i < 1000; ++i) {
        auto next = Table::make();
        at->set(Key("d"), next);
        at = next;
    }
    Value deep = copy(root);
    int depth = 0;
    for (Value v = deep; v.isTable(); v = v["d"]) ++depth;
    EXPECT_EQ(depth, kMaxDepth);
    self->set(Key("me"), Value());  // breaks the cycle for the leak check
}

// Copies and phasing read a template in place; a function that a reference calls may still
// change the template, and the walk then goes on over the keys it has still to visit.
TEST_F(TablePhase, WalksSurviveCutsAndChangesToTheTemplate) {
    auto list = L{1, 2, 3, 4}.ptr();
    list->set(Key(2), list);  // a cut in the list part leaves a hole, as storing nothing would
    Value c = copy(list);
    EXPECT_EQ(c.table()->length(), 1u);
    EXPECT_EQ(c[3], Value(3));
    EXPECT_EQ(c[4], Value(4));
    list->set(Key(2), 2);

    auto src = Table::make();
    // The second list entry calls this while src is being walked. Entry 3 and y disappear before
    // the walk reaches them and come out nil; w is added too late to be visited.
    actionfactory::registerAction("change", Function::make([&](const Value&) -> Value {
                                      src->set(Key(3), Value());
                                      src->set(Key("y"), Value());
                                      src->set(Key("w"), 7);
                                      return "done";
                                  }));
    src->append("a");
    src->append(refReturn({"action", "change"}));
    src->append("c");
    src->set(Key("x"), "1~1");
    src->set(Key("y"), 5);
    src->set(Key("z"), T{{"n", "2~2"}});
    Value p = phase(src);
    EXPECT_EQ(p[1], Value("a"));
    EXPECT_EQ(p[2], Value("done"));
    EXPECT_TRUE(p[3].isNil());
    EXPECT_EQ(p["x"], Value(1));
    EXPECT_TRUE(p["y"].isNil());
    EXPECT_TRUE(p["w"].isNil());
    EXPECT_EQ(p["z"]["n"], Value(2));
    actionfactory::module()->set(Key("change"), Value());
}

TEST_F(TablePhase, RangesDrawWholeNumbersWithinTheirSides) {
    std::set<double> seen;
    // With 300 draws from three values, and the generator seeded by the fixture, missing one of
    // them is no practical risk.
    for (int i = 0; i < 300; ++i) {
        Value v = phase(L{"3.0~5.0"})[1];
        ASSERT_TRUE(v.isNumber());
        seen.insert(v.number());
    }
    EXPECT_EQ(seen, (std::set<double>{3, 4, 5}));
    for (int i = 0; i < 100; ++i) {
        const double n = phase(L{"2~10"})[1].number();
        EXPECT_EQ(n, std::floor(n));
        EXPECT_GE(n, 2);
        EXPECT_LE(n, 10);
        const double r = phase(L{"5~2"})[1].number();
        EXPECT_GE(r, 2);
        EXPECT_LE(r, 5);
        // Sides with a fraction draw in tenths, such as 1.7, so ten times the result is whole.
        const double tenth = mathfunctions::random(1.5, 2.5).number();
        EXPECT_NEAR(tenth * 10, std::round(tenth * 10), 1e-9);
    }
    EXPECT_EQ(phase(L{"a~b"})[1], Value("a~b"));
    EXPECT_EQ(phase(L{"plain"})[1], Value("plain"));
    EXPECT_EQ(mathfunctions::random(4, "1e300"), Value(4));
}

TEST_F(TablePhase, FunctionReferencesResolve) {
    stageManager()
        .v->path({"default", "entity"})
        .table()
        ->set(Key("zombie"), T{{"hp", "10~10"}, {"name", "z"}});
    Value found = phase(T{{"e", refReturn({"find", "entity"}, T{{"name", "zombie"}})}})["e"];
    EXPECT_EQ(found["name"], Value("z"));
    EXPECT_EQ(found["hp"], Value("10~10"));  // the copy is not phased again
    // Changing the found table leaves the template in the default tables as it was, so find has to
    // hand out a copy.
    found.table()->set(Key("name"), "changed");
    EXPECT_EQ(stageManager().v->path({"default", "entity", "zombie", "name"}), Value("z"));

    // A name that is not found leaves the reference record itself in place, with its parameters
    // still readable.
    Value missing = phase(T{{"e", refReturn({"find", "entity"}, T{{"name", "none"}})}})["e"];
    ASSERT_TRUE(missing.isTable());
    EXPECT_EQ(missing["func"]["params"]["name"], Value("none"));

    std::vector<TablePtr> heard;
    actionfactory::registerAction("actionOrder", Function::make([&](const Value& p) {
                                      heard.push_back(p.table());
                                      return Value(true);
                                  }));
    // A reference made with ref() becomes a call to run later, not a result. Both runs below
    // receive the very same table, with inner already resolved: a draw from 4 to 4 gives 4.
    Value call = phase(T{
        {"ai", ref({"action", "actionOrder"},
                   T{{"inner", refReturn({"math", "random"}, T{{"min", 4}, {"max", 4}})}})}})["ai"];
    auto phased = call.as<PhasedCall>();
    ASSERT_TRUE(phased);
    EXPECT_EQ(phased->name(), "action.actionOrder.()");
    EXPECT_EQ(phased->v->get("name"), Value("action.actionOrder.()"));
    EXPECT_EQ(actionfactory::doFunc(call), Value(true));
    EXPECT_EQ(actionfactory::doFunc(call), Value(true));
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0], heard[1]);
    EXPECT_EQ(heard[0]->get("funcName")[2], Value("actionOrder"));
    EXPECT_EQ(heard[0]->get("inner"), Value(4));

    int reads = 0;
    actionfactory::registerAction("counter", Function::make([&](const Value&) { return ++reads; }));
    // An instance reference gives a function instead: phasing does not run the action, and each
    // call of the function runs it anew.
    Value getter = phase(T{{"g", refInstance({"action", "counter"})}})["g"];
    ASSERT_TRUE(getter.isFunction());
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(getter(), Value(1));
    EXPECT_EQ(getter(), Value(2));
    actionfactory::module()->set(Key("actionOrder"), Value());
    actionfactory::module()->set(Key("counter"), Value());

    // A dotted text name resolves too; a path ending at a module stays a record.
    Value dotted = phase(T{{"r", T{{"func", T{{"name", "math.random"},
                                              {"params", T{{"min", 2}, {"max", 2}}},
                                              {"type", T{{"return", true}}}}}}}})["r"];
    EXPECT_EQ(dotted, Value(2));
    Value module = phase(T{{"r", ref({"tablePhase"})}})["r"];
    EXPECT_TRUE(module.isTable());
}

// The call's `doFunc` and `params` run the call while it is held, give nothing once it is
// removed or gone, and never keep it alive themselves.
TEST_F(TablePhase, DeferredCallsFunctionsHoldTheCallWeakly) {
    int runs = 0;
    auto args = T{{"n", 1}}.ptr();
    auto call = PhasedCall::create(Function::make([&](const Value& p) {
                                       ++runs;
                                       return p["n"];
                                   }),
                                   args, "x.y.()");
    const Value doFunc = call->v->get("doFunc");
    const Value params = call->v->get("params");
    EXPECT_EQ(call->v->get("name"), Value("x.y.()"));
    // doFunc() and run() each run the function while params() does not, which makes two runs in
    // all.
    EXPECT_EQ(doFunc(), Value(1));
    EXPECT_EQ(params(), Value(args));
    EXPECT_EQ(call->run(), Value(1));
    EXPECT_EQ(runs, 2);

    call->remove();
    EXPECT_TRUE(doFunc().isNil());
    EXPECT_TRUE(params().isNil());
    EXPECT_EQ(call->name(), "x.y.()");

    auto held = PhasedCall::create(Function::make([&](const Value&) { return Value(++runs); }),
                                   Table::make(), "z.()");
    const Value heldDo = held->v->get("doFunc");
    const Value heldParams = held->v->get("params");
    // The two functions are still held here, so the call could not expire if either of them owned
    // it.
    std::weak_ptr<PhasedCall> weak = held;
    held.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(heldDo().isNil());
    EXPECT_TRUE(heldParams().isNil());
    EXPECT_EQ(runs, 2);
}

TEST_F(TablePhase, ArithmeticTexts) {
    struct Case {
        Value value, change;
        double result;
    };
    const Case cases[] = {
        {7, "-=2", 5},  {10, "+=35", 45},    {9, "/=2", 4.5},   {200, "+=10%", 220},
        {3, "*= 2", 6}, {Value(), "+=5", 5}, {7, 5, 7},         {7, "/=0", 7},
        {7, "/=0%", 7}, {7, "+=x", 7},       {7, "nothing", 7}, {10, "*=50%", 50},
    };
    // A percentage is taken of the current value first: +=10% on 200 adds 20 and gives 220, *=50%
    // on 10 multiplies by 5 and gives 50. Nil counts as 0, a plain number replaces the value, and
    // a zero divisor or an unreadable text leaves it alone.
    for (const auto& c : cases) {
        EXPECT_EQ(phaseStringArithmetic(T{{"value", c.value}, {"addValue", c.change}}),
                  Value(c.result))
            << identityText(c.value) << " " << identityText(c.change);
    }
    EXPECT_EQ(numberphase::setArithmeticValue(T{{"value", 3}, {"setValue", "*= 2"}}), Value(6));
    // numberphase::phase() hands numbers and texts through without working them out, and turns a
    // table into nil.
    EXPECT_EQ(numberphase::phase(T{{"setValue", 5}}), Value(5));
    EXPECT_EQ(numberphase::phase(T{{"setValue", "-=2"}}), Value("-=2"));
    EXPECT_TRUE(numberphase::phase(T{{"setValue", T{}}}).isNil());
}

TEST_F(TablePhase, ChangeParamsReplacesValuesNotKeys) {
    auto getter = Function::constant("live");
    Value data = T{{"oneself", "oneself"},
                   {"deep", T{{"a", T{{"b", "oneself"}}}, {"c", "other"}}},
                   {"list", L{"oneself", 3}}};
    auto replacement = T{{"x", "oneself"}}.ptr();
    changeParams(T{{"inOriginalTable", data},
                   {"inChangeParamsTable", T{{"oneself", Value(getter)}, {"other", replacement}}}});
    // The key is spelled like the value but stays; if keys were replaced too, this lookup would
    // fail.
    EXPECT_EQ(data["oneself"], Value(getter));
    EXPECT_EQ(data["deep"]["a"]["b"], Value(getter));
    EXPECT_EQ(data["list"][1], Value(getter));
    EXPECT_EQ(data["deep"]["c"], Value(replacement));
    EXPECT_EQ(replacement->get("x"), Value("oneself"));  // put in place, not walked

    Value keyed = T{{"k1", "text"}, {"k2", 1}, {"nested", T{{"x", "k1"}}}};
    // A text is replaced when its key or the text itself is listed: k1 goes by its key, the nested
    // x by its text. The number under k2 stays although that key is listed.
    changeKeyData(T{{"inOriginalTable", keyed}, {"inChangeTable", T{{"k1", 5}, {"k2", 6}}}});
    EXPECT_EQ(keyed["k1"], Value(5));
    EXPECT_EQ(keyed["k2"], Value(1));
    EXPECT_EQ(keyed["nested"]["x"], Value(5));
}

TEST_F(TablePhase, SplitKeepsEmptyPieces) {
    // A separator at the start gives an empty first piece, but an empty input gives nil and not a
    // list with one empty piece. Without a separator in it, the whole text is the one piece.
    Value pieces = phaseStringForTable(T{{"inString", "~5"}, {"inPattern", "~"}});
    ASSERT_EQ(pieces.table()->length(), 2u);
    EXPECT_EQ(pieces[1], Value(""));
    EXPECT_EQ(pieces[2], Value("5"));
    EXPECT_TRUE(phaseStringForTable(T{{"inString", ""}, {"inPattern", "~"}}).isNil());
    EXPECT_EQ(phaseStringForTable(T{{"inString", "abc"}, {"inPattern", "~"}})[1], Value("abc"));
    Value merged = addTable(T{{"tableOriginal", T{{"a", 1}}}, {"tableAdd", T{{"a", 2}, {"b", 3}}}});
    EXPECT_EQ(merged["a"], Value(2));
    EXPECT_EQ(merged["b"], Value(3));
}

class FunctionFactory : public testing::StageTest {};

TEST_F(FunctionFactory, PathsResolveAsListsAndTexts) {
    using namespace functionfactory;
    // The list and the dotted text lead to the very same function. A path may also end at a module
    // and give its table; an unknown name, an empty list, a number or a boolean gives nil.
    const Value byList = findFunction(L{"find", "impact"});
    ASSERT_TRUE(byList.isFunction());
    EXPECT_EQ(byList, findFunction("find.impact"));
    EXPECT_EQ(findFunction("tablePhase"), registry()->get("tablePhase"));
    EXPECT_TRUE(findFunction("tablePhase").isTable());
    EXPECT_TRUE(findFunction("math")["random"].isFunction());
    EXPECT_TRUE(findFunction(L{"find", "nothing"}).isNil());
    EXPECT_TRUE(findFunction(L{}).isNil());
    EXPECT_TRUE(findFunction(7).isNil());
    EXPECT_TRUE(findFunction(true).isNil());
    // The clock has not been advanced in this test, so it still reads 0.
    EXPECT_EQ(findFunction("system.getTimer")(), Value(0));
    EXPECT_EQ(findFunction("display.contentCenterX")(), Value(240));

    // Without a sound manager the sound table exists but is empty; after makeSound() a newly made
    // registry has play in it.
    foundation::resetSound();
    reset();
    EXPECT_TRUE(registry()->get("sound").table()->empty());
    foundation::makeSound();
    EXPECT_TRUE(make()->get("sound")["play"].isFunction());
    // The sound manager and the registry outlast the test, so both go back to the state without
    // sound.
    foundation::resetSound();
    reset();
}

}  // namespace
}  // namespace stage
