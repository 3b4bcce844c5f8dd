// The screens of the main road on real pixels (software renderer) in each language: the first
// launch and a game over, run by the launch program on a test window, which writes
// screenshots/mainroad/<step>_<lang>.png under the build folder for people to look at.
#include <filesystem>

#include "mainroad_fixture.h"

namespace {

using namespace mainroadtest;

class MainRoadScreens : public MainRoadTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(MainRoadScreens, TheRoadInEachLanguage) {
    const std::string lang = GetParam();
    const Launch first = launch("first", "--screenshots " + lang);
    ASSERT_TRUE(first.report.is_object()) << first.output;
    EXPECT_EQ(first.report["errors"], json::array()) << first.output;
    const Launch second = launch("second", "--screenshots " + lang);
    ASSERT_TRUE(second.report.is_object()) << second.output;
    EXPECT_EQ(second.report["errors"], json::array()) << second.output;

    const fs::path dir = fs::path(VAROZ_TEST_BUILD_DIR) / "screenshots" / "mainroad";
    for (const char* shot :
         {"splash", "login", "home_entry", "start", "levelup_confirm", "tutorial", "loading",
          "battle_wave", "battle_king", "stageclear", "reward", "boxopen", "board",
          "home_return", "exit_dialog", "second_gameover", "second_board"}) {
        const fs::path file = dir / (std::string(shot) + "_" + lang + ".png");
        EXPECT_TRUE(fs::exists(file)) << file;
        if (fs::exists(file)) {
            EXPECT_GT(fs::file_size(file), 1000u) << file;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, MainRoadScreens, ::testing::Values("en", "ko", "ja"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
