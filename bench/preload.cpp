// The battle sprite preloader with the SDL shell's real image loading (dummy video driver,
// content scale 2, so the "@2x" sheets load): one full preload per iteration, timing every
// frame that ran a step. Prints the longest step in milliseconds; each step should stay
// under half a 60 Hz frame (8 ms) on the stand-in sheets.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "battle/spritecache.h"
#include "foundation/gamedata.h"
#include "foundation/preference.h"
#include "platform/sdl/sdltestwindow.h"
#include "play/imagecachemanager.h"
#include "play/playfixture.h"

namespace {

namespace fs = std::filesystem;

// The item title sheet arrives with the resource download; the build keeps it beside the
// bundle, and the documents folder is where a download leaves it.
void installDownloadedSheet(platform::Runtime& rt) {
    const fs::path from = fs::path(rt.baseDirectory(platform::BaseDir::Resource)).parent_path() /
                          "assets-download/resource/sprite";
    const fs::path to = fs::path(rt.baseDirectory(platform::BaseDir::Documents)) / "resource/sprite";
    std::error_code ec;
    fs::create_directories(to, ec);
    for (const char* name : {"effect_item_title.png", "effect_item_title.json",
                             "effect_item_title@2x.png", "effect_item_title@2x.json"})
        fs::copy_file(from / name, to / name, fs::copy_options::overwrite_existing, ec);
}

void BM_Preload(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    double longest = 0;
    int steps = 0, longestStep = 0;
    for (auto _ : state) {
        state.PauseTiming();
        battle::SpriteCache::reset();
        platform::sdl::SdlTestWindow window({.width = 960, .height = 640, .suite = "preload"});
        installDownloadedSheet(window.rt());
        foundation::TempPreference.clearAll();
        play::testing::installCodeTables();
        auto catalogue = play::testing::sceneCatalogue("STAGE_ZOMBIEHILL_01");
        catalogue.versions["PROP_VAROZ_CLASS_GUNNER"]["data"]["resource"]["ware"] = {
            {"varoz", "resource/sprite/entity_varoz_gunner"},
            {"varoz_skill", "resource/sprite/effect_skill_laser"}};
        foundation::gamedata::install(catalogue);
        foundation::TempPreference.set("equip", "class", "PROP_VAROZ_CLASS_GUNNER");
        state.ResumeTiming();

        bool done = false;
        play::imagecachemanager::doIamgeCache([&] { done = true; });
        int shown = 0;
        steps = 0;
        for (int i = 0; i < 1000 && !done; ++i) {
            const auto start = std::chrono::steady_clock::now();
            window.frame();
            const double ms = std::chrono::duration<double, std::milli>(
                                  std::chrono::steady_clock::now() - start)
                                  .count();
            const auto p = play::imagecachemanager::progress();
            const int now = p ? p->value : (done ? shown + 1 : shown);
            if (now != shown) {
                shown = now;
                ++steps;
                if (ms > longest) {
                    longest = ms;
                    longestStep = shown;
                }
            }
        }
        state.PauseTiming();
        battle::SpriteCache::reset();
        state.ResumeTiming();
    }
    state.counters["steps"] = steps;
    state.counters["longest_step_ms"] = longest;
    const auto list = play::imagecachemanager::sheetList();
    const char* sheet = longestStep >= 1 && longestStep <= static_cast<int>(list.size())
                            ? list[static_cast<std::size_t>(longestStep - 1)].c_str()
                            : "?";
    std::printf("preload: %d steps, longest step %.2f ms (step %d, %s; target: under 8 ms)\n",
                steps, longest, longestStep, sheet);
}

}  // namespace

BENCHMARK(BM_Preload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
