/*
 * Plays STAGE_ZOMBIEHILL_06 to its clear and checks that nine enemy kinds both appear and die,
 * that the kill log agrees with the run's own tallies, and that the closing king enters after the
 * last wave. stageSix builds the same settings afresh for both runs, so the second must repeat the
 * kill times, score and kills of the first.
 */
#include <gtest/gtest.h>

#include "scenario/bossrun.h"

namespace scenario {
namespace {

StageClearRun stageSix() {
    StageClearRun run;
    run.stage = "STAGE_ZOMBIEHILL_06";
    run.seed = 42;
    // The stage's own Ground King closes it.
    run.bossLast = {};
    run.bossRandomPercent = 0;
    return run;
}

TEST(StageSix, FightingRunMeetsEveryWaveKindAndClears) {
    const BossRunResult a = runStageToClear(stageSix());
    const std::set<std::string> wave{"MST_ZOMBIE_N",   "MST_ZOMBIE_S",  "MST_MUSHROOM_N",
                                     "MST_MUSHROOM_S", "MST_RABBIT_N",  "MST_RABBIT_S",
                                     "MST_PIGZOM_N",   "MST_PIGZOM_S",  "MST_SKULL_N"};
    for (const auto& code : wave) {
        EXPECT_TRUE(a.spawnedCodes.count(code)) << code;
        // at() throws on a missing key, so a kind that was never killed is read as 0 and fails
        // under its own name.
        EXPECT_GT(a.kills.count(code) ? a.kills.at(code) : 0, 0) << code;
    }
    // The kill log counts each kill of the record once.
    ASSERT_TRUE(a.game.contains("event_log"));
    const auto log = nlohmann::json::parse(a.game["event_log"].get<std::string>());
    for (const auto& [code, n] : a.kills) EXPECT_EQ(log["kill"].value(code, 0), n) << code;

    ASSERT_TRUE(a.kingEntered);
    EXPECT_EQ(a.kingCode, "MST_BOSS_BUTCHER");
    EXPECT_EQ(a.kingHealth, 3000 * 32);  // the stage's health factor
    ASSERT_GE(a.lastWaveAt, 0);
    // lastWaveAt is known to be at least 0 here, so a negative time cannot satisfy this.
    EXPECT_GT(a.kingEnteredAt, a.lastWaveAt);
    ASSERT_GE(a.kingDeathAt, 0);
    EXPECT_EQ(a.bannerKind, "stageclear");
    EXPECT_GE(a.gameEndAt - a.kingDeathAt, 2000);
    EXPECT_EQ(a.reports, (std::vector<std::string>{"gameend"}));

    const BossRunResult b = runStageToClear(stageSix());
    EXPECT_EQ(a.killTimes, b.killTimes);
    EXPECT_EQ(a.score, b.score);
    EXPECT_EQ(a.kills, b.kills);
}

}  // namespace
}  // namespace scenario
