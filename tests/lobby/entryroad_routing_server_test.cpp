// The entry road through the real scene manager: splash, login screen, a guest sign-in against
// the local game server, the menu bar with its tabs, the options tab's music switch and logout,
// the back key on the way, and the loading screen into the battle. Screens not built yet (the
// home tab, the battle's own screens) are the fixture's recording doubles.
#include "foundation/addedlocalization.h"
#include "foundation/config.h"
#include "foundation/gamedata.h"
#include "lobby/achievement.h"
#include "lobby/intro.h"
#include "lobby/loading.h"
#include "lobby/login.h"
#include "lobby/mainscene.h"
#include "lobby/option.h"
#include "lobbyfixture.h"

namespace {

using namespace lobbytest;
namespace login = lobby::login;
namespace mainscene = lobby::mainscene;
using foundation::SharedPreference;

constexpr const char* kEntryModules[] = {"intro",     "login",       "loading",
                                         "mainscene", "achievement", "option"};

class EntryRoadRouting : public LobbyTest {
  public:
    void SetUp() override {
        LobbyTest::SetUp();
        lobby::registerBuiltInScreens();
        for (const char* m : {"home", "status", "gamble", "message", "start", "tutorial"})
            screens.add(m);
        useServer();
        const std::string base = "http://127.0.0.1:" + std::to_string(server->port()) + "/";
        auto& c = foundation::config();
        c.DOMAIN = base;
        c.DOMAIN_API = base;
        c.DOMAIN_VERSION = base + "version";
        foundation::gamedata::install({});
        foundation::gamedata::changeDomain(c.DOMAIN_API, c.DOMAIN, "");
        SharedPreference.environment().network_type = "wifi";
        SharedPreference.environment().device_id = c.deviceId;
    }
    void TearDown() override {
        for (auto* s : {"login", "mainscene", "loading", "intro"}) {
            if (auto l = login::current(); l && std::string(s) == "login") l->remove();
            if (auto b = mainscene::current(); b && std::string(s) == "mainscene") b->remove();
            if (auto l = lobby::loading::current(); l && std::string(s) == "loading") l->remove();
            if (auto i = lobby::intro::current(); i && std::string(s) == "intro") i->remove();
        }
        foundation::gamedata::install({});
        LobbyTest::TearDown();
        for (const char* m : kEntryModules) lobby::unregisterScreen(m);
    }
    void pressAt(const std::shared_ptr<platform::DisplayObject>& o) {
        ASSERT_TRUE(o);
        const auto b = o->contentBounds();
        harness.press((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2, 30);
        harness.advance(50);
    }
    // From the splash to the login screen.
    std::shared_ptr<login::Login> toLogin() {
        lobby::scenemanager::create();
        EXPECT_TRUE(lobby::intro::current());
        harness.advance(2100);
        EXPECT_FALSE(lobby::intro::current());
        return login::current();
    }
    bool musicPlaying(const char* file) {
        return audio->isMusicPlaying() && audio->musicFile().string().ends_with(file);
    }
};

TEST_F(EntryRoadRouting, SplashLoginGuestSignInAndTheLobby) {
    auto screen = toLogin();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(musicPlaying("uibackground.mp3"));

    // Before any road the back key ends the game at once.
    harness.key("back", platform::KeyPhase::Up);
    harness.advance(20);
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(foundation::PopUp().isOpen());

    // Once a road has started, the back key asks first.
    fault("signup", "delay", 1, 400, 600);
    quits = 0;
    pressAt(screen->views()->button("device_login")->button());
    harness.key("back", platform::KeyPhase::Up);
    harness.advance(20);
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(foundation::PopUp().isOpen());
    pressPopUp("cancel");
    ASSERT_TRUE(pump([&] { return mainscene::current() != nullptr; }));
    EXPECT_TRUE(manager()->INITIALIZED);
    EXPECT_FALSE(login::current());
    EXPECT_TRUE(screen->isRemoved());
    EXPECT_EQ(screens.count("home"), 1);
    EXPECT_TRUE(manager()->tap().count("home"));
    auto bar = mainscene::current();
    EXPECT_EQ(bar->column()->button("home")->button()->alpha, 1);

    // In the lobby the back key asks first.
    quits = 0;
    harness.key("back", platform::KeyPhase::Up);
    harness.advance(20);
    EXPECT_TRUE(foundation::PopUp().isOpen());
    EXPECT_EQ(quits, 0);
    pressPopUp("cancel");
    EXPECT_FALSE(foundation::PopUp().isOpen());

    // The achievements tab, then the options tab, each created once behind the menu bar.
    pressAt(bar->column()->button("achievement")->button());
    ASSERT_TRUE(manager()->tap().count("achievement"));
    auto achievement = manager()->tap().at("achievement");
    EXPECT_TRUE(achievement->viewGroup()->isVisible);
    EXPECT_FALSE(screens.last("home")->visible());
    pressAt(bar->column()->button("option")->button());
    ASSERT_TRUE(manager()->tap().count("option"));
    auto option = std::dynamic_pointer_cast<lobby::option::Option>(manager()->tap().at("option"));
    ASSERT_TRUE(option);
    EXPECT_FALSE(achievement->viewGroup()->isVisible);
    auto& stage = harness.rt().stage();
    EXPECT_LT(stage.indexOf(*option->viewGroup()), stage.indexOf(*bar->group()));

    // The music switch silences and restarts the lobby music.
    pressAt(option->views()->button("btnBgmOn")->button());
    EXPECT_FALSE(audio->isMusicPlaying());
    pressAt(option->views()->button("btnBgmOff")->button());
    EXPECT_TRUE(musicPlaying("uibackground.mp3"));

    // The tutorial replay clears the lobby and opens the menu bar again when it ends.
    pressAt(option->views()->button("btnTutorial")->button());
    EXPECT_TRUE(bar->isRemoved());
    EXPECT_TRUE(manager()->tap().empty());
    ASSERT_EQ(screens.count("tutorial"), 1);
    auto tutorial = screens.last("tutorial");
    EXPECT_EQ(tutorial->params.data.value("mode", ""), "option");
    tutorial->params.callback();
    bar = mainscene::current();
    ASSERT_TRUE(bar);
    EXPECT_EQ(screens.count("home"), 2);
    pressAt(bar->column()->button("option")->button());
    option = std::dynamic_pointer_cast<lobby::option::Option>(manager()->tap().at("option"));
    ASSERT_TRUE(option);

    // Logout: back to the login screen, which then waits for a touch.
    pressAt(option->views()->button("btnLogout")->button());
    EXPECT_TRUE(bar->isRemoved());
    EXPECT_TRUE(manager()->tap().empty());
    EXPECT_EQ(SharedPreference.get("auto_login", ""), "false");
    auto again = login::current();
    ASSERT_TRUE(again);
    EXPECT_FALSE(login::isTriggered());
    EXPECT_TRUE(again->views()->button("device_login")->button()->isVisible);
}

TEST_F(EntryRoadRouting, TheNextLaunchSignsInByItself) {
    auto screen = toLogin();
    pressAt(screen->views()->button("device_login")->button());
    ASSERT_TRUE(pump([&] { return mainscene::current() != nullptr; }));
    mainscene::current()->remove();

    lobby::scenemanager::reset();
    lobby::scenemanager::load();
    auto next = toLogin();
    ASSERT_TRUE(next);
    EXPECT_TRUE(login::isTriggered());  // no touch
    ASSERT_TRUE(pump([&] { return mainscene::current() != nullptr; }));
    EXPECT_TRUE(manager()->INITIALIZED);
}

TEST_F(EntryRoadRouting, TheLoadingScreenSwallowsTheBackKeyThenHandsOverToTheBattle) {
    lobby::scenemanager::create();
    login::setTriggered(true);
    auto start = std::make_shared<RecordingScreen>();
    report("start", "start", nullptr, start);
    auto loading = lobby::loading::current();
    ASSERT_TRUE(loading);
    EXPECT_FALSE(globals().BACK_KEY);
    EXPECT_FALSE(manager()->key({"back", platform::KeyPhase::Up}) && foundation::PopUp().isOpen());
    EXPECT_FALSE(foundation::PopUp().isOpen());
    for (int f = 0; f < 600 && !loading->isRemoved(); ++f) harness.step();
    // It reported once; the manager made the battle and removed the screen with its sprites.
    EXPECT_TRUE(loading->isRemoved());
    EXPECT_FALSE(lobby::loading::current());
    harness.advance(1000);
    EXPECT_TRUE(audio->musicFile().string().find("battleground_") != std::string::npos);
}

}  // namespace
