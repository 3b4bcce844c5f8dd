// The executable: settings, the window and the real backends, then the frame loop.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>

#include "enemies/zombiekingcollection.h"
#include "equipment/screens.h"
#include "foundation/addednetwork.h"
#include "foundation/main.h"
#include "foundation/soundobject.h"
#include "lobby/scenemanager.h"
#include "lobby/screens.h"
#include "platform/alert.h"
#include "platform/curlhttp.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/localsocial.h"
#include "platform/push.h"
#include "platform/reachability.h"
#include "platform/runtime.h"
#include "platform/sdl/realtimedriver.h"
#include "platform/sdl/sdlaudio.h"
#include "platform/sdl/sdlinput.h"
#include "platform/sdl/sdlshell.h"
#include "platform/settings.h"
#include "platform/system.h"

namespace {

bool containsNoCase(std::string text, std::string part) {
    auto lower = [](std::string& s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    };
    lower(text);
    lower(part);
    return text.find(part) != std::string::npos;
}

platform::sdl::ShellConfig shellConfig(const platform::Settings& settings,
                                       const platform::DeviceInfo& device,
                                       const std::filesystem::path& resourceRoot) {
    platform::sdl::ShellConfig config;
    if (auto size = settings.windowSize()) {
        config.windowWidth = size->first;
        config.windowHeight = size->second;
    } else {
        const int scale = std::max(1, settings.windowScale());
        config.windowWidth = 480 * scale;
        config.windowHeight = 320 * scale;
    }
    // This device family reports a doubled scale it cannot draw: it always gets plain images.
    config.plainImages = containsNoCase(device.model, "shv-e160");
    config.resourceRoot = resourceRoot;
    config.textureBudgetBytes = static_cast<std::size_t>(settings.textureBudgetMb()) << 20;
    return config;
}

}  // namespace

int main(int, char**) {
    const std::filesystem::path dataRoot = platform::dataRoot();
    const platform::Settings settings = platform::Settings::load(dataRoot / "settings.json");
    const std::filesystem::path resourceRoot = settings.resourceRoot().empty()
                                                   ? std::filesystem::path(VAROZ_RESOURCE_ROOT)
                                                   : std::filesystem::path(settings.resourceRoot());
    platform::DeviceIdSources ids;
    ids.storedIdFile = dataRoot / "device-id";
    platform::DeviceInfo device = platform::readDeviceInfo(settings, ids);

    std::string error;
    auto shell = platform::sdl::SdlShell::open(shellConfig(settings, device, resourceRoot), &error);
    if (!shell) {
        std::fprintf(stderr, "varoz: %s\n", error.c_str());
        return 1;
    }
    if (const int side = shell->maxTextureSize(); side > 0) device.maxTextureSize = side;
    auto clock = std::make_shared<platform::sdl::RealTimeClock>();
    platform::Runtime rt(shell->runtimeOptions(clock));
    shell->applyMetrics(rt);
    const platform::Folders folders = platform::defaultFolders(resourceRoot);
    rt.setBaseDirectory(platform::BaseDir::Resource, folders.resource);
    rt.setBaseDirectory(platform::BaseDir::Documents, folders.documents);
    rt.setBaseDirectory(platform::BaseDir::Caches, folders.caches);
    rt.setBaseDirectory(platform::BaseDir::Temporary, folders.temporary);

    platform::sdl::SdlInput input(rt, shell->window(), shell->sdlRenderer(), shell->transform());
    std::shared_ptr<platform::Audio> audio = platform::sdl::openAudio(
        shell->config().audio, "", *clock, rt,
        [&rt](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                rt.reportError("audio completion", x.what());
            } catch (...) {
                rt.reportError("audio completion", "unknown exception");
            }
        },
        [](const std::string& w) { std::fprintf(stderr, "varoz: %s\n", w.c_str()); });
    platform::Alerts::of(rt);
    foundation::setAudio(audio);
    platform::System system;

    // The game's start-up: stores, texts, listeners, the intro check and the scene manager.
    platform::Files files(folders);
    files.start();
    platform::CurlHttp http(rt, files);
    const platform::HostPort watched = settings.reachabilityTarget();
    platform::Reachability reachability(http, rt, rt.clock(), watched.host, watched.port);
    platform::Push push(rt);
    // On the desktop the social network is the local one: the local game server knows its
    // "local:" tokens.
    platform::LocalSocial social(rt, rt.clock(), device.id);
    foundation::network::setServices({.http = &http,
                                      .system = &system,
                                      .social = &social,
                                      .socialAppId = settings.socialAppId()});
    foundation::MainOptions start;
    start.settings = settings;
    start.device = device;
    start.quit = [&system] { system.requestQuit(); };
    start.reachability = &reachability;
    start.push = &push;
    lobby::registerBuiltInScreens();
    equipment::registerScreens();
    start.sceneManagerLoad = [] { lobby::scenemanager::load(); };
    start.sceneManagerNew = [] { lobby::scenemanager::create(); };
    // Every battle asks the enemies layer's director for its bosses.
    enemies::registerBossDirector();
    foundation::runMain(start);

    platform::sdl::DriverHooks hooks;
    hooks.afterFrame = [&shell] { shell->present(); };
    hooks.quitRequested = [&system] { return system.quitRequested(); };
    platform::sdl::RealTimeDriver driver(rt, *clock, input, hooks);
    return driver.run();
}
