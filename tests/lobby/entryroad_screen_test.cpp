// The entry road's screens on real pixels in English, Korean and Japanese, written to
// build/screenshots/lobby/: the splash, the login screen (at rest, during a road, with the
// reset alert), the loading screen, the menu bar on home and on status, the achievements and
// the options tab.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "battle/spritecache.h"
#include "entryroad_fixture.h"
#include "foundation/addeddisplay.h"
#include "foundation/addedfacebook.h"
#include "foundation/addedlocalization.h"
#include "foundation/addednetwork.h"
#include "foundation/config.h"
#include "foundation/gamedata.h"
#include "foundation/preference.h"
#include "foundation/random.h"
#include "lobby/achievement.h"
#include "lobby/intro.h"
#include "lobby/loading.h"
#include "lobby/login.h"
#include "lobby/mainscene.h"
#include "lobby/option.h"
#include "platform/alert.h"
#include "platform/curlhttp.h"
#include "platform/files.h"
#include "platform/localsocial.h"
#include "platform/sdl/sdltestwindow.h"
#include "platform/system.h"
#include "play/imagecachemanager.h"
#include "server/game_server.h"

namespace {

using namespace entrytest;
namespace fs = std::filesystem;
using foundation::SharedPreference;

// These codes pick the text table, the language preference and the ending of each screenshot's
// name.
constexpr const char* kLanguages[] = {"en", "ko", "ja"};

// Gives every test a real window, a private folder and the state of a fresh install. The window is
// declared first, so it is destroyed after the other members.
struct EntryRoadScreens : ::testing::Test {
    platform::sdl::SdlTestWindow window{{.width = 960, .height = 640, .suite = "lobby"}};
    // mkdtemp writes the unique name over the X's in place, so it needs a writable array rather
    // than a string literal.
    fs::path temp = [] {
        char pattern[] = "/tmp/varoz-entryroad-XXXXXX";
        return fs::path(mkdtemp(pattern));
    }();
    // The delegates from keepReports append here by reference, so this list has to outlive the
    // screens that report to it. It is not cleared between languages.
    std::vector<Report> reports;
    // The same tables are installed in the game and used for the expected texts, so a check
    // compares the screen with its source.
    json texts = serverTexts();

