// The weapon inventory on real pixels in each language, for people to look at
// (build/screenshots/equipment/<screen>_<state>_<lang>.png): the board as on the status tab
// and scrolled to its lock, the inventory-full overlay over a lobby stand-in, an unknown row,
// the card in each button state, its dialogs, and the place-purchase confirmation.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "battle/spritecache.h"
#include "equipment/inventory.h"
#include "equipment/popupweapon.h"
#include "equipment/screens.h"
#include "foundation/addedlocalization.h"
#include "foundation/config.h"
#include "foundation/gamedata.h"
#include "foundation/popup.h"
#include "foundation/preference.h"
#include "foundation/sceneglobals.h"
#include "lobby/scenemanager.h"
#include "lobby/screens.h"
#include "platform/sdl/sdltestwindow.h"
#include "tests/play/playfixture.h"

namespace equipment {
namespace {

using foundation::PopUp;
using foundation::SharedPreference;
using foundation::TempPreference;
using nlohmann::json;

// The texts come back as {"app": {"en": ..., "ko": ..., "ja": ...}}, the shape handed to
// localizationDataChange in the fixture. Parsing runs with exceptions off, so a language file that
// is missing or broken leaves a discarded value under its key instead of throwing.
json serverTexts() {
    json app = json::object();
    for (const char* lang : {"en", "ko", "ja"}) {
        std::ifstream in(std::string(VAROZ_SERVER_DATA_DIR) + "/texts/" + lang + ".json");
        app[lang] = json::parse(in, nullptr, false);
    }
    return {{"app", app}};
}

// Builds a stored weapon record. The type2 follows from the item code: "WEAPON_CROSSBOW_01" gives
// "crossbow", and a code without that word, "WEAPON_NOBODY_09" included, gives "rifle". Damage and
// creation date are the same for every record, so rows differ by code, item, equip date, sockets,
// colour and status.
json weapon(const std::string& code, const std::string& itemCode, double equipDate, json socket,
            std::array<int, 3> color, const std::string& status = "inven") {
    const std::string type2 = itemCode.find("CROSSBOW") != std::string::npos ? "crossbow" : "rifle";
    return {{"code", code},     {"itemCode", itemCode}, {"type1", "WEAPON"},    {"type2", type2},
            {"damage_value", 850}, {"socket", std::move(socket)}, {"color", color}, {"status", status},
            {"create_date", 1000}, {"equip_date", equipDate}};
}

// Three sockets with different options and levels, so that a card made from them has three lines
// to lay out.
const json kSockets = json::array({{{"code", "opt_absolute_attack"}, {"level", 2}},
                                   {{"code", "opt_critical"}, {"level", 1}},
                                   {{"code", "opt_gold"}, {"level", 3}}});

// The window is declared first, so it exists before the constructor body runs and is destroyed
// after the board, card and lobby pointers.
struct WeaponInventoryScreens : ::testing::Test {
    platform::sdl::SdlTestWindow window{{.width = 960, .height = 640, .suite = "equipment"}};
    std::filesystem::path temp = [] {
        // mkdtemp writes the generated name over the X's, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/varoz-weapon-screens-XXXXXX";
        return std::filesystem::path(mkdtemp(pattern));
    }();
    std::shared_ptr<InventoryBoard> board;
    std::shared_ptr<WeaponCard> card;
    std::vector<std::shared_ptr<platform::DisplayObject>> lobby;

    WeaponInventoryScreens() {
        auto& rt = window.rt();
        // The three directories are redirected before SharedPreference.load(), so that files
        // resolved through them land in this test's own temporary folder and not in a real
        // profile.
        rt.setBaseDirectory(platform::BaseDir::Documents, temp / "documents");
        rt.setBaseDirectory(platform::BaseDir::Caches, temp / "caches");
        rt.setBaseDirectory(platform::BaseDir::Temporary, temp / "tmp");
        for (const char* d : {"documents", "caches", "tmp"}) std::filesystem::create_directories(temp / d);
        foundation::config().deviceId = "0123456789abcdef0123456789abcdef";
        SharedPreference.load();
        TempPreference.clearAll();
        battle::SpriteCache::reset();
        foundation::gamedata::install(play::testing::serverCatalogue());
        foundation::localizationDataChange(serverTexts());
        lobby::scenemanager::reset();
        lobby::scenemanager::load();
        registerScreens();
    }
    ~WeaponInventoryScreens() override {
        // This has to come before the reset, because clear() asks the scene manager instance for
        // its overlay.
        clear();
        lobby::scenemanager::reset();
        lobby::unregisterScreen("inventory");
        lobby::unregisterScreen("popupweapon");
        lobby::unregisterScreen("profil");
        // The catalogue, the registered screens and the preferences are process-wide, so they are
        // put back by hand. Otherwise the next test in the same binary would start with this one's
        // language and weapons.
        foundation::gamedata::install({});
        SharedPreference.set("language", nullptr);
        SharedPreference.set("weapon_inventory", nullptr);
        battle::SpriteCache::reset();
        // The error_code overload does not throw, and an exception leaving a destructor would end
        // the whole test run.
        std::error_code ec;
        std::filesystem::remove_all(temp, ec);
    }

