// Pictures of the box opening for people to look at (build/screenshots/results/): mid-reveal
// and at its end with the buttons, for a weapon with three options, one of them negative.
#include <gtest/gtest.h>

#include "foundation/addedlocalization.h"
#include "foundation/gamedata.h"
#include "foundation/preference.h"
#include "platform/sdl/sdltestwindow.h"
#include "play/boxopen.h"
#include "play/playfixture.h"
#include "play/scoreboard_fixture.h"

namespace play::testing {
namespace {

// Shows the box opening once per language on a single window, each time building it, taking one
// picture partway and one at the end, then removing it. The assertions cover only that the
// weapon's views were built, when the buttons turn visible and that the picture files exist; how
// the pictures look is left to the person viewing them.
TEST(ResultsScreen, TheBoxOpening) {
    platform::sdl::SdlTestWindow window({.width = 960, .height = 640, .suite = "results"});
    TempPreference.clearAll();
    foundation::gamedata::install(serverCatalogue());
    foundation::localizationDataChange(serverTexts());
    const json weapon = {
        {"code", "W1-1"},
        {"itemCode", "WEAPON_RIFLE_03"},
        {"type1", "WEAPON"},
        {"type2", "rifle"},
        {"damage_value", 0.05},
        {"color", {235, 255, 0}},
        {"socket",
         {{{"code", "opt_absolute_attack"}, {"level", 4}, {"gap", 2}, {"type", "absolute_attack"}},
          {{"code", "opt_anti_relative_attack"},
           {"level", 2},
           {"gap", 0},
           {"type", "anti_relative_attack"}},
          {{"code", "opt_critical"}, {"level", 2}, {"gap", 0}, {"type", "attack_strong_chance"}}}}};
    for (const char* l : {"en", "ko", "ja"}) {
        foundation::SharedPreference.set("language", l);
        // The opening is built after this call, so its texts come out in the language just set.
        foundation::languageCheck();
        auto opening = boxopen::init({nullptr, "GAMBLE_BOX_3", weapon});
        ASSERT_TRUE(opening->weaponViews()) << l;
        // The box has swapped to its open form by 1620 ms, while the buttons of a weapon with
        // options follow the option lines at about 3100 ms. So 1700 ms falls between the two, and
        // 1700 + 1800 = 3500 ms is past both.
        window.advance(1700);
        EXPECT_FALSE(opening->buttonGroup()->isVisible);
        EXPECT_TRUE(std::filesystem::exists(window.screenshot(std::string("boxopen_reveal_") + l)));
        window.advance(1800);
        EXPECT_TRUE(opening->buttonGroup()->isVisible);
        EXPECT_TRUE(std::filesystem::exists(window.screenshot(std::string("boxopen_end_") + l)));
        opening->remove();
    }
    // Language and catalogue outlive the test, so both are put back for whichever test runs next.
    foundation::SharedPreference.set("language", "en");
    foundation::languageCheck();
    foundation::gamedata::install({});
}

}  // namespace
}  // namespace play::testing
