#include <gtest/gtest.h>

#include <cmath>

#include "scenario/bossrun.h"

namespace scenario {
namespace {

TEST(StageOneBoss, FightingRunEndsInStageClear) {
    const BossRunResult a = runStageToClear(42);
    ASSERT_TRUE(a.kingEntered);
    EXPECT_EQ(a.kingCode, "MST_BOSS_ZOMBIE");
    EXPECT_EQ(a.kingHealth, 1500);  // the stage's health factor is 1
    ASSERT_GE(a.kingDeathAt, 0);

    // The sweep: nobody else survives the king, and none of them counts as a kill.
    EXPECT_GT(a.swept, 0);
    EXPECT_EQ(a.aliveAfterDeath, 0);
    EXPECT_EQ(a.sweptScored, 0);
    ASSERT_TRUE(a.kingRecordScore);
    EXPECT_EQ(*a.kingRecordScore, std::floor(std::log(1500.0)));

    // Two seconds after the death the world ends the game: the banner, then the report.
    ASSERT_GE(a.gameEndAt, 0);
    EXPECT_EQ(a.bannerKind, "stageclear");
    EXPECT_GE(a.gameEndAt - a.kingDeathAt, 2000);
    EXPECT_LE(a.gameEndAt - a.kingDeathAt, 2000 + 100);
    ASSERT_GE(a.reportAt, 0);
    EXPECT_GE(a.reportAt - a.gameEndAt, 1200);
    EXPECT_LE(a.reportAt - a.gameEndAt, 1200 + 34);
    EXPECT_EQ(a.reports, (std::vector<std::string>{"gameend"}));

    // The king fell with battle time left: the stage's second reward box.
    EXPECT_EQ(a.game.value("gain_reward", ""), "GAMBLE_BOX_2");
    ASSERT_TRUE(a.game.contains("event_log"));
    const auto log = nlohmann::json::parse(a.game["event_log"].get<std::string>());
    EXPECT_EQ(log["kill"].value("MST_BOSS_ZOMBIE", 0), 1);
    EXPECT_GT(log["kill"].value("MST_ZOMBIE_N", 0), 0);
    EXPECT_NE(a.game.value("score_total", "0"), "0");

    const BossRunResult b = runStageToClear(42);
    EXPECT_EQ(a.killTimes, b.killTimes);
    EXPECT_EQ(a.kingDeathAt, b.kingDeathAt);
    EXPECT_EQ(a.reportAt, b.reportAt);
    EXPECT_EQ(a.score, b.score);
    EXPECT_EQ(a.game, b.game);
}

}  // namespace
}  // namespace scenario
