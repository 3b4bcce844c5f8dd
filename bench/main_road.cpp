// The main road headless, from an empty data home to the lobby after the stage clear: the
// game's own wiring on the null backends and the virtual clock, nothing drawn, HTTP over libcurl
// to the local game server in process on loopback, and the first launch's fighting script. The
// game's state is process-wide, so it is one iteration per process. Figures, in wall time:
//   login_s      start-up to the login screen
//   signin_s     the guest sign-in (version check, catalogue, signup) to the lobby
//   to_battle_s  the lobby to the battle's first frame (start screen, five level-ups and their
//                trade, the tutorial, gamestart, loading)
//   battle_sim_s simulated battle seconds per wall second
//   battle_s     the battle's simulated seconds (instructions per simulated second: callgrind's
//                count of `playBattle` over this)
//   results_s    the results (board, reward, box opening) back to the lobby
//   road_s       the whole road
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "foundation/soundobject.h"
#include "platform/testing/harness.h"
#include "scenario/mainroad.h"
#include "server/game_server.h"

namespace {

// The seed of MainRoad's first launch.
constexpr std::uint64_t kSeed = 2;

double wallOf(const nlohmann::json& steps, const std::string& name) {
    for (const auto& s : steps)
        if (s.value("step", "") == name) return s["data"].value("wall_ms", 0.0) / 1000;
    return 0;
}
nlohmann::json dataOf(const nlohmann::json& steps, const std::string& name) {
    for (const auto& s : steps)
        if (s.value("step", "") == name) return s["data"];
    return nullptr;
}

void BM_MainRoad(benchmark::State& state) {
    for (auto _ : state) {
        char pattern[] = "/tmp/varoz-bench-road-XXXXXX";
        const std::filesystem::path base = mkdtemp(pattern);
        server::Options o;
        o.data_dir = VAROZ_SERVER_DATA_DIR;
        o.db_path = (base / "server.sqlite").string();
        o.port = 0;
        o.resource_dir = VAROZ_DOWNLOAD_RESOURCES;
        server::GameServer server(o);
        if (!server.start()) {
            state.SkipWithError(("server: " + server.error()).c_str());
            return;
        }
        const std::string port = std::to_string(server.port());
        setenv("XDG_DATA_HOME", (base / "home").c_str(), 1);
        setenv("VAROZ_SERVER_LIVE", ("http://127.0.0.1:" + port).c_str(), 1);
        setenv("VAROZ_API_PORT", port.c_str(), 1);
        setenv("VAROZ_DEVICE_ID", "0123456789abcdef0123456789abcdef", 1);
        setenv("VAROZ_ENVIRONMENT", "device", 1);
        auto options = foundation::mainOptionsFromEnvironment();

        platform::testing::HarnessOptions ho;
        ho.tempFolders = false;
        ho.seed = kSeed;
        platform::testing::Harness harness(ho);
        auto audio = std::make_shared<platform::NullAudio>(harness.rt().clock(), harness.rt());
        foundation::setAudio(audio);
        nlohmann::json steps;
        std::string failure;
        {
            app::Game game(harness.rt(), options.settings, options.device, VAROZ_RESOURCE_ROOT);
            mainroad::Road road(harness.rt(), game, [&harness] { harness.step(); }, nullptr);
            try {
                if (game.start(kSeed) != foundation::StartResult::Started)
                    throw mainroad::Failure{"start-up stopped"};
                mainroad::playRoad(road, "first", *audio);
            } catch (const mainroad::Failure& f) {
                failure = f.what;
            }
            steps = road.steps();
        }
        foundation::setAudio(nullptr);
        server.stop();
        std::error_code ec;
        std::filesystem::remove_all(base, ec);
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }
        const auto battle = dataOf(steps, "battle");
        const double battleWall = wallOf(steps, "battle") - wallOf(steps, "battle_start");
        state.counters["login_s"] = wallOf(steps, "login");
        state.counters["signin_s"] = wallOf(steps, "lobby") - wallOf(steps, "login");
        state.counters["to_battle_s"] = wallOf(steps, "battle_start") - wallOf(steps, "lobby");
        state.counters["battle_sim_s"] =
            battleWall > 0 ? battle.value("simulated_ms", 0.0) / 1000 / battleWall : 0;
        state.counters["battle_s"] = battle.value("simulated_ms", 0.0) / 1000;
        state.counters["results_s"] = wallOf(steps, "lobby_again") - wallOf(steps, "battle");
        state.counters["road_s"] = wallOf(steps, "lobby_again");
    }
}
BENCHMARK(BM_MainRoad)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
