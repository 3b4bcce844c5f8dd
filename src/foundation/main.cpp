/*
 * Starts the program: it fills the configuration, loads the modules in a fixed order, seeds the
 * random generator, connects error and push reports and hands over to the scene manager. runMain
 * calls prefix for everything up to the modules, then loads the last one and opens the first
 * scene. Loaders, load state and handlers share one Startup record, which outlives a single start.
 * Each module loads once, and a loader may load others that it needs first. The switches must be
 * set before any module loads, and the addresses before the network and catalogue modules do.
 */
#include "foundation/main.h"

#include <algorithm>
#include <map>
#include <memory>

#include "foundation/addeddisplay.h"
#include "foundation/addedfacebook.h"
#include "foundation/addedlocalization.h"
#include "foundation/addednetwork.h"
#include "foundation/addedmemory.h"
#include "foundation/addedstring.h"
#include "foundation/box.h"
#include "foundation/config.h"
#include "foundation/debugio.h"
#include "foundation/gamedata.h"
#include "foundation/popup.h"
#include "foundation/preference.h"
#include "foundation/prefix.h"
#include "foundation/random.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "platform/system.h"

namespace foundation {

namespace {

struct Startup {
    std::map<std::string, std::function<void()>> loaders;
    std::vector<std::string> loaded;
    std::vector<std::string> loading;
    // Points at the caller's options while prefix runs and is null otherwise; the preference
    // loader reads it.
    const MainOptions* options = nullptr;
    ErrorReportSender sender;
    std::function<void(int)> badge;
    platform::ListenerId errorListener = 0;
    std::weak_ptr<platform::Group> stage;  // expires with the runtime
};

// Made at the first call, so setStartupModule and the other setters work before runMain.
Startup& startup() {
    static Startup s;
    return s;
}

constexpr const char* kStackTraceWord = "stack traceback";
constexpr std::size_t kShortestReportedTrace = 38;

// The search goes on from the place of the cut, so a word that closes up there is found too. The
// word must not be empty, or the loop would not end.
void removeAll(std::string& text, const std::string& word) {
    for (auto p = text.find(word); p != std::string::npos; p = text.find(word, p))
        text.erase(p, word.size());
}

// P4 and P6: switches from the environment setting, then the addresses.
void configure(const MainOptions& o) {
    auto& c = config();
    c.APP_BUILD = o.appBuild;
    c.APP_FLAG = o.settings.appFlag();
    c.IS_DEBUG = true;
    c.IS_SIMULATOR = o.settings.environment() == "simulator";
    c.IS_DEVICE = o.settings.environment() == "device";
    c.IS_MAKE_RESOURCE = false;
    c.IS_SHOW_STATICS = false;
    // Debug is on in every environment but "device", so a setting with an unknown name also runs
    // with debug on.
    if (c.IS_DEVICE) c.IS_DEBUG = false;
    c.PROJECT_ABSOLUTE_PATH = o.settings.projectPath();
    c.deviceId = o.device.id;
    c.developerDeviceId = o.settings.developerDeviceId();
    c.manifestLabel = o.settings.manifestLabel();
    c.manifestVersion = o.settings.manifestVersion();
    c.platformLanguage = o.device.uiLanguage;
    c.reachabilityHost = o.settings.reachabilityTarget().host;
    c.storeUrlAndroid = o.settings.storeUrlAndroid();
    c.storeUrlIos = o.settings.storeUrlIos();
    c.MODE_DEV.reset();
}

void configureAddresses(const MainOptions& o) {
    auto& c = config();
    // Has to run first: the API address it sets is replaced below when the settings name one of
    // their own.
    setServerAddresses(c, o.settings.siteAddress());
    // The API address follows the server's port setting (9000 unless a test moves it).
    const std::string api = o.settings.apiAddress();
    if (!api.empty()) c.DOMAIN_API = api + "/";
}

void builtInModules() {
    auto& l = startup().loaders;
    // Adds a loader only where the name has none, so one given earlier through setStartupModule
    // stays in force.
    auto keep = [&](const char* name, std::function<void()> fn) {
        if (!l.count(name)) l[name] = std::move(fn);
    };
    keep("addedlocalization", [] { loadLocalization(); });
    keep("addedfacebook", [] { facebook::load(); });
    keep("addednetwork", [] { network::load(); });
    keep("gamedata", [] {
        gamedata::load();
        // Pop-ups get item data through this function, as JSON, or nothing for an unknown code.
        setPopUpCatalogue([](const std::string& code) -> std::optional<nlohmann::json> {
            if (auto item = itemByCode(code)) return item->toJson();
            return std::nullopt;
        });
    });
    keep("box", [] { box::load(); });
    keep("addeddisplay", [] { loadAddedDisplay(); });
    keep("addedmemory", [] { loadAddedMemory(); });
    keep("preference", [] {
        // These two must be complete before the preferences load. If they already are, the calls
        // do nothing.
        loadModule("filesystem");
        loadModule("addedlocalization");
        const MainOptions* o = startup().options;
        loadPreference(o ? o->device : platform::DeviceInfo{});
        setQuitHandler(o ? o->quit : nullptr);
        auto* reach = o ? o->reachability : nullptr;
        startNetworkBanner(reach && reach->canReportChanges());
        if (reach) {
            reach->setListener([](const platform::ReachabilityEvent& e) {
                // A desktop reaches the host over its one network, reported as Wi-Fi.
                networkStatusChanged(
                    {e.isReachableViaCellular,
                     e.isReachableViaWiFi || (e.isReachable && !e.isReachableViaCellular)});
            });
        }
    });
}

}  // namespace

// The order in which loads finish, not the one in which they are asked for: prefix asks for
// preference right after addedstring, but filesystem and addedlocalization finish inside it and so
// stand before it.
const std::vector<std::string>& startupModuleOrder() {
    static const std::vector<std::string> order = {"addedstring",
                                                   "filesystem",
                                                   "addedlocalization",
                                                   "preference",
                                                   "addedformat",
                                                   "addedvalidation",
                                                   "addedlocation",
                                                   "addedlog",
                                                   "addeddisplay",
                                                   "spritecache",
                                                   "addedmemory",
                                                   "addedtable",
                                                   "addedfacebook",
                                                   "addednetwork",
                                                   "gamedata",
                                                   "managedgroup",
                                                   "sheettojson",
                                                   "xml",
                                                   "box"};
    return order;
}

// Replaces any earlier loader of that name. It has no effect on a module that is already loaded
// until resetStartup.
void setStartupModule(const std::string& name, std::function<void()> load) {
    startup().loaders[name] = std::move(load);
}

bool loadModule(const std::string& name) {
    auto& s = startup();
    auto known = [&](const std::vector<std::string>& v) {
        return std::find(v.begin(), v.end(), name) != v.end();
    };
    // The loading list breaks circles: a module that is asked for again while its own loader runs
    // gets false instead of running without end.
    if (known(s.loaded) || known(s.loading)) return false;
    // A module counts as loaded once its own load (and what that loads first) has run.
    s.loading.push_back(name);
    // A name without a loader does nothing but still counts as loaded, which keeps the module
    // order complete.
    if (auto it = s.loaders.find(name); it != s.loaders.end() && it->second) it->second();
    std::erase(s.loading, name);
    s.loaded.push_back(name);
    return true;
}

const std::vector<std::string>& loadedModules() {
    return startup().loaded;
}

// Clears the load state only. Loaders, the error report sender, the badge setter and the error
// listener stay.
void resetStartup() {
    auto& s = startup();
    s.loaded.clear();
    s.loading.clear();
    s.options = nullptr;
}

void prefix(const MainOptions& o) {
    auto& s = startup();
    s.options = &o;
    builtInModules();
    // P1, P4 (the switches must hold before the stores write anything to the debug log).
    configure(o);
    // P2
    loadModule("addedstring");
    loadModule("preference");
    // P3: a new build starts from an empty persistent store.
    if (SharedPreference.get("APP_BUILD", "") != config().APP_BUILD) SharedPreference.clear();
    // Must follow the clearing, or the build would be wiped out again and each start would empty
    // the store.
    SharedPreference.set("APP_BUILD", config().APP_BUILD);
    // P5
    auto* rt = platform::Runtime::currentOrNull();
    // A given seed wins over everything and makes a run repeatable.
    if (o.seed) {
        seedRandom(*o.seed);
    } else if (rt && rt->virtualClock()) {
        // On the virtual clock (tests and tools) the harness has seeded the generator.
    } else {
        // The address of a fresh allocation and the clock together make the seed differ from start
        // to start.
        auto fresh = std::make_unique<int>(0);
        seedRandom(reinterpret_cast<std::uintptr_t>(fresh.get()) + 1 +
                   static_cast<std::uint64_t>(mstime()));
    }
    // P6
    configureAddresses(o);
    // P7
    for (const char* name :
         {"addedformat", "addedvalidation", "addedlocation", "addedlog", "addeddisplay",
          "spritecache", "addedmemory", "addedstring", "addedlocalization", "addedtable",
          "addedfacebook", "addednetwork", "gamedata", "managedgroup", "sheettojson", "xml"})
        loadModule(name);
    // P9: the simulator's developer overlay stands on the managed group.
    if (config().IS_SIMULATOR) {
        config().MODE_DEV = true;
        if (platform::Runtime::currentOrNull()) showDeveloperOverlay();
    }
    // The options belong to the caller, so the pointer must not outlive this call.
    s.options = nullptr;
}

StartResult runMain(const MainOptions& o) {
    auto& s = startup();
    prefix(o);
    loadModule("box");

    if (auto* rt = platform::Runtime::currentOrNull()) {
        // The listener is removed only when the stage is still the one it was added with: a second
        // start in one runtime must not report twice, and the old id means nothing to another
        // runtime.
        if (auto stage = s.stage.lock(); stage && stage == rt->stagePtr())
            rt->removeListener(s.errorListener);
        s.stage = rt->stagePtr();
        // Left unhandled: the platform's own treatment follows the report.
        s.errorListener = rt->addUnhandledErrorListener([](const platform::UnhandledErrorEvent& e) {
            errorHandler(e);
            return false;
        });
    }
    if (o.push) {
        // The pointer is copied into the badge setter, so the push object has to live as long as
        // that setter is in use.
        auto* push = o.push;
        setBadgeSetter([push](int n) { push->setBadge(n); });
        push->setNotificationListener([](const platform::NotificationEvent& e) {
            if (e.type == "remoteRegistration") onPushRegistration(e.token);
        });
    }
    platform::System::hideStatusBar();

    // Loading this image is the test for the resources; it is removed again at once when it is
    // there.
    auto intro = imageResize("resource/image/intro.png", 0, 0, 480, 320);
    if (!intro) {
        // Dismissed or pressed, there is no way on without the resources.
        systemAlert("", lc("app_redownload"), {lc("app_ok")}, [](int) { quitApp(); });
        return StartResult::MissingResources;
    }
    intro->removeSelf();

    languageCheck();
    if (o.sceneManagerLoad) o.sceneManagerLoad();
    if (o.sceneManagerNew) o.sceneManagerNew();
    return StartResult::Started;
}

// Settings and the stored device id both come from the data root. The settings are read first
// because the device information depends on them.
MainOptions mainOptionsFromEnvironment() {
    MainOptions o;
    const auto root = platform::dataRoot();
    o.settings = platform::Settings::load(root / "settings.json");
    platform::DeviceIdSources sources;
    sources.storedIdFile = root / "device-id";
    o.device = platform::readDeviceInfo(o.settings, sources);
    return o;
}

void useUserFolders(const platform::Settings& settings) {
    auto folders = platform::defaultFolders(settings.resourceRoot());
    platform::Files files(folders);
    files.start();
    // Without a runtime the folders are started but there is nowhere to set them.
    if (auto* rt = platform::Runtime::currentOrNull()) {
        rt->setBaseDirectory(platform::BaseDir::Documents, folders.documents);
        rt->setBaseDirectory(platform::BaseDir::Caches, folders.caches);
        rt->setBaseDirectory(platform::BaseDir::Temporary, folders.temporary);
        rt->setBaseDirectory(platform::BaseDir::Resource, folders.resource);
    }
}

void setErrorReportSender(ErrorReportSender sender) {
    startup().sender = std::move(sender);
}

bool hasErrorReportSender() {
    return static_cast<bool>(startup().sender);
}

void errorHandler(const platform::UnhandledErrorEvent& event) {
    // The reporter never raises an error of its own.
    try {
        std::string trace = event.stackTrace;
        removeAll(trace, kStackTraceWord);
        auto guard = readNumber(SharedPreference.get("error_next_send_time", ""));
        // A report sent at second 1000 stores 1060: errors up to and including 1060 are dropped,
        // later ones go out again. A stored text that is no number does not block.
        if (guard && debugWallSeconds() <= *guard) return;
        // Measured after the heading words are cut out, so a trace that holds little else is not
        // reported.
        if (trace.size() < kShortestReportedTrace) return;
        auto& sender = startup().sender;
        if (!sender) return;
        // The time is stored when the sender calls back, so a report for which it never does
        // leaves the next one free to go out.
        sender(event, [] {
            SharedPreference.set("error_next_send_time", debugWallSeconds() + 60);
            SharedPreference.save();
        });
    } catch (...) {
    }
}

void setBadgeSetter(std::function<void(int)> setter) {
    startup().badge = std::move(setter);
}

void onPushRegistration(const std::string& token) {
    // An absent setting counts as "true". The badge is cleared whether or not the token is kept.
    if (SharedPreference.get("PUSH_NOTIFICATION", "true") == "true")
        SharedPreference.setDeviceToken(token);
    if (startup().badge) startup().badge(0);
}

}  // namespace foundation
