// The executable: settings, the window and the real backends, then the frame loop.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>

#include "app/startgame.h"
#include "foundation/soundobject.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/lateaudio.h"
#include "platform/nullaudio.h"
#include "platform/runtime.h"
#include "platform/sdl/realtimedriver.h"
#include "platform/sdl/sdlaudio.h"
#include "platform/sdl/sdlinput.h"
#include "platform/sdl/sdlshell.h"
#include "platform/settings.h"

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

    platform::sdl::SdlInput input(rt, shell->window(), shell->sdlRenderer(), shell->transform());
    auto onAudioError = [&rt](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            rt.reportError("audio completion", x.what());
        } catch (...) {
            rt.reportError("audio completion", "unknown exception");
        }
    };
    // The device opens after the first frame is on screen: a machine without one can wait a
    // tenth of a second for the open to fail. Until then the game keeps time in silence.
    auto audio = std::make_shared<platform::LateAudio>(
        std::make_unique<platform::NullAudio>(*clock, rt, onAudioError));
    foundation::setAudio(audio);

    // The game's start-up: stores, texts, services, screens and the scene manager.
    app::Game game(rt, settings, device, resourceRoot);
    game.start();

    platform::sdl::DriverHooks hooks;
    bool audioOpened = false;
    hooks.afterFrame = [&] {
        shell->present();
        if (audioOpened) return;
        audioOpened = true;
        auto opened = platform::sdl::openAudio(
            shell->config().audio, "", *clock, rt, onAudioError,
            [](const std::string& w) { std::fprintf(stderr, "varoz: %s\n", w.c_str()); });
        if (opened->audible()) audio->adopt(std::move(opened));
    };
    hooks.quitRequested = [&game] { return game.quitRequested(); };
    platform::sdl::RealTimeDriver driver(rt, *clock, input, hooks);
    const int status = driver.run();
    // The sound caches outlive main; the backends must not outlive the runtime they hook.
    foundation::setAudio(nullptr);
    return status;
}
