// One launch of the game, headless, in its own process: the game's own wiring on the null
// backends and the virtual clock, with HTTP over libcurl, on the data home and server that the
// environment names (XDG_DATA_HOME, VAROZ_SERVER_LIVE, VAROZ_API_PORT, VAROZ_DEVICE_ID).
//   mainroad_program <script> [--seed N] [--screenshots <lang>]
// Scripts:
//   first    the first launch: guest sign-in, five level-ups, the tutorial, stage 1 fought to
//            the stage clear, the box, back to the lobby
//   second   a later launch: signs in by itself, stage 1 played passively to the game over
//   kill     a later launch that ends itself with SIGKILL at the battle's first frame
//   tutorial-400, not-json, gamestart-drop, gameend-drop, gameend-400: the first or second
//            road with the server's fault switched on by the test; the script answers it
//   login    starts and waits on the login screen (a store read as absent)
//   hidden   a first launch to the start screen, where it taps a locked stage's hidden button
// It prints one JSON line: the screens opened in order, the steps passed with what they showed,
// the stores at the end and the errors.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/startgame.h"
#include "battle/world.h"
#include "foundation/addedlocalization.h"
#include "foundation/popup.h"
#include "foundation/preference.h"
#include "foundation/sceneglobals.h"
#include "foundation/soundobject.h"
#include "lobby/scenemanager.h"
#include "lobby/screens.h"
#include "mainroad.h"
#include "platform/nullaudio.h"
#include "platform/testing/harness.h"
#include "play/battleground.h"
#include "play/tutorial.h"
#ifdef MAINROAD_SCREENSHOTS
#include "platform/sdl/sdltestwindow.h"
#endif

using nlohmann::json;
using foundation::SharedPreference;
using foundation::TempPreference;

int main(int argc, char** argv) {
    std::string script = argc > 1 ? argv[1] : "";
    // Stage 1 draws its king from the Standard King and the rabbit kings: with this seed and
    // the fighting script, the Standard King comes.
    std::uint64_t seed = 2;
    std::string language;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--seed" && i + 1 < argc) seed = std::stoull(argv[++i]);
        else if (a == "--screenshots" && i + 1 < argc) language = argv[++i];
    }

    // The device's locale is read with the options below, so the language goes first (and over
    // any LC_ALL of the caller's, which would win over LANG).
    if (!language.empty()) {
        const std::string locale = language == "ko" ? "ko_KR.UTF-8"
                                   : language == "ja" ? "ja_JP.UTF-8"
                                                      : "en_US.UTF-8";
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", locale.c_str(), 1);
    }
    auto options = foundation::mainOptionsFromEnvironment();
    const std::filesystem::path resourceRoot = options.settings.resourceRoot().empty()
                                                   ? std::filesystem::path(VAROZ_RESOURCE_ROOT)
                                                   : std::filesystem::path(options.settings.resourceRoot());

    std::unique_ptr<platform::testing::Harness> harness;
#ifdef MAINROAD_SCREENSHOTS
    std::unique_ptr<platform::sdl::SdlTestWindow> window;
#endif
    platform::Runtime* runtime = nullptr;
    std::function<void()> frame;
    std::function<void(const std::string&)> capture;
    std::vector<std::string> unhandled;
    if (language.empty()) {
        platform::testing::HarnessOptions ho;
        ho.tempFolders = false;
        ho.seed = seed;
        harness = std::make_unique<platform::testing::Harness>(ho);
        runtime = &harness->rt();
        frame = [&harness] { harness->step(); };
    } else {
#ifdef MAINROAD_SCREENSHOTS
        window = std::make_unique<platform::sdl::SdlTestWindow>(
            platform::sdl::SdlTestWindowOptions{.width = 960, .height = 640, .suite = "mainroad"});
        runtime = &window->rt();
        runtime->addUnhandledErrorListener([&unhandled](const platform::UnhandledErrorEvent& e) {
            unhandled.push_back(e.message);
            return true;
        });
        frame = [&window] { window->frameWithoutDrawing(); };
        const std::string prefix = script == "first" ? "" : script + "_";
        capture = [&window, language, prefix](const std::string& name) {
            window->frame();
            window->screenshot(prefix + name + "_" + language);
        };
#else
        std::cerr << "mainroad_program: built without screenshots\n";
        return 2;
#endif
    }
    platform::Runtime& rt = *runtime;

    auto audio = std::make_shared<platform::NullAudio>(rt.clock(), rt);
    foundation::setAudio(audio);
    json report;
    std::vector<std::string> errors;
    {
        app::Game game(rt, options.settings, options.device, resourceRoot);
        mainroad::Road road(rt, game, frame, capture);
        try {
            if (game.start(seed) != foundation::StartResult::Started)
                throw mainroad::Failure{"start-up stopped"};
            mainroad::playRoad(road, script, *audio);
        } catch (const mainroad::Failure& f) {
            errors.push_back(f.what);
        }
        report["screens"] = road.screens();
        report["steps"] = road.steps();
    }
    if (harness)
        for (const auto& e : harness->errors()) unhandled.push_back(e.message);
    for (const auto& e : unhandled) errors.push_back("unhandled: " + e);
    report["stores"] = mainroad::storesNow();
    report["errors"] = errors;
    std::cout << report.dump() << std::endl;
    foundation::setAudio(nullptr);
    return errors.empty() ? 0 : 1;
}
