/*
 * Plays stages 2 and 3 to their clear, each with a forced mid-stage king and a named closing king.
 * Both tests take the same path: the first king's entry, pets and death, a pause of at least 2000
 * ms before the next wave, then the closing king and the reward box. A second run with the same
 * settings must give the same kill times and game section.
 */
#include <gtest/gtest.h>

#include "scenario/bossrun.h"

namespace scenario {
namespace {

// Parses the kill log out of the string it is stored as, or gives an empty object when the run
// saved none.
nlohmann::json killLog(const BossRunResult& r) {
    if (!r.game.contains("event_log")) return nlohmann::json::object();
    return nlohmann::json::parse(r.game["event_log"].get<std::string>());
}

TEST(StageTwoKings, GoldPigKingMidStageThenTheMushroomGasKingCloses) {
    StageClearRun run;
    run.stage = "STAGE_ZOMBIEHILL_02";
    // A seed whose tapping script holds out through the earthquakes of both kings.
    run.seed = 2;
    run.bossRandom = std::vector<std::string>{"ZombieTurtleGoldPigKing"};
    run.bossRandomPercent = 100;
    run.bossLast = {"ZombieMushroomGasKing"};
    const BossRunResult a = runStageToClear(run);

    ASSERT_TRUE(a.goldEntered);
    EXPECT_EQ(a.goldCode, "MST_RBOSS_GPIGZOM");
    EXPECT_EQ(a.goldHealth, 3000);
    // The - 1 lets the first pet arrive in the same millisecond as its king: with entry at 60000,
    // a pet at 60000 passes and one at 59999 fails.
    EXPECT_GT(a.goldFirstPetAt, a.goldEnteredAt - 1);
    EXPECT_TRUE(a.spawnedCodes.count("MST_SPECIAL_GPIGZOM"));
    ASSERT_GE(a.goldDeathAt, 0) << a.simulatedMs << " " << a.bannerKind << " " << a.goldEnteredAt
                                << " " << a.gameEndAt << " " << a.reportAt;
    ASSERT_GE(a.waveAfterGoldAt, 0);
    EXPECT_GE(a.waveAfterGoldAt - a.goldDeathAt, 2000);

    ASSERT_TRUE(a.kingEntered) << a.simulatedMs << " " << a.bannerKind;
    EXPECT_EQ(a.kingCode, "MST_BOSS_MUSHROOM");
    EXPECT_GT(a.kingFirstPetAt, a.kingEnteredAt - 1);
    ASSERT_GE(a.kingDeathAt, 0);
    // The gas king's sweep leaves no mark: what it clears counts as kills.
    EXPECT_EQ(a.sweptScored, a.swept);
    EXPECT_EQ(a.bannerKind, "stageclear");
    EXPECT_EQ(a.game.value("gain_reward", ""), "GAMBLE_BOX_3");
    const auto log = killLog(a);
    EXPECT_EQ(log["kill"].value("MST_RBOSS_GPIGZOM", 0), 1);
    EXPECT_EQ(log["kill"].value("MST_BOSS_MUSHROOM", 0), 1);

    const BossRunResult b = runStageToClear(run);
    EXPECT_EQ(a.killTimes, b.killTimes);
    // The game section holds the event log as text, so this also compares the two kill logs
    // character by character.
    EXPECT_EQ(a.game, b.game);
}

TEST(StageThreeKings, GoldGasKingMidStageThenTheSobukKingCloses) {
    StageClearRun run;
    run.stage = "STAGE_ZOMBIEHILL_03";
    run.bossRandom = std::vector<std::string>{"ZombieMushroomGoldGasKing"};
    run.bossRandomPercent = 100;
    run.bossLast = {"ZombieTurtleSobukKing"};
    const BossRunResult a = runStageToClear(run);

    ASSERT_TRUE(a.goldEntered);
    EXPECT_EQ(a.goldCode, "MST_RBOSS_GMUSHROOM");
    EXPECT_EQ(a.goldHealth, 6000);
    EXPECT_GT(a.goldFirstPetAt, a.goldEnteredAt - 1);
    ASSERT_GE(a.goldDeathAt, 0);
    ASSERT_GE(a.waveAfterGoldAt, 0);
    // Both times were checked to be at least 0 first, so the difference is between two moments
    // that did occur.
    EXPECT_GE(a.waveAfterGoldAt - a.goldDeathAt, 2000);

    ASSERT_TRUE(a.kingEntered) << a.simulatedMs << " " << a.bannerKind;
    EXPECT_EQ(a.kingCode, "MST_BOSS_PIGZOM");
    EXPECT_GT(a.kingFirstPetAt, a.kingEnteredAt - 1);
    EXPECT_TRUE(a.spawnedCodes.count("MST_SPECIAL_GPIGZOM"));
    ASSERT_GE(a.kingDeathAt, 0);
    EXPECT_EQ(a.bannerKind, "stageclear");
    EXPECT_EQ(a.game.value("gain_reward", ""), "GAMBLE_BOX_3");
    // The counts below fall back to 0, so a king missing from the log fails just as a wrong count
    // does.
    const auto log = killLog(a);
    EXPECT_EQ(log["kill"].value("MST_RBOSS_GMUSHROOM", 0), 1);
    EXPECT_EQ(log["kill"].value("MST_BOSS_PIGZOM", 0), 1);

    const BossRunResult b = runStageToClear(run);
    EXPECT_EQ(a.killTimes, b.killTimes);
    EXPECT_EQ(a.game, b.game);
}

}  // namespace
}  // namespace scenario
