// The twelve impact templates, checked in one walk, and what phasing does to them.
#include <gtest/gtest.h>

#include <set>

#include "stage/defaultimpact.h"
#include "stage/tablejson.h"
#include "stage/tablephase.h"
#include "tablefixture.h"

namespace stage::testing {
namespace {

using DefaultImpact = TableTest;

// Walks the table that defaultimpact::templates() builds and checks the fields its templates have
// in common, gathering the exceptions into sets that are compared as a whole. The later tests look
// up sizes and type records by key, then phase each template and compare the result with its
// source. The templates hold nothing for phasing to draw or resolve, so the content must come out
// equal while the table is a new one.
TEST_F(DefaultImpact, TwelveTemplatesShareCountsAndIntervalAndOnlyTheCatSoundsOnHit) {
    const TablePtr all = defaultimpact::templates();
    const std::set<std::string> expected = {
        "standardImpact",          "turtleImpact",   "mushroomImpact",    "changeMushroomImpact",
        "changeFeatureGoldImpact", "rabbitImpact",   "throwAxeImpact",    "skullImpact",
        "cheshiecatImpact",        "richKingImpact", "goldpigKingImpact", "standardKingImpact"};
    std::set<std::string> keys, applies, renamed;
    all->forEach([&](const Key& k, const Value& t) {
        keys.insert(k.str());
        const Value m = t["model"];
        EXPECT_EQ(m["count"], Value(1)) << k.str();
        EXPECT_EQ(m["capacity"], Value(1)) << k.str();
        EXPECT_EQ(m["interval"], Value(1000)) << k.str();
        EXPECT_TRUE(m["type"].isTable()) << k.str();
        EXPECT_TRUE(t["sound"]["action"].text().starts_with("resource/sound/")) << k.str();
        EXPECT_TRUE(m["effect"]["view"]["motion"]["normal"].isText()) << k.str();
        if (!t["sound"]["apply"].isNil()) applies.insert(k.str());
        // Collects templates whose key and model name differ. The two are not interchangeable:
        // standardKingImpact carries the name standardImpact, which the template of that key also
        // has, so a name does not identify one template.
        if (m["name"].text() != k.str()) renamed.insert(k.str());
    });
    // Comparing whole sets reports an added template as well as a lost one.
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(applies, std::set<std::string>{"cheshiecatImpact"});
    EXPECT_EQ(all->path({"cheshiecatImpact", "sound", "apply"}),
              Value("resource/sound/varoz_lightning_hit.wav"));
    EXPECT_EQ(renamed,
              (std::set<std::string>{"turtleImpact", "goldpigKingImpact", "standardKingImpact"}));
    EXPECT_EQ(all->path({"goldpigKingImpact", "model", "name"}), Value("defenseImpact"));
    EXPECT_EQ(all->path({"standardKingImpact", "model", "name"}), Value("standardImpact"));
}

TEST_F(DefaultImpact, SizesAreGridCellsAndTypeRecordsAsGiven) {
    const Value all = Value(defaultimpact::templates());
    struct Size {
        const char* key;
        double x, y;
    };
    for (const Size& s : {Size{"standardImpact", 4.8, 3}, Size{"goldpigKingImpact", 1.2, 1.2},
                          Size{"richKingImpact", 12, 6}, Size{"mushroomImpact", 1.2, 3}}) {
        EXPECT_DOUBLE_EQ(all[s.key]["view"]["xSize"].number(), s.x) << s.key;
        EXPECT_DOUBLE_EQ(all[s.key]["view"]["ySize"].number(), s.y) << s.key;
    }
    // The JSON comparison covers the complete record, so an extra type entry fails too, and score
    // has to be the boolean false, not merely absent.
    EXPECT_EQ(tablejson::toJson(all["changeFeatureGoldImpact"]["model"]["type"]),
              (nlohmann::json{{"changeFeatureGold", 100}, {"score", false}, {"paralysis", 100}}));
    EXPECT_EQ(tablejson::toJson(all["changeMushroomImpact"]["model"]["type"]),
              (nlohmann::json{{"changeMushroom", 100}, {"score", false}, {"paralysis", 100}}));
    EXPECT_EQ(tablejson::toJson(all["richKingImpact"]["model"]["type"]),
              (nlohmann::json{{"selfDeternination", 100}}));
    // An impact without type effects still has a table here, an empty one, so readers can index it
    // without a nil check.
    EXPECT_TRUE(all["standardImpact"]["model"]["type"].table()->empty());
    EXPECT_EQ(all["rabbitImpact"]["sound"]["action"],
              Value("resource/sound/rabbit_attack_dead.wav"));
    EXPECT_EQ(all["changeFeatureGoldImpact"]["model"]["effect"]["view"]["resource"],
              Value("resource/sprite/effect_gold"));
}

TEST_F(DefaultImpact, PhasingGivesARecordEqualToTheTemplateAndEachCallIsNew) {
    const TablePtr all = defaultimpact::templates();
    all->forEach([](const Key& k, const Value& t) {
        const Value phased = tablephase::phase(t);
        // The pointers show that the tables are separate; the JSON below shows that their content
        // agrees.
        EXPECT_NE(phased.table(), t.table()) << k.str();
        EXPECT_EQ(tablejson::toJson(phased), tablejson::toJson(t)) << k.str();
    });
    // Changes one built table after the walk. A fresh call must still give damage 5, which shows
    // that templates() does not hand out a shared table.
    all->path({"skullImpact", "model"}).table()->set(Key("damage"), 999);
    EXPECT_EQ(defaultimpact::templates()->path({"skullImpact", "model", "damage"}), Value(5));
}

}  // namespace
}  // namespace stage::testing
