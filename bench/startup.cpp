// Process start to the first presented frame: the game's own start-up (the steps of the
// executable's main: settings, window, runtime, silent audio, the game's start and the
// real-time loop's first frame; the sound device opens after it) against bench_startup_bare,
// a program that links SDL2 alone, opens the same window and presents once. Each start is a
// fresh process, timed by this one from the spawn to the child's line after its present;
// medians over interleaved rounds. The game runs once with SDL's own audio choice (on a
// machine without sound, a failed open) and once with SDL's dummy audio driver.
//
//   ./bench_startup [rounds]          (default 15)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "enemies/zombiekingcollection.h"
#include "foundation/addednetwork.h"
#include "foundation/main.h"
#include "foundation/soundobject.h"
#include "lobby/scenemanager.h"
#include "lobby/screens.h"
#include "platform/alert.h"
#include "platform/curlhttp.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/lateaudio.h"
#include "platform/nullaudio.h"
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

extern char** environ;

namespace {

// The game's start, as the executable does it, up to its first presented frame.
[[noreturn]] void startGame(const std::filesystem::path& data) {
    // No game server is reached from here: port 1 refuses at once.
    const platform::Settings settings = platform::Settings::fromMap(
        {{"server_live", "http://127.0.0.1:1"}, {"server_test", "http://127.0.0.1:1"}});
    const std::filesystem::path resourceRoot = settings.resourceRoot();
    platform::DeviceIdSources ids;
    ids.storedIdFile = data / "device-id";
    platform::DeviceInfo device = platform::readDeviceInfo(settings, ids);
    platform::sdl::ShellConfig config;
    config.windowWidth = 480 * settings.windowScale();
    config.windowHeight = 320 * settings.windowScale();
    config.resourceRoot = resourceRoot;
    config.textureBudgetBytes = static_cast<std::size_t>(settings.textureBudgetMb()) << 20;
    std::string error;
    auto shell = platform::sdl::SdlShell::open(config, &error);
    if (!shell) {
        std::fprintf(stderr, "startup: %s\n", error.c_str());
        _exit(1);
    }
    auto clock = std::make_shared<platform::sdl::RealTimeClock>();
    platform::Runtime rt(shell->runtimeOptions(clock));
    shell->applyMetrics(rt);
    const platform::Folders folders = platform::defaultFolders(resourceRoot);
    rt.setBaseDirectory(platform::BaseDir::Resource, folders.resource);
    rt.setBaseDirectory(platform::BaseDir::Documents, folders.documents);
    rt.setBaseDirectory(platform::BaseDir::Caches, folders.caches);
    rt.setBaseDirectory(platform::BaseDir::Temporary, folders.temporary);
    platform::sdl::SdlInput input(rt, shell->window(), shell->sdlRenderer(), shell->transform());
    // As the game: silent until the first frame is shown, the device opened after it.
    auto audio = std::make_shared<platform::LateAudio>(
        std::make_unique<platform::NullAudio>(*clock, rt));
    platform::Alerts::of(rt);
    foundation::setAudio(audio);
    platform::System system;
    platform::Files files(folders);
    files.start();
    platform::CurlHttp http(rt, files);
    const platform::HostPort watched = settings.reachabilityTarget();
    platform::Reachability reachability(http, rt, rt.clock(), watched.host, watched.port);
    platform::Push push(rt);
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
    start.sceneManagerLoad = [] { lobby::scenemanager::load(); };
    start.sceneManagerNew = [] { lobby::scenemanager::create(); };
    enemies::registerBossDirector();
    foundation::runMain(start);
    platform::sdl::DriverHooks hooks;
    hooks.afterFrame = [&] {
        shell->present();
        std::fputs("presented\n", stdout);
        std::fflush(stdout);
        // The device opens after the first frame, as in the game; the time is already taken.
        auto opened = platform::sdl::openAudio(shell->config().audio, "", *clock, rt, {}, {});
        if (opened->audible()) audio->adopt(std::move(opened));
        _exit(0);
    };
    platform::sdl::RealTimeDriver driver(rt, *clock, input, hooks);
    driver.run();
    _exit(1);
}

// Milliseconds from spawning `argv` with `env` added to its line on stdout; negative on failure.
double timeStart(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) envText.emplace_back(*e);
    for (const auto& e : env) envText.push_back(e);
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    double ms = -1;
    if (rc == 0) {
        char buf[64];
        if (read(out[0], buf, sizeof buf) > 0)
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                     .count();
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ms = -1;
    }
    close(out[0]);
    return ms;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return 1;
    if (argc >= 3 && std::string(argv[1]) == "--game") startGame(argv[2]);

    // Google Benchmark's flags (the test script's quick pass) give the default too.
    const int rounds = argc >= 2 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 15;
    const auto data = std::filesystem::temp_directory_path() /
                      ("varoz_startup_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(data);
    // The game's stores and settings go to a folder of this run's own.
    const std::string xdg = "XDG_DATA_HOME=" + data.string();
    const std::string video = std::getenv("SDL_VIDEODRIVER") ? "" : "SDL_VIDEODRIVER=offscreen";
    auto withVideo = [&](std::vector<std::string> env) {
        if (!video.empty()) env.push_back(video);
        return env;
    };
    const std::string bare = (self.parent_path() / "bench_startup_bare").string();
    struct Side {
        const char* name;
        std::vector<std::string> args, env;
        std::vector<double> ms;
    };
    std::vector<Side> sides{
        {"bare SDL2", {bare}, withVideo({}), {}},
        {"game", {self.string(), "--game", data.string()}, withVideo({xdg}), {}},
        {"game, dummy audio",
         {self.string(), "--game", data.string()},
         withVideo({xdg, "SDL_AUDIODRIVER=dummy"}),
         {}},
    };
    for (auto& s : sides) timeStart(s.args, s.env);  // warm the file cache
    int failed = 0;
    for (int r = 0; r < rounds; ++r)
        for (auto& s : sides) {
            const double ms = timeStart(s.args, s.env);
            if (ms < 0)
                ++failed;
            else
                s.ms.push_back(ms);
        }
    std::filesystem::remove_all(data, ec);
    std::printf(
        "startup: process start to first presented frame, %s video driver, medians of %d "
        "interleaved rounds%s\n",
        video.empty() ? std::getenv("SDL_VIDEODRIVER") : "offscreen", rounds,
        failed ? " (some starts failed)" : "");
    const double base = median(sides[0].ms);
    for (const auto& s : sides)
        std::printf("%-20s %8.1f ms %6.2fx\n", s.name, median(s.ms),
                    base > 0 ? median(s.ms) / base : 0);
    std::printf("target: game <= 1.5x bare SDL2\n");
    return 0;
}
