// The older screens on real pixels in each language, for people to look at
// (build/screenshots/older/<screen>_<state>_<lang>.png): the help pages, the older orb picker
// and its confirmation, and the older item shop in its states with its unlock dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "battle/spritecache.h"
#include "equipment/elemental.h"
#include "equipment/help.h"
#include "equipment/oldershape.h"
#include "equipment/shop.h"
#include "foundation/addedlocalization.h"
#include "foundation/config.h"
#include "foundation/gamedata.h"
#include "foundation/popup.h"
#include "foundation/preference.h"
#include "lobby/scenemanager.h"
#include "platform/sdl/sdltestwindow.h"
#include "tests/play/playfixture.h"

namespace equipment {
namespace {

using foundation::SharedPreference;
using foundation::TempPreference;
using nlohmann::json;

// Builds the texts in the shape that localizationDataChange takes, one object per language under
// "app". A file that cannot be parsed gives a discarded value rather than an exception.
json serverTexts() {
    json app = json::object();
    for (const char* lang : {"en", "ko", "ja"}) {
        std::ifstream in(std::string(VAROZ_SERVER_DATA_DIR) + "/texts/" + lang + ".json");
        app[lang] = json::parse(in, nullptr, false);
    }
    return {{"app", app}};
}

// Fixture with a real window and a private set of folders. Members are built in order, so the
// window and the folder exist when the constructor body connects them; the host is made last, once
// the catalogue, texts and scene manager are in place.
struct OlderScreens : ::testing::Test {
    platform::sdl::SdlTestWindow window{{.width = 960, .height = 640, .suite = "older"}};
    std::filesystem::path temp = [] {
        // mkdtemp writes the unique name over the X characters in place, so the pattern has to be
        // a writable array and not a string literal.
        char pattern[] = "/tmp/varoz-older-screens-XXXXXX";
        return std::filesystem::path(mkdtemp(pattern));
    }();
    std::shared_ptr<OlderScreenHost> host;

    OlderScreens() {
        auto& rt = window.rt();
        // The folders are redirected before the preferences are loaded, so the run starts from an
        // empty store and leaves a player's saved files untouched.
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
        foundation::gamedata::install(play::testing::serverCatalogue());
        foundation::localizationDataChange(serverTexts());
        lobby::scenemanager::reset();
        lobby::scenemanager::load();
        host = OlderScreenHost::create();
    }
    ~OlderScreens() override {
        // Screens and pop-ups close while the scene manager and catalogue still exist. The globals
        // are then put back, including the language, so that a later suite in the same process is
        // not affected.
        host->closeAll();
        foundation::PopUp().remove();
        lobby::scenemanager::reset();
        foundation::gamedata::install({});
        SharedPreference.set("language", nullptr);
        battle::SpriteCache::reset();
        // The error_code form reports a failed removal instead of throwing, which matters in a
        // destructor, where an exception would end the program.
        std::error_code ec;
        std::filesystem::remove_all(temp, ec);
    }

    // Brings back a known starting point before each group of pictures. The language is stored
    // first and then applied by languageCheck, and the wipe removes owned orbs and filled slots
    // from the group before. The 12000 gold keeps purchases from being stopped for lack of money.
    void rest(const std::string& lang) {
        host->closeAll();
        foundation::PopUp().remove();
        SharedPreference.set("language", lang);
        foundation::languageCheck();
        TempPreference.clearAll();
        TempPreference.set("info", "gold", 12000);
        TempPreference.set("equip", "elemental", "NONE");
    }
    void shot(const std::string& name, const std::string& lang) {
        // Gives animations time to finish before the picture is taken. The language is added to
        // the name, as in help_page1_en, so the three rounds do not overwrite each other.
        window.advance(300);
        EXPECT_TRUE(std::filesystem::exists(window.screenshot(name + "_" + lang)));
    }
    void press(const std::shared_ptr<platform::DisplayObject>& o) {
        ASSERT_TRUE(o);
        const auto b = o->contentBounds();
        // A tap is a touch down and a touch up at the same point with the same id, with time
        // advanced between and after them so the screen handles each one.
        window.rt().postTouch({platform::TouchPhase::Began, (b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2, 1});
        window.advance(50);
        window.rt().postTouch({platform::TouchPhase::Ended, (b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2, 1});
        window.advance(100);
    }
    void press(const std::shared_ptr<foundation::CustomButton>& b) {
        ASSERT_TRUE(b);
        // A CustomButton is a wrapper; the touch goes to the display object inside it.
        press(b->button());
    }
};

// Walks each screen through its states in three languages. The checks only make sure that the
// intended state was reached and that a picture was written; how it looks is for a person to
// judge.
TEST_F(OlderScreens, EveryStateInEachLanguage) {
    for (const std::string lang : {"en", "ko", "ja"}) {
        SCOPED_TRACE(lang);
        rest(lang);
        auto help = std::dynamic_pointer_cast<HelpDialog>(host->open("help"));
        ASSERT_TRUE(help);
        shot("help_page1", lang);
        // Two presses go from page 1 to 3, and two more from 3 to 5. Pages 2 and 4 are passed
        // without a picture.
        press(help->view()->button("next"));
        press(help->view()->button("next"));
        EXPECT_EQ(help->page(), 3);
        shot("help_page3", lang);
        press(help->view()->button("next"));
        press(help->view()->button("next"));
        EXPECT_EQ(help->page(), 5);
        shot("help_page5", lang);

        rest(lang);
        // One orb is owned beforehand, so that the picture shows an owned orb beside ones still
        // for sale.
        TempPreference.set("shop", "PROP_VAROZ_ICE", 1);
        auto picker = std::dynamic_pointer_cast<OlderOrbPicker>(host->open("elemental"));
        ASSERT_TRUE(picker);
        shot("elemental_oneowned", lang);
        press(picker->view()->button("buy_PROP_VAROZ_FIRE"));
        ASSERT_TRUE(foundation::PopUp().isOpen());
        EXPECT_EQ(foundation::PopUp().kind(), "wakeup");
        shot("elemental_wakeup", lang);

        rest(lang);
        // Set before the shop is opened, so that it starts with one filled slot to press and
        // another still locked.
        TempPreference.set("shop", "slot_1", "ITEM_SHOP_BARRIER");
        auto shop = std::dynamic_pointer_cast<OlderShop>(host->open("shop"));
        ASSERT_TRUE(shop);
        shot("shop_open", lang);
        press(shop->btnItem("ITEM_SHOP_HGRANADE"));
        shot("shop_item", lang);
        press(shop->btnSlot("default"));
        shot("shop_fullslot", lang);
        press(shop->btnSlot("lock"));
        shot("shop_lock", lang);
        press(shop->btn("unlock"));
        ASSERT_TRUE(foundation::PopUp().isOpen());
        EXPECT_EQ(foundation::PopUp().kind(), "unlock");
        shot("shop_unlockdialog", lang);
    }
}

}  // namespace
}  // namespace equipment
