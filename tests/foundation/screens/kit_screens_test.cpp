// The dialog kinds, the letterbox and the real mixer, on the SDL shell with its software
// renderer and the generated stand-in assets; screenshots go to <build>/screenshots/kit/.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "foundation/addeddisplay.h"
#include "foundation/addedlocalization.h"
#include "foundation/gamedata.h"
#include "foundation/popup.h"
#include "foundation/preference.h"
#include "foundation/sceneglobals.h"
#include "foundation/soundobject.h"
#include "platform/runtime.h"
#include "platform/sdl/sdlaudio.h"
#include "platform/sdl/sdltestwindow.h"

using namespace foundation;

namespace {

// The second item slot as the catalogue files it.
void installSlotCatalogue() {
    gamedata::Catalogue c;
    c.versions["PROP_USER_ITEMSLOT"] = {
        {"code", "PROP_USER_ITEMSLOT"},
        {"type", "slot"},
        {"price", 1000},
        {"data",
         {{"name", {{"en", "Item slot"}, {"ko", "아이템 슬롯"}, {"ja", "アイテムスロット"}}},
          {"description", {{"en", "A second slot"}}}}}};
    gamedata::install(c);
}

// The window is a member, so it exists before the constructor body installs the catalogue and
// outlives the destructor body that removes the dialog. The catalogue and the language belong to
// the whole process, so both are put back for the tests that follow.
struct KitScreens : ::testing::Test {
    platform::sdl::SdlTestWindow window{{.width = 960, .height = 640, .suite = "kit"}};

