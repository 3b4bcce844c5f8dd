#pragma once
// The end of a battle against the local game server: a signed-in account with an open game,
// the battle's result in the "game" section as the world writes it, the server's catalogue and
// texts, the box generator as the app registers it, and a stand-in scene manager that records
// the screens' reports and answers their checks the way the real one does.
#include <gtest/gtest.h>

#include <fstream>

#include "foundation/addedformat.h"
#include "foundation/addedlocalization.h"
#include "foundation/box.h"
#include "foundation/gamedata.h"
#include "foundation/preference.h"
#include "foundation/soundmanager.h"
#include "foundation/soundobject.h"
#include "network/network_fixture.h"
#include "platform/nullaudio.h"
#include "play/boxopen.h"
#include "play/playfixture.h"
#include "play/rankup.h"
#include "play/reward.h"
#include "play/scenechecks.h"
#include "play/scoreboard.h"

namespace play::testing {

using foundation::TempPreference;
using nlohmann::json;

// The server's display texts as the version check stores them.
inline json serverTexts() {
    json table = {{"app", json::object()}};
    for (const char* lang : {"en", "ko", "ja"}) {
        std::ifstream in(std::string(VAROZ_SERVER_DATA_DIR) + "/texts/" + lang + ".json");
        table["app"][lang] = json::parse(in, nullptr, false);
    }
    return table;
}

// What the screens ask of the scene manager, and what they tell it.
class ResultManager : public foundation::EventTarget,
                      public foundation::Notifier,
                      public SceneChecks {
  public:
    struct Report {
        std::string name, phase;
        json data;
        std::shared_ptr<foundation::EventTarget> target;
    };
    std::vector<Report> reports;
    bool room = true;
    int invenChecks = 0, rankChecks = 0;
    std::function<void(foundation::NotifyEvent&)> onReport;

    foundation::Reply notify(foundation::NotifyEvent& e) override {
        reports.push_back({e.name, e.phase, e.data, e.target});
        if (onReport) onReport(e);
        return nullptr;
    }
    void checkGold(std::function<void(bool)> callback, GoldRequest) override { callback(true); }
    void checkInven(std::function<void(bool)> callback) override {
        ++invenChecks;
        callback(room);
    }
    // The manager's rank rule: the player's own entry of each list, rank 100 when absent.
    bool checkRankup(const json& data) override {
        ++rankChecks;
        auto own = [](const json& list, std::optional<json>* entry) {
            int rank = 100;
            if (!list.is_array()) return rank;
            for (const auto& e : list)
                if (e.is_object() && e.contains("fid") &&
                    e.value("fid", json()) == e.value("friend_fid", json())) {
                    rank = e.value("rank", 100);
                    if (entry) *entry = e;
                }
            return rank;
        };
        const json oldrank = data.is_object() ? data.value("oldrank", json()) : json();
        const json newrank = data.is_object() ? data.value("newrank", json()) : json();
        if (newrank.is_array()) foundation::sceneGlobals().PERSONAL_DATA_FRIENDS = newrank;
        std::optional<json> mine;
        const int before = own(oldrank, nullptr), after = own(newrank, &mine);
        if (mine && after < before && after < 100) {
            RankUpRecord r{after, mine->value("img", ""), mine->value("score", json()),
                           mine->value("friend_name", "")};
            TempPreference.set("game", "rankup", json(r).dump());
            return true;
        }
        TempPreference.set("game", "rankup", nullptr);
        return false;
    }
    std::vector<std::string> phases(const std::string& name) const {
        std::vector<std::string> out;
        for (const auto& r : reports)
            if (r.name == name) out.push_back(r.phase);
        return out;
    }
};

class ResultTest : public ntest::NetworkTest {
  public:
    std::shared_ptr<ResultManager> manager = std::make_shared<ResultManager>();
    std::shared_ptr<platform::NullAudio> audio;

    platform::testing::Harness& h() { return docs.harness; }

