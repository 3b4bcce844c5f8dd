// The status tab, the class picker, the ability and elemental picker and the gamble tab on real
// pixels in each language, for people to look at
// (build/screenshots/equipment/<screen>_<state>_<lang>.png). The real scene manager answers the
// screens' checks, so its dialogs are the ones a player sees.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "battle/spritecache.h"
#include "equipment/characterclass.h"
#include "equipment/gamble.h"
#include "equipment/special.h"
#include "equipment/screens.h"
#include "equipment/status.h"
#include "foundation/addedlocalization.h"
#include "foundation/config.h"
#include "foundation/gamedata.h"
#include "foundation/popup.h"
#include "foundation/preference.h"
#include "foundation/random.h"
#include "foundation/sceneglobals.h"
#include "lobby/scenemanager.h"
#include "platform/sdl/sdltestwindow.h"
#include "tests/play/playfixture.h"

namespace equipment {
namespace {

using foundation::SharedPreference;
using foundation::TempPreference;
using nlohmann::json;

// Parsing runs with exceptions turned off, so a missing or malformed language file gives a
// discarded value here instead of throwing. The result is nested under "app" and then the language
// code, the shape that localizationDataChange is given.
json serverTexts() {
    json app = json::object();
    for (const char* lang : {"en", "ko", "ja"}) {
        std::ifstream in(std::string(VAROZ_SERVER_DATA_DIR) + "/texts/" + lang + ".json");
        app[lang] = json::parse(in, nullptr, false);
    }
    return {{"app", app}};
}

// One equipped rifle, used both as the only entry of the inventory and as the weapon in hand, so
// the two records agree.
const json kWeapon = {{"code", "W1"},           {"itemCode", "WEAPON_RIFLE_03"}, {"type1", "WEAPON"},
                      {"type2", "rifle"},       {"damage_value", 900},          {"socket", json::array()},
                      {"color", json::array({1, 2, 3})}, {"status", "equip"}};

// Sets up a window, a temporary directory tree and a fresh scene manager for the test, and tears
// them down again. At most one screen is held at a time, and rest brings the stored values back to
// a known start before the next is built.
struct EquipmentScreens : ::testing::Test {
    // Declared first, the window exists before the constructor body asks for its runtime, and it
    // is destroyed after the other members.
    platform::sdl::SdlTestWindow window{{.width = 960, .height = 640, .suite = "equipment"}};
    std::filesystem::path temp = [] {
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/varoz-equipment-screens-XXXXXX";
        return std::filesystem::path(mkdtemp(pattern));
    }();
    std::shared_ptr<play::SceneObject> screen;

    EquipmentScreens() {
        auto& rt = window.rt();
        // The three directories are redirected before preferences are loaded, so a run starts from
        // empty ones and leaves the user's own files alone.
        rt.setBaseDirectory(platform::BaseDir::Documents, temp / "documents");
        rt.setBaseDirectory(platform::BaseDir::Caches, temp / "caches");
        rt.setBaseDirectory(platform::BaseDir::Temporary, temp / "tmp");
        for (const char* d : {"documents", "caches", "tmp"}) std::filesystem::create_directories(temp / d);
        foundation::config().deviceId = "0123456789abcdef0123456789abcdef";
        foundation::config().manifestLabel = "varoz-ledger";
        foundation::config().manifestVersion = "1";
        SharedPreference.load();
        TempPreference.clearAll();
        battle::SpriteCache::reset();
        // A fixed seed makes the random draws repeat, so pictures from two runs can be compared.
        foundation::seedRandom(4);
        foundation::gamedata::install(play::testing::serverCatalogue());
        foundation::localizationDataChange(serverTexts());
        lobby::scenemanager::reset();
        lobby::scenemanager::load();
        registerScreens();  // the status tab's right half is the real weapon inventory
    }
    ~EquipmentScreens() override {
        // The screen and any dialog are closed while the manager they report to still exists.
        close();
        foundation::PopUp().remove();
        lobby::scenemanager::reset();
        foundation::gamedata::install({});
        SharedPreference.set("language", nullptr);
        battle::SpriteCache::reset();
        std::error_code ec;
        // With an error code passed in, a failed removal does not throw, which would end the
        // program from inside a destructor.
        std::filesystem::remove_all(temp, ec);
    }

