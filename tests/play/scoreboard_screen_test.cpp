// Pictures of the end of a battle for people to look at (build/screenshots/results/): the
// result board over the paused battle after a game over, the board with a large result, and the
// reward choice over the board, in each language.
#include <gtest/gtest.h>

#include "battle/services.h"
#include "battle/spritecache.h"
#include "foundation/addedlocalization.h"
#include "foundation/gamedata.h"
#include "foundation/random.h"
#include "platform/sdl/sdltestwindow.h"
#include "play/battleground.h"
#include "play/playfixture.h"
#include "play/reward.h"
#include "play/scoreboard.h"
#include "play/scoreboard_fixture.h"

namespace play::testing {
namespace {

void useLanguage(const char* l) {
    foundation::SharedPreference.set("language", l);
    foundation::languageCheck();
}

void result(const char* total, const char* score, const char* gold, const char* time,
            const char* combo, const char* wave, const char* bonus) {
    TempPreference.set("game", "score_total", total);
    TempPreference.set("game", "score", score);
    TempPreference.set("game", "gain_gold", gold);
    TempPreference.set("game", "play_time", time);
    TempPreference.set("game", "combo_max_kill", combo);
    TempPreference.set("game", "last_wave_count", wave);
    TempPreference.set("game", "score_bonus", bonus);
}

TEST(ResultsScreen, TheBoardOverThePausedBattleAndTheRewardChoice) {
    battle::SpriteCache::reset();
    platform::sdl::SdlTestWindow window({.width = 960, .height = 640, .suite = "results"});
    ASSERT_EQ(window.rt().contentScale(), 2);
    foundation::seedRandom(9);
    TempPreference.clearAll();
    installCodeTables();
    foundation::gamedata::install(serverCatalogue());
    foundation::localizationDataChange(serverTexts());
    TempPreference.set("game", "stage", "STAGE_ZOMBIEHILL_01");
    TempPreference.set("equip", "class", "PROP_VAROZ_CLASS_GUNNER");
    battle::setSoundSink([](const std::string&) {});
    battleground::create(foundation::Delegate([](foundation::NotifyEvent&) {}));
    ASSERT_TRUE(battleground::IS_RUNNING);
    window.advance(5000);
    battleground::world()->pause();

    for (const char* l : {"en", "ko", "ja"}) {
        useLanguage(l);
        result("3120", "2980", "35", "125400", "12", "5", "140");
        auto board = scoreboard::init(nullptr);
        window.frame();
        // The board's middle is lit; the veil darkens the battle at the edges.
        auto corner = window.pixel(20, 20);
        EXPECT_LT(corner.r + corner.g + corner.b, 200) << l;
        EXPECT_TRUE(
            std::filesystem::exists(window.screenshot(std::string("scoreboard_gameover_") + l)));

        result("98765432", "98000000", "99999", "3599999", "1234", "48", "765432");
        board = scoreboard::init(nullptr);
        window.frame();
        EXPECT_TRUE(
            std::filesystem::exists(window.screenshot(std::string("scoreboard_large_") + l)));

        auto choice = reward::init(nullptr, "GAMBLE_BOX_3");
        window.advance(200);
        EXPECT_TRUE(std::filesystem::exists(window.screenshot(std::string("reward_choice_") + l)));
        // A finger on the gold stack shows its pressed image.
        auto sell = choice->views()->button("sell");
        ASSERT_TRUE(sell && sell->overImage());
        window.mouseDown(2 * 355, 2 * 158);
        window.frame();
        EXPECT_TRUE(sell->overImage()->isVisible) << l;
        window.mouseMove(2 * 20, 2 * 20);
        window.mouseUp(2 * 20, 2 * 20);
        window.frame();
        EXPECT_TRUE(choice->isClick()) << l;  // released outside: nothing chosen
        choice->remove();
        board->remove();
    }
    useLanguage("en");
    battleground::remove();
    battle::setSoundSink({});
    battle::SpriteCache::reset();
    foundation::gamedata::install({});
}

}  // namespace
}  // namespace play::testing
