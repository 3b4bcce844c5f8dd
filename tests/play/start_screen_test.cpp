// Pictures of the start road for people to look at, in every language: the start screen, its
// dialogs, the preloader's bar (build/screenshots/start/) and the pause screen over a battle
// (build/screenshots/pause/). Touches go in as mouse events through SDL's queue.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "battle/services.h"
#include "battle/spritecache.h"
#include "foundation/addedlocalization.h"
#include "foundation/gamedata.h"
#include "foundation/popup.h"
#include "foundation/preference.h"
#include "foundation/random.h"
#include "platform/sdl/sdltestwindow.h"
#include "play/battleground.h"
#include "play/imagecachemanager.h"
#include "play/pause.h"
#include "play/playfixture.h"
#include "play/start.h"
#include "play/start_manager.h"

namespace play::testing {
namespace {

using foundation::SharedPreference;
using foundation::TempPreference;

// The codes serve as preference values, as keys of the text table and as parts of file names. The
// loops copy them into std::string so that they can be joined with +.
const char* const kLanguages[] = {"en", "ko", "ja"};

// The shell keeps its documents under XDG_DATA_HOME; the texts installed below are stored
// there, so the pictures' process gets a folder of its own.
bool ownDataFolder() {
    // The static makes the lambda run once per process, so later tests share the folder of the
    // first. mkdtemp replaces the X's in place, which is why the template is a writable array.
    static const bool done = [] {
        char tmpl[] = "/tmp/varoz-start-screens-XXXXXX";
        if (const char* dir = mkdtemp(tmpl)) setenv("XDG_DATA_HOME", dir, 1);
        return true;
    }();
    return done;
}

// The local server's text table, as the text download installs it.
void installTexts() {
    const std::filesystem::path dir = std::filesystem::path(VAROZ_SERVER_DATA_DIR) / "texts";
    nlohmann::json app = nlohmann::json::object();
    for (const char* l : kLanguages) {
        std::ifstream in(dir / (std::string(l) + ".json"));
        // With exceptions switched off, a text file that cannot be parsed gives a discarded value
        // here instead of ending the run with a throw.
        app[l] = nlohmann::json::parse(in, nullptr, false);
    }
    foundation::localizationDataChange({{"app", app}});
}

void useLanguage(const std::string& language) {
    // Setting the preference is not enough: languageCheck() makes the running program take it up.
    SharedPreference.set("language", language);
    foundation::languageCheck();
}

// Members are built in the order they stand, so the data folder is set before the window starts
// the shell. They go in reverse after the destructor's body, which therefore removes the screen
// and the dialog while the window still exists.
class StartScreens : public ::testing::Test {
  public:
    bool folder = ownDataFolder();
    platform::sdl::SdlTestWindow window{{.width = 960, .height = 640, .suite = "start"}};
    std::shared_ptr<TestManager> manager = std::make_shared<TestManager>();
    std::shared_ptr<StartScreen> screen;

