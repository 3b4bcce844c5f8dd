#pragma once
// A headless battle with the standard zombies' sheets at their real frame counts, the stand-in
// heroine at (60, 100), and draws of the generator that a test can fix in advance.
#include <cmath>
#include <deque>
#include <tuple>

#include "battle/services.h"
#include "battle/worldfixture.h"
#include "foundation/random.h"

namespace enemies::testing {

class EnemyFixture : public battle::WorldFixture {
  protected:
    EnemyFixture() {
        const std::vector<std::pair<std::string, int>> seqs{
            {"attack", 5}, {"standby", 4}, {"move", 4},  {"hit", 1},
            {"body", 5},   {"head", 7},    {"damage", 4}};
        folder.add("resource/sprite/entity_standard",
                   battle::kit::SheetFolder::names("entity_standard", seqs));
        folder.add("resource/sprite/entity_standard_sp",
                   battle::kit::SheetFolder::names("entity_standard_sp", seqs));
        folder.add("resource/sprite/effect_charge",
                   battle::kit::SheetFolder::names("effect_charge", {{"back", 1}}));
        battle::setRandomSource([this](std::int64_t low, std::int64_t high) -> std::int64_t {
            for (auto it = forced.begin(); it != forced.end(); ++it) {
                if (std::get<0>(*it) == low && std::get<1>(*it) == high) {
                    std::int64_t v = std::get<2>(*it);
                    forced.erase(it);
                    return v;
                }
            }
            return foundation::randomInt(low, high);
        });
    }
    ~EnemyFixture() override { battle::setRandomSource({}); }

    // The next draw from [low, high] gives `value`.
    void force(std::int64_t low, std::int64_t high, std::int64_t value) {
        forced.emplace_back(low, high, value);
    }

    // A battle whose only wave is empty and lasts long, so nothing spawns by itself.
    void startQuiet() {
        battle::kit::ConfigOptions options;
        options.summon = {{}};
        auto config = battle::kit::battleConfig(options);
        config.wave.wave_end_time = 600000;
        config.wave.game_end_time = 600000;
        start(std::move(config));
        harness.advance(100);
    }

    // Advances frame by frame until `done` holds or `ms` have passed; true when it held.
    bool until(const std::function<bool()>& done, double ms = 10000) {
        for (double t = 0; t <= ms; t += 1000.0 / 60) {
            if (done()) return true;
            harness.step();
        }
        return done();
    }

    std::deque<std::tuple<std::int64_t, std::int64_t, std::int64_t>> forced;
};

}  // namespace enemies::testing
