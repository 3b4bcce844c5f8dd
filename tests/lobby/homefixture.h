#pragma once
// The home tab against the local game server: a guest signed in over loopback, the server's
// catalogue and texts installed, the stand-in resources, and a small scene manager that answers
// the tab's reports the way the lobby's manager does ({"home", "reward"} asks for the chest).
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
#include "foundation/sceneglobals.h"
#include "foundation/soundmanager.h"
#include "lobby/home.h"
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

// The scene manager's side of the home tab: records every report, answers the inventory check
// as told, and runs the chest request as the manager does.
class TestManager : public foundation::EventTarget,
                    public foundation::Notifier,
                    public play::SceneChecks {
  public:
    struct Report {
        std::string name, phase;
        json data;
        std::shared_ptr<foundation::EventTarget> target;
    };
    std::vector<Report> reports;
    bool room = true;
    int invenChecks = 0;
    std::vector<int> chestCodes;
    std::weak_ptr<Home> tab;

    foundation::Reply notify(foundation::NotifyEvent& e) override {
        reports.push_back({e.name, e.phase, e.data, e.target});
        if (e.name == "home" && e.phase == "reward") askChest(e);
        return nullptr;
    }
    void checkGold(std::function<void(bool)> callback, play::GoldRequest) override {
        callback(true);
    }
    void checkInven(std::function<void(bool)> callback) override {
        ++invenChecks;
        callback(room);
    }
    bool checkRankup(const json&) override { return false; }

    int count(const std::string& phase) const {
        int n = 0;
        for (const auto& r : reports) n += r.name == "home" && r.phase == phase;
        return n;
    }

  private:
    void askChest(const foundation::NotifyEvent& e) {
        std::weak_ptr<play::SceneObject> overlay =
            std::dynamic_pointer_cast<play::SceneObject>(e.target);
        const std::string box = e.data.value("boxCode", "");
        std::weak_ptr<TestManager> self =
            std::static_pointer_cast<TestManager>(shared_from_this());
        foundation::network::chestitem(
            [self, overlay](foundation::NotifyEvent& reply) {
                auto me = self.lock();
                if (!me) return;
                me->chestCodes.push_back(reply.code.value_or(0));
                if (reply.code.value_or(0) == 200)
                    if (auto o = overlay.lock()) o->remove();
                if (auto home = me->tab.lock()) home->setClick(false);
            },
            box, std::string("random"));
    }
};

class HomeFixture : public ntest::NetworkTest {
  public:
    std::shared_ptr<TestManager> manager = std::make_shared<TestManager>();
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
        // The box's weapon, rolled as the server's own checks roll it.
        std::string error;
        ASSERT_TRUE(serverCatalogue.load(VAROZ_SERVER_DATA_DIR, error)) << error;
        foundation::network::setRewardWeaponGenerator([this](int level) -> std::optional<json> {
            if (level < 1 || level > 5) return std::nullopt;
            return server_test::roll_weapon(serverCatalogue, level, 11);
        });
        foundation::localizationDataChange(serverTexts());
        audio = std::make_shared<platform::NullAudio>(docs.harness.rt().clock(), docs.harness.rt());
        foundation::setAudio(audio);
        foundation::resetSound();
        foundation::makeSound();
        foundation::sceneGlobals().SOUND_EFFECT = true;
        foundation::sceneGlobals().BACK_KEY = false;
        signIn();
        signupNotice = foundation::TempPreference.get("notify_open", "notice");
        // What a sign-in left for the lobby is set per test.
        foundation::TempPreference.clear("notify_open");
    }
    void TearDown() override {
        if (home) home->remove();
        home.reset();
        foundation::resetSound();
        foundation::setAudio(nullptr);
        foundation::network::setRewardWeaponGenerator(nullptr);
        foundation::gamedata::install({});
        battle::SpriteCache::reset();
        ntest::NetworkTest::TearDown();
    }

    std::shared_ptr<Home> open() {
        if (home) home->remove();
        home = Home::init(foundation::Delegate(manager));
        manager->tab = home;
        return home;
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
};

}  // namespace lobby::testing
