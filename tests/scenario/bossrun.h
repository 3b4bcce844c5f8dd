#pragma once
// Stage 1's fighting run played on past the boss call with the real boss director: after the
// boss wave's alert the Standard King enters, and the script keeps tapping the nearest live
// enemy (the king or one of its pets) every 250 ms until the scene reports the game's end.
// Until the other kings exist, the boss list is narrowed to the Standard King.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "enemies/zombiekingcollection.h"
#include "enemies/zombiestandardking.h"
#include "scenario/stagerun.h"

namespace scenario {

struct BossRunResult {
    bool kingEntered = false;
    std::string kingCode;
    double kingHealth = 0;                 // its health model when it entered
    std::optional<double> kingRecordScore;  // its kill-score entry in the battle record
    std::int64_t kingDeathAt = -1;         // first frame it is seen dead, ms after create
    int swept = 0;         // others alive the frame before it died and dead the frame after
    int sweptScored = 0;   // of those, how many the record counts as a kill
    int aliveAfterDeath = 0;  // others still alive the frame it is seen dead
    std::int64_t gameEndAt = -1;  // the banner shows
    std::string bannerKind;
    std::int64_t reportAt = -1;
    std::vector<std::string> reports;
    std::vector<std::int64_t> killTimes;
    double score = 0;
    std::int64_t simulatedMs = 0;
    nlohmann::json game;
};

inline BossRunResult runStageToClear(std::uint64_t seed, double limitMs = 600000) {
    using foundation::TempPreference;
    BossRunResult out;
    const auto previousDirector = battle::bossDirector();
    battle::SpriteCache::reset();
    platform::testing::Harness harness;
    foundation::seedRandom(seed);
    TempPreference.clearAll();
    play::testing::installCodeTables();
    foundation::gamedata::install(play::testing::serverCatalogue());
    TempPreference.set("game", "stage", "STAGE_ZOMBIEHILL_01");
    TempPreference.set("equip", "class", "PROP_VAROZ_CLASS_GUNNER");
    TempPreference.set("equip", "elemental", "NONE");
    TempPreference.set("equip", "ability", "NONE");
    TempPreference.set("shop", "PROP_VAROZ_LV", "20");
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
    world->wave().design.bossLast = {"ZombieStandardKing"};
    world->wave().design.bossRandomPercent = 0;

    std::shared_ptr<battle::Actor> king;
    std::vector<std::shared_ptr<battle::Actor>> aliveBefore;  // others, last frame
    double nextTap = 250;
    std::optional<double> release;
    double tapX = 0, tapY = 0;
    while (harness.now() - t0 < limitMs && out.reportAt < 0) {
        harness.step();
        const double t = static_cast<double>(harness.now() - t0);
        if (world->alive() && !world->isExited()) {
            const auto enemies = world->enemyGroup().snapshot();
            if (!king)
                for (const auto& e : enemies)
                    if (std::dynamic_pointer_cast<enemies::ZombieStandardKing>(e)) {
                        king = e;
                        out.kingEntered = true;
                        out.kingCode = e->classData().codeField().value_or("?");
                        if (e->model) out.kingHealth = e->model->inner.numberOr("health", 0);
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
                for (const auto& e : enemies)
                    if (e->isAlive() && e->group && (!target || e->group->x < target->group->x))
                        target = e;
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
        if (entry.code == out.kingCode) out.kingRecordScore = entry.score;
    }
    std::sort(out.killTimes.begin(), out.killTimes.end());
    out.score = world->record().score;
    for (const char* key : {"score_total", "event_log", "gain_reward", "last_wave_count"})
        if (auto v = TempPreference.get("game", key)) out.game[key] = *v;
    king.reset();
    aliveBefore.clear();
    play::battleground::remove();
    battle::SpriteCache::reset();
    battle::setBossDirector(previousDirector);
    return out;
}

}  // namespace scenario