    KitScreens() { installSlotCatalogue(); }
    ~KitScreens() override {
        PopUp().remove();
        gamedata::install({});
        SharedPreference.set("language", "en");
    }
};

// Each init follows the last with no remove between them, so this also covers one dialog taking
// the place of another. The dialog left at the end is removed by the fixture.
TEST_F(KitScreens, DialogKindsInEveryLanguage) {
    // A 960 by 640 window over 480 by 320 content gives 2. The "@2x" checks below depend on it, so
    // the test stops here if it differs.
    ASSERT_EQ(window.rt().contentScale(), 2);
    struct Kind {
        const char* name;
        const char* type;
        const char* file;
    } kinds[] = {{"default1", nullptr, "default1"}, {"default2", nullptr, "default2"},
                 {"wakeup", nullptr, "wakeup"},     {"nogold", nullptr, "nogold"},
                 {"noheart", nullptr, "noheart"},   {"tutorial", "main", "tutorial"},
                 {"unlock", nullptr, "unlock"}};
    int written = 0;
    for (const char* l : {"en", "ko", "ja"}) {
        SharedPreference.set("language", l);
        for (const auto& k : kinds) {
            PopUpParams p;
            p.name = k.name;
            // The language is passed here as well as set in the preference: the message takes it
            // from the argument, the rest of the dialog from the preference.
            p.msg = localization("app_download_wifi_notice_message", nullptr, l);
            if (k.type) p.type = k.type;
            PopUp().init(p);
            window.frame();
            const std::string what = std::string(k.file) + "_" + l;
            // The "@2x" twins are drawn at content scale 2.
            EXPECT_NE(PopUp().board()->file().find("@2x"), std::string::npos) << what;
            auto shot = window.screenshot("popup_" + what);
            EXPECT_TRUE(std::filesystem::exists(shot)) << what;
            ++written;
            // The veil darkens the corners; the board is lit.
            auto corner = window.pixel(10, 10);
            // The sum of three channels runs to 765, so below 60 means under 20 a channel on
            // average.
            EXPECT_LT(corner.r + corner.g + corner.b, 60) << what;
        }
    }
    // Three languages times seven kinds. It counts passes through the loop, since a failed EXPECT
    // does not leave it.
    EXPECT_EQ(written, 21);
    // The ko default2 asks for the Korean buttons.
    SharedPreference.set("language", "ko");
    // No message or type is given; the button files depend only on the kind and the language set
    // just above.
    PopUp().init({.name = "default2"});
    EXPECT_NE(PopUp().button("ok")->noneImage()->file().find("btn_ok_109x40_ko@2x.png"),
              std::string::npos);
    EXPECT_NE(PopUp().button("cancel")->noneImage()->file().find("btn_cancel_ko@2x.png"),
              std::string::npos);
}

// The scale is the smaller of 1280/480 and 720/320, which is 2.25, so the content is 1080 pixels
// wide with 100 pixels of margin on each side. Pixel x = 20 lies in the left margin and x = 640 in
// the middle.
TEST(KitLetterbox, WideWindowShowsBarsAboveTheScreen) {
    platform::sdl::SdlTestWindow window{{.width = 1280, .height = 720, .suite = "kit"}};
    loadAddedDisplay();
    // A screen drawn later, reaching into the margins.
    auto back = platform::newRect(240, 160, 700, 400);
    // The rectangle is centred at 240 and 700 wide, so it runs from -110 to 590 and covers both
    // margins. Without bars on top, the margin pixel would show this colour.
    back->setFillColor(120, 160, 200);
    window.frame();
    window.screenshot("letterbox_16x9");
    auto margin = window.pixel(20, 360);
    auto inside = window.pixel(640, 360);
    EXPECT_LT(margin.r + margin.g + margin.b, 10);
    EXPECT_EQ(inside.b, 200);
}

TEST(KitLetterbox, ContentShapedWindowHasNoBars) {
    platform::sdl::SdlTestWindow window{{.width = 960, .height = 640, .suite = "kit"}};
    loadAddedDisplay();
    auto back = platform::newRect(240, 160, 480, 320);
    back->setFillColor(120, 160, 200);
    window.frame();
    EXPECT_EQ(window.pixel(1, 1).b, 200);
    auto bars = letterboxBars();
    ASSERT_TRUE(bars);
    // The bars object exists even when nothing needs covering; its children then have no area. The
    // product is zero if either side is zero, whichever way a bar collapses.
    for (std::size_t i = 0; i < bars->numChildren(); ++i)
        EXPECT_EQ(
            bars->child(i)->contentBounds().width() * bars->child(i)->contentBounds().height(), 0);
}

// The listener writes to a plain vector with no lock, which holds only because the end of a play
// is reported from window.frame() on this thread.
TEST(KitSound, MixerPlayEndsOnTheGameThread) {
    platform::sdl::SdlTestWindow window{{.suite = "kit"}};
    std::vector<std::string> warnings;
    std::shared_ptr<platform::Audio> audio =
        platform::sdl::openAudio(true, "dummy", window.rt().clock(), window.rt(), {},
                                 [&](const std::string& w) { warnings.push_back(w); });
    ASSERT_TRUE(audio);
    // openAudio gives an object even when no device opens, and audible() tells the two apart. The
    // skip comes before setAudio, so there is nothing to undo.
    if (!audio->audible()) GTEST_SKIP() << "no SDL audio device: " << warnings.front();
    setAudio(audio);
    sceneGlobals().SOUND_EFFECT = true;
    const auto gameThread = std::this_thread::get_id();
    std::vector<std::thread::id> ended;
    auto click = SoundObject::create(
        {.fileName = "resource/sound/ui_button.wav", .listener = [&](const SoundCompletion& c) {
             EXPECT_EQ(c.fileName, "resource/sound/ui_button.wav");
             ended.push_back(std::this_thread::get_id());
         }});
    ASSERT_TRUE(click->play());
    // The mixer runs in real time, so the wait uses the steady clock. If the end is never
    // reported, the loop gives up after five seconds and the size check below fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ended.empty() && std::chrono::steady_clock::now() < deadline) {
        window.frame();
        SDL_Delay(2);
    }
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_TRUE(ended[0] == gameThread);
    click.reset();
    setAudio(nullptr);
}

}  // namespace