    // Redirects the writable directories into the private folder first, then loads the preferences
    // and resets flags, sprites, texts and the random seed. These are shared by the whole process,
    // so anything left by an earlier test would otherwise carry over.
    EntryRoadScreens() {
        auto& rt = window.rt();
        for (auto [base, name] : {std::pair{platform::BaseDir::Documents, "documents"},
                                  std::pair{platform::BaseDir::Caches, "caches"},
                                  std::pair{platform::BaseDir::Temporary, "tmp"}}) {
            fs::create_directories(temp / name);
            rt.setBaseDirectory(base, temp / name);
        }
        auto& c = foundation::config();
        c.deviceId = "0123456789abcdef0123456789abcdef";
        c.platformLanguage = "en";
        c.APP_BUILD = "1.2.1";
        foundation::TempPreference.clearAll();
        SharedPreference.load();
        SharedPreference.environment() = {};
        SharedPreference.environment().device_id = c.deviceId;
        freshFlags();
        battle::SpriteCache::reset();
        foundation::localizationDataChange(texts);
        // A fixed seed makes random choices repeat from run to run, which keeps the screenshots
        // comparable.
        foundation::seedRandom(4);
    }
    // The body runs before the members are destroyed, so the sprite cache is emptied while the
    // window still exists.
    ~EntryRoadScreens() override {
        battle::SpriteCache::reset();
        SharedPreference.load();
        freshFlags();
        // With an error code remove_all reports a failure instead of throwing, which matters
        // because an exception leaving a destructor ends the program.
        std::error_code ec;
        fs::remove_all(temp, ec);
    }
    // A key missing from the table comes back as itself.
    std::string text(const std::string& lang, const std::string& key) {
        return texts["app"][lang].value(key, key);
    }
    // Joins screen and language into the file name, so "login" in Korean is saved as login_ko, and
    // fails the test if no file was written.
    fs::path shot(const std::string& name, const std::string& lang) {
        auto file = window.screenshot(name + "_" + lang);
        EXPECT_TRUE(fs::exists(file));
        return file;
    }
    // A window pixel at a content point (the window is twice the content).
    SDL_Color at(double x, double y) { return window.pixel(int(x * 2), int(y * 2)); }
    // Takes content points and doubles them: 40, 70 is pressed at pixel 80, 140. The frame between
    // down and up lets the game see the press before the release arrives.
    void click(double x, double y) {
        window.mouseDown(int(x * 2), int(y * 2));
        window.frame();
        window.mouseUp(int(x * 2), int(y * 2));
        window.frame();
    }
    // The sum of the channels must exceed 30, so a near black such as 10, 10, 10 still counts as
    // black.
    static bool notBlack(SDL_Color c) { return c.r + c.g + c.b > 30; }
};

TEST_F(EntryRoadScreens, Splash) {
    for (const char* lang : kLanguages) {
        useLanguage(lang);
        auto splash = lobby::intro::init(keepReports(reports));
        // By 600 ms the picture must be fully opaque, so the pixel check and the screenshot are
        // not taken partway through a fade.
        window.advance(600);
        EXPECT_EQ(splash->picture()->alpha, 1);
        EXPECT_TRUE(notBlack(at(240, 160)));
        shot("intro", lang);
        // Each pass removes its screen so that the next language is not drawn together with it.
        splash->remove();
    }
}

TEST_F(EntryRoadScreens, LoginAtRestAndWithTheResetAlert) {
    for (const char* lang : kLanguages) {
        useLanguage(lang);
        // With automatic sign-in off the login screen stays at rest and waits for a touch.
        SharedPreference.set("auto_login", "false");
        auto screen = lobby::login::init(keepReports(reports));
        window.advance(100);
        auto label = screen->views()->as<platform::Text>("label");
        EXPECT_EQ(label->text(), text(lang, "app_facebook_login"));
        // English pictures have no language ending, while Korean gives btn_login_facebook_none_ko.
        // Either the plain file or its @2x variant is accepted.
        const std::string stem = std::string("btn_login_facebook_none") +
                                 (lang == std::string("en") ? "" : std::string("_") + lang);
        const std::string file = screen->views()->button("login")->noneImage()->file();
        EXPECT_TRUE(file.ends_with(stem + ".png") || file.ends_with(stem + "@2x.png")) << file;
        shot("login", lang);

        auto b = screen->views()->object("version")->contentBounds();
        // Five clicks on the middle of the version label bring up the reset alert, and exactly one
        // alert may be open afterwards.
        for (int i = 0; i < 5; ++i) click((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
        window.advance(50);
        auto& alerts = platform::Alerts::of(window.rt());
        ASSERT_EQ(alerts.openAlerts().size(), 1u);
        shot("login_reset", lang);
        // The alert is answered before the screen goes, so none is left open for the next
        // language.
        alerts.answer(2);
        window.advance(50);
        screen->remove();
    }
}

TEST_F(EntryRoadScreens, LoginDuringARoad) {
    // A real guest road against the local server, held at the sign-in by a slow reply.
    server::GameServer game(
        server::Options{VAROZ_SERVER_DATA_DIR, (temp / "server.sqlite").string(), 0, true, ""});
    ASSERT_TRUE(game.start()) << game.error();
    // The port is read back from the running server, so this has to come after start.
    const std::string base = "http://127.0.0.1:" + std::to_string(game.port());
    auto& rt = window.rt();
    platform::Folders folders;
    folders.documents = rt.baseDirectory(platform::BaseDir::Documents);
    folders.caches = rt.baseDirectory(platform::BaseDir::Caches);
    folders.temporary = rt.baseDirectory(platform::BaseDir::Temporary);
    folders.resource = rt.baseDirectory(platform::BaseDir::Resource);
    platform::Files files(folders);
    platform::CurlHttp http(rt, files);
    platform::System system;
    namespace network = foundation::network;
    network::reset();
    // The network layer is given plain pointers to these two locals, so they must stay alive for
    // as long as it may use them.
    network::setServices({.http = &http, .system = &system});
    auto& c = foundation::config();
    c.DOMAIN = base + "/";
    c.DOMAIN_API = base + "/";
    c.DOMAIN_VERSION = base + "/version";
    foundation::gamedata::install({});
    foundation::gamedata::changeDomain(c.DOMAIN_API, c.DOMAIN, "");
    network::changeDomain(base + "/", base + "/", "121/");
    SharedPreference.environment().network_type = "wifi";

    for (const char* lang : kLanguages) {
        useLanguage(lang);
        server::Fault slow;
        slow.target = "signup";
        slow.kind = "delay";
        // Far longer than the loop below may take on a loaded machine: the answer must not
        // come before the spinner is seen (the server's stop cuts the wait short).
        slow.delay_ms = 20000;
        // The delay is added anew for each language and has to be in place before the guest button
        // is clicked.
        game.faults().add(slow);
        auto screen = lobby::login::init(keepReports(reports));
        window.advance(50);
        auto guest = screen->views()->button("device_login")->button()->contentBounds();
        click((guest.xMin + guest.xMax) / 2, (guest.yMin + guest.yMax) / 2);
        auto cancel = screen->views()->button("cancel")->button();
        // This uses real time, since the server answers in real time. The limit of 15 seconds is
        // shorter than the 20 second delay, so a spinner that fails to appear ends the loop before
        // the reply can.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!(screen->spinner() && cancel->isVisible) &&
               std::chrono::steady_clock::now() < deadline) {
            // Both steps are needed: the wait gives the HTTP client time to work, and the frame
            // lets the game move on and draw.
            http.wait(5);
            window.frame();
        }
        ASSERT_TRUE(screen->spinner());
        ASSERT_TRUE(cancel->isVisible);
        EXPECT_EQ(screen->views()->as<platform::Text>("label")->text(), text(lang, "app_login2"));
        window.frame();
        shot("login_road", lang);
        screen->remove();
    }
    network::reset();
    // Clears the service pointers while http and system still exist, as both are destroyed when
    // the test returns.
    network::setServices({});
    foundation::gamedata::install({});
    game.stop();
}

TEST_F(EntryRoadScreens, LoadingWithACharacterOnParade) {
    for (const char* lang : kLanguages) {
        useLanguage(lang);
        auto screen = lobby::loading::init(keepReports(reports));
        // One parade step in: the drawn character is on screen.
        window.advance(300);
        // The screen chooses who is on parade, so the test asks for the current one instead of
        // assuming a fixed character.
        auto c = screen->character(screen->onParade());
        ASSERT_TRUE(c->group()->isVisible);
        EXPECT_TRUE(play::imagecachemanager::progress());  // the preloader's bar
        const std::string hint = screen->hint()->text();
        bool known = false;
        // The hint is one of ten texts, numbered 0 to 9. The test accepts any of them, but it must
        // be in the current language.
        for (int i = 0; i < 10; ++i)
            known |= hint == text(lang, "app_hint_loading_" + std::to_string(i));
        EXPECT_TRUE(known) << hint;
        shot("loading", lang);
        screen->remove();
    }
}

TEST_F(EntryRoadScreens, MenuBarOnHomeAndOnStatus) {
    for (const char* lang : kLanguages) {
        useLanguage(lang);
        auto bar = lobby::mainscene::init(keepReports(reports));
        window.advance(100);
        EXPECT_TRUE(bar->rabbit()->group()->isVisible);
        // Content point 40, 284 is window pixel 80, 568. Something must be drawn there, not just
        // marked visible.
        EXPECT_TRUE(notBlack(at(40, 284)));
        shot("mainscene_home", lang);
        window.mouseDown(80, 2 * 70);  // the status tab, at the touch's start
        window.frame();
        window.mouseUp(80, 2 * 70);
        window.advance(100);
        // The list keeps growing across languages, so only the newest report is looked at.
        EXPECT_EQ(reports.back().phase, "status");
        EXPECT_TRUE(bar->column()->button("start")->button()->isVisible);
        shot("mainscene_status", lang);
        bar->remove();
    }
}

TEST_F(EntryRoadScreens, AchievementAndOptionTabs) {
    for (const char* lang : kLanguages) {
        useLanguage(lang);
        auto bar = lobby::mainscene::init(keepReports(reports));
        auto achievement = lobby::achievement::init(keepReports(reports));
        window.advance(100);
        // The achievements tab goes to the back by itself, under the menu bar created before it.
        EXPECT_EQ(window.rt().stage().indexOf(*achievement->viewGroup()), 0);
        shot("achievement", lang);
        achievement->remove();

        auto option = lobby::option::init(keepReports(reports));
        option->viewGroup()->toBack();  // as the manager places a tab
        window.advance(100);
        // Of the language buttons only the current one may be visible: with "ko" set, the Korean
        // button shows and the rest are hidden.
        for (const char* l : lobby::option::kLanguages)
            EXPECT_EQ(option->views()->button(l)->button()->isVisible, std::string(l) == lang);
        shot("option", lang);
        option->remove();
        // The bar serves both tabs, so it is removed only after the second screenshot.
        bar->remove();
    }
}

}  // namespace
