/*
 * Checks levelDesign, which turns a stage item and the "SYSTEM_CONTROL" item into a
 * battle::WaveDesign, or into a fault text naming the field it could not read. The tests start
 * from the small valid JSON of stageRaw() and systemRaw(), change a few fields and go through the
 * fixture's design() or fault(). Spawns and random waves are drawn from one shared random source,
 * so two designs can be compared draw for draw only after seeding it again. Elsewhere the weights
 * and percentages are set so that the outcome is certain, or the checks allow for every possible
 * draw.
 */
#include "play/leveldesign.h"

#include <gtest/gtest.h>

#include <set>

#include "enemies/actorclasses.h"
#include "enemies/zombieskull.h"
#include "enemies/zombiestandard.h"
#include "enemies/zombiestandardelite.h"
#include "foundation/random.h"
#include "play/playfixture.h"

namespace play::battleground {
namespace {

using nlohmann::json;
using testing::item;
using testing::stageRaw;
using testing::systemRaw;

// Class data is compared by address: requireActor hands out the same static objects, so equal
// pointers mean the same class.
const battle::ClassData* const kStandard = &enemies::ZombieStandard::classData();
const battle::ClassData* const kElite = &enemies::ZombieStandardElite::classData();

// Columns count from 1. A single weight above 0 makes each draw certain: row(3) can only give the
// third class. row(0) matches no column and so gives ten zeros.
json row(int column, int weight = 1) {
    json r = json::array();
    for (int c = 1; c <= 10; ++c) r.push_back(c == column ? weight : 0);
    return r;
}
// The numbers are written as text, as in stageRaw().
json capacities(int n, int each) {
    json c = json::array();
    for (int i = 0; i < n; ++i) c.push_back(std::to_string(each));
    return c;
}

class LevelDesignTest : public ::testing::Test {
  protected:
    // Seeding for each test keeps its draws the same whichever tests ran before it.
    LevelDesignTest() { foundation::seedRandom(11); }
    // A refused design is recorded as a failure with its fault text, and the caller goes on with
    // an empty WaveDesign. A test that indexes summon therefore relies on the design having been
    // accepted.
    battle::WaveDesign design(const json& stage, const json& system = systemRaw(), int index = 1) {
        auto result =
            levelDesign(index, item("STAGE_T", stage), item("SYSTEM_CONTROL", system), "STAGE_T");
        EXPECT_TRUE(result.wave) << result.fault;
        return result.wave.value_or(battle::WaveDesign{});
    }
    // The counterpart of design(): a wave in the result is the failure here, and the fault text is
    // what the caller compares.
    std::string fault(const json& stage, const json& system = systemRaw()) {
        auto result =
            levelDesign(1, item("STAGE_T", stage), item("SYSTEM_CONTROL", system), "STAGE_T");
        EXPECT_FALSE(result.wave);
        return result.fault;
    }
    // n rows of standard zombies only.
    static json rows(int n) {
        json s = stageRaw();
        // Capacity and rows grow together, because a capacity list shorter than the rows is
        // refused.
        s["wave"]["capacity"] = capacities(n, 1);
        s["wave"]["rows"] = json::array();
        for (int i = 0; i < n; ++i) s["wave"]["rows"].push_back(row(1));
        return s;
    }
};

// Names match in any letter case, but only as bare names: one with a module path in front gives
// null.
TEST_F(LevelDesignTest, RequireActorUsesTheFixedTable) {
    EXPECT_EQ(requireActor("ZombieStandard"), kStandard);
    EXPECT_EQ(requireActor("zombiestandardelite"), kElite);
    EXPECT_EQ(requireActor("zombieskull"), &enemies::ZombieSkull::classData());
    EXPECT_EQ(requireActor("module.actor.zombiestandard"), nullptr);
}

TEST_F(LevelDesignTest, EveryColumnFillsItsWaveWithItsClass) {
    // Both skull columns name the plain skull; the ninth only counts where the tenth is read.
    const char* names[] = {"zombiestandard",      "zombiestandardelite", "zombiemushroom",
                           "zombiemushroomelite", "zombierabbit",        "zombierabbitelite",
                           "zombieturtle",        "zombieturtleelite",   "zombieskull",
                           "zombieskull"};
    for (int column = 1; column <= 10; ++column) {
        const auto* cls = requireActor(names[column - 1]);
        ASSERT_TRUE(cls) << names[column - 1];
        // The level design's table and the enemies' own lookup must agree on each class.
        EXPECT_EQ(cls, enemies::actorClass(names[column - 1]));
        // With its only weight in column 9 the wave would stay empty, so there is nothing to
        // compare.
        if (column == 9) continue;
        json s = stageRaw();
        s["wave"]["capacity"] = capacities(1, 6);
        s["wave"]["rows"] = {row(column)};
        auto d = design(s);
        // All six picks have to be this class, since no other column has a weight.
        EXPECT_EQ(d.summon[0], std::vector<const battle::ClassData*>(6, cls)) << column;
    }
}

TEST_F(LevelDesignTest, GapsTakeTheRowBefore) {
    json s = stageRaw();
    s["wave"]["capacity"] = capacities(10, 4);
    // Rows keyed by wave number leave gaps: waves 2 to 4 repeat row 1 and waves 6 to 9 repeat row
    // 5.
    s["wave"]["rows"] = {{"1", row(1)}, {"5", row(2)}, {"10", row(1)}};
    auto d = design(s);
    // Ten rows give eleven lists. summon[w - 1] belongs to wave w, and the last one is the boss
    // wave, which has no ordinary spawns.
    ASSERT_EQ(d.summon.size(), 11u);
    for (int w = 1; w <= 10; ++w) {
        const auto* want = (w >= 5 && w <= 9) ? kElite : kStandard;
        EXPECT_EQ(d.summon[w - 1], std::vector<const battle::ClassData*>(4, want)) << w;
    }
    EXPECT_TRUE(d.summon[10].empty());

    // The same through a list with null gaps.
    s["wave"]["rows"] = {row(1),  nullptr, nullptr, nullptr, row(2),
                         nullptr, nullptr, nullptr, nullptr, row(1)};
    auto l = design(s);
    // Both spellings of the rows must give the same result; with one weight per row the draws
    // cannot differ.
    EXPECT_EQ(l.summon, d.summon);
}

TEST_F(LevelDesignTest, CapacitiesAndSkippedPicks) {
    json s = stageRaw();
    // Five waves with one case each: a plain count, zero, another count, a count whose row has no
    // weights, and a negative count.
    s["wave"]["capacity"] = {"3", "0", "2", "4", "-1"};
    s["wave"]["rows"] = {row(1), row(1), row(1), row(0), row(1)};
    auto d = design(s);
    ASSERT_EQ(d.summon.size(), 6u);
    EXPECT_EQ(d.summon[0].size(), 3u);
    EXPECT_TRUE(d.summon[1].empty());
    EXPECT_EQ(d.summon[2].size(), 2u);
    EXPECT_TRUE(d.summon[3].empty());  // a row of zeros
    EXPECT_TRUE(d.summon[4].empty());  // a count below 0

    // Column 10 replaces column 9: a weight in column 9 alone counts for nothing.
    json r9 = row(1);
    // Indexes 8 and 9 are columns 9 and 10. r9 has weights 1 and 5 in columns 1 and 9, r10 has
    // them in columns 1 and 10.
    r9[8] = 5;
    r9[9] = 0;
    json r10 = row(1);
    r10[8] = 0;
    r10[9] = 5;
    s["wave"]["capacity"] = {"12", "12"};
    s["wave"]["rows"] = {r9, r10};
    d = design(s);
    // The 5 in column 9 is ignored, which leaves the 1 in column 1 as the whole sum, so all twelve
    // are standard.
    EXPECT_EQ(d.summon[0], std::vector<const battle::ClassData*>(12, kStandard));
    ASSERT_EQ(d.summon[1].size(), 12u);
    // In the second wave a pick is a skull five times in six, so twelve picks without one are next
    // to impossible.
    int skulls = 0;
    for (const auto* cls : d.summon[1]) {
        EXPECT_TRUE(cls == kStandard || cls == &enemies::ZombieSkull::classData());
        skulls += cls == &enemies::ZombieSkull::classData();
    }
    EXPECT_GT(skulls, 0);
    s["wave"]["capacity"] = {"4"};
    // Without the weight in column 1 nothing that counts is left, and the wave stays empty despite
    // its capacity of 4.
    r9[0] = 0;
    s["wave"]["rows"] = {r9};
    EXPECT_TRUE(design(s).summon[0].empty());  // only column 9
}

TEST_F(LevelDesignTest, GoldBossStartAndRandomWaves) {
    // Both values are (rows + 1) / 2: 21 / 2 = 10.5 for 20 rows and 6 / 2 = 3 for 5. The half is
    // kept, not rounded.
    EXPECT_EQ(design(rows(20)).bossRandomStartWaveNum, 10.5);
    EXPECT_EQ(design(rows(5)).bossRandomStartWaveNum, 3);

    json y = systemRaw();
    // At 100 percent chance plays no part in which waves are chosen, so the count and the start
    // alone decide it.
    y["random_wave_percent"] = "100";
    y["random_wave_cnt"] = "0";
    EXPECT_TRUE(design(rows(5), y).randomWaveList.empty());
    y["random_wave_cnt"] = "3";
    // Five rows and the boss wave make six waves, so a start at 7 finds none.
    y["random_wave_start"] = "7";
    EXPECT_TRUE(design(rows(5), y).randomWaveList.empty());

    y["random_wave_start"] = "2";
    auto d = design(rows(5), y);
    // The kind of a wave is still drawn at random, so the wave numbers are compared exactly and
    // the kind only against the two that stage 1 allows.
    std::set<int> waves;
    for (auto [w, kind] : d.randomWaveList) {
        waves.insert(w);
        EXPECT_TRUE(kind == 1 || kind == 2) << kind;
    }
    // Three waves counted from the start at 2.
    EXPECT_EQ(waves, (std::set<int>{2, 3, 4}));
    y["random_wave_start"] = "5";
    d = design(rows(5), y);
    // Three are asked for, but from wave 5 on only 5 and 6 exist.
    EXPECT_EQ(d.randomWaveList.size(), 2u);
    EXPECT_TRUE(d.randomWaveList.count(5));
    EXPECT_TRUE(d.randomWaveList.count(6));  // the boss wave
}

TEST_F(LevelDesignTest, PerStageTables) {
    json y = systemRaw();
    y["random_wave_percent"] = "100";
    // More than the 41 waves there are, so each wave gets a kind and the kinds a stage allows have
    // enough draws to turn up.
    y["random_wave_cnt"] = "100";
    y["random_wave_start"] = "1";
    const std::vector<std::string> fourGold{"ZombieRabbitRichKing", "ZombieMushroomGoldGasKing",
                                            "ZombieTurtleGoldPigKing", "ZombieSkullKing"};
    struct Case {
        int index;
        std::map<int, bool> sun;
        std::set<int> kinds;
        std::vector<std::string> last, gold;
    };
    // Indexes 4 and 6 expect the same tables, which shows that a stage index past 4 still gets a
    // full design.
    const std::vector<Case> cases{
        {1,
         {{1, true}, {14, false}},
         {1, 2},
         {"ZombieStandardKing", "ZombieRabbitBullKing"},
         {"ZombieRabbitRichKing"}},
        {2,
         {{1, true}, {10, false}},
         {1, 2, 3},
         {"ZombieMushroomGasKing", "ZombieRabbitBullKing", "ZombieStandardKing"},
         {"ZombieRabbitRichKing", "ZombieTurtleGoldPigKing", "ZombieSkullKing"}},
        {3,
         {{1, true}, {6, false}},
         {1, 2, 3, 4},
         {"ZombieTurtleSobukKing", "ZombieMushroomGasKing"},
         fourGold},
        {4, {{1, true}, {2, false}}, {1, 2, 3, 4}, {"ZombieGroundKing"}, fourGold},
        {6, {{1, true}, {2, false}}, {1, 2, 3, 4}, {"ZombieGroundKing"}, fourGold},
    };
    for (const auto& c : cases) {
        auto d = design(rows(40), y, c.index);
        EXPECT_EQ(d.sun, c.sun) << c.index;
        // The exact set is compared: a kind the stage should not have fails the test, and so does
        // one that never turned up.
        std::set<int> kinds;
        for (auto [w, k] : d.randomWaveList) kinds.insert(k);
        EXPECT_EQ(kinds, c.kinds) << c.index;
        EXPECT_EQ(d.bossLast, c.last) << c.index;
        EXPECT_EQ(d.bossRandom, c.gold) << c.index;
    }
}

TEST_F(LevelDesignTest, FieldsAndDropTable) {
    json s = rows(4);
    // The multipliers all differ, so a value read into the wrong field shows up.
    s["data"] = {{"game_time", "240"},    {"wave_time", "15"}, {"health", "1.5"},
                 {"kill_mul", "2"},       {"combo_mul", "3"},  {"bomb_mul", "4"},
                 {"combo_bonus_mul", "5"}};
    json y = systemRaw();
    y["gold_monster_percent"] = "3";
    y.erase("monster_limit");  // read by nothing
    auto d = design(s, y);
    // The stage gives seconds and the design holds milliseconds: 15 becomes 15000 and 240 becomes
    // 240000.
    EXPECT_EQ(d.wave_end_time, 15000);
    EXPECT_EQ(d.game_end_time, 240000);
    EXPECT_EQ(d.health, 1.5);
    EXPECT_EQ(d.kill_each_bonus, 2);
    EXPECT_EQ(d.combo_each_bonus, 3);
    EXPECT_EQ(d.super_bomb_gap, 4);
    EXPECT_EQ(d.combo_max_bonus, 5);
    // This and the next three values come from systemRaw(), which keeps its times in milliseconds
    // already.
    EXPECT_EQ(d.combo_bonus_limit, 50);
    EXPECT_EQ(d.game_combo_tick, 2000);
    EXPECT_EQ(d.game_hit_tick, 1000);
    EXPECT_EQ(d.bossRandomPercent, 15);
    EXPECT_EQ(d.changeGoldPercent, 3);
    EXPECT_EQ(d.wave_init_time, 1000);
    // Neither input holds 80 or 260; the limits are set by the code itself.
    EXPECT_EQ(d.game_varoz_limit_yMin, 80);
    EXPECT_EQ(d.game_varoz_limit_yMax, 260);
    EXPECT_EQ(d.bossCountMax, 1);
    EXPECT_EQ(d.bossRandomCountMax, 1);
    EXPECT_EQ(d.game_boss_spawn_time, 0);
    // Taken from "wind_skill_gap". The other 40 in the system data was erased above, so it cannot
    // be the source.
    EXPECT_EQ(d.skill_wind["wind_gap"]["x"], 40);
    EXPECT_EQ(d.skill_wind["wind_triggered"], false);

    const auto& drop = d.indemnityInfo;
    EXPECT_EQ(drop.name_list, (std::vector<std::string>{"gold", "items"}));
    EXPECT_EQ(drop.percent_list, (std::vector<double>{98, 2}));
    EXPECT_EQ(drop.gold.name_list, (std::vector<std::string>{"gold", "silver", "bronze"}));
    EXPECT_EQ(drop.gold.amount_list, (std::vector<double>{100, 10, 1}));
    EXPECT_EQ(
        drop.items.code_list,
        (std::vector<std::string>{"ITEM_SHOP_BLOOD50", "ITEM_SHOP_SBULLET", "ITEM_SHOP_BERSERK",
                                  "ITEM_SHOP_BARRIER", "ITEM_SHOP_HGRANADE"}));
    // The stage's "item" texts as numbers, each at the same index as its code in code_list.
    EXPECT_EQ(drop.items.percent_list, (std::vector<double>{30, 20, 20, 20, 10}));
    ASSERT_TRUE(d.gain_gold);
    // Two shared pointers are compared, so this asks for the same table object, not for equal
    // contents.
    EXPECT_EQ(drop.gold.percent_list, d.gain_gold);
    EXPECT_EQ(d.gain_gold->byType.at("normal"), (std::vector<double>{2, 10, 48, 40}));
    EXPECT_EQ(d.gain_gold->byType.at("goldking"), (std::vector<double>{50, 30, 20, 0}));

    EXPECT_EQ(d.randomWaveInfo.at(1).countMax, 30);
    EXPECT_EQ(d.randomWaveInfo.at(2).countMax, 20);
    EXPECT_EQ(d.randomWaveInfo.at(4).countMax, 20);
    EXPECT_EQ(d.randomWaveInfo.at(1).summon,
              (std::vector<const battle::ClassData*>{kStandard, kElite}));
    // The kinds array starts at kind 2, hence k - 2; kind 1 has its own check above.
    for (int k = 2; k <= 4; ++k) {
        const char* kinds[][2] = {{"zombiemushroom", "zombiemushroomelite"},
                                  {"zombierabbit", "zombierabbitelite"},
                                  {"zombieturtle", "zombieturtleelite"}};
        EXPECT_EQ(d.randomWaveInfo.at(k).summon,
                  (std::vector<const battle::ClassData*>{requireActor(kinds[k - 2][0]),
                                                         requireActor(kinds[k - 2][1])}))
            << k;
        // Two failed lookups would compare equal in the check before, so null is ruled out here.
        EXPECT_NE(requireActor(kinds[k - 2][0]), nullptr);
    }

    // The world's deep copy keeps the coin table one table under both names.
    auto copy = d.clone();
    // The copy must have a table of its own; only then does the write below test the sharing
    // within the copy.
    ASSERT_NE(copy.gain_gold, d.gain_gold);
    copy.gain_gold->byType["normal"][0] = 99;
    EXPECT_EQ(copy.indemnityInfo.gold.percent_list->byType["normal"][0], 99);
}

TEST_F(LevelDesignTest, SameSeedSameDraw) {
    json s = stageRaw();
    s["wave"]["capacity"] = capacities(6, 8);
    s["wave"]["rows"] = json::array();
    // Three weights of 3, 2 and 4 leave each pick open, and a row with only five columns is
    // accepted.
    for (int i = 0; i < 6; ++i) s["wave"]["rows"].push_back({"3", "2", "0", "0", "4"});
    json y = systemRaw();
    y["random_wave_percent"] = "50";
    y["random_wave_start"] = "1";
    y["random_wave_cnt"] = "4";
    foundation::seedRandom(5);
    auto a = design(s, y);
    // The same seed goes in right before the second design, since the first has used up draws.
    foundation::seedRandom(5);
    auto b = design(s, y);
    EXPECT_EQ(a.summon, b.summon);
    EXPECT_EQ(a.randomWaveList, b.randomWaveList);
    // Not seeded again, so it goes on where b stopped; with 48 picks a chance repeat is
    // practically ruled out.
    auto c = design(s, y);
    EXPECT_NE(a.summon, c.summon);  // each call draws afresh
}

// A fault names the item's code and the path of the field, and the exact text is compared.
TEST_F(LevelDesignTest, RefusesWhatItCannotRead) {
    struct Case {
        const char* what;
        std::function<void(json&, json&)> change;
        std::string fault;
    };
    const std::vector<Case> cases{
        {"no row 1",
         [](json& s, json&) {
             // A gap is filled from the row before it, and the first wave has none.
             s["wave"]["rows"] = {{"2", row(1)}};
         },
         "STAGE_T raw.wave.rows"},
        {"weight abc", [](json& s, json&) { s["wave"]["rows"][0][0] = "abc"; },
         "STAGE_T raw.wave.rows"},
        {"short capacity",
         [](json& s, json&) {
             // Two counts for five rows; the missing ones are not made up.
             s["wave"]["capacity"] = {"1", "1"};
         },
         "STAGE_T raw.wave.capacity"},
        {"capacity text", [](json& s, json&) { s["wave"]["capacity"][2] = "x"; },
         "STAGE_T raw.wave.capacity"},
        {"four items", [](json& s, json&) { s["item"].erase(4); }, "STAGE_T raw.item"},
        {"three coins", [](json& s, json&) { s["gold"]["normal"].erase(3); },
         "STAGE_T raw.gold.normal"},
        {"no game time", [](json& s, json&) { s["data"].erase("game_time"); },
         "STAGE_T raw.data.game_time"},
        {"health 0", [](json& s, json&) { s["data"]["health"] = "0"; }, "STAGE_T raw.data.health"},
        {"health below 0", [](json& s, json&) { s["data"]["health"] = -1; },
         "STAGE_T raw.data.health"},
        {"one reward", [](json& s, json&) { s["reward"] = {"GAMBLE_BOX_1"}; },
         "STAGE_T raw.reward"},
        {"combo time", [](json&, json& y) { y["combo_time"] = "soon"; },
         "SYSTEM_CONTROL raw.combo_time"},
        {"no random start", [](json&, json& y) { y.erase("random_wave_start"); },
         "SYSTEM_CONTROL raw.random_wave_start"},
    };
    for (const auto& c : cases) {
        // New copies for each case, so the one change made is the only thing that can be refused.
        json s = stageRaw(), y = systemRaw();
        c.change(s, y);
        EXPECT_EQ(fault(s, y), c.fault) << c.what;
    }
    // Without a stage item there is no code to report, so the fault uses the name passed as the
    // last argument.
    EXPECT_EQ(levelDesign(1, std::nullopt, item("SYSTEM_CONTROL", systemRaw()), "STAGE_X").fault,
              "STAGE_X item");
}

}  // namespace
}  // namespace play::battleground
