/*
 * Prepares the battle fixture for wave enemies: it adds their sheets and puts a queue of fixed
 * results in front of the battle's random source. A test queues draws with force, starts a battle
 * (startQuiet when nothing should spawn), makes its actor and steps with until. Draws that match
 * nothing in the queue go to the seeded generator, so a run can be repeated.
 */
#pragma once
// A headless battle with the wave enemies' sheets at their real frame counts, the stand-in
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
        addWaveSheets();
        battle::setRandomSource([this](std::int64_t low, std::int64_t high) -> std::int64_t {
            // Takes the oldest entry whose two ends both match, and uses it once. After force(1,
            // 100, 7) a draw from 1 to 10 leaves the entry waiting, the next draw from 1 to 100
            // gives 7, and the one after comes from the generator. A forced draw does not advance
            // the generator.
            for (auto it = forced.begin(); it != forced.end(); ++it) {
                if (std::get<0>(*it) == low && std::get<1>(*it) == high) {
                    // Copied out first, because erase ends the life of the entry.
                    std::int64_t v = std::get<2>(*it);
                    forced.erase(it);
                    return v;
                }
            }
            return foundation::randomInt(low, high);
        });
    }
    // The source refers to this fixture's queue, which is gone by the time the base destructor
    // removes a remaining world, so it is taken out here.
    ~EnemyFixture() override { battle::setRandomSource({}); }

    // The other wave kinds and the effects they use, with the asset manifest's counts.
    void addWaveSheets() {
        using Names = battle::kit::SheetFolder;
        // Two sequences are shared by both kinds. The loop adds four for each kind with the kind
        // in front, such as normalattack and specialhit, which makes ten in all.
        std::vector<std::pair<std::string, int>> mushroom{{"spore", 3}, {"damage", 3}};
        for (const char* kind : {"normal", "special"})
            for (const auto& [seq, n] : std::vector<std::pair<std::string, int>>{
                     {"attack", 4}, {"standby", 4}, {"move", 7}, {"hit", 1}})
                mushroom.emplace_back(kind + seq, n);
        folder.add("resource/sprite/entity_mushroom", Names::names("entity_mushroom", mushroom));
        folder.add("resource/sprite/entity_mushroom_die",
                   Names::names("entity_mushroom_die", {{"normaldie", 6}, {"specialdie", 6}}));
        folder.add("resource/sprite/entity_rabbit",
                   Names::names("entity_rabbit",
                                {{"body", 10}, {"move", 6}, {"hit", 1}, {"head", 9}}));
        folder.add("resource/sprite/entity_rabbit_sp",
                   Names::names("entity_rabbit_sp",
                                {{"body", 10}, {"move", 8}, {"hit", 1}, {"head", 9}}));
        for (const char* sheet : {"entity_turtle", "entity_turtle_sp"})
            folder.add(std::string("resource/sprite/") + sheet,
                       Names::names(sheet, {{"attack", 5},
                                            {"standby", 5},
                                            {"move", 8},
                                            {"hit", 1},
                                            {"body", 8},
                                            {"head", 2}}));
        folder.add("resource/sprite/entity_skull",
                   Names::names("entity_skull", {{"attack", 3},
                                                 {"standby", 4},
                                                 {"die", 5},
                                                 {"intro", 7},
                                                 {"attackready", 5}}));
        folder.add("resource/sprite/effect_item_active",
                   Names::names("effect_item_active", {{"barrierfront", 3}}));
        folder.add("resource/sprite/effect_barrier_damage",
                   Names::names("effect_barrier_damage", {{"damage", 4}}));
        folder.add("resource/sprite/effect_transformcloud",
                   Names::names("effect_transformcloud", {{"transformcloud", 4}}));
    }

    // The next draw from [low, high] gives `value`.
    void force(std::int64_t low, std::int64_t high, std::int64_t value) {
        // The value is not checked against the range. Entries for the same range are used in the
        // order given, and one that is never drawn stays in the queue without any failure.
        forced.emplace_back(low, high, value);
    }

    // A battle whose only wave is empty and lasts long, so nothing spawns by itself.
    void startQuiet() {
        battle::kit::ConfigOptions options;
        // One wave with nothing in it, which is not the same as no waves.
        options.summon = {{}};
        auto config = battle::kit::battleConfig(options);
        // Both ends lie far beyond the few thousand milliseconds a test runs, so neither the wave
        // nor the game ends midway.
        config.wave.wave_end_time = 600000;
        config.wave.game_end_time = 600000;
        start(std::move(config));
        // Lets the battle run its first frames, so tests begin with a world already under way.
        harness.advance(100);
    }

    // Advances frame by frame until `done` holds or `ms` have passed; true when it held.
    bool until(const std::function<bool()>& done, double ms = 10000) {
        // The condition is tested before each step, so one that already holds costs no time, and
        // once more after the last step. A limit of 200 allows about a dozen frames of 16.7 each.
        for (double t = 0; t <= ms; t += 1000.0 / 60) {
            if (done()) return true;
            harness.step();
        }
        return done();
    }

    // Low end, high end and value, oldest first.
    std::deque<std::tuple<std::int64_t, std::int64_t, std::int64_t>> forced;
};

}  // namespace enemies::testing
