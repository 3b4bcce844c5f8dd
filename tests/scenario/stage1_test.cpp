/*
 * Plays stage 1 headless in two ways: a tapping run that stops at the boss call, and an untouched
 * run that lasts until the scene reports the game's end. The checks read the StageResult that
 * runStage fills in. runStage clears the preferences and reseeds before it creates the scene,
 * which is what lets a second run with the same arguments be compared with the first.
 */
#include <gtest/gtest.h>

#include "scenario/stagerun.h"

namespace scenario {
namespace {

TEST(StageOne, FightingRunReachesTheBossCall) {
    const StageResult a = runStage({true, 42});
    ASSERT_TRUE(a.bossCalled);
    EXPECT_EQ(a.bossCountNow, 1);
    // Every listed wave began, in order, and the boss wave last.
    ASSERT_EQ(a.waves.size(), 21u);
    // Starting at -1 lets wave 1 begin at 0 ms and still pass the strict comparison.
    std::int64_t last = -1;
    for (int w = 1; w <= 21; ++w) {
        ASSERT_TRUE(a.waves.count(w)) << w;
        EXPECT_GT(a.waves.at(w), last) << w;
        last = a.waves.at(w);
    }
    EXPECT_TRUE(a.sheetsLoaded);
    // The kinds stage 1 weights, and the mushrooms when a random wave of theirs was drawn.
    std::set<std::string> expected{"MST_ZOMBIE_N", "MST_ZOMBIE_S", "MST_RABBIT_N", "MST_RABBIT_S"};
    if (a.randomKinds.count(2)) expected.insert({"MST_MUSHROOM_N", "MST_MUSHROOM_S"});
    EXPECT_EQ(a.spawnedCodes, expected);
    EXPECT_GT(a.kills.at("MST_ZOMBIE_N"), 0);
    EXPECT_GT(a.kills.at("MST_ZOMBIE_S"), 0);
    int total = 0;
    for (const auto& [code, n] : a.kills) total += n;
    // An actor with two recorded deaths would add one to kills but two to killTimes, so equal
    // totals rule that out.
    EXPECT_EQ(total, static_cast<int>(a.killTimes.size()));
    EXPECT_GT(a.score, 0);

    const StageResult b = runStage({true, 42});
    EXPECT_EQ(a.killTimes, b.killTimes);
    EXPECT_EQ(a.score, b.score);
    EXPECT_EQ(a.kills, b.kills);
    EXPECT_EQ(a.spawnedCodes, b.spawnedCodes);
}

TEST(StageOne, PassiveRunEndsInGameOver) {
    const StageResult r = runStage({false, 42});
    ASSERT_GE(r.gameEndAt, 0);
    EXPECT_LT(r.gameEndAt, 240000 + 1000);
    EXPECT_EQ(r.bannerKind, "gameover");
    ASSERT_GE(r.reportAt, 0);
    EXPECT_GE(r.reportAt - r.gameEndAt, 1200);
    EXPECT_LE(r.reportAt - r.gameEndAt, 1200 + 34);
    EXPECT_EQ(r.reports, (std::vector<std::string>{"gameend"}));
    EXPECT_TRUE(r.kills.empty());
    // The fallback is an empty string, not "0", so a missing key fails too.
    EXPECT_EQ(r.game.value("score_total", ""), "0");
    EXPECT_EQ(r.game.value("combo_max_kill", ""), "0");
    ASSERT_TRUE(r.game.contains("event_log"));
    EXPECT_EQ(nlohmann::json::parse(r.game["event_log"].get<std::string>()),
              nlohmann::json({{"kill", nlohmann::json::object()}}));
    EXPECT_FALSE(r.game.contains("gain_gold"));
    EXPECT_FALSE(r.game.contains("gain_reward"));
}

}  // namespace
}  // namespace scenario
