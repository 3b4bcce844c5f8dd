// Stages through the battle scene on the null backends: stage 1's fighting run from create
// through the Standard King's death to the stage-clear report, with the real boss director, and
// its passive run from create to the game-over report; stage 6's fighting run, every wave kind,
// the Skull King as its gold boss and its own Ground King, to its stage clear; stage 3's with the
// Gold Gas King as its gold boss and its own last kings. The figure is simulated battle seconds
// per wall second
// (target: at least 500 for each run).
//
// The crowd runs hold stage 1's field at N standard zombies (the wave director stilled, each
// kill replaced at once, the heroine tapping the nearest as in the fighting run and too tough to
// fall) and time its frames after a warm-up: wall microseconds per frame for N, and N = 50
// against N = 200 in alternating rounds. Under callgrind only the measured frames count:
//   valgrind --tool=callgrind --instr-atstart=no ./bench_battle_stage --benchmark_filter='Crowd/200$'
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "enemies/zombiestandard.h"
#include "scenario/bossrun.h"
#include "scenario/stagerun.h"

namespace {

// The stand-in assets are in the build folder, one above this program's.
const bool kResources = [] {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) setenv("VAROZ_BUILD_DIR", self.parent_path().parent_path().c_str(), 0);
    return true;
}();

template <typename Run>
void run(benchmark::State& state, Run play) {
    double simulated = 0, cleared = 0, runs = 0;
    for (auto _ : state) {
        const auto result = play();
        simulated += static_cast<double>(result.simulatedMs) / 1000.0;
        benchmark::DoNotOptimize(result.score);
        cleared += result.bannerKind == "stageclear";
        ++runs;
    }
    state.counters["cleared"] = runs ? cleared / runs : 0;
    state.counters["battle_s_per_s"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
}

void BM_StageOneFighting(benchmark::State& state) {
    run(state, [] { return scenario::runStageToClear(42); });
}
void BM_StageOnePassive(benchmark::State& state) {
    run(state, [] { return scenario::runStage({false, 42}); });
}
void BM_StageSixFighting(benchmark::State& state) {
    scenario::StageClearRun six;
    six.stage = "STAGE_ZOMBIEHILL_06";
    six.bossLast = {};
    six.bossRandom = std::vector<std::string>{"ZombieSkullKing"};
    six.bossRandomPercent = 100;
    run(state, [&] { return scenario::runStageToClear(six); });
}
void BM_StageThreeFighting(benchmark::State& state) {
    scenario::StageClearRun three;
    three.stage = "STAGE_ZOMBIEHILL_03";
    three.bossLast = {};
    three.bossRandom = std::vector<std::string>{"ZombieMushroomGoldGasKing"};
    three.bossRandomPercent = 100;
    run(state, [&] { return scenario::runStageToClear(three); });
}

// Stage 1's battle with its field held at `count` live standard zombies.
class Crowd {
  public:
    static constexpr double kWarmUpMs = 2000;
    static constexpr double kMeasuredMs = 10000;

    Crowd(int count, std::uint64_t seed) : count_(count), spread_(seed) {
        battle::SpriteCache::reset();
        harness_ = std::make_unique<platform::testing::Harness>();
        scenario::prepareGunner(seed, "STAGE_ZOMBIEHILL_01", "20");
        t0_ = harness_->now();
        play::battleground::create(foundation::Delegate());
        world_ = play::battleground::world();
        if (!world_ || !world_->alive()) return;
        // No wave, gold boss or final boss: the crowd is the only enemy.
        world_->wave().bossCountNow = world_->wave().bossCountMax();
        while (!world_->player() && elapsed() < 5000) harness_->step();
        if (auto heroine = world_->player(); heroine && heroine->model)
            heroine->model->inner.set("health", 1e12);
    }
    ~Crowd() {
        world_.reset();
        play::battleground::remove();
        battle::SpriteCache::reset();
    }

    bool ready() const { return world_ && world_->alive() && world_->player(); }
    double elapsed() const { return static_cast<double>(harness_->now() - t0_); }
    int live() const {
        int n = 0;
        for (const auto& enemy : world_->enemyGroup().snapshot()) n += enemy->isAlive();
        return n;
    }

    // Tops the field up to the count, taps as the fighting run does and plays one frame.
    void frame() {
        std::uniform_real_distribution<double> column(150, 470);
        std::uniform_int_distribution<int> row(60, 240);
        for (int n = live(); n < count_ && world_->alive(); ++n, ++summoned)
            world_->summonBasic(&enemies::ZombieStandard::classData(), column(spread_),
                                static_cast<double>(row(spread_)));
        const double t = elapsed();
        if (t >= nextTap_) {
            nextTap_ += 250;
            if (const auto target = scenario::nearestEnemy(*world_)) {
                tapX_ = target->group->x;
                tapY_ = target->group->y;
                harness_->touch(platform::TouchPhase::Began, tapX_, tapY_);
                release_ = t + 50;
            }
        }
        if (release_ && t >= *release_) {
            harness_->touch(platform::TouchPhase::Ended, tapX_, tapY_);
            release_.reset();
        }
        harness_->step();
    }

    // Plays frames until `ms` after create; the number of frames played.
    int summoned = 0;

    int playTo(double ms) {
        int frames = 0;
        while (elapsed() < ms && world_->alive()) {
            frame();
            ++frames;
        }
        return frames;
    }

  private:
    int count_;
    std::mt19937_64 spread_;
    std::unique_ptr<platform::testing::Harness> harness_;
    std::shared_ptr<battle::World> world_;
    std::int64_t t0_ = 0;
    double nextTap_ = 250, tapX_ = 0, tapY_ = 0;
    std::optional<double> release_;
};

struct CrowdTiming {
    double seconds = 0;
    int frames = 0;
    int liveAtEnd = 0;
    int replaced = 0;  // kills made good during the measured frames
};

// One crowd battle: its measured frames' wall time; only they are instrumented.
CrowdTiming measureCrowd(int count, std::uint64_t seed) {
    Crowd crowd(count, seed);
    CrowdTiming out;
    if (!crowd.ready()) return out;
    crowd.playTo(Crowd::kWarmUpMs);
    const int before = crowd.summoned;
    const auto start = std::chrono::steady_clock::now();
    CALLGRIND_START_INSTRUMENTATION;
    out.frames = crowd.playTo(Crowd::kWarmUpMs + Crowd::kMeasuredMs);
    CALLGRIND_STOP_INSTRUMENTATION;
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out.liveAtEnd = crowd.live();
    out.replaced = crowd.summoned - before;
    return out;
}

void BM_Crowd(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    double seconds = 0, frames = 0, live = 0, replaced = 0, runs = 0;
    for (auto _ : state) {
        const CrowdTiming t = measureCrowd(count, 42);
        if (!t.frames) {
            state.SkipWithError("the crowd's battle did not start");
            break;
        }
        state.SetIterationTime(t.seconds);
        seconds += t.seconds;
        frames += t.frames;
        live += t.liveAtEnd;
        replaced += t.replaced;
        ++runs;
    }
    state.counters["frames"] = runs ? frames / runs : 0;
    state.counters["live_at_end"] = runs ? live / runs : 0;
    state.counters["replaced"] = runs ? replaced / runs : 0;
    state.counters["us_per_frame"] = frames ? seconds / frames * 1e6 : 0;
    state.counters["us_per_frame_per_enemy"] = frames ? seconds / frames * 1e6 / count : 0;
}

// 50 and 200 in alternating rounds, so that the machine's load weighs on both alike.
void BM_CrowdRatio(benchmark::State& state) {
    double small = 0, large = 0;
    for (auto _ : state) {
        const CrowdTiming a = measureCrowd(50, 42);
        const CrowdTiming b = measureCrowd(200, 42);
        if (!a.frames || !b.frames) {
            state.SkipWithError("the crowd's battle did not start");
            return;
        }
        state.SetIterationTime(a.seconds + b.seconds);
        small += a.seconds / a.frames;
        large += b.seconds / b.frames;
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["us_per_frame_50"] = small / rounds * 1e6;
    state.counters["us_per_frame_200"] = large / rounds * 1e6;
    state.counters["ratio_200_50"] = small ? large / small : 0;
    // Per enemy: 1 is a linear cost; above 1 a pass grows faster than the crowd.
    state.counters["ratio_per_enemy"] = small ? large / small / 4 : 0;
}

}  // namespace

BENCHMARK(BM_Crowd)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_CrowdRatio)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_StageOneFighting)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StageOnePassive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StageSixFighting)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StageThreeFighting)->Unit(benchmark::kMillisecond)->UseRealTime();
