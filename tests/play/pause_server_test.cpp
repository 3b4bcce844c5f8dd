// The pause screen over a real battle, opened by a tap on the HUD's pause area.
#include <gtest/gtest.h>

#include "battle/services.h"
#include "battle/spritecache.h"
#include "foundation/random.h"
#include "play/battleground.h"
#include "play/pause.h"
#include "play/start_fixture.h"

namespace play::testing {
namespace {

// Runs a real battle under the pause screen. Each test starts with the battle running and no pause
// screen open.
class PauseScreenTest : public StartFixture {
  public:
    void SetUp() override {
        StartFixture::SetUp();
        battle::SpriteCache::reset();
        foundation::seedRandom(3);
        // Catalogue, stage and class have to be in place before create(), which starts the battle
        // from them.
        foundation::gamedata::install(sceneCatalogue("STAGE_ZOMBIEHILL_01"));
        TempPreference.set("game", "stage", "STAGE_ZOMBIEHILL_01");
        TempPreference.set("equip", "class", "PROP_VAROZ_CLASS_GUNNER");
        battle::setSoundSink([](const std::string&) {});
        battleground::create(manager);
        // A failed assertion here also skips the test body, which would otherwise use a battle
        // that is not there.
        ASSERT_TRUE(battleground::IS_RUNNING);
        docs.harness.advance(1100);
    }
    void TearDown() override {
        // The pause screen goes before the battle it lies over; the sound sink and sprite cache
        // are reset so nothing carries over into the next test.
        pause::remove();
        battleground::remove();
        battle::setSoundSink({});
        battle::SpriteCache::reset();
        StartFixture::TearDown();
    }
    void tapPauseArea() {
        docs.harness.press(25, 25);
        settle(6);
    }
    // Gives null when no screen is open. The screen is looked up on each call, so after a second
    // init() the button is the new screen's.
    std::shared_ptr<foundation::CustomButton> button(const std::string& name) {
        auto s = pause::screen();
        return s && s->views() ? s->views()->button(name) : nullptr;
    }
    // The battle's reports reach the manager through the recorder; the pause screen's go to
    // the manager that opened it.
    std::size_t count(const std::string& report) const {
        return static_cast<std::size_t>(
            std::count(manager->reports.begin(), manager->reports.end(), report));
    }
};

TEST_F(PauseScreenTest, PauseAreaOpensTheScreenAndItsMaskTakesTheNextTap) {
    tapPauseArea();
    auto world = battleground::world();
    EXPECT_FALSE(world->isRun());
    auto screen = pause::screen();
    ASSERT_TRUE(screen && screen->isOpen());
    for (const char* name : {"mask", "board", "resume", "giveup"})
        EXPECT_TRUE(screen->views()->contains(name)) << name;
    // The same spot again: if the mask let the touch through, the HUD would report a second pause.
    tapPauseArea();
    EXPECT_FALSE(world->isRun());
    EXPECT_EQ(pause::screen(), screen);
    EXPECT_EQ(manager->reports, std::vector<std::string>{"battleground pause"});
}

TEST_F(PauseScreenTest, ResumeGoesOnWithoutThePausedTime) {
    tapPauseArea();
    auto world = battleground::world();
    const auto pausedAt = world->selfTime();
    docs.harness.advance(5000);
    // The battle's own clock stands still while the harness moves on by 5000.
    EXPECT_EQ(world->selfTime(), pausedAt);
    press(button("resume"));
    EXPECT_FALSE(pause::screen());
    EXPECT_TRUE(world->isRun());
    docs.harness.advance(1000);
    EXPECT_GT(world->selfTime(), pausedAt);
    // Had the pause been counted, the clock would be about 6000 ahead by now, far over this bound.
    EXPECT_LT(world->selfTime(), pausedAt + 2000);
    // The screen is gone, so a second press there reaches the HUD below instead.
    EXPECT_EQ(count("battleground pause"), 1u);
}

TEST_F(PauseScreenTest, GiveUpEndsTheBattleWithoutAGameEnd) {
    tapPauseArea();
    press(button("giveup"));
    EXPECT_FALSE(pause::screen());
    EXPECT_FALSE(battleground::IS_RUNNING);
    // Long enough for a game end still on its way to be reported.
    docs.harness.advance(10000);
    settle(10);
    EXPECT_EQ(count("battleground gameend"), 0u);
    EXPECT_TRUE(logSince("gameend").empty());
}

TEST_F(PauseScreenTest, ASecondInitReplacesTheOpenScreen) {
    tapPauseArea();
    auto first = pause::screen();
    auto second = pause::init(TestManager::real());
    // The local pointer keeps the replaced screen alive, so it can still be asked.
    EXPECT_FALSE(first->isOpen());
    EXPECT_TRUE(second->isOpen());
    press(button("resume"));
    EXPECT_FALSE(pause::screen());
    EXPECT_TRUE(battleground::world()->isRun());
}

}  // namespace
}  // namespace play::testing
