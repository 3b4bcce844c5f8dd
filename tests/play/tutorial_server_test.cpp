// The first game's road through the real scene manager and the local game server: a new
// account's stage tap plays the tutorial in mode "main", its "start" sends one `gamestart` and
// opens the loading screen, and the next stage tap goes straight to the game.
#include <gtest/gtest.h>

#include "play/start_fixture.h"
#include "play/tutorial.h"

namespace play::testing {
namespace {

constexpr const char* kStage = "STAGE_ZOMBIEHILL_01";

class TutorialRoad : public StartFixture {
  public:
    platform::testing::Harness& h = docs.harness;

    template <class F>
    bool until(F done, double maxMs = 20000) {
        for (double t = 0; t < maxMs; t += 1000.0 / 60) {
            if (done()) return true;
            h.step();
        }
        return done();
    }
    // The five steps by their gestures, up to the ending dialog.
    void playThrough(play::Tutorial& t) {
        h.tap(440, 180);
        ASSERT_TRUE(until([&] { return t.step() == 2; }));
        h.press(440, 180, 2200);
        ASSERT_TRUE(until([&] { return t.step() == 3; }));
        h.advance(500);
        h.drag(150, 190, 420, 190, 300);
        ASSERT_TRUE(until([&] { return t.step() == 4; }));
        ASSERT_TRUE(until([&] { return h.find("potion") && t.description; }));
        h.tap(58, 40);
        ASSERT_TRUE(until([&] { return t.step() == 5; }));
        for (int n = 1; n <= 6; ++n) pressAt(h.find("next"));
        ASSERT_EQ(t.step(), 6);
    }
};

TEST_F(TutorialRoad, ANewAccountsFirstStageTapPlaysTheTutorialThenTheGame) {
    // The new account's first game: the server's last game date is its sign-up date.
    ASSERT_TRUE(TempPreference.get("info", "firstgame"));
    foundation::SharedPreference.set("first_reward", nullptr);
    open();
    press(stage(kStage));
    waitIdle();
    EXPECT_EQ(manager->reports, std::vector<std::string>{"start tutorial"});
    EXPECT_TRUE(screen->isRemoved());
    EXPECT_TRUE(logSince("gamestart").empty());
    auto t = tutorial::current();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->type(), "main");
    // Escape does nothing during the first game's tutorial.
    EXPECT_FALSE(foundation::sceneGlobals().BACK_KEY);

    playThrough(*t);
    EXPECT_FALSE(TempPreference.get("info", "firstgame"));
    EXPECT_EQ(foundation::SharedPreference.get("first_reward").value_or(""), "true");
    EXPECT_TRUE(logSince("gamestart").empty());
    pressDialog("start");
    ASSERT_TRUE(pump([&] { return lobby::loading::current() != nullptr; }));
    waitIdle();
    EXPECT_EQ(logSince("gamestart").size(), 1u);
    EXPECT_EQ(tutorial::current(), nullptr);
    EXPECT_EQ(h.find("tutorial"), nullptr);
    EXPECT_FALSE(foundation::PopUp().isOpen());

    // Back from that game, the next stage tap starts the game at once.
    lobby::loading::current()->remove();
    battleground::remove();
    manager->reports.clear();
    open();
    press(stage(kStage));
    waitIdle();
    EXPECT_EQ(manager->reports, std::vector<std::string>{"start start"});
    EXPECT_EQ(logSince("gamestart").size(), 2u);
    EXPECT_EQ(tutorial::current(), nullptr);
}

}  // namespace
}  // namespace play::testing
