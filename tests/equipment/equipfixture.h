#pragma once
// The equipment screens' test world: the lobby's (headless runtime on the virtual clock, the
// real scene manager, recording doubles for screens not built here) with the server's
// catalogue and texts, the equipment screens registered, and a spy between the screens and
// the manager that records every report before the manager acts on it.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "equipment/screens.h"
#include "foundation/addedlocalization.h"
#include "foundation/gamedata.h"
#include "foundation/popup.h"
#include "foundation/preference.h"
#include "lobby/scenemanager.h"
#include "lobby/screens.h"
#include "lobbyfixture.h"
#include "play/scenechecks.h"
#include "tests/play/playfixture.h"

namespace equiptest {

using json = nlohmann::json;
using foundation::SharedPreference;
using foundation::TempPreference;

inline json serverTexts() {
    json app = json::object();
    for (const char* lang : {"en", "ko", "ja"}) {
        std::ifstream in(std::string(VAROZ_SERVER_DATA_DIR) + "/texts/" + lang + ".json");
        app[lang] = json::parse(in, nullptr, false);
    }
    return {{"app", app}};
}

// Records each report and hands it, and every check, to the real manager.
class Spy : public foundation::EventTarget, public foundation::Notifier, public play::SceneChecks {
  public:
    struct Report {
        std::string name, phase;
        json data;
        std::shared_ptr<foundation::EventTarget> target;
    };
    std::vector<Report> reports;
    bool forward = true;

    foundation::Reply notify(foundation::NotifyEvent& e) override {
        reports.push_back({e.name, e.phase, e.data, e.target});
        if (forward) lobby::scenemanager::instance()->notify(e);
        return nullptr;
    }
    void checkGold(std::function<void(bool)> cb, play::GoldRequest r) override {
        lobby::scenemanager::instance()->checkGold(std::move(cb), std::move(r));
    }
    void checkInven(std::function<void(bool)> cb) override {
        lobby::scenemanager::instance()->checkInven(std::move(cb));
    }
    bool checkRankup(const json& d) override { return lobby::scenemanager::instance()->checkRankup(d); }
};

class EquipTest : public lobbytest::LobbyTest {
  public:
    std::shared_ptr<Spy> spy = std::make_shared<Spy>();

    void SetUp() override {
        lobbytest::LobbyTest::SetUp();
        foundation::gamedata::install(play::testing::serverCatalogue());
        foundation::localizationDataChange(serverTexts());
        SharedPreference.set("language", "en");
        lobby::registerBuiltInScreens();
        equipment::registerScreens();
        screens.add({"inventory", "boxopen", "popupweapon"});
        TempPreference.clearAll();
        SharedPreference.set("weapon_inventory", nullptr);
        TempPreference.set("info", "gold", 0);
        TempPreference.set("info", "user_name", "Guest");
        TempPreference.set("equip", "class", "PROP_VAROZ_CLASS_GUNNER");
        TempPreference.set("equip", "ability", "NONE");
        TempPreference.set("equip", "elemental", "NONE");
    }
    void TearDown() override {
        foundation::PopUp().remove();
        lobbytest::LobbyTest::TearDown();
        foundation::gamedata::install({});
    }

    foundation::Delegate delegate() { return foundation::Delegate(spy); }

    // A touch that begins and ends at the middle of an object.
    void pressOn(const std::shared_ptr<platform::DisplayObject>& o) {
        ASSERT_TRUE(o) << "nothing to press";
        const auto b = o->contentBounds();
        harness.press((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2, 40);
        harness.advance(100);
    }
    void pressButton(const std::shared_ptr<foundation::CustomButton>& b) {
        ASSERT_TRUE(b && b->button()) << "no button";
        pressOn(b->button());
    }
    bool popUpOpen(const std::string& kind) {
        return foundation::PopUp().isOpen() && foundation::PopUp().kind() == kind;
    }
    // A weapon of the catalogue, as the inventory stores it.
    static json weaponRecord(const std::string& code, const std::string& item = "WEAPON_RIFLE_01") {
        return {{"code", code},       {"itemCode", item},      {"type1", "WEAPON"}, {"type2", "rifle"},
                {"damage_value", 700}, {"socket", json::array()}, {"color", json::array({1, 2, 3})},
                {"status", "equip"}};
    }
    std::vector<json> queued() {
        std::vector<json> out;
        for (const auto& e : manager()->checkData()) {
            json j = {{"action", e.action}, {"code", e.code}};
            if (!e.slot.is_null()) j["slot"] = e.slot;
            out.push_back(j);
        }
        return out;
    }
};

}  // namespace equiptest
