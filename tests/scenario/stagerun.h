#pragma once
// Stage 1 played headless through the battle scene, on the virtual clock with the local game
// server's catalogue, a gunner without elemental or ability, and a fixed seed. The fighting run
// taps the nearest live enemy every 250 ms until the final boss is called; the passive run never
// taps and lasts until the scene reports the game's end.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "battle/spritecache.h"
#include "battle/world.h"
#include "foundation/preference.h"
#include "foundation/random.h"
#include "platform/testing/harness.h"
#include "play/battleground.h"
#include "play/playfixture.h"

namespace scenario {

struct StageRun {
    bool fighting = true;
    std::uint64_t seed = 1;
    double limitMs = 400000;
};

struct StageResult {
    std::map<std::string, int> kills;     // by class code
    std::vector<std::int64_t> killTimes;  // ms after create
    std::map<int, std::int64_t> waves;    // wave -> ms after create
    std::set<std::string> spawnedCodes;
    std::set<int> randomKinds;  // kinds of the random waves the level design drew
    bool sheetsLoaded = true;  // every enemy's body sprite had its sheet
    double score = 0;
    bool bossCalled = false;
    int bossCountNow = 0;
    std::int64_t gameEndAt = -1;  // the world's "gameend" (the banner shows), ms after create
    std::int64_t reportAt = -1;   // the scene's "gameend" report
    std::string bannerKind;
    std::vector<std::string> reports;
    std::int64_t simulatedMs = 0;
    nlohmann::json game;  // the "game" section after the run
};

// The stores as every stage run starts them: the local server's catalogue, a gunner without
// elemental or ability at the given weapon level, the stage, and the seed.
inline void prepareGunner(std::uint64_t seed, const std::string& stage, const char* level) {
    using foundation::TempPreference;
    foundation::seedRandom(seed);
    TempPreference.clearAll();
    play::testing::installCodeTables();
    foundation::gamedata::install(play::testing::serverCatalogue());
    TempPreference.set("game", "stage", stage);
    TempPreference.set("equip", "class", "PROP_VAROZ_CLASS_GUNNER");
    TempPreference.set("equip", "elemental", "NONE");
    TempPreference.set("equip", "ability", "NONE");
    TempPreference.set("shop", "PROP_VAROZ_LV", level);
}

// The live enemy nearest the heroine's edge, the one a fighting player taps.
inline std::shared_ptr<battle::Actor> nearestEnemy(battle::World& world) {
    std::shared_ptr<battle::Actor> target;
    for (const auto& enemy : world.enemyGroup().snapshot())
        if (enemy->isAlive() && enemy->group && (!target || enemy->group->x < target->group->x))
            target = enemy;
    return target;
}

inline StageResult runStage(const StageRun& run) {
    using foundation::TempPreference;
    StageResult out;
    battle::SpriteCache::reset();
    platform::testing::Harness harness;
    prepareGunner(run.seed, "STAGE_ZOMBIEHILL_01", run.fighting ? "20" : "1");

    const std::int64_t t0 = harness.now();
    play::battleground::create(foundation::Delegate([&](foundation::NotifyEvent& e) {
        out.reports.push_back(e.phase);
        if (e.phase == "gameend") out.reportAt = harness.now() - t0;
    }));
    auto world = play::battleground::world();
    if (!world || !world->alive()) return out;
    // The bosses of stage 1 are not built yet: no gold boss may interrupt the waves.
    world->wave().design.bossRandomPercent = 0;
    for (const auto& [w, kind] : world->wave().design.randomWaveList) out.randomKinds.insert(kind);

    std::map<const battle::Actor*, bool> seen;
    double nextTap = 250;
    std::optional<double> release;
    double tapX = 0, tapY = 0;
    while (harness.now() - t0 < run.limitMs) {
        harness.step();
        const double t = static_cast<double>(harness.now() - t0);
        if (!world->alive()) break;
        for (const auto& enemy : world->enemyGroup().snapshot()) {
            if (!seen.emplace(enemy.get(), true).second) continue;
            out.spawnedCodes.insert(enemy->classData().codeField().value_or("?"));
            auto body = battle::viewObject<battle::ActionSprite>(enemy->view.get("body"));
            if (!body || !body->sprite()) out.sheetsLoaded = false;
        }
        if (run.fighting && t >= nextTap) {
            nextTap += 250;
            if (const auto target = nearestEnemy(*world)) {
                tapX = target->group->x;
                tapY = target->group->y;
                harness.touch(platform::TouchPhase::Began, tapX, tapY);
                release = t + 50;
            }
        }
        if (release && t >= *release) {
            harness.touch(platform::TouchPhase::Ended, tapX, tapY);
            release.reset();
        }
        if (out.gameEndAt < 0) {
            for (const char* kind : {"stageclear", "gameover"})
                if (harness.find(std::string("img_text_") + kind)) {
                    out.gameEndAt = harness.now() - t0;
                    out.bannerKind = kind;
                }
        }
        if (run.fighting && world->isBossTime()) {
            out.bossCalled = true;
            out.bossCountNow = world->wave().bossCountNow;
            break;
        }
        if (!run.fighting && out.reportAt >= 0) break;
    }
    out.simulatedMs = harness.now() - t0;
    for (const auto& [w, at] : world->record().wave) out.waves[w] = at - t0;
    for (const auto& [actor, entry] : world->record().actor) {
        auto it = entry.phase.find("death");
        if (it == entry.phase.end()) continue;
        ++out.kills[entry.code];
        for (auto at : it->second) out.killTimes.push_back(at - t0);
    }
    std::sort(out.killTimes.begin(), out.killTimes.end());
    out.score = world->record().score;
    for (const char* key :
         {"score_total", "combo_max_kill", "event_log", "gain_gold", "gain_reward"})
        if (auto v = TempPreference.get("game", key)) out.game[key] = *v;
    play::battleground::remove();
    battle::SpriteCache::reset();
    return out;
}

}  // namespace scenario
