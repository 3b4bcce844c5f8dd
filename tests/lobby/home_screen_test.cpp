// The home tab on real pixels in each language, for people to look at
// (build/screenshots/home/<state>_<lang>.png): at rest, with full hearts, the chest, a stage
// notice, the invitation bubble, a server notice loading and loaded, the review prompt.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "battle/spritecache.h"
#include "foundation/addedlocalization.h"
#include "foundation/addednetwork.h"
#include "foundation/config.h"
#include "foundation/gamedata.h"
#include "foundation/preference.h"
#include "foundation/random.h"
#include "foundation/sceneglobals.h"
#include "lobby/home.h"
#include "platform/alert.h"
#include "platform/curlhttp.h"
#include "platform/files.h"
#include "platform/sdl/sdltestwindow.h"
#include "platform/system.h"
#include "play/scenechecks.h"
#include "server/game_server.h"
#include "tests/play/playfixture.h"

namespace lobby {
namespace {

using foundation::SharedPreference;
using foundation::TempPreference;
using nlohmann::json;

// Builds the home tab in a real SDL window, one state at a time, and saves a picture of each. The
// fixture's constructor moves the runtime into a new temp folder, loads game data and texts,
// starts a game server and connects HTTP; its destructor takes this down again. Each state follows
// one path: rest() writes the base values, the test changes one of them, open() builds a new tab
// and shot() saves the picture. The change has to come before open(), because the tab reads these
// stores as it is built. The stub manager here agrees to gold and inventory checks at once and
// ignores reports.
class Manager : public foundation::EventTarget,
                public foundation::Notifier,
                public play::SceneChecks {
  public:
    foundation::Reply notify(foundation::NotifyEvent&) override { return nullptr; }
    void checkGold(std::function<void(bool)> cb, play::GoldRequest) override { cb(true); }
    void checkInven(std::function<void(bool)> cb) override { cb(true); }
    bool checkRankup(const json&) override { return false; }
};

json serverTexts() {
    json app = json::object();
    for (const char* lang : {"en", "ko", "ja"}) {
        std::ifstream in(std::string(VAROZ_SERVER_DATA_DIR) + "/texts/" + lang + ".json");
        // With exceptions off, a file that can't be read or parsed yields a discarded value
        // instead of a throw, so the fault would show up later as wrong texts.
        app[lang] = json::parse(in, nullptr, false);
    }
    return {{"app", app}};
}

struct HomeScreens : ::testing::Test {
    // Declared first and so destroyed last: the HTTP client and the tab are built on this window's
    // runtime and must go before it.
    platform::sdl::SdlTestWindow window{{.width = 960, .height = 640, .suite = "home"}};
    std::filesystem::path temp = [] {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a string literal. The path copies the name before the array goes out of scope.
        char pattern[] = "/tmp/varoz-home-screens-XXXXXX";
        return std::filesystem::path(mkdtemp(pattern));
    }();
    std::unique_ptr<server::GameServer> server;
    std::unique_ptr<platform::Files> files;
    std::unique_ptr<platform::CurlHttp> http;
    platform::System system;
    std::shared_ptr<Manager> manager = std::make_shared<Manager>();
    std::shared_ptr<Home> home;