    foundation::Delegate manager() { return foundation::Delegate(lobby::scenemanager::instance()); }
    void close() {
        foundation::PopUp().remove();
        // The screen may already be gone, since rest and the destructor both come through here.
        if (screen) screen->remove();
        screen.reset();
    }
    void rest(const std::string& lang) {
        close();
        SharedPreference.set("language", lang);
        // The inventory is kept as JSON text, an object keyed by weapon code. It and the language
        // are shared preferences, so the clearing of temporary ones below leaves them in place.
        SharedPreference.set("weapon_inventory", json({{"W1", kWeapon}}).dump());
        TempPreference.clearAll();
        // The gold is enough for the purchases to reach their confirmation dialogs. A test that
        // wants other values has to set them after this call, because the clearing above would
        // wipe them.
        TempPreference.set("info", "gold", 12000);
        TempPreference.set("info", "user_name", "Guest");
        TempPreference.set("shop", "PROP_VAROZ_LV", 5);
        TempPreference.set("equip", "class", "PROP_VAROZ_CLASS_GUNNER");
        TempPreference.set("equip", "ability", "PROP_VAROZ_BERSERK");
        TempPreference.set("equip", "elemental", "PROP_VAROZ_FIRE");
        TempPreference.set("equip", "weapon", kWeapon.dump());
    }
    void shot(const std::string& name, const std::string& lang) {
        // The wait gives the screen time to settle before the picture is taken. Only the existence
        // of the file is checked, and what it shows is left to the person looking.
        window.advance(400);
        EXPECT_TRUE(std::filesystem::exists(window.screenshot(name + "_" + lang)));
    }
    // Presses the middle of an object.
    void press(const std::shared_ptr<platform::DisplayObject>& o) {
        // A failed assertion leaves only this helper, and the calling test carries on with its
        // next line.
        ASSERT_TRUE(o);
        const auto b = o->contentBounds();
        window.rt().postTouch({platform::TouchPhase::Began, (b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2, 1});
        // Some time passes between the two touches so that the press is seen on a frame of its own
        // before it is released.
        window.advance(50);
        window.rt().postTouch({platform::TouchPhase::Ended, (b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2, 1});
        window.advance(100);
    }
};

TEST_F(EquipmentScreens, EveryScreenInEachLanguage) {
    for (const std::string lang : {"en", "ko", "ja"}) {
        SCOPED_TRACE(lang);
        rest(lang);
        auto tab = StatusTab::init(manager());
        // The typed pointer is for the checks, while screen holds the same object so that close
        // can remove it.
        screen = tab;
        ASSERT_TRUE(tab->panel()->weaponIcon());
        ASSERT_TRUE(tab->panel()->figure());
        // The one child is the weapon inventory, which is there because the constructor registered
        // the real screens.
        EXPECT_EQ(tab->boardSlot()->numChildren(), 1u);
        shot("status_level5_" + std::string("weapon"), lang);

        rest(lang);
        // Level 20 is the highest, so the level-up text gives way to a fixed label. The long names
        // below make the panel build its separate name group.
        TempPreference.set("shop", "PROP_VAROZ_LV", 20);
        TempPreference.set("info", "user_name", "김민준 가나다라마바사아");
        TempPreference.set("info", "user_first_name", "가나다라마바사아");
        TempPreference.set("info", "user_last_name", "김민준");
        tab = StatusTab::init(manager());
        screen = tab;
        EXPECT_EQ(tab->panel()->view()->as<platform::Text>("textCharLevelUp")->text(), "MAX LEVEL");
        ASSERT_TRUE(tab->panel()->nameGroup());
        shot("status_level20_twolines", lang);

        rest(lang);
        screen = ClassPicker::init(manager());
        shot("characterclass_rest", lang);

        rest(lang);
        // Ice is owned while fire is the element in use, so the picker shows both kinds of entry
        // in one picture.
        TempPreference.set("shop", "PROP_VAROZ_ICE", 1);
        auto picker = SpecialPicker::init(manager(), "elemental");
        screen = picker;
        shot("special_elemental", lang);
        press(picker->view()->button("buy_PROP_VAROZ_FIRE")->button());
        ASSERT_TRUE(foundation::PopUp().isOpen());
        shot("special_confirm", lang);

        rest(lang);
        screen = SpecialPicker::init(manager(), "ability");
        shot("special_ability", lang);

        rest(lang);
        auto gamble = GambleTab::init(manager());
        screen = gamble;
        shot("gamble_rest", lang);
        press(gamble->view()->button("btnBox3")->button());
        ASSERT_TRUE(foundation::PopUp().isOpen());
        shot("gamble_confirm", lang);
        // The gold drops from 12000 to 100 while the confirmation is already open. Pressing ok
        // therefore has to check the amount again, and the dialog that follows is of the kind
        // "nogold".
        TempPreference.set("info", "gold", 100);
        press(foundation::PopUp().button("ok")->button());
        ASSERT_TRUE(foundation::PopUp().isOpen());
        EXPECT_EQ(foundation::PopUp().kind(), "nogold");
        shot("gamble_nogold", lang);
    }
}

}  // namespace
}  // namespace equipment
