// Stage 1's boss run drawn through the SDL test window: the fighting run of battle_stage (tap
// the nearest enemy every 250 ms, the real boss director, to the stage-clear report) with the
// software renderer painting and presenting every frame, at window scale 1 and 2. Each run is
// its own process so that its peak resident memory is its own. Prints, per configuration, the
// medians over interleaved rounds of the per-frame wall time (p50, p99, max), the frames over
// 16.7 ms, the picture decodes per battle, the peak resident memory and the most texture memory
// the cache held at once.
//
// Before the battle the sprite cache is filled as the loading screen's preloader fills it, and
// the battle scene decodes its stage's pictures from there. "before" is the old texture cache
// and present path in the same binary: no texture kept once its last node goes (texture budget
// 0, so nothing is decoded ahead either) and SDL's framebuffer acceleration left on. "cold"
// is today's path with an empty sprite cache: each sheet is read and its picture decoded in
// the frame that first shows it.
//
//   ./bench_battle_window [rounds]          (default 3)
//   ./bench_battle_window --benchmark_...   (one round, today's path only)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "battle/services.h"
#include "platform/sdl/sdltestwindow.h"
#include "play/imagecachemanager.h"
#include "scenario/bossrun.h"

namespace {

struct Figures {
    int frames = 0;
    double p50 = 0, p99 = 0, max = 0;
    int over = 0;
    long decodes = 0;
    double peakMb = 0;
    double simulatedS = 0;
    double textureMb = 0;  // the most texture memory held at once, kept unused pictures included
};

double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

// One battle in this process.
Figures playBattle(int scale, std::size_t budgetBytes, bool cold) {
    using Clock = std::chrono::steady_clock;
    battle::SpriteCache::reset();
    platform::sdl::SdlTestWindow window({.width = 480 * scale, .height = 320 * scale});
    window.painter().textures().setBudget(budgetBytes);
    auto& rt = window.rt();
    const auto previousDirector = battle::bossDirector();
    scenario::prepareGunner(42, "STAGE_ZOMBIEHILL_01", "20");
    battle::setSoundSink([](const std::string&) {});
    enemies::registerBossDirector();
    // What the loading screen's preloader does before the battle, at once.
    if (!cold)
        for (const auto& sheet : play::imagecachemanager::sheetList())
            battle::SpriteCache::imageSheetFromFilePath(sheet);

    bool ended = false;
    const std::int64_t t0 = rt.mstime();
    play::battleground::create(foundation::Delegate([&](foundation::NotifyEvent& e) {
        if (e.phase == "gameend") ended = true;
    }));
    auto world = play::battleground::world();
    Figures out;
    if (!world || !world->alive()) return out;
    world->wave().design.bossLast = {"ZombieStandardKing"};
    world->wave().design.bossRandomPercent = 0;

    std::vector<double> ms;
    ms.reserve(8000);
    double nextTap = 250;
    std::optional<double> release;
    double tapX = 0, tapY = 0;
    while (!ended && rt.mstime() - t0 < 600000) {
        const auto start = Clock::now();
        window.frame();
        window.shell().present();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        const auto& tex = window.painter().textures();
        out.textureMb = std::max(out.textureMb,
                                 static_cast<double>(tex.bytes() + tex.idleBytes()) / (1 << 20));
        const double t = static_cast<double>(rt.mstime() - t0);
        if (world->alive() && !world->isExited() && t >= nextTap) {
            nextTap += 250;
            std::shared_ptr<battle::Actor> target;
            for (const auto& e : world->enemyGroup().snapshot())
                if (e->isAlive() && e->group && (!target || e->group->x < target->group->x))
                    target = e;
            if (target) {
                tapX = target->group->x;
                tapY = target->group->y;
                rt.postTouch({platform::TouchPhase::Began, tapX, tapY, 1});
                release = t + 50;
            }
        }
        if (release && t >= *release) {
            rt.postTouch({platform::TouchPhase::Ended, tapX, tapY, 1});
            release.reset();
        }
    }
    out.simulatedS = static_cast<double>(rt.mstime() - t0) / 1000.0;
    out.decodes = static_cast<long>(window.painter().textures().decodes());
    play::battleground::remove();
    battle::SpriteCache::reset();
    battle::setBossDirector(previousDirector);
    battle::setSoundSink({});

    out.frames = static_cast<int>(ms.size());
    out.p50 = quantile(ms, 0.5);
    out.p99 = quantile(ms, 0.99);
    out.max = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
    out.over = static_cast<int>(
        std::count_if(ms.begin(), ms.end(), [](double f) { return f > 1000.0 / 60.0; }));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    out.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return out;
}

struct Config {
    const char* name;
    int scale;
    bool before;
    bool cold = false;
};

// Runs one configuration in a fresh process (this program with --one) and reads its figures.
std::optional<Figures> spawn(const std::string& self, const Config& c) {
    std::string cmd =
        self + " --one " + std::to_string(c.scale) +
        (c.before ? " before" : c.cold ? " cold" : " after");
    if (c.before) cmd = "SDL_FRAMEBUFFER_ACCELERATION=1 " + cmd;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return std::nullopt;
    // The game's debug lines share the child's stdout; the figures are the marked line.
    Figures f;
    int n = 0;
    char line[512];
    while (std::fgets(line, sizeof line, p))
        if (std::sscanf(line, "figures %d %lf %lf %lf %d %ld %lf %lf %lf", &f.frames, &f.p50,
                        &f.p99, &f.max, &f.over, &f.decodes, &f.peakMb, &f.simulatedS,
                        &f.textureMb) == 9)
            n = 9;
    pclose(p);
    if (n != 9) return std::nullopt;
    return f;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The stand-in assets are in the build folder, one above this program's.
std::string selfPath() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) setenv("VAROZ_BUILD_DIR", self.parent_path().parent_path().c_str(), 0);
    return ec ? std::string("./bench_battle_window") : self.string();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string self = selfPath();
    if (!std::getenv("SDL_VIDEODRIVER")) {
        bool offscreen = false;
        for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i)
            offscreen = offscreen || std::string(SDL_GetVideoDriver(i)) == "offscreen";
        setenv("SDL_VIDEODRIVER", offscreen ? "offscreen" : "dummy", 1);
    }
    if (argc >= 4 && std::string(argv[1]) == "--one") {
        const bool before = std::string(argv[3]) == "before";
        // A fourth argument sets the texture budget in MB (for trying budgets by hand).
        const std::size_t budget = before     ? 0
                                   : argc > 4 ? static_cast<std::size_t>(std::atoi(argv[4])) << 20
                                              : platform::sdl::TextureCache::kDefaultBudget;
        const Figures f =
            playBattle(std::atoi(argv[2]), budget, std::string(argv[3]) == "cold");
        std::printf("figures %d %.3f %.3f %.3f %d %ld %.1f %.2f %.1f\n", f.frames, f.p50, f.p99,
                    f.max, f.over, f.decodes, f.peakMb, f.simulatedS, f.textureMb);
        return f.frames > 0 ? 0 : 1;
    }
    // Google Benchmark's flags (the test script's quick pass): one round of today's path only.
    const bool quick = argc >= 2 && std::string(argv[1]).rfind("--benchmark", 0) == 0;
    const int rounds = argc >= 2 && !quick ? std::max(1, std::atoi(argv[1])) : quick ? 1 : 3;
    std::vector<Config> configs{{"1x before", 1, true},
                                {"1x after", 1, false},
                                {"2x before", 2, true},
                                {"2x cold", 2, false, true},
                                {"2x after", 2, false}};
    if (quick) configs = {{"1x after", 1, false}, {"2x after", 2, false}};
    std::vector<std::vector<Figures>> seen(configs.size());
    for (int r = 0; r < rounds; ++r)
        for (std::size_t i = 0; i < configs.size(); ++i)
            if (auto f = spawn(self, configs[i])) seen[i].push_back(*f);
    std::printf(
        "battle_window: stage 1 boss run, software renderer, %s video driver, medians of "
        "%d interleaved rounds\n",
        std::getenv("SDL_VIDEODRIVER"), rounds);
    std::printf("%-10s %7s %8s %8s %8s %9s %8s %9s %11s\n", "run", "frames", "p50 ms", "p99 ms",
                "max ms", ">16.7ms", "decodes", "peak MB", "textures MB");
    for (std::size_t i = 0; i < configs.size(); ++i) {
        auto pick = [&](auto field) {
            std::vector<double> v;
            for (const auto& f : seen[i]) v.push_back(static_cast<double>(f.*field));
            return median(v);
        };
        if (seen[i].empty()) {
            std::printf("%-10s failed\n", configs[i].name);
            continue;
        }
        std::printf("%-10s %7.0f %8.2f %8.2f %8.2f %9.0f %8.0f %9.1f %11.1f\n", configs[i].name,
                    pick(&Figures::frames), pick(&Figures::p50), pick(&Figures::p99),
                    pick(&Figures::max), pick(&Figures::over), pick(&Figures::decodes),
                    pick(&Figures::peakMb), pick(&Figures::textureMb));
    }
    std::printf(
        "targets at 2x: p99 <= 8 ms, no frame over 16.7 ms, each sheet decoded once, "
        "peak <= 80 MB\n");
    return 0;
}
