// The entity templates: ranges drawn per phasing, sizes in cells, motion prefixes, quality
// records, and the spawn tables' thresholds and find references.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "stage/actionfactory.h"
#include "stage/defaultentity.h"
#include "stage/defaultmanager.h"
#include "stage/tablephase.h"
#include "tablefixture.h"

namespace stage::testing {
namespace {

using DefaultEntity = TableTest;

// Checks the table that defaultentity::templates() builds, first as it stands and then after
// tablephase::phase has turned range texts and find references into concrete values. Entity
// templates and spawn tables share that one table and are told apart by the key suffix
// SpawnProbability. A spawn table is read through spawnRowForRoll, which picks a row by threshold;
// once phased, the row carries the entity to spawn. The last test works on the stored defaults
// instead, so it has to call defaultmanager::create() before it reads them.
TEST_F(DefaultEntity, TwentyOneTemplatesAndFourSpawnTables) {
    const TablePtr all = defaultentity::templates();
    int templates = 0, spawns = 0;
    all->forEach([&](const Key& k, const Value& v) {
        // The early return keeps spawn tables out of the checks below: their rows sit under roll
        // thresholds such as 5, 10 and 100, not under view and model.
        if (k.str().ends_with("SpawnProbability")) {
            ++spawns;
            return;
        }
        ++templates;
        EXPECT_EQ(v["view"]["direction"], Value(-1)) << k.str();
        EXPECT_EQ(v["model"]["actionPoint"], Value(1)) << k.str();
        EXPECT_TRUE(v["control"].isNil()) << k.str();
        EXPECT_EQ(v["view"]["physics"]["move"]["dy"], Value(40)) << k.str();
    });
    EXPECT_EQ(templates, 21);
    EXPECT_EQ(spawns, 4);
    EXPECT_EQ(all->path({"gasKing", "model", "feature"}), Value("elite"));
    EXPECT_EQ(all->path({"goldpigKingPet", "model", "name"}), Value("goldpigKingPet_gold"));
    EXPECT_EQ(all->path({"skullKingPet", "model", "name"}), Value("skullKing"));
    EXPECT_EQ(all->path({"richKing", "view", "motion", "move"}), Value("move"));
}

TEST_F(DefaultEntity, SeededPhasingsStayWithinTheirRangesOnTheLowerEndsStep) {
    struct Case {
        const char* key;
        const char* field;
        const char* text;
        double lo, hi;
    };
    const Case cases[] = {{"standard", "moveDistance", "3.0~5.0", 3, 5},
                          {"standard", "actionDuration", "1000~1400", 1000, 1400},
                          {"bullrabbitKing", "moveDistance", "10.0~20.0", 10, 20},
                          {"standard", "initative", "2~10", 2, 10}};
    const TablePtr all = defaultentity::templates();
    for (const auto& c : cases) {
        const Value entry = all->get(c.key);
        // Pins the stored text first, so that lo and hi below are known to describe the range
        // really being drawn from.
        ASSERT_EQ(entry["model"][c.field], Value(c.text)) << c.key;
        std::set<double> seen;
        for (int i = 0; i < 300; ++i) {
            // The same entry is phased 300 times. That works only while phase leaves the
            // template's text alone: if it wrote the first draw back, later rounds would repeat
            // one number and the check for both ends would fail.
            const Value n = tablephase::phase(entry)["model"][c.field];
            ASSERT_TRUE(n.isNumber()) << c.key << "." << c.field;
            EXPECT_EQ(n.number(), std::floor(n.number())) << c.key << "." << c.field;
            seen.insert(n.number());
        }
        // std::set is ordered, so the first element is the smallest draw and the last the largest.
        EXPECT_GE(*seen.begin(), c.lo) << c.key << "." << c.field;
        EXPECT_LE(*seen.rbegin(), c.hi) << c.key << "." << c.field;
        // Small ranges show both ends in 300 draws.
        if (c.hi - c.lo <= 20) {
            // With even draws, 10~20 has 11 values and misses a given end in 300 tries with odds
            // of (10/11)^300, practically nil. 1000~1400 has 401 values and would miss an end
            // nearly half the time, so it is held to its bounds alone.
            EXPECT_EQ(*seen.begin(), c.lo) << c.key << "." << c.field;
            EXPECT_EQ(*seen.rbegin(), c.hi) << c.key << "." << c.field;
        }
        if (c.hi - c.lo == 2) {
            // Reached by the 3.0~5.0 row, which must give exactly 3, 4 and 5: the decimals in the
            // text do not lead to fractional draws.
            EXPECT_EQ(seen, (std::set<double>{c.lo, c.lo + 1, c.hi}));
        }
    }
    // No tilde: the text stays and reads as the number.
    for (int i = 0; i < 20; ++i) {
        const Value d = tablephase::phase(all->get("rabbit"))["model"]["actionDuration"];
        // Phasing does not convert a plain numeric text, so code that reads actionDuration can
        // meet a number (standard) or a text (rabbit) and needs toNumber to handle the latter.
        EXPECT_EQ(d, Value("450"));
        EXPECT_EQ(d.toNumber(), 450);
    }
    EXPECT_EQ(all->path({"rabbit_elite", "model", "actionDuration"}).toNumber(), 300);
}

TEST_F(DefaultEntity, SizesAreCellsAndMotionsTakeTheirPrefixes) {
    const Value all = Value(defaultentity::templates());
    struct Size {
        const char* key;
        double x, y;
    };
    for (const Size& s :
         {Size{"standard", 4.8, 7.2}, Size{"groundKing", 24, 30}, Size{"skull", 6, 3},
          Size{"skull_elite", 4.8, 7.2}, Size{"sobukKing", 9, 15}, Size{"skullKing", 12, 12}}) {
        // EXPECT_DOUBLE_EQ allows a few units in the last place, so a computed size such as 4.8
        // need not match its literal bit for bit.
        EXPECT_DOUBLE_EQ(all[s.key]["view"]["xSize"].number(), s.x) << s.key;
        EXPECT_DOUBLE_EQ(all[s.key]["view"]["ySize"].number(), s.y) << s.key;
    }
    // The distance is signed: skull holds -12 where standard holds 9.6, so code that uses it
    // cannot assume a positive value.
    EXPECT_DOUBLE_EQ(all["skull"]["model"]["attackDistance"].number(), -12);
    EXPECT_DOUBLE_EQ(all["standard"]["model"]["attackDistance"].number(), 9.6);
    struct Motion {
        const char* key;
        const char* motion;
        const char* sequence;  // null: no such motion
    };
    for (const Motion& m :
         {Motion{"mushroom_elite", "idle", "specialstandby"},
          Motion{"skull_elite", "death", "normalattack"},
          Motion{"skull_elite", "move", "specialshot"}, Motion{"standard", "idle", "standby"},
          Motion{"goldGasKing", "attack", "normalattack"}, Motion{"rabbit", "attack", "body"},
          Motion{"skull", "hit", nullptr}, Motion{"groundKing", "hit", nullptr}}) {
        const Value seq = all[m.key]["view"]["motion"][m.motion];
        // The null case has to branch off before a Value is built from the pointer; it asserts
        // that the lookup gives nil, not an empty text.
        if (m.sequence)
            EXPECT_EQ(seq, Value(m.sequence)) << m.key << "." << m.motion;
        else
            EXPECT_TRUE(seq.isNil()) << m.key << "." << m.motion;
    }
}

TEST_F(DefaultEntity, SkullQualityHoldsAWordAndANamedPercentThatTheExceptionTestReads) {
    const Value skull = tablephase::phase(defaultentity::templates()->get("skull"));
    const Value quality = skull["model"]["quality"];
    // The quality record mixes two forms: a bare word at index 1 and a named key with a
    // percentage. The exception test has to look at both.
    EXPECT_EQ(quality[1], Value("immunity"));
    EXPECT_EQ(quality["fixedDamagePercent"], Value(15));

    auto e = TestEntity::create();
    e->v->set(Key("model"), skull["model"]);
    auto ask = [&](const char* word) {
        return actionfactory::checkActionException(T{{"target", e}, {"exception", L{word}}});
    };
    // A word the target holds gives false, and a word it lacks gives true.
    EXPECT_EQ(ask("immunity"), Value(false));
    EXPECT_EQ(ask("moveless"), Value(true));
    std::map<bool, int> answers;
    // The named percent is decided by chance on each call, so one answer proves nothing. At 15
    // percent, 200 calls miss the rarer answer with odds of about 0.85^200. Only the presence of
    // both answers is checked, not their ratio.
    for (int i = 0; i < 200; ++i) ++answers[ask("fixedDamagePercent").boolean()];
    EXPECT_GT(answers[true], 0);
    EXPECT_GT(answers[false], 0);
}

TEST_F(DefaultEntity, SpawnTablesPickEliteGoldAndNormalByCumulativeThresholds) {
    const TablePtr all = defaultentity::templates();
    for (const char* kind : {"standard", "mushroom", "turtle", "rabbit"}) {
        const Value table = all->get(std::string(kind) + "SpawnProbability");
        std::map<std::string, int> counts;
        for (int roll = 1; roll <= 100; ++roll)
            ++counts[defaultentity::spawnRowForRoll(table, roll)["feature"].text()];
        // Thresholds are cumulative and inclusive: rolls 1 to 5 give elite, 6 to 10 gold and 11 to
        // 100 normal, hence 5, 5 and 90. A roll above the last threshold, such as 101, gives nil.
        EXPECT_EQ(counts, (std::map<std::string, int>{{"elite", 5}, {"gold", 5}, {"normal", 90}}))
            << kind;
        EXPECT_EQ(defaultentity::spawnRowForRoll(table, 5)["name"],
                  Value(std::string(kind) + "_elite"));
        EXPECT_EQ(defaultentity::spawnRowForRoll(table, 6)["name"],
                  Value(std::string(kind) + "_gold"));
        EXPECT_EQ(defaultentity::spawnRowForRoll(table, 100)["name"],
                  Value(std::string(kind) + "_normal"));
        EXPECT_TRUE(defaultentity::spawnRowForRoll(table, 101).isNil());
    }
    // A key of 0 is passed over; no table gives nothing.
    const Value zero = T{{0, "zero"}, {50, "half"}};
    EXPECT_EQ(defaultentity::spawnRowForRoll(zero, 0), Value("half"));
    EXPECT_TRUE(defaultentity::spawnRowForRoll(Value(), 1).isNil());
}

TEST_F(DefaultEntity, PhasingASpawnTableGivesTheGoldRowACopyOfTheNormalTemplate) {
    defaultmanager::create();
    const Value stored = defaults("entity")["standardSpawnProbability"];
    const Value phased = tablephase::phase(stored);
    const Value gold = defaultentity::spawnRowForRoll(phased, 10);
    EXPECT_EQ(gold["feature"], Value("gold"));
    const Value copy = gold["spawnEntity"];
    ASSERT_TRUE(copy.isTable());
    // The gold row must hold its own table, or changes made to one spawned entity would show up in
    // the shared template.
    EXPECT_NE(copy.table(), defaults("entity")["standard"].table());
    EXPECT_EQ(copy["view"]["resource"], Value("resource/sprite/entity_standard"));
    EXPECT_EQ(copy["model"]["name"], Value("standard"));
    EXPECT_EQ(copy["model"]["maxHealth"], Value(100));
    // The copied template is not phased along with the row: its range is still text, so the
    // numbers remain to be drawn when the copy itself is phased.
    EXPECT_EQ(copy["model"]["moveDistance"], Value("3.0~5.0"));
    EXPECT_EQ(defaultentity::spawnRowForRoll(phased, 5)["spawnEntity"]["model"]["name"],
              Value("standard_elite"));
    // The stored table keeps its references.
    EXPECT_TRUE(stored[10]["spawnEntity"]["func"].isTable());

    // A reference to a missing template stays a record; the spawner then makes nothing.
    defaults("entity").table()->set(Key("standard"), Value());
    // Phasing the stored table a second time gives a new outcome because its references were never
    // resolved in place; the lookup now finds standard gone.
    const Value broken = tablephase::phase(stored);
    EXPECT_FALSE(broken[10]["spawnEntity"]["view"].isTable());
}

}  // namespace
}  // namespace stage::testing
