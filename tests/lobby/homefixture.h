#pragma once
// The home tab against the local game server: a guest signed in over loopback, the server's
// catalogue and texts installed, the stand-in resources, and the real scene manager opening the
// tab and answering its reports; the screens those reports open are recording doubles.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "battle/spritecache.h"
#include "foundation/addedlocalization.h"
#include "foundation/gamedata.h"
#include "foundation/preference.h"
#include "foundation/random.h"
#include "foundation/popup.h"
#include "foundation/sceneglobals.h"
#include "foundation/soundmanager.h"
#include "lobby/home.h"
#include "lobby/scenemanager.h"
#include "lobby/screens.h"
#include "lobbyfixture.h"
#include "network/network_fixture.h"
#include "platform/nullaudio.h"
#include "play/scenechecks.h"
#include "tests/play/playfixture.h"
#include "weapon_roll.h"

namespace lobby::testing {

using nlohmann::json;

// The server's text table as the version check installs it.
inline json serverTexts() {
    json app = json::object();
    for (const char* lang : {"en", "ko", "ja"}) {
        std::ifstream in(std::string(VAROZ_SERVER_DATA_DIR) + "/texts/" + lang + ".json");
        app[lang] = json::parse(in, nullptr, false);
    }
    return {{"app", app}};
}

// A delegate that only records what the tab reports (what the tab relays, apart from what the
// manager then does with it).
class Recorder : public foundation::EventTarget, public foundation::Notifier {
  public:
    struct Report {
        std::string name, phase;
        json data;
        std::shared_ptr<foundation::EventTarget> target;
    };
    std::vector<Report> reports;
    foundation::Reply notify(foundation::NotifyEvent& e) override {
        reports.push_back({e.name, e.phase, e.data, e.target});
        return nullptr;
    }
};

class HomeFixture : public ntest::NetworkTest {
  public:
    // The screens the tab's reports open that are not built yet.
    lobbytest::ScreenDoubles screens;
    std::shared_ptr<SceneManager> manager;
    std::shared_ptr<Home> home;
    std::shared_ptr<platform::NullAudio> audio;
    std::optional<std::string> signupNotice;
    server::Catalogue serverCatalogue;

    void SetUp() override {
        ntest::NetworkTest::SetUp();
        battle::SpriteCache::reset();
        foundation::seedRandom(11);
        foundation::TempPreference.clearAll();
        foundation::gamedata::install(play::testing::serverCatalogue());
        foundation::localizationDataChange(serverTexts());
        // The box's weapon, rolled as the server's own checks roll it.
        std::string error;
        ASSERT_TRUE(serverCatalogue.load(VAROZ_SERVER_DATA_DIR, error)) << error;
        foundation::network::setRewardWeaponGenerator([this](int level) -> std::optional<json> {
            if (level < 1 || level > 5) return std::nullopt;
            return server_test::roll_weapon(serverCatalogue, level, 11);
        });
        audio = std::make_shared<platform::NullAudio>(docs.harness.rt().clock(), docs.harness.rt());
        foundation::setAudio(audio);
        foundation::resetSound();
        foundation::makeSound();
        foundation::sceneGlobals().SOUND_EFFECT = true;
        foundation::sceneGlobals().BACK_KEY = false;
        registerBuiltInScreens();
        screens.add({"start", "invite", "profil", "boxopen", "inventory"});
        signIn();
        signupNotice = foundation::TempPreference.get("notify_open", "notice");
        // What a sign-in left for the lobby is set per test.
        foundation::TempPreference.clear("notify_open");
    }
    void TearDown() override {
        closeTab();
        foundation::PopUp().remove();
        scenemanager::reset();
        foundation::network::setRewardWeaponGenerator(nullptr);
        foundation::resetSound();
        foundation::setAudio(nullptr);
        foundation::gamedata::install({});
        battle::SpriteCache::reset();
        ntest::NetworkTest::TearDown();
    }

    // A lobby entry: a fresh manager whose menu bar chooses the home tab, as after a sign-in.
    std::shared_ptr<Home> open() {
        closeTab();
        scenemanager::reset();
        scenemanager::load();
        manager = scenemanager::instance();
        foundation::NotifyEvent e;
        e.name = "mainscene";
        e.phase = "home";
        manager->notify(e);
        auto it = manager->tap().find("home");
        home = it == manager->tap().end() ? nullptr : std::dynamic_pointer_cast<Home>(it->second);
        EXPECT_TRUE(home) << "the manager opened no home tab";
        return home;
    }
    void closeTab() {
        if (home) home->remove();
        home.reset();
    }
    double now() { return docs.harness.rt().wallSeconds(); }
    std::string text(const std::shared_ptr<platform::Text>& t) const { return t ? t->text() : "(none)"; }
    std::string vmText(const std::string& name) const {
        return home && home->vm() ? text(home->vm()->as<platform::Text>(name)) : "(none)";
    }
    void answerAlert(int index) {
        ASSERT_FALSE(openAlerts().empty());
        alerts().answer(index);
        settle(3);
    }
    // Presses a button of the open generic dialog.
    void pressPopUp(const std::string& button) {
        auto b = foundation::PopUp().button(button);
        ASSERT_TRUE(foundation::PopUp().isOpen() && b) << "no dialog button " << button;
        auto bounds = b->button()->contentBounds();
        docs.harness.press((bounds.xMin + bounds.xMax) / 2, (bounds.yMin + bounds.yMax) / 2);
        docs.harness.advance(100);
    }
};

}  // namespace lobby::testing
