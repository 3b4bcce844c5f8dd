// The defaults loader filling a real stage holder, the independence of the copies it hands
// out, and impact changes.
#include <gtest/gtest.h>

#include <set>

#include "stage/defaultai.h"
#include "stage/defaultentity.h"
#include "stage/defaultimpact.h"
#include "stage/defaultmanager.h"
#include "stage/findfunctions.h"
#include "stage/functionfactory.h"
#include "stage/impactmanager.h"
#include "stage/tablejson.h"
#include "tablefixture.h"

namespace stage::testing {
namespace {

using DefaultManager = TableTest;
using ImpactManager = TableTest;

// Gives the keys of a table as text, so two tables can be compared by name without looking at
// their values. A value that is no table gives an empty set, which is why some comparisons below
// stand beside a count: two empty sets would also be equal.
std::set<std::string> keysOf(const Value& v) {
    std::set<std::string> out;
    if (const auto& t = v.table())
        t->forEach([&](const Key& k, const Value&) { out.insert(k.str()); });
    return out;
}

TEST_F(DefaultManager, FillsEverySlotOfTheStageDefaults) {
    gStage().f = functionfactory::registry();
    // The result is nil, so the filled holder is the output to look at, and the checks below read
    // it back through defaults.
    EXPECT_TRUE(defaultmanager::create(Value("ignored")).isNil());
    EXPECT_EQ(keysOf(defaults("impact")), keysOf(Value(defaultimpact::templates())));
    // The count is fixed apart from the module's own list, since an entry lost from the module
    // would be missing on both sides of the comparison above.
    EXPECT_EQ(keysOf(defaults("impact")).size(), 12u);
    EXPECT_EQ(keysOf(defaults("entity")), keysOf(Value(defaultentity::templates())));
    EXPECT_EQ(keysOf(defaults("entity")).size(), 25u);
    EXPECT_EQ(keysOf(defaults("items")),
              (std::set<std::string>{"barrierInfo", "itemActionItems", "itemAction"}));
    EXPECT_EQ(keysOf(defaults("ai")), keysOf(Value(defaultai::tables())));
    // Copied unphased: ranges and references stay for each spawn to draw.
    EXPECT_EQ(defaults("entity")["standard"]["model"]["moveDistance"], Value("3.0~5.0"));
    // The spawn table is keyed by whole numbers, here 100. Its func record must still be a table,
    // that is, a reference nobody has resolved yet.
    EXPECT_TRUE(defaults("entity")["rabbitSpawnProbability"][100]["spawnEntity"]["func"].isTable());
    // Tables are equal only when they are the same table, so contents are compared through their
    // JSON form.
    EXPECT_EQ(tablejson::toJson(defaults("impact")["skullImpact"]),
              tablejson::toJson(defaultimpact::templates()->get("skullImpact")));
}

// Follows one field, moveDistance of skull, through three places: the copy a find hands out, the
// template stored in the stage holder, and the table the module gives. A write must travel from
// the stored template to later copies and in no other direction.
TEST_F(DefaultManager, CopiesAreIndependentAndTheStoredTemplatesAreTheWritableDefaults) {
    defaultmanager::create();
    const Value copy = findfunctions::entity(T{{"name", "skull"}});
    ASSERT_TRUE(copy.isTable());
    // The 99 goes into the handed-out copy, and the stored template must still hold its range
    // text.
    copy["model"].table()->set(Key("moveDistance"), 99);
    EXPECT_EQ(defaults("entity")["skull"]["model"]["moveDistance"], Value("3.0~6.0"));

    // A king writing into the stored template reaches the next copy, not the module.
    defaults("entity")["skull"]["model"].table()->set(Key("moveDistance"), 10);
    // A find made after the write reads 10, so the stored template is read at each call and not
    // remembered from an earlier one.
    EXPECT_EQ(findfunctions::entity(T{{"name", "skull"}})["model"]["moveDistance"], Value(10));
    EXPECT_EQ(defaultentity::templates()->path({"skull", "model", "moveDistance"}),
              Value("3.0~6.0"));

    const Value impact = findfunctions::impact(T{{"name", "rabbitImpact"}});
    // The same independence for impacts: the copy gets damage 1 while the stored template keeps
    // 30.
    impact["model"].table()->set(Key("damage"), 1);
    EXPECT_EQ(defaults("impact")["rabbitImpact"]["model"]["damage"], Value(30));

    // Emptying the holder and filling it again brings back the module's range text, so the 10
    // written above does not outlast a reset.
    gStage().reset();
    defaultmanager::create();
    EXPECT_EQ(findfunctions::entity(T{{"name", "skull"}})["model"]["moveDistance"],
              Value("3.0~6.0"));
    // A name without a template gives nil, not an empty table.
    EXPECT_TRUE(findfunctions::entity(T{{"name", "nobody"}}).isNil());
}

TEST_F(DefaultManager, ASecondCreateReplacesItsEntriesAndKeepsForeignOnes) {
    defaultmanager::create();
    // Keeps hold of the first table, to be compared by identity after the second create.
    const Value before = defaults("impact")["skullImpact"];
    defaults("impact").table()->set(Key("foreignImpact"), T{{"model", T{}}});
    defaults("ai").table()->set(Key("fixtureAction"), T{});
    defaultmanager::create();
    // The pointers must differ: the entry is put in anew, not left in place because the name was
    // already there.
    EXPECT_NE(defaults("impact")["skullImpact"].table(), before.table());
    EXPECT_TRUE(defaults("impact")["foreignImpact"].isTable());
    EXPECT_TRUE(defaults("ai")["fixtureAction"].isTable());
    // The 12 built-in impacts and foreignImpact make 13, so the second create neither doubles nor
    // drops an entry.
    EXPECT_EQ(keysOf(defaults("impact")).size(), 13u);
}

TEST_F(DefaultManager, FindWithoutAStageHolderGivesNothing) {
    defaultmanager::create();
    // The holder is set aside and put back at the end, so whatever runs after the test body finds
    // the one it started with.
    const TablePtr state = gStage().v;
    gStage().v = nullptr;
    EXPECT_TRUE(findfunctions::entity(T{{"name", "skull"}}).isNil());
    defaultmanager::create();  // makes a holder again
    EXPECT_TRUE(findfunctions::entity(T{{"name", "skull"}}).isTable());
    gStage().v = state;
}

TEST_F(ImpactManager, TemplatesComeBackAsTheyAreUnlessBothCarryAValuesPart) {
    defaultmanager::create();
    const Value impact = findfunctions::impact(T{{"name", "standardImpact"}});
    // The text is taken before the call because the identity check alone would also pass if the
    // same table came back with altered fields.
    const auto json = tablejson::toJson(impact);
    // This change has no v part, so its two fields must not reach the impact.
    const Value change = T{{"xUnit", 4}, {"yUnit", 6}};
    EXPECT_EQ(
        impactmanager::setImpact(T{{"impactOriginal", impact}, {"impactChange", change}}).table(),
        impact.table());
    EXPECT_EQ(tablejson::toJson(impact), json);

    int calls = 0;
    // A function may stand in for the impact itself. It is called to get the table, and the
    // counter shows that one setImpact makes one call.
    const Value getter = fn([&](const Value&) -> Value {
        ++calls;
        return impact;
    });
    EXPECT_EQ(
        impactmanager::setImpact(T{{"impactOriginal", getter}, {"impactChange", change}}).table(),
        impact.table());
    EXPECT_EQ(calls, 1);

    // Not tables, or getters of nothing: what was given comes back.
    EXPECT_EQ(impactmanager::setImpact(T{{"impactOriginal", 5}, {"impactChange", change}}),
              Value(5));
    EXPECT_TRUE(
        impactmanager::setImpact(T{{"impactOriginal", fn([] { return Value(); })}}).isNil());

    // The four fields cover the cases of a merge: name is a text on both sides and is replaced,
    // sound is only in the original and stays, damage is a number on both sides and stays 3, and
    // extra is only in the change and is not added.
    const Value withV = T{{"v", T{{"name", "old"}, {"sound", "a.wav"}, {"damage", 3}}}};
    const Value other = T{{"v", T{{"name", "new"}, {"damage", 7}, {"extra", "x"}}}};
    // The merge is written into the original table, which is also the one returned, so the checks
    // below read withV directly.
    EXPECT_EQ(
        impactmanager::setImpact(T{{"impactOriginal", withV}, {"impactChange", other}}).table(),
        withV.table());
    EXPECT_EQ(withV["v"]["name"], Value("new"));
    EXPECT_EQ(withV["v"]["sound"], Value("a.wav"));
    EXPECT_EQ(withV["v"]["damage"], Value(3));  // only texts are replaced
    EXPECT_TRUE(withV["v"]["extra"].isNil());
}

}  // namespace
}  // namespace stage::testing
