// The fighting run of the composed stage on real pixels, for people to look at
// (build/screenshots/stage/composed_<nn>_<what>.png), taken at its events.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "battle/spritecache.h"
#include "platform/sdl/sdltestwindow.h"
#include "stage/enemyfactory.h"
#include "stage/stagemanager.h"
#include "stage/wave.h"
#include "stagecomposer.h"

namespace stage::kit {
namespace {

// Runs one whole stage and draws a frame only when a picture may be due. The afterFrame hook works
// one frame ahead: it decides whether the next frame is drawn and, once that frame is done, saves
// the pictures that were waiting for it.
TEST(ComposedStageScreens, TheFightingRunAtItsEvents) {
    platform::sdl::SdlTestWindow window({.width = 480, .height = 320, .suite = "stage"});
    bool draw = false;
    StageComposer composer([&] { draw ? window.frame() : window.frameWithoutDrawing(); },
                           [&](double x, double y) {
                               window.mouseDown(static_cast<int>(x), static_cast<int>(y));
                               window.mouseUp(static_cast<int>(x), static_cast<int>(y));
                           });
    composer.hand.taps.push_back({5000, 2});

    // Each shot waits for its event, then for `delay` ms more, and is taken on a drawn frame.
    struct Shot {
        std::string name;
        std::string event;  // a log line's text after the time
        double delay;
        // Negative until the event is logged, then the running time at which the picture is due.
        double due = -1;
        bool taken = false;
    };
    // Three entries share the name composed_03_king: whichever king falls due first makes the
    // picture, and take() passes over the others.
    std::vector<Shot> shots = {{"composed_02_banner", "banner ", 600},
                               {"composed_03_king", "king richKing arrives", 1500},
                               {"composed_03_king", "king goldpigKing arrives", 1500},
                               {"composed_03_king", "king skullKing arrives", 1500},
                               {"composed_04_boss", "king groundKing arrives", 400},
                               {"composed_05_skill", "spawn ghoul", 200},
                               {"composed_06_items", "buff on barrier", 400}};
    std::vector<std::filesystem::path> written;
    std::size_t seen = 0;
    bool firstWave = false;
    auto take = [&](const std::string& name) {
        for (const auto& p : written)
            if (p.stem() == name) return;
        written.push_back(window.screenshot(name));
    };
    composer.afterFrame = [&] {
        const double now = composer.runningMs();
        // True here means the frame just finished was drawn, so its pixels can be saved. The flag
        // is set again below if another picture is near.
        if (draw) {
            draw = false;
            for (auto& s : shots)
                if (!s.taken && s.due >= 0 && now >= s.due) {
                    s.taken = true;
                    take(s.name);
                }
            if (firstWave) {
                firstWave = false;
                take("composed_01_wave");
            }
        }
        const auto& lines = composer.log().lines();
        for (; seen < lines.size(); ++seen) {
            const std::string text = lines[seen].substr(lines[seen].find(' ') + 1);
            // A line counts when it begins with the event text, and the first such line fixes the
            // time: a banner logged at 12000 ms with delay 600 is due at 12600.
            for (auto& s : shots)
                if (s.due < 0 && text.rfind(s.event, 0) == 0) s.due = now + s.delay;
        }
        auto d = composer.director();
        // The search through written stops the wave picture from being asked for again once it
        // exists.
        bool wantWave = d && composer.wave() == 1 && d->countdown() == 11 &&
                        std::none_of(written.begin(), written.end(),
                                     [](const auto& p) { return p.stem() == "composed_01_wave"; });
        if (wantWave) firstWave = true;
        // Looks one frame of 1000/60 ms ahead: a picture due at 12600 asks for drawing from about
        // 12583.3 on, because the frame that reaches the time must already be a drawn one.
        for (const auto& s : shots)
            if (!s.taken && s.due >= 0 && now + 1000.0 / 60 >= s.due) wantWave = true;
        draw = wantWave;
    };
    composer.beforeEnd = [&](const std::string&) {
        window.frame();
        take("composed_07_end");
    };
    ComposeOptions options;
    options.stage = "STAGE_ZOMBIEHILL_02";
    options.elemental = "ice";
    options.level = 20;
    options.slots = {"blassofdevil", "barrier"};
    options.seed = 42;
    composer.compose(options);
    EXPECT_FALSE(composer.runToEnd().empty());

    // An event that never came leaves its picture missing and fails here under its name.
    for (const char* name : {"composed_01_wave", "composed_02_banner", "composed_03_king", "composed_04_boss",
                             "composed_05_skill", "composed_06_items", "composed_07_end"}) {
        const bool made = std::any_of(written.begin(), written.end(), [&](const auto& p) {
            return p.stem() == name && std::filesystem::exists(p);
        });
        EXPECT_TRUE(made) << name;
    }
}

}  // namespace
}  // namespace stage::kit