    void SetUp() override {
        NetworkTest::SetUp();
        foundation::gamedata::install(serverCatalogue());
        foundation::localizationDataChange(serverTexts());
        foundation::SharedPreference.set("language", "en");
        foundation::languageCheck();
        installCodeTables();
        // The option codes the version check keeps beside the catalogue: the drawable ones.
        json options = json::array();
        std::ifstream in(std::string(VAROZ_SERVER_DATA_DIR) + "/catalogue/options.json");
        for (const auto& o : json::parse(in, nullptr, false))
            if (o.value("code", "").find("unique") == std::string::npos)
                options.push_back(o.value("code", ""));
        foundation::SharedPreference.set("weapon_option_list", options.dump());
        foundation::box::load();
        audio = std::make_shared<platform::NullAudio>(h().rt().clock(), h().rt());
        foundation::setAudio(audio);
        foundation::resetSound();
        auto& g = foundation::sceneGlobals();
        g.SOUND_EFFECT = true;
        g.GROUP_DATA_MY = g.GROUP_DATA_ALL = g.INVITE_DATA = json::array({{{"fid", 1}}});
    }
    void TearDown() override {
        scoreboard::remove();
        reward::remove();
        boxopen::remove();
        rankup::remove();
        foundation::resetSound();
        foundation::setAudio(nullptr);
        foundation::network::setRewardWeaponGenerator(nullptr);
        foundation::gamedata::install({});
        foundation::sceneGlobals().USING_FACEBOOK = false;
        NetworkTest::TearDown();
    }

    // A guest, or a social account of the local provider, with an open game of stage 1.
    void signInAs(bool social) {
        foundation::sceneGlobals().USING_FACEBOOK = social;
        std::vector<ntest::Heard> heard;
        if (social) {
            foundation::network::signup("local:resulttester", "1800000000", recorder(heard));
        } else {
            foundation::network::signup("n/a", "n/a", recorder(heard));
        }
        ASSERT_TRUE(pump([&] { return !heard.empty(); }));
        ASSERT_EQ(heard[0].code, 200) << heard[0].message;
        heard.clear();
        foundation::network::gamestart(recorder(heard));
        ASSERT_TRUE(pump([&] { return !heard.empty(); }));
        ASSERT_EQ(heard[0].code, 200) << heard[0].message;
        TempPreference.set("game", "stage", "STAGE_ZOMBIEHILL_01");
    }
    // The result keys as the world writes them: decimal texts and the kill log as JSON text.
    void writeResult(double total, double gold = 35) {
        using foundation::numberText;
        TempPreference.set("game", "play_time", "125400");
        TempPreference.set("game", "last_wave_count", "5");
        TempPreference.set("game", "gain_gold", numberText(gold));
        TempPreference.set("game", "score", numberText(total - 100));
        TempPreference.set("game", "score_bonus", "100");
        TempPreference.set("game", "score_total", numberText(total));
        TempPreference.set("game", "combo_max_kill", "12");
        TempPreference.set("game", "event_log", json{{"kill", {{"MST_ZOMBIE_01", 20}}}}.dump());
        TempPreference.set("game", "slot_1_use", "ITEM_SHOP_BLOOD50");
    }

    // The centre of a named node, in content points.
    platform::Point centreOf(const std::string& name) {
        auto node = h().find(name);
        EXPECT_TRUE(node) << name;
        if (!node) return {};
        auto b = node->contentBounds();
        return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
    }
    // A finger on the named button, released 50 ms later (through the input phase).
    void press(const std::string& name, double holdMs = 50) {
        auto at = centreOf(name);
        h().press(at.x, at.y, holdMs);
    }
    // Frames until the input posted now has been delivered and its requests are out.
    void frames(int n = 8) {
        for (int i = 0; i < n; ++i) {
            http->wait(1);
            h().step();
        }
    }
    bool soundStarted(const std::string& file) const {
        auto* s = foundation::Sound();
        if (!s) return false;
        auto it = s->cache().find("resource/sound/" + file);
        return it != s->cache().end() && it->second.started;
    }
    std::int64_t soundAt(const std::string& file) const {
        auto* s = foundation::Sound();
        auto it = s->cache().find("resource/sound/" + file);
        return it == s->cache().end() ? -1 : it->second.last;
    }
    std::string textOf(const std::string& name) {
        auto t = h().findAs<platform::Text>(name);
        return t ? t->text() : "<none>";
    }
};

}  // namespace play::testing
