// The combo score keeper on the virtual clock, against the real in-memory store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/preference.h"
#include "platform/testing/harness.h"
#include "stage/scoremanager.h"

namespace stage::scoremanager {
namespace {

// Drives a ScoreKeeper with kills and hits and reads the results back from the "game" group of the
// in-memory store, where the keeper writes them. Each kill or hit opens or renews a window on the
// harness clock, about 2000 ms for combos and 500 ms for hits. When a window closes, the keeper
// settles its counts and tells the listener, whose statuses collect in order in the fixture. The
// stage code in the store sets how much a combo step is worth, so tests that check points set it
// before the first kill.
double game(const char* key) {
    return foundation::TempPreference.get("game", key, 0.0);
}

class ScoreManager : public ::testing::Test {
  protected:
    ScoreManager() { foundation::TempPreference.clearAll(); }
    ~ScoreManager() override { foundation::TempPreference.clearAll(); }
    void stage(const char* code) { foundation::TempPreference.set("game", "stage", code); }
    std::shared_ptr<ScoreKeeper> keeper(bool withListener = true) {
        KeeperParams p;
        // The listener captures the fixture, so a keeper must not outlive it; the tests hold
        // theirs in locals.
        if (withListener) p.listener = [this](const KeeperEvent& e) { heard.push_back(e.status); };
        return ScoreKeeper::create(p);
    }
    platform::testing::Harness h;
    std::vector<std::string> heard;
};

TEST_F(ScoreManager, ComboPointsFollowTheFormula) {
    // The steps are uneven, 3 more from combo 3 to 4 but only 1 more from 4 to 5, so the table
    // pins the rounding as well as the growth.
    const std::pair<double, double> cases[] = {{0, 0}, {1, 0},  {2, 1},   {3, 2},   {4, 5},
                                               {5, 6}, {6, 10}, {10, 27}, {20, 105}, {30, 232}};
    for (auto [c, p] : cases) EXPECT_EQ(comboPoints(c), p) << c;
}

TEST_F(ScoreManager, FiveKillsInStageTwoBuildACombo) {
    stage("STAGE_ZOMBIEHILL_02");
    auto k = keeper();
    std::vector<double> combos, gains;
    double before = 0;
    for (int i = 0; i < 5; ++i) {
        if (i) h.advance(500);
        k->killCombo(1);
        combos.push_back(game("combo"));
        gains.push_back(game("score") - before);
        before = game("score");
    }
    // The first kill only opens the window, so the combo is one less than the kills.
    EXPECT_EQ(combos, (std::vector<double>{0, 1, 2, 3, 4}));
    // Stage two pays 4 times comboPoints: combos 0 to 4 are worth 0, 0, 1, 2 and 5 points.
    EXPECT_EQ(gains, (std::vector<double>{0, 0, 4, 8, 20}));
    h.advance(1980);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(game("combo"), 4);
    h.advance(40);
    EXPECT_EQ(heard, (std::vector<std::string>{"combo"}));
    EXPECT_EQ(game("maxcombo"), 4);
    EXPECT_EQ(game("combo"), 0);
    EXPECT_EQ(k->kill(), 0);
}

TEST_F(ScoreManager, PointsStopGrowingAtTheComboLimitInStageThree) {
    stage("STAGE_ZOMBIEHILL_03");
    auto k = keeper();
    // The clock stands still, so all 31 kills share one window and reach combo 30.
    for (int i = 0; i < 31; ++i) k->killCombo(1);
    ASSERT_EQ(game("combo"), 30);
    for (int i = 0; i < 3; ++i) {
        const double before = game("score");
        k->killCombo(1);
        // Combos 31 to 33 still pay as combo 30 does: 8 × 232 = 1856 each.
        EXPECT_EQ(game("score") - before, 8 * 232);
    }
}

TEST_F(ScoreManager, OtherStagesBuildTheComboWithoutPoints) {
    for (const char* code : {"STAGE_ZOMBIEHILL_04", "not a stage"}) {
        foundation::TempPreference.clearAll();
        stage(code);
        auto k = keeper();
        for (int i = 0; i < 6; ++i) k->killCombo(1);
        EXPECT_EQ(game("combo"), 5) << code;
        EXPECT_EQ(game("score"), 0) << code;
        k->remove();
    }
}

TEST_F(ScoreManager, ALoneKillIsKeptWithAListenerAndForgottenWithout) {
    stage("STAGE_ZOMBIEHILL_01");
    auto k = keeper(true);
    k->killCombo(1);
    // One kill is combo 0, which is not announced. The keeper with a listener holds on to the
    // kill, so the next one makes combo 1 even after ten seconds.
    h.advance(10000);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(k->kill(), 1);
    k->killCombo(1);
    EXPECT_EQ(game("combo"), 1);

    auto silent = keeper(false);
    // Both keepers write to the same store; this clears the 1 left by the first.
    foundation::TempPreference.set("game", "combo", 0);
    silent->killCombo(1);
    h.advance(2020);
    EXPECT_EQ(silent->kill(), 0);
    silent->killCombo(1);
    EXPECT_EQ(silent->kill(), 1);
    EXPECT_EQ(game("combo"), 0);
}

TEST_F(ScoreManager, FinishedCombosKeepTheBestAndStackTheKills) {
    stage("STAGE_ZOMBIEHILL_01");
    foundation::TempPreference.set("game", "kill", 7);
    auto k = keeper(false);
    std::vector<double> best;
    for (int combo : {5, 3, 8}) {
        // Runs combo + 1 times, as the first kill does not count towards the combo.
        for (int i = 0; i <= combo; ++i) k->killCombo(1);
        h.advance(2020);
        best.push_back(game("maxcombo"));
    }
    EXPECT_EQ(best, (std::vector<double>{5, 5, 8}));
    // Each finished combo adds the stored "kill" of 7 to the stack: 3 × 7 = 21. The kills made
    // here do not enter it.
    EXPECT_EQ(game("killstack"), 21);
    EXPECT_EQ(game("kill"), 7);
}

TEST_F(ScoreManager, HitsCountTogetherUntilTheHitWindowCloses) {
    auto k = keeper();
    for (int i = 0; i < 3; ++i) {
        if (i) h.advance(100);
        k->hit(1);
    }
    // 680 ms after the first hit but 480 after the last: the window restarts with each hit.
    h.advance(480);
    EXPECT_EQ(game("hit"), 3);
    EXPECT_TRUE(heard.empty());
    h.advance(40);
    EXPECT_EQ(heard, (std::vector<std::string>{"hit"}));
    EXPECT_EQ(game("hit"), 0);
}

TEST_F(ScoreManager, StopHoldsTheWindowsAndPlayLetsThemRunOut) {
    stage("STAGE_ZOMBIEHILL_01");
    auto k = keeper();
    k->killCombo(1);
    k->killCombo(1);
    h.advance(1000);
    k->stop();
    // A second stop must not disturb the time held back by the first: 1000 ms are still left when
    // play is called.
    k->stop();
    h.advance(10000);
    EXPECT_TRUE(heard.empty());
    k->play();
    h.advance(980);
    EXPECT_TRUE(heard.empty());
    h.advance(40);
    EXPECT_EQ(heard, (std::vector<std::string>{"combo"}));
}

TEST_F(ScoreManager, InitCancelsOnlyOneWindow) {
    stage("STAGE_ZOMBIEHILL_01");
    auto k = keeper();
    k->killCombo(1);
    k->killCombo(1);
    k->hit(1);
    k->init();
    EXPECT_FALSE(k->tick().isActive());
    EXPECT_TRUE(k->hitTimer().isActive());
    h.advance(520);
    // Two kills made a combo, but init cancelled its window; the hit window runs on and reports
    // alone.
    EXPECT_EQ(heard, (std::vector<std::string>{"hit"}));
}

TEST_F(ScoreManager, RemoveCancelsTheWindowsAndLaterCallsDoNothing) {
    stage("STAGE_ZOMBIEHILL_02");
    auto k = keeper();
    k->killCombo(1);
    k->killCombo(1);
    k->hit(1);
    k->remove();
    h.advance(3000);
    EXPECT_TRUE(heard.empty());
    const double score = game("score");
    // In a live window this third kill would reach combo 2 and add 4 × 1 points, so an unchanged
    // score shows it was ignored.
    k->killCombo(1);
    k->hit(1);
    k->setStack();
    k->play();
    EXPECT_EQ(game("score"), score);
    // remove cancels the window without settling it, so the stored hit keeps its 1.
    EXPECT_EQ(game("hit"), 1);
}

}  // namespace
}  // namespace stage::scoremanager
