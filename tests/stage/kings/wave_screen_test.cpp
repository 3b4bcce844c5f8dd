// The wave director's pictures on real pixels, for people to look at
// (build/screenshots/stage/): the HUD with "12s" and the wave number, the three king banners
// half-way, the blinking warning and the day-to-night fade half-way.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "foundation/preference.h"
#include "foundation/random.h"
#include "platform/sdl/sdltestwindow.h"
#include "stage/createbackground.h"
#include "stage/stagemanager.h"
#include "stage/tablebuilder.h"
#include "stage/wave.h"

namespace stage {
namespace {

using foundation::TempPreference;

struct WaveScreens {
    WaveScreens() {
        stageManager().reset();
        TempPreference.set("game", "stage", "STAGE_ZOMBIEHILL_01");
        TempPreference.set("game", "wavecount", 3);
        foundation::seedRandom(3);
        background = DayNightBackground::create();
        director = wave::create(T{});
    }
    ~WaveScreens() {
        director->remove();
        background->remove();
        stageManager().remove();
        TempPreference.set("game", "stage", nullptr);
        TempPreference.set("game", "wavecount", nullptr);
    }
    platform::sdl::SdlTestWindow window{{.width = 480, .height = 320, .suite = "stage"}};
    std::shared_ptr<DayNightBackground> background;
    std::shared_ptr<WaveDirector> director;
};

TEST(KingScreens, WaveHudAndTheDayToNightFade) {
    WaveScreens s;
    s.director->showWave(12);
    s.window.advance(50);
    EXPECT_TRUE(std::filesystem::exists(s.window.screenshot("wave_hud")));
    s.background->onChange();
    s.background->bgNow()->toFront();
    s.window.advance(1500);
    EXPECT_TRUE(std::filesystem::exists(s.window.screenshot("day_night_fade")));
}

TEST(KingScreens, KingBannersHalfWay) {
    WaveScreens s;
    for (const char* text : {"RICH KING!!", "PIG KING!!", "SKULL KING!!"}) {
        foundation::scriptRandom({2, 3});  // in from the centre, out to the right
        s.director->textGlimmer(T{{"text", text}});
        // Every character in and at rest: 1000 + 40 n + 750 ms.
        s.window.advance(1000 + 40.0 * std::string(text).size() + 800);
        std::string name = std::string("banner_") + text;
        for (auto& c : name) c = c == ' ' || c == '!' ? '_' : static_cast<char>(std::tolower(c));
        EXPECT_TRUE(std::filesystem::exists(s.window.screenshot(name)));
        if (auto b = s.director->banner()) b->removeSelf();
    }
}

TEST(KingScreens, BlinkingWarning) {
    WaveScreens s;
    TempPreference.set("game", "wavecount", 4);
    foundation::scriptRandom({2});
    s.director->play();  // wave 5, roll 2: the warning
    s.window.advance(50);
    EXPECT_TRUE(std::filesystem::exists(s.window.screenshot("wave_warning")));
}

}  // namespace
}  // namespace stage
