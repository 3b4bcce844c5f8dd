/*
 * Plays stages 1 and 4 to their clear with one king forced in mid-stage and another closing the
 * stage. The checks follow the run in order: the first king enters, brings pets and dies, the next
 * wave waits at least 2000 ms, then the closing king goes the same way. Each test ends by running
 * the same settings again and comparing kill times and the saved game section.
 */
#include <gtest/gtest.h>

#include "scenario/bossrun.h"

namespace scenario {
namespace {

// The log is stored as JSON text inside a string, so it needs its own parse. Without one the
// result is an empty object, which has no "kill" entry to look up.
nlohmann::json killLog(const BossRunResult& r) {
    if (!r.game.contains("event_log")) return nlohmann::json::object();
    return nlohmann::json::parse(r.game["event_log"].get<std::string>());
}

TEST(StageOneKings, RichKingMidStageThenTheBullKingCloses) {
    StageClearRun run;
    // A seed whose tapping script holds out through both kings.
    run.seed = 2;
    // One name in the list and 100 percent leave no chance in which king comes mid-stage, so the
    // code and health below can be fixed values.
    run.bossRandom = std::vector<std::string>{"ZombieRabbitRichKing"};
    run.bossRandomPercent = 100;
    run.bossLast = {"ZombieRabbitBullKing"};
    const BossRunResult a = runStageToClear(run);

    EXPECT_TRUE(a.goldAlertShown);
    ASSERT_TRUE(a.goldEntered);
    EXPECT_EQ(a.goldCode, "MST_RBOSS_GRABBIT");
    EXPECT_EQ(a.goldHealth, 1500);
    EXPECT_GT(a.goldFirstPetAt, a.goldEnteredAt);
    ASSERT_GE(a.goldDeathAt, 0);
    ASSERT_GE(a.waveAfterGoldAt, 0);
    // A king that dies at 90000 ms allows the next wave from 92000 ms on.
    EXPECT_GE(a.waveAfterGoldAt - a.goldDeathAt, 2000);

    ASSERT_TRUE(a.kingEntered) << a.simulatedMs << " " << a.bannerKind << " " << a.gameEndAt
                               << " gold " << a.goldEnteredAt << " " << a.goldDeathAt << " "
                               << a.waveAfterGoldAt << " last " << a.lastWaveAt;
    EXPECT_EQ(a.kingCode, "MST_BOSS_RABBIT");
    EXPECT_GT(a.kingEnteredAt, a.lastWaveAt);
    EXPECT_GT(a.kingFirstPetAt, a.kingEnteredAt);
    ASSERT_GE(a.kingDeathAt, 0);
    EXPECT_EQ(a.bannerKind, "stageclear");
    EXPECT_EQ(a.game.value("gain_reward", ""), "GAMBLE_BOX_2");
    const auto log = killLog(a);
    EXPECT_EQ(log["kill"].value("MST_RBOSS_GRABBIT", 0), 1);
    EXPECT_EQ(log["kill"].value("MST_BOSS_RABBIT", 0), 1);

    const BossRunResult b = runStageToClear(run);
    EXPECT_EQ(a.killTimes, b.killTimes);
    EXPECT_EQ(a.goldDeathAt, b.goldDeathAt);
    EXPECT_EQ(a.game, b.game);
}

TEST(StageFourKings, SkullKingMidStageThenTheGroundKingCloses) {
    StageClearRun run;
    run.stage = "STAGE_ZOMBIEHILL_04";
    run.bossRandom = std::vector<std::string>{"ZombieSkullKing"};
    run.bossRandomPercent = 100;
    run.bossLast = {};
    const BossRunResult a = runStageToClear(run);

    ASSERT_TRUE(a.goldEntered);
    EXPECT_EQ(a.goldCode, "MST_RBOSS_SKULL");
    EXPECT_EQ(a.goldHealth, 1500 * 8);
    EXPECT_GT(a.goldFirstPetAt, a.goldEnteredAt);
    ASSERT_GE(a.goldDeathAt, 0);
    // goldDeathAt is at least 0 here, so a negative waveAfterGoldAt fails this comparison without
    // a check of its own.
    EXPECT_GE(a.waveAfterGoldAt, a.goldDeathAt + 2000);
    // Killed by her hand it counts; its own dash does not.
    EXPECT_LE(killLog(a)["kill"].value("MST_RBOSS_SKULL", 0), 1);

    ASSERT_TRUE(a.kingEntered);
    EXPECT_EQ(a.kingCode, "MST_BOSS_BUTCHER");
    // This is 3000 * 8, with the same factor 8 as the mid-stage king's health above.
    EXPECT_EQ(a.kingHealth, 24000);
    // Its first pets come at the end of its first earthquake: the intro and the quake first.
    EXPECT_GT(a.kingFirstPetAt, a.kingEnteredAt + 1000);
    ASSERT_GE(a.kingDeathAt, 0);
    EXPECT_EQ(a.bannerKind, "stageclear");
    EXPECT_EQ(a.game.value("gain_reward", ""), "GAMBLE_BOX_4");
    EXPECT_EQ(killLog(a)["kill"].value("MST_BOSS_BUTCHER", 0), 1);

    const BossRunResult b = runStageToClear(run);
    EXPECT_EQ(a.killTimes, b.killTimes);
    EXPECT_EQ(a.game, b.game);
}

}  // namespace
}  // namespace scenario
