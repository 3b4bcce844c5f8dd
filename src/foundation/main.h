#pragma once
// Start-up in one pass: prefix (configuration, stores, build check, switches, seed,
// addresses, the foundation modules), the weapon generator, the process-wide listeners,
// the intro-image check, the language check and the hand-over to the scene manager.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/device.h"
#include "platform/events.h"
#include "platform/push.h"
#include "platform/reachability.h"
#include "platform/settings.h"

#ifndef VAROZ_APP_BUILD
#define VAROZ_APP_BUILD "1.2.1"
#endif

namespace foundation {

// The module load steps, in start-up order. Slots of modules that live elsewhere (or are
// not built yet) run nothing until something is registered for them.
const std::vector<std::string>& startupModuleOrder();
// Registers what loading a module does (higher folders register theirs from the app).
void setStartupModule(const std::string& name, std::function<void()> load);
// Runs the module's load the first time; false when it was loaded already.
bool loadModule(const std::string& name);
const std::vector<std::string>& loadedModules();

struct MainOptions {
    platform::Settings settings;
    platform::DeviceInfo device;
    std::string appBuild = VAROZ_APP_BUILD;
    // The generator's seed; without one it differs from run to run (on the virtual clock
    // the runtime's own seed stays).
    std::optional<std::uint64_t> seed;
    // The scene manager's module load and its `new`.
    std::function<void()> sceneManagerLoad;
    std::function<void()> sceneManagerNew;
    // How the application ends (after quitApp has saved).
    std::function<void()> quit;
    // Reports on the server host's reachability (none: the banner never shows) and push
    // registrations; both outlive the run.
    platform::Reachability* reachability = nullptr;
    platform::Push* push = nullptr;
};

// Settings from the data root's "settings.json" (and the environment) and the device's
// facts, as the application starts with them.
MainOptions mainOptionsFromEnvironment();
// Points the runtime's documents, caches and temporary folders at the per-user ones (made
// owner-only when missing) and the resource folder at the settings' resource root.
void useUserFolders(const platform::Settings& settings);

// Prefix alone (steps P1 to P9).
void prefix(const MainOptions& options);

enum class StartResult { Started, MissingResources };
// The steps of main. With the intro image missing, the redownload alert is up and start-up
// goes no further.
StartResult runMain(const MainOptions& options);

// A fresh process, for tests that start up more than once in one process.
void resetStartup();

// The unhandled-error reporter and the push-registration listener that main installs.
void errorHandler(const platform::UnhandledErrorEvent& event);
// Sends one report through `apperror`; `answered` runs when the server has answered.
using ErrorReportSender =
    std::function<void(const platform::UnhandledErrorEvent& event, std::function<void()> answered)>;
void setErrorReportSender(ErrorReportSender sender);
bool hasErrorReportSender();
void onPushRegistration(const std::string& token);
// The application icon's badge number (set by the push listener).
void setBadgeSetter(std::function<void(int)> setter);

}  // namespace foundation