    foundation::Delegate manager() { return foundation::Delegate(lobby::scenemanager::instance()); }
    // Takes down whatever the last state left open, front to back: dialog, card, board, overlay,
    // lobby. Each step copes with nothing being there, because rest() calls this at the start of
    // every state, the first one included.
    void clear() {
        PopUp().remove();
        if (card) card->remove();
        card.reset();
        if (board) board->remove();
        board.reset();
        // The overlay opened by checkInven is held by the scene manager and not by `board`, so it
        // has to be fetched from there.
        if (auto o = lobby::scenemanager::instance()->inventory()) o->remove();
        for (auto& o : lobby) o->removeSelf();
        lobby.clear();
        window.advance(50);
    }
    // Brings the device to a known start for one state: a level 3 gunner with 12000 gold and three
    // weapons. TempPreference is cleared before its values are set, so nothing a former state put
    // there, such as a lowered level, survives.
    void rest(const std::string& lang) {
        clear();
        SharedPreference.set("language", lang);
        TempPreference.clearAll();
        TempPreference.set("info", "gold", 12000);
        TempPreference.set("equip", "class", "PROP_VAROZ_CLASS_GUNNER");
        TempPreference.set("shop", "PROP_VAROZ_LV", 3);
        // The equip dates 300, 200 and 100 put the rows in the order A, B, C. The test counts on
        // this when it takes shown()[0] as the equipped rifle, [1] as the crossbow of another
        // class and [2] as a plain rifle.
        json map = {{"A", weapon("A", "WEAPON_RIFLE_02", 300, kSockets, {255, 200, 60}, "equip")},
                    {"B", weapon("B", "WEAPON_CROSSBOW_01", 200, json::array(), {120, 220, 255})},
                    {"C", weapon("C", "WEAPON_RIFLE_01", 100, json::array({{{"code", "opt_gold"}, {"level", 1}}}),
                                 {255, 255, 255})}};
        SharedPreference.set("weapon_inventory", map.dump());
        // The equipped weapon is kept twice, in the stored map and as text of its own, and both
        // must be the same record.
        TempPreference.set("equip", "weapon", map["A"].dump());
    }
    // The lobby behind: its background and the menu column.
    void lobbyStandIn() {
        if (auto bg = platform::newImage("resource/image/bg_main.png", platform::BaseDir::Resource, 480, 320)) {
            bg->anchorX = bg->anchorY = 0;
            bg->toBack();
            lobby.push_back(bg);
        }
        if (auto menu = platform::newImage("resource/image/bg_btn_main_menu.png", platform::BaseDir::Resource)) {
            menu->anchorX = menu->anchorY = 0;
            lobby.push_back(menu);
        }
    }
    // The holder joins `lobby` after the background and menu, so the board is drawn over them.
    // clear() removes the board before it removes this holder.
    void statusBoard() {
        lobbyStandIn();
        auto holder = platform::newGroup();
        lobby.push_back(holder);
        board = inventory::placeInStatusTab(*holder, manager());
    }
    // Replaces the card that is open. The assertion leaves this helper and not the test that
    // called it.
    void openCard(const json& record, play::WeaponViewType type = {}) {
        if (card) card->remove();
        card = popupweapon::init({manager(), type, record});
        ASSERT_TRUE(card);
    }
    // Time runs before the picture so that it does not catch the very frame of the change. The
    // check proves that a file was written; whether it looks right is for people to judge.
    void shot(const std::string& name, const std::string& lang) {
        window.advance(300);
        EXPECT_TRUE(std::filesystem::exists(window.screenshot(name + "_" + lang)));
    }
    void press(const std::shared_ptr<platform::DisplayObject>& o) {
        ASSERT_TRUE(o);
        const auto b = o->contentBounds();
        // The window is 960x640 for content of 480x320, so a pixel is twice a content unit, and
        // twice the centre is the sum of the two edges. Bounds from 100 to 140 have their centre
        // at 120, and 100 + 140 = 240 is its pixel.
        const int x = static_cast<int>(b.xMin + b.xMax), y = static_cast<int>(b.yMin + b.yMax);
        window.mouseDown(x, y);
        window.frame();
        window.mouseUp(x, y);
        window.advance(100);
    }
    void pressRow(int index) {
        auto row = board->list()->table()->rowGroup(index);
        ASSERT_TRUE(row) << index;
        const auto b = row->contentBounds();
        // Aims 20 content units inside the row's left edge instead of at its middle: a row
        // starting at x = 30 is pressed at pixel 2 * (30 + 20) = 100. Vertically it is the middle,
        // as in press().
        const int x = static_cast<int>(2 * (b.xMin + 20)), y = static_cast<int>(b.yMin + b.yMax);
        window.mouseDown(x, y);
        window.frame();
        window.mouseUp(x, y);
        window.advance(100);
    }
};

TEST_F(WeaponInventoryScreens, EveryStateInEachLanguage) {
    for (const std::string lang : {"en", "ko", "ja"}) {
        SCOPED_TRACE(lang);
        // The board on the status tab: three weapons, the equipped one marked, one highlighted.
        rest(lang);
        statusBoard();
        EXPECT_EQ(board->countText(), "3/10");
        pressRow(2);
        EXPECT_EQ(board->list()->selected(), 2);
        // The manager opened the card for the tapped row; the board shot goes without it.
        if (auto c = lobby::scenemanager::instance()->weaponPopup()) c->remove();
        shot("board_status", lang);
        // The offset is far past the end of the list, so it comes to rest at the bottom whatever
        // its length. That brings row 11 into view for the press below.
        board->list()->table()->scrollTo(-1e6);
        shot("board_locked", lang);
        // The place-purchase confirmation from the lock row.
        pressRow(11);
        EXPECT_EQ(PopUp().kind(), "default2");
        shot("board_buyplace", lang);
        PopUp().remove();

        // An unknown row.
        rest(lang);
        json map = json::parse(*SharedPreference.get("weapon_inventory"));
        // The equip date 250 falls between A's 300 and B's 200, so the unknown weapon lands in row
        // 2, which is shown()[1]. The map is stored before the board is built from it.
        map["U"] = weapon("U", "WEAPON_NOBODY_09", 250, json::array(), {200, 0, 0});
        SharedPreference.set("weapon_inventory", map.dump());
        statusBoard();
        EXPECT_TRUE(board->list()->isUnknownRow(2));
        shot("board_unknown", lang);
        openCard(board->list()->shown()[1]);
        shot("card_unknown", lang);

        // The overlay at 10/10 over the lobby, as the inventory-full check opens it.
        rest(lang);
        json full = json::object();
        // Ten records fill the ten places. None is equipped, and the item codes alternate between
        // rifle and crossbow.
        for (int i = 0; i < 10; ++i) {
            const std::string code = "F" + std::to_string(i);
            full[code] = weapon(code, i % 2 ? "WEAPON_CROSSBOW_01" : "WEAPON_RIFLE_01", 0,
                                json::array(), {255, 255, 255});
        }
        SharedPreference.set("weapon_inventory", full.dump());
        lobbyStandIn();
        // With no place free this opens a dialog, and its OK button opens the overlay. No callback
        // is needed here.
        lobby::scenemanager::instance()->checkInven(nullptr);
        ASSERT_TRUE(PopUp().isOpen());
        press(PopUp().button("ok")->button());
        auto overlay = std::dynamic_pointer_cast<InventoryBoard>(lobby::scenemanager::instance()->inventory());
        ASSERT_TRUE(overlay);
        EXPECT_EQ(overlay->countText(), "10/10");
        // The press that answered the dialog opens no card under it.
        auto shown = lobby::scenemanager::instance()->weaponPopup();
        // Passes when there is no card at all and also when a card object is left without a view.
        EXPECT_FALSE(shown && shown->viewGroup());
        shot("overlay_full", lang);
        // Its card offers only the throw-out.
        openCard(overlay->list()->shown()[0], {true, true, false});
        shot("card_getweapon", lang);
        clear();

        // The card in each button state, with three socket lines and a coloured name.
        rest(lang);
        statusBoard();
        const json list = board->list()->shown();
        openCard(list[0]);
        shot("card_equipped", lang);
        openCard(list[2]);
        shot("card_inven", lang);
        openCard(list[0], {false, false, true});
        shot("card_profil", lang);
        // The class-change dialog and the low-level notice over the card.
        openCard(list[1]);
        card->onEquip();
        EXPECT_EQ(PopUp().kind(), "default2");
        shot("card_classchange", lang);
        PopUp().remove();
        // The level drops from 3 to 1, while the new weapon is a rifle and so fits the gunner. No
        // class question comes, and the level is what stops the equip.
        TempPreference.set("shop", "PROP_VAROZ_LV", 1);
        json strong = weapon("S", "WEAPON_RIFLE_05", 0, kSockets, {255, 80, 80});
        openCard(strong);
        card->onEquip();
        EXPECT_EQ(PopUp().kind(), "default1");
        shot("card_lowlevel", lang);
        clear();
    }
}

}  // namespace
}  // namespace equipment
