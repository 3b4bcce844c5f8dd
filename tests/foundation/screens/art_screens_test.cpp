// Every dialog kind in English, Korean and Japanese over the stand-in art, for people to look
// at (build/screenshots/art/): the message reads over the board and each button shows its word.
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/addedlocalization.h"
#include "foundation/gamedata.h"
#include "foundation/popup.h"
#include "foundation/preference.h"
#include "platform/sdl/sdltestwindow.h"

using namespace foundation;

namespace {

TEST(ArtScreens, DialogKindsInEveryLanguage) {
    platform::sdl::SdlTestWindow window{{.width = 960, .height = 640, .suite = "art"}};
    gamedata::Catalogue c;
    c.versions["PROP_USER_ITEMSLOT"] = {
        {"code", "PROP_USER_ITEMSLOT"},
        {"type", "slot"},
        {"price", 1000},
        {"data",
         {{"name", {{"en", "Item slot"}, {"ko", "아이템 슬롯"}, {"ja", "アイテムスロット"}}}}}};
    gamedata::install(c);
    struct Kind {
        const char* name;
        const char* type;
    } kinds[] = {{"default1", nullptr}, {"default2", nullptr}, {"wakeup", nullptr},
                 {"nogold", nullptr},   {"noheart", nullptr},  {"tutorial", "main"},
                 {"unlock", nullptr}};
    for (const char* l : {"en", "ko", "ja"}) {
        SharedPreference.set("language", l);
        for (const auto& k : kinds) {
            PopUpParams p;
            p.name = k.name;
            p.msg = localization("app_download_wifi_notice_message", nullptr, l);
            if (k.type) p.type = k.type;
            PopUp().init(p);
            window.frame();
            const std::string what = std::string(k.name) + "_" + l;
            EXPECT_TRUE(std::filesystem::exists(window.screenshot("dialog_" + what))) << what;
            // The message is light on a dark board: across the board's middle band, light
            // pixels are there and few.
            int light = 0, total = 0;
            for (int y = 2 * 120; y < 2 * 160; y += 2)
                for (int x = 2 * 120; x < 2 * 380; x += 2) {
                    SDL_Color px = window.pixel(x, y);
                    light += px.r + px.g + px.b > 600;
                    ++total;
                }
            EXPECT_GT(light, 20) << what;
            EXPECT_LT(light, total / 3) << what;
            PopUp().remove();
        }
    }
    SharedPreference.set("language", "en");
    gamedata::install({});
}

}  // namespace