    ~StartScreens() override {
        if (screen) screen->remove();
        foundation::PopUp().remove();
        lobby::scenemanager::reset();
        // The language is a shared preference and outlives the test, so it is put back for the
        // next one.
        useLanguage("en");
        auto& g = foundation::sceneGlobals();
        g.GAME_START = g.BACK_KEY = true;
    }
    // Leaves a new player's values: five hearts, the first stage open, level 1 and no extra item
    // slot. clearAll() comes before the values are set, so nothing from the previous language's
    // pass stays behind.
    void account(const std::string& language) {
        installTexts();
        useLanguage(language);
        TempPreference.clearAll();
        loadSceneManager();
        foundation::gamedata::install(serverCatalogue());
        TempPreference.set("info", "gold", "3000");
        TempPreference.set("info", "heart", "5");
        TempPreference.set("game", "STAGE_ZOMBIEHILL_01", "1");
        TempPreference.set("shop", "PROP_VAROZ_LV", "1");
        TempPreference.set("shop", "PROP_USER_ITEMSLOT", "0");
    }
    // Also used to reopen within a test: the old screen and its dialog go first, and the new
    // screen is built from the values stored by then.
    void open() {
        if (screen) screen->remove();
        foundation::PopUp().remove();
        manager = std::make_shared<TestManager>();
        screen = start::init(manager);
        window.advance(100);
    }
    // Bounds are in content units and the mouse in window pixels, so the centre is multiplied by
    // the scale: a centre at 120 becomes pixel 240 at scale 2. The frame between down and up lets
    // the press be handled before the release.
    void click(const std::shared_ptr<platform::DisplayObject>& object) {
        ASSERT_TRUE(object);
        const auto b = object->contentBounds();
        const double scale = window.rt().contentScale();
        const int x = static_cast<int>((b.xMin + b.xMax) / 2 * scale);
        const int y = static_cast<int>((b.yMin + b.yMax) / 2 * scale);
        window.mouseDown(x, y);
        window.frame();
        window.mouseUp(x, y);
        window.advance(100);
    }
    void click(const std::shared_ptr<foundation::CustomButton>& b) {
        ASSERT_TRUE(b);
        click(b->button());
    }
    void shot(const std::string& name) {
        window.frame();
        EXPECT_TRUE(std::filesystem::exists(window.screenshot(name))) << name;
    }
    static bool perLanguage(const std::shared_ptr<foundation::CustomButton>& b,
                            const std::string& language) {
        const std::string file = b->noneImage()->file();
        const std::string tag = language == "en" ? ".png" : "_" + language + "@2x.png";
        return file.find(language == "en" ? "@2x.png" : tag) != std::string::npos &&
               (language != "en" || (file.find("_ko") == std::string::npos &&
                                     file.find("_ja") == std::string::npos));
    }
};

TEST_F(StartScreens, NewAccountAndEveryStageOpen) {
    // perLanguage() looks for the @2x files, and the 960 by 640 window stands for 480 by 320
    // content units; both depend on this scale.
    ASSERT_EQ(window.rt().contentScale(), 2);
    for (const std::string l : kLanguages) {
        account(l);
        open();
        EXPECT_EQ(screen->selectItem, "default");
        EXPECT_TRUE(perLanguage(screen->mode.btnMode.at("STAGE_ZOMBIEHILL_01"), l)) << l;
        EXPECT_TRUE(perLanguage(screen->item.btnUi.at("sell"), l)) << l;
        shot("new_account_" + l);

        for (const auto& row : foundation::sceneGlobals().GAMEMODE)
            TempPreference.set("game", row.code, "1");
        // One extra slot makes two, and the next two lines fill both.
        TempPreference.set("shop", "PROP_USER_ITEMSLOT", "1");
        TempPreference.set("shop", "slot_1", "ITEM_SHOP_BLOOD50");
        TempPreference.set("shop", "slot_2", "ITEM_SHOP_BARRIER");
        TempPreference.set("info", "gold", "1234567");
        open();
        // This item is in neither slot, so the selection shown comes from the click in the item
        // list.
        click(screen->item.btnItem.at("ITEM_SHOP_HGRANADE"));
        EXPECT_EQ(screen->selectItem, "ITEM_SHOP_HGRANADE");
        EXPECT_FALSE(screen->itemName->text().empty());
        shot("every_stage_open_" + l);
    }
}

TEST_F(StartScreens, DialogsOverTheScreen) {
    for (const std::string l : kLanguages) {
        account(l);
        open();
        // The locked slot has to be selected first; the unlock button then acts on it.
        click(screen->item.btnSlot.at("lock"));
        click(screen->item.btnUi.at("unlock"));
        ASSERT_EQ(foundation::PopUp().kind(), "unlock");
        shot("unlock_dialog_" + l);
        click(foundation::PopUp().button("cancel"));
        EXPECT_FALSE(foundation::PopUp().isOpen());

        click(screen->item.btnUi.at("level_up"));
        ASSERT_EQ(foundation::PopUp().kind(), "default2");
        shot("level_up_confirm_" + l);
        click(foundation::PopUp().button("cancel"));

        // The screen was opened with five hearts and stays open, so the dialog below proves that
        // the tap reads the store anew. The dialog is left open here: the next pass's open() or
        // the destructor removes it.
        TempPreference.set("info", "heart", "0");
        click(screen->mode.btnMode.at("STAGE_ZOMBIEHILL_01"));
        ASSERT_EQ(foundation::PopUp().kind(), "noheart");
        shot("noheart_" + l);
    }
}

TEST_F(StartScreens, MaxLevelBar) {
    for (const std::string l : kLanguages) {
        account(l);
        TempPreference.set("shop", "PROP_VAROZ_LV", "20");
        open();
        // The text is the same in all three languages, unlike the pictures around it.
        EXPECT_EQ(screen->levelPrice->text(), "MAX LEVEL");
        shot("max_level_" + l);
    }
}

TEST_F(StartScreens, PreloaderBarHalfWay) {
    for (const std::string l : kLanguages) {
        account(l);
        // Images kept from an earlier pass would leave the preloader with little to load and no
        // half-way point to catch.
        battle::SpriteCache::reset();
        bool done = false;
        imagecachemanager::doIamgeCache([&] { done = true; });
        for (int i = 0; i < 400; ++i) {
            window.frame();
            auto p = imagecachemanager::progress();
            // Doubling the value avoids a rounded half: with a total of 91 the loop stops at 46,
            // not at 45. The 400 frames are a limit, so a stuck preloader fails below instead of
            // hanging.
            if (p && p->value * 2 >= p->total) break;
        }
        window.advance(50);
        auto p = imagecachemanager::progress();
        ASSERT_TRUE(p);
        EXPECT_GE(p->value * 2, p->total);
        EXPECT_FALSE(done);
        shot("preload_half_" + l);
        // Gives the load time to finish within this pass, since the callback refers to the pass's
        // own done variable.
        window.advance(3000);
        EXPECT_TRUE(done);
    }
    battle::SpriteCache::reset();
}

// Has no fixture, so it sets the data folder before the window and cleans up at the end by itself.
// One window serves all the languages, and each pass removes its pause screen and battle.
TEST(PauseScreens, OverABattle) {
    ownDataFolder();
    battle::SpriteCache::reset();
    platform::sdl::SdlTestWindow window({.width = 960, .height = 640, .suite = "pause"});
    auto manager = std::make_shared<TestManager>();
    for (const std::string l : kLanguages) {
        useLanguage(l);
        // The same seed for each language keeps the random parts of the battle alike, so the
        // pictures can be compared.
        foundation::seedRandom(9);
        TempPreference.clearAll();
        loadSceneManager();
        foundation::gamedata::install(sceneCatalogue("STAGE_ZOMBIEHILL_01"));
        TempPreference.set("game", "stage", "STAGE_ZOMBIEHILL_01");
        TempPreference.set("equip", "class", "PROP_VAROZ_CLASS_GUNNER");
        // Swallows the battle's sounds; the sink is taken out again after the loop.
        battle::setSoundSink([](const std::string&) {});
        battleground::create(manager);
        window.advance(3000);
        // The HUD's pause area, top left.
        window.mouseDown(40, 40);
        window.frame();
        window.mouseUp(40, 40);
        window.advance(100);
        auto screen = pause::screen();
        ASSERT_TRUE(screen && screen->isOpen()) << l;
        const std::string file = screen->views()->button("resume")->noneImage()->file();
        // English file names carry no language tag, so there is nothing to look for in that pass.
        if (l != "en") EXPECT_NE(file.find("_" + l), std::string::npos) << file;
        window.frame();
        EXPECT_TRUE(std::filesystem::exists(window.screenshot("pause_" + l)));
        pause::remove();
        battleground::remove();
    }
    battle::setSoundSink({});
    battle::SpriteCache::reset();
    lobby::scenemanager::reset();
    useLanguage("en");
}

}  // namespace
}  // namespace play::testing