    HomeScreens() {
        auto& rt = window.rt();
        // The folders are redirected before the preferences load and before the file layer takes
        // its paths from the runtime, so a run starts without anything left by an earlier one.
        rt.setBaseDirectory(platform::BaseDir::Documents, temp / "documents");
        rt.setBaseDirectory(platform::BaseDir::Caches, temp / "caches");
        rt.setBaseDirectory(platform::BaseDir::Temporary, temp / "tmp");
        for (const char* d : {"documents", "caches", "tmp"})
            std::filesystem::create_directories(temp / d);
        foundation::config().deviceId = "0123456789abcdef0123456789abcdef";
        foundation::config().manifestLabel = "varoz-ledger";
        foundation::config().manifestVersion = "1";
        SharedPreference.load();
        TempPreference.clearAll();
        battle::SpriteCache::reset();
        // A fixed seed repeats the same random draws in each run, which keeps pictures comparable.
        foundation::seedRandom(4);
        foundation::gamedata::install(play::testing::serverCatalogue());
        foundation::localizationDataChange(serverTexts());
        server = std::make_unique<server::GameServer>(server::Options{
            VAROZ_SERVER_DATA_DIR, (temp / "server.sqlite").string(), 0, true, ""});
        EXPECT_TRUE(server->start()) << server->error();
        platform::Folders f;
        f.documents = rt.baseDirectory(platform::BaseDir::Documents);
        f.caches = rt.baseDirectory(platform::BaseDir::Caches);
        f.temporary = rt.baseDirectory(platform::BaseDir::Temporary);
        // The resource folder is not redirected: the pictures come from the real one.
        f.resource = rt.baseDirectory(platform::BaseDir::Resource);
        files = std::make_unique<platform::Files>(f);
        http = std::make_unique<platform::CurlHttp>(rt, *files);
        system.setUrlOpener([](const std::string&) { return true; });
        // The reset comes before the new services, so no state from an earlier test is left beside
        // them.
        foundation::network::reset();
        foundation::network::Services s;
        s.http = http.get();
        s.system = &system;
        foundation::network::setServices(s);
    }
    ~HomeScreens() override {
        // The tab goes first, while the network and the window it uses still exist.
        if (home) home->remove();
        home.reset();
        foundation::network::reset();
        // The services hold a plain pointer to the HTTP client, so they are emptied before the
        // client is destroyed.
        foundation::network::setServices({});
        http.reset();
        server->stop();
        foundation::gamedata::install({});
        SharedPreference.set("language", nullptr);
        battle::SpriteCache::reset();
        // The error_code form doesn't throw, which matters in a destructor; a folder that can't be
        // deleted is simply left behind.
        std::error_code ec;
        std::filesystem::remove_all(temp, ec);
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(server->port()); }
    // Puts back the values that the states change, so that no state carries over into the next
    // picture. It touches the stores alone: a tab that is already open has to be rebuilt with
    // open() to show them.
    void rest(const std::string& lang) {
        SharedPreference.set("language", lang);
        SharedPreference.set("first_reward", nullptr);
        SharedPreference.set("launch_count", nullptr);
        SharedPreference.set("popup_visible", nullptr);
        TempPreference.clearAll();
        TempPreference.set("info", "gold", 12000);
        TempPreference.set("info", "heart", 3);
        TempPreference.set("info", "hasmessage", 3);
        // With three hearts and a restore time 95 seconds ahead, the life display has a countdown
        // to draw.
        TempPreference.set("info", "next_heart_restore_date", window.rt().wallSeconds() + 95);
        TempPreference.set("equip", "class", "PROP_VAROZ_CLASS_GUNNER");
        // The board draws the all-players ranking from its cache: these screens sign in to no
        // server.
        json ranking = json::array();
        for (int i = 1; i <= 6; ++i)
            ranking.push_back({{"fid", 1}, {"friend_fid", 100 + i}, {"friend_name", "Player " + std::to_string(i)},
                               {"rank", i}, {"score", 300000 - i * 25000}, {"played", true}});
        foundation::sceneGlobals().PERSONAL_DATA_ALL = ranking;
    }
    void open() {
        if (home) home->remove();
        home = Home::init(foundation::Delegate(manager));
    }
    // Frames until `done`, reading network completions between them.
    bool pump(const std::function<bool()>& done) {
        // The limit of 2000 rounds turns an answer that never comes into a failed check instead of
        // a hang. The last call to done() counts a condition met by the final frame.
        for (int i = 0; i < 2000; ++i) {
            if (done()) return true;
            http->wait(5);
            window.frame();
        }
        return done();
    }
    void shot(const std::string& state, const std::string& lang) {
        // Time moves on before the capture, so the picture shows the tab after its first frames.
        window.advance(400);
        EXPECT_TRUE(std::filesystem::exists(window.screenshot(state + "_" + lang)));
    }
    void closeAlerts() {
        auto& alerts = platform::Alerts::of(window.rt());
        while (!alerts.openAlerts().empty()) alerts.dismiss();
        window.advance(50);
    }
};

TEST_F(HomeScreens, EveryStateInEachLanguage) {
    for (const std::string lang : {"en", "ko", "ja"}) {
        SCOPED_TRACE(lang);
        rest(lang);
        open();
        shot("rest", lang);
        EXPECT_EQ(home->vm()->as<platform::Text>("txtGold")->text(), "12,000");
        ASSERT_TRUE(home->figure());

        rest(lang);
        TempPreference.set("info", "heart", 7);
        open();
        shot("hearts7", lang);
        // Seven hearts need no restoring, so the countdown's text gives way to "MAX".
        EXPECT_EQ(home->life()->countdown()->time()->text(), "MAX");

        rest(lang);
        SharedPreference.set("first_reward", "true");
        open();
        shot("chest", lang);

        rest(lang);
        TempPreference.set("notify_open", "STAGE_ZOMBIEHILL_02", 1);
        open();
        shot("nightmare", lang);
        // The stage notice hangs on the stage, not in the tab, so removing the tab would leave it
        // over the next picture. The newest child is the topmost one, and the name check keeps
        // anything else from being removed.
        if (auto g = window.rt().stage().children().back(); g && g->name == "home_stage_notice")
            g->removeSelf();

        rest(lang);
        TempPreference.set("notify_open", "invite", 1);
        open();
        shot("invite", lang);

        rest(lang);
        // Holding the picture back for 1500 ms leaves room to capture the loading state before it
        // arrives. The fault counts for one request, so each language adds its own.
        server->faults().add({"picture/notice_event.png", "delay", 1, 1500});
        TempPreference.set("notify_open", "notice",
                           json::array({{{"img_url", base() + "/picture/notice_event.png"}}})
                               .dump());
        open();
        shot("notice_loading", lang);
        ASSERT_TRUE(pump([&] {
            // A copy of the child list, taken anew in each round, since frames between rounds can
            // change the stage.
            auto p = window.rt().stage().children();
            for (auto& c : p)
                if (c->name == "notice_picture") return true;
            return false;
        }));
        shot("notice_loaded", lang);
        home->remove();
        home.reset();
        // The notice is no part of the tab: it goes by its own close image.
        for (auto& c : std::vector(window.rt().stage().children()))
            if (c->name == "notice_close") {
                const auto b = c->contentBounds();
                // The window is twice the content size, so the centre in window pixels is (xMin +
                // xMax) / 2 * 2, which is just the sum. The loop runs over a copy of the children
                // because this click takes objects off the stage.
                window.mouseDown(static_cast<int>(b.xMin + b.xMax), static_cast<int>(b.yMin + b.yMax));
                window.frame();
                window.mouseUp(static_cast<int>(b.xMin + b.xMax), static_cast<int>(b.yMin + b.yMax));
                window.advance(100);
            }
        for (auto& c : window.rt().stage().children())
            EXPECT_NE(c->name, "notice_veil");

        rest(lang);
        // Six launches is the lowest count that brings up the review prompt.
        SharedPreference.set("launch_count", 6);
        open();
        shot("review", lang);
        EXPECT_EQ(platform::Alerts::of(window.rt()).openAlerts().size(), 1u);
        // The alert belongs to the window's runtime and would still be open over the next
        // language's pictures.
        closeAlerts();
    }
}

}  // namespace
}  // namespace lobby
