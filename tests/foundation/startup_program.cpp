// Starts the game headless on the user's data home, then does what its command line says:
//   set-language <code>        sets the language, then quitApp
//   set-language-abort <code>  sets the language, then ends without saving
//   report                     prints what start-up left, as JSON
// Options: --build <text> replaces the program's build.
#include <cstdlib>
#include <iostream>
#include <string>

#include "foundation/addedlocalization.h"
#include "foundation/filesystem.h"
#include "foundation/main.h"
#include "foundation/preference.h"
#include "lobby/scenemanager.h"
#include "platform/testing/harness.h"

int main(int argc, char** argv) {
    std::string action, argument, build;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--build" && i + 1 < argc) {
            build = argv[++i];
        } else if (action.empty()) {
            action = a;
        } else {
            argument = a;
        }
    }
    platform::testing::HarnessOptions ho;
    ho.tempFolders = false;
    platform::testing::Harness harness(ho);

    auto options = foundation::mainOptionsFromEnvironment();
    if (!build.empty()) options.appBuild = build;
    options.seed = 1;
    foundation::useUserFolders(options.settings);
    harness.addImage("resource/image/intro.png", platform::BaseDir::Resource, 480, 320);
    bool quit = false;
    options.quit = [&] { quit = true; };
    options.sceneManagerLoad = [] { lobby::scenemanager::load(); };
    options.sceneManagerNew = [] { lobby::scenemanager::create(); };
    if (foundation::runMain(options) != foundation::StartResult::Started) return 2;

    using foundation::SharedPreference;
    if (action == "set-language") {
        SharedPreference.set("language", argument);
        foundation::quitApp();
        return quit ? 0 : 3;
    }
    if (action == "set-language-abort") {
        SharedPreference.set("language", argument);
        std::_Exit(0);
    }
    if (action == "report") {
        auto file = foundation::safeLoadTable(".preference");
        nlohmann::json out = {
            {"language", foundation::currentLanguage()},
            {"app_ok", foundation::lc("APP_OK")},
            {"app_build", SharedPreference.get("APP_BUILD", "")},
            {"stored_language", SharedPreference.get("language", "")},
            {"file_entries", file ? static_cast<int>(file->size()) : -1},
            {"scene_manager_news", lobby::scenemanager::createCount()},
        };
        std::cout << out.dump() << std::endl;
        return 0;
    }
    return 1;
}
