/*
 * Sets up a lobby with the game's catalogue, texts and equipment screens in place, and gives tests
 * the means to fill the weapon stores and tap the screens. SetUp resets the shared stores and
 * installs the global data, and TearDown takes it out again, so tests don't see each other's
 * state. A test builds records with weapon(), puts them in with store() and equipped(), acts
 * through the tap helpers and reads the result with stored() or storedList(). Recorder can stand
 * as a screen's delegate, keeping its reports while the real scene manager answers the gold and
 * inventory checks.
 */
#pragma once
// The weapon inventory's test world: the lobby's (headless runtime, stores, the real scene
// manager), the server's catalogue and texts installed as the version check installs them, the
// equipment screens registered, and helpers that fill the stored weapon map and touch the
// screens as a player would.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "equipment/inventory.h"
#include "equipment/popupweapon.h"
#include "equipment/screens.h"
#include "foundation/addedformat.h"
#include "foundation/addedlocalization.h"
#include "foundation/addedstring.h"
#include "foundation/datamanager.h"
#include "foundation/gamedata.h"
#include "foundation/popup.h"
#include "foundation/preference.h"
#include "foundation/sceneglobals.h"
#include "lobby/lobbyfixture.h"
#include "tests/play/playfixture.h"

namespace equipmenttest {

using nlohmann::json;
using foundation::SharedPreference;
using foundation::TempPreference;

inline json serverTexts() {
    json app = json::object();
    for (const char* lang : {"en", "ko", "ja"}) {
        std::ifstream in(std::string(VAROZ_SERVER_DATA_DIR) + "/texts/" + lang + ".json");
        // Parsing runs with exceptions off, so a missing or broken file gives a discarded value
        // for that language instead of throwing here.
        app[lang] = json::parse(in, nullptr, false);
    }
    return {{"app", app}};
}

// A stored weapon record.
inline json weapon(const std::string& code, const std::string& itemCode, double equipDate, double createDate,
                   json socket = json::array(), const std::string& status = "inven") {
    // The type follows from the item code: one containing CROSSBOW gives crossbow, one containing
    // STAFF gives staff, and anything else falls back to rifle.
    std::string type2 = itemCode.find("CROSSBOW") != std::string::npos ? "crossbow"
                        : itemCode.find("STAFF") != std::string::npos  ? "staff"
                                                                       : "rifle";
    return {{"code", code},          {"itemCode", itemCode}, {"type1", "WEAPON"},
            {"type2", type2},        {"damage_value", 700},  {"socket", std::move(socket)},
            {"color", {80, 200, 255}}, {"status", status},   {"create_date", createDate},
            {"equip_date", equipDate}};
}

// A delegate that records every report and answers the checks with the real manager's.
class Recorder : public foundation::EventTarget, public foundation::Notifier, public play::SceneChecks {
  public:
    std::vector<foundation::NotifyEvent> seen;
    foundation::Reply notify(foundation::NotifyEvent& e) override {
        // Keeps a copy, since the event belongs to the caller and may be gone or changed by the
        // time a test looks at it.
        seen.push_back(e);
        return nullptr;
    }
    void checkGold(std::function<void(bool)> cb, play::GoldRequest r) override {
        // Uses the lobby's live scene manager, so the answer depends on the gold in the stores and
        // not on a canned value.
        lobby::scenemanager::instance()->checkGold(std::move(cb), std::move(r));
    }
    void checkInven(std::function<void(bool)> cb) override {
        lobby::scenemanager::instance()->checkInven(std::move(cb));
    }
    bool checkRankup(const json&) override { return false; }
};

class InventoryTest : public lobbytest::LobbyTest {
  public:
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();

    void SetUp() override {
        lobbytest::LobbyTest::SetUp();
        // Cleared before the defaults are written. The other way round, the class and level set
        // below would be lost.
        TempPreference.clearAll();
        foundation::gamedata::install(play::testing::serverCatalogue());
        foundation::localizationDataChange(serverTexts());
        equipment::registerScreens();
        // Starts the test with no stored weapons; stored() then returns a null value until store()
        // is called.
        SharedPreference.set("weapon_inventory", nullptr);
        TempPreference.set("equip", "class", "PROP_VAROZ_CLASS_GUNNER");
        TempPreference.set("shop", "PROP_VAROZ_LV", 20);
    }
    void TearDown() override {
        // Pop-ups and screens go before the catalogue is emptied and the base fixture takes down
        // the lobby they belong to.
        foundation::PopUp().remove();
        lobby::unregisterScreen("inventory");
        lobby::unregisterScreen("popupweapon");
        lobby::unregisterScreen("profil");
        foundation::gamedata::install({});
        lobbytest::LobbyTest::TearDown();
    }

    void store(const json& map) { SharedPreference.set("weapon_inventory", map.dump()); }
    json stored() {
        // Nothing stored gives a null value, and text that does not parse gives a discarded one,
        // so a test can tell the two apart.
        auto t = SharedPreference.get("weapon_inventory");
        return t ? json::parse(*t, nullptr, false) : json();
    }
    json storedList() {
        auto t = TempPreference.get("inventory", "weapon_inventory_list");
        return t ? json::parse(*t, nullptr, false) : json();
    }
    // The record is kept as JSON text, the same form that the status screens read from this key.
    void equipped(const json& record) { TempPreference.set("equip", "weapon", record.dump()); }

    // A press in the middle of an object, as a player's tap.
    void click(const std::shared_ptr<platform::DisplayObject>& o) {
        ASSERT_TRUE(o);
        const auto b = o->contentBounds();
        harness.press((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2, 40);
        harness.advance(100);
    }
    void clickButton(const std::shared_ptr<foundation::ViewSet>& view, const std::string& name) {
        ASSERT_TRUE(view && view->button(name)) << name;
        click(view->button(name)->button());
    }
    // Taps row `index` of a board's list, scrolling it into view first.
    void tapRow(equipment::InventoryBoard& board, int index) {
        auto& table = *board.list()->table();
        // Rows count from 1 and scrolling down is negative: row 1 needs offset 0, row 3 needs
        // minus two row heights.
        table.scrollTo(-(index - 1) * equipment::kListRowH);
        // The table draws only rows in view, so it needs a moment after the scroll before the row
        // can be looked up.
        harness.advance(50);
        auto row = table.rowGroup(index);
        ASSERT_TRUE(row) << "row " << index << " is not drawn";
        const auto b = row->contentBounds();
        harness.press(b.xMin + 20, (b.yMin + b.yMax) / 2, 40);
        harness.advance(100);
    }
};

}  // namespace equipmenttest
