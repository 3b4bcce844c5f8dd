#pragma once
// A stage's fighting run played on past the boss call with the real boss director: after the
// boss wave's alert the final king enters, and the script keeps tapping the nearest live enemy
// (the king or one of its pets) every 250 ms until the scene reports the game's end; a king is
// left alone until its first pet enters the field. The boss lists can be narrowed right after
// the battle is made.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "enemies/zombiekingcollection.h"
#include "scenario/stagerun.h"

namespace scenario {

struct StageClearRun {
    std::string stage = "STAGE_ZOMBIEHILL_01";
    std::uint64_t seed = 42;
    // Empty: the stage's own list.
    std::vector<std::string> bossLast{"ZombieStandardKing"};
    std::optional<std::vector<std::string>> bossRandom;
    int bossRandomPercent = 0;
    double limitMs = 600000;
};

struct BossRunResult {
    bool kingEntered = false;
    std::int64_t kingEnteredAt = -1;  // ms after create
    std::int64_t lastWaveAt = -1;     // the last listed wave began, ms after create
    std::string kingCode;
    double kingHealth = 0;                 // its health model when it entered
    std::optional<double> kingRecordScore;  // its kill-score entry in the battle record
    std::int64_t kingDeathAt = -1;         // first frame it is seen dead, ms after create
    std::int64_t kingFirstPetAt = -1;      // its first pet is seen on the field
    // The gold boss, when one came.
    bool goldEntered = false;
    bool goldAlertShown = false;
    std::string goldCode;
    double goldHealth = 0;
    std::int64_t goldEnteredAt = -1, goldFirstPetAt = -1, goldDeathAt = -1;
    // The first wave that began after the gold boss's death, ms after create.
    std::int64_t waveAfterGoldAt = -1;
    int swept = 0;         // others alive the frame before it died and dead the frame after
    int sweptScored = 0;   // of those, how many the record counts as a kill
    int aliveAfterDeath = 0;  // others still alive the frame it is seen dead
    std::int64_t gameEndAt = -1;  // the banner shows
    std::string bannerKind;
    std::int64_t reportAt = -1;
    std::vector<std::string> reports;
    std::vector<std::int64_t> killTimes;
    std::map<std::string, int> kills;  // by class code, from the battle record
    std::set<std::string> spawnedCodes;
    double score = 0;
    std::int64_t simulatedMs = 0;
    nlohmann::json game;
};

inline BossRunResult runStageToClear(const StageClearRun& run) {
    using foundation::TempPreference;
    BossRunResult out;
    const auto previousDirector = battle::bossDirector();
    battle::SpriteCache::reset();
    platform::testing::Harness harness;
    const double limitMs = run.limitMs;
    prepareGunner(run.seed, run.stage, "20");
    enemies::registerBossDirector();

    const std::int64_t t0 = harness.now();
    play::battleground::create(foundation::Delegate([&](foundation::NotifyEvent& e) {
        out.reports.push_back(e.phase);
        if (e.phase == "gameend") out.reportAt = harness.now() - t0;
    }));
    auto world = play::battleground::world();
    if (!world || !world->alive()) {
        battle::setBossDirector(previousDirector);
        return out;
    }
    if (!run.bossLast.empty()) world->wave().design.bossLast = run.bossLast;
    if (run.bossRandom) world->wave().design.bossRandom = *run.bossRandom;
    world->wave().design.bossRandomPercent = run.bossRandomPercent;
    const int lastWave = static_cast<int>(world->wave().design.summon.size()) - 1;
    std::set<const battle::Actor*> seen;

    std::shared_ptr<battle::Actor> king, gold;
    std::set<const battle::Actor*> kingsWithPets;
    std::vector<std::shared_ptr<battle::Actor>> aliveBefore;  // others, last frame
    double nextTap = 250;
    std::optional<double> release;
    double tapX = 0, tapY = 0;
    while (harness.now() - t0 < limitMs && out.reportAt < 0) {
        harness.step();
        const double t = static_cast<double>(harness.now() - t0);
        if (world->alive() && !world->isExited()) {
            const auto enemies = world->enemyGroup().snapshot();
            for (const auto& e : enemies)
                if (seen.insert(e.get()).second)
                    out.spawnedCodes.insert(e->classData().codeField().value_or("?"));
            if (out.lastWaveAt < 0)
                if (auto it = world->record().wave.find(lastWave); it != world->record().wave.end())
                    out.lastWaveAt = it->second - t0;
            if (!king)
                for (const auto& e : enemies)
                    if (e->state.boss_type == std::optional<std::string>("final")) {
                        king = e;
                        out.kingEntered = true;
                        out.kingEnteredAt = harness.now() - t0;
                        out.kingCode = e->classData().codeField().value_or("?");
                        if (e->model) out.kingHealth = e->model->inner.numberOr("health", 0);
                    }
            if (!gold)
                for (const auto& e : enemies)
                    if (e->state.boss_type == std::optional<std::string>("gold")) {
                        gold = e;
                        out.goldEntered = true;
                        out.goldEnteredAt = harness.now() - t0;
                        out.goldCode = e->classData().codeField().value_or("?");
                        if (e->model) out.goldHealth = e->model->inner.numberOr("health", 0);
                    }
            if (!out.goldAlertShown)
                for (const auto& fx : world->effectGroup())
                    if (fx && fx->motionName() == "boss_gold_battle") out.goldAlertShown = true;
            for (const auto& e : enemies) {
                auto master = e->state.masterActor.lock();
                if (!master) continue;
                kingsWithPets.insert(master.get());
                if (master == king && out.kingFirstPetAt < 0)
                    out.kingFirstPetAt = harness.now() - t0;
                if (master == gold && out.goldFirstPetAt < 0)
                    out.goldFirstPetAt = harness.now() - t0;
            }
            if (gold && out.goldDeathAt < 0 && !gold->isAlive())
                out.goldDeathAt = harness.now() - t0;
            if (out.goldDeathAt >= 0 && out.waveAfterGoldAt < 0)
                for (const auto& [index, at] : world->record().wave)
                    if (at - t0 > out.goldDeathAt) {
                        out.waveAfterGoldAt = at - t0;
                        break;
                    }
            if (king && out.kingDeathAt < 0 && !king->isAlive()) {
                out.kingDeathAt = harness.now() - t0;
                for (const auto& e : aliveBefore) {
                    if (e->isAlive()) {
                        ++out.aliveAfterDeath;
                        continue;
                    }
                    ++out.swept;
                    auto entry = world->record().actor.find(e);
                    if (entry != world->record().actor.end() && entry->second.phase.count("death"))
                        ++out.sweptScored;
                }
            }
            aliveBefore.clear();
            for (const auto& e : enemies)
                if (e != king && e->isAlive()) aliveBefore.push_back(e);

            if (t >= nextTap) {
                nextTap += 250;
                std::shared_ptr<battle::Actor> target;
                for (const auto& e : enemies) {
                    const bool waitingKing = (e == king || e == gold) &&
                                             !kingsWithPets.count(e.get());
                    if (e->isAlive() && e->group && !waitingKing &&
                        (!target || e->group->x < target->group->x))
                        target = e;
                }
                if (target) {
                    tapX = target->group->x;
                    tapY = target->group->y;
                    harness.touch(platform::TouchPhase::Began, tapX, tapY);
                    release = t + 50;
                }
            }
        }
        if (release && t >= *release) {
            harness.touch(platform::TouchPhase::Ended, tapX, tapY);
            release.reset();
        }
        // The banners come only after the world has ended; a tree walk every frame would
        // weigh on the benchmark.
        if (out.gameEndAt < 0 && (!world->alive() || world->isExited()))
            for (const char* kind : {"stageclear", "gameover"})
                if (harness.find(std::string("img_text_") + kind)) {
                    out.gameEndAt = harness.now() - t0;
                    out.bannerKind = kind;
                }
    }
    out.simulatedMs = harness.now() - t0;
    for (const auto& [actor, entry] : world->record().actor) {
        auto it = entry.phase.find("death");
        if (it == entry.phase.end()) continue;
        for (auto at : it->second) out.killTimes.push_back(at - t0);
        out.kills[entry.code] += static_cast<int>(it->second.size());
        if (entry.code == out.kingCode) out.kingRecordScore = entry.score;
    }
    std::sort(out.killTimes.begin(), out.killTimes.end());
    out.score = world->record().score;
    for (const char* key : {"score_total", "event_log", "gain_reward", "last_wave_count"})
        if (auto v = TempPreference.get("game", key)) out.game[key] = *v;
    king.reset();
    gold.reset();
    aliveBefore.clear();
    play::battleground::remove();
    battle::SpriteCache::reset();
    battle::setBossDirector(previousDirector);
    return out;
}

// Stage 1 to its clear with the given seed.
inline BossRunResult runStageToClear(std::uint64_t seed, double limitMs = 600000) {
    StageClearRun run;
    run.seed = seed;
    run.limitMs = limitMs;
    return runStageToClear(run);
}

}  // namespace scenario
