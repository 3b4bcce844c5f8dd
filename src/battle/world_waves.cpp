// The wave director: wave pacing, the end of a wave, the carry of survivors, the gold boss,
// the final boss and the seconds left on the battle clock.
#include <algorithm>
#include <cmath>

#include "battle/battleevent.h"
#include "battle/services.h"
#include "battle/world.h"
#include "foundation/preference.h"
#include "foundation/sceneglobals.h"

namespace battle {
namespace {

// A step's delay: the drawn pace, never slower than the wave time spread evenly (to 10 ms).
// A zero wave time or count gives 0, which the timer turns into the next frame.
double paced(double drawn, double waveTime, double count) {
    // The even share is rounded down to a whole 10 ms, so the steps together do not outrun the
    // wave time. With 10000 ms and 30 places the share is 333.3, cut to 330: a drawn 450 becomes
    // 330, while a drawn 210 stays.
    if (count <= 0 || waveTime <= 0) return 0;
    return std::min(drawn, std::floor(waveTime / count / 10) * 10);
}

// Timers of 0 ms or less fire on the next frame.
double atLeastNextFrame(double ms) {
    // The finite test also catches NaN and infinity, which become 1 ms like a deadline that has
    // already passed.
    return std::isfinite(ms) && ms > 1 ? ms : 1;
}

std::shared_ptr<Actor> eventActor(const foundation::NotifyEvent& event) {
    // Gives null when the event has no target or its target is not an Actor, so callers must test
    // the result.
    return std::dynamic_pointer_cast<Actor>(event.target);
}

}  // namespace

void World::loadWaveDesign(const BattleConfig& config) {
    // The run starts from a fresh WaveRun with its own clone of the design, because play writes
    // into it: the gold fight's start and end and the seconds left are stored there.
    wave_ = WaveRun{};
    wave_.design = config.wave.clone();
    // The listener belongs to the world itself, so it holds a weak pointer; a strong one would
    // keep the world alive through its own listener.
    std::weak_ptr<World> weak = shared();
    addEventListener("world", foundation::Delegate([weak](foundation::NotifyEvent& e) {
                         auto self = weak.lock();
                         if (!self || !self->alive()) return foundation::Reply();
                         return self->onWaveEvent(e);
                     }));
}

// How many deaths end the wave: its own places plus the survivors carried in restMon_. A list of
// 12 with 3 carried gives 15. Once state_ is "random_wave", a wave listed in randomWaveList takes
// its kind's countMax instead of the list size, or 0 when the kind has no info.
int World::waveTotal(int waveNumber) const {
    int total = 0;
    if (waveNumber >= 1 && waveNumber <= wave_.lists())
        total = static_cast<int>(wave_.design.summon[waveNumber - 1].size());
    auto kind = wave_.design.randomWaveList.find(waveNumber);
    if (state_ == "random_wave" && kind != wave_.design.randomWaveList.end()) {
        auto info = wave_.design.randomWaveInfo.find(kind->second);
        total = info == wave_.design.randomWaveInfo.end() ? 0 : info->second.countMax.value_or(0);
    }
    return total + restMon_;
}

// Wave numbers start at 1 and the death counts at index 0. A number outside the counts, or counts
// not yet created, reads as no deaths.
int World::waveDeaths(int waveNumber) const {
    if (!monCnt_ || waveNumber < 1 || waveNumber > static_cast<int>(monCnt_->size())) return 0;
    return (*monCnt_)[waveNumber - 1];
}

foundation::Reply World::onWaveEvent(foundation::NotifyEvent& event) {
    if (event.phase == "waveTime") {
        // The value turns negative once the clock has run out, and this then asks for the final
        // boss. The boss count keeps later clock events from asking again after the maximum is
        // reached.
        if (wave_.design.game_boss_spawn_time < 0 && wave_.bossCountNow < wave_.bossCountMax()) {
            if (ui_) ui_->downChest();
            summonKingInStageFinish();
        }
        return nullptr;
    }
    if (event.phase != "check_wave") return nullptr;
    const WorldFields* fields = findWorldFields(event);
    // A gold boss's death moves straight on to the next wave, ahead of the checks below, since no
    // wave deadline or death count has to be met.
    if (fields && fields->state == std::optional<std::string>("boss_death")) {
        nextWave();
        return nullptr;
    }
    // During a boss fight neither the deadline nor the death count may end the wave.
    if (!monCnt_ || isBossTime_) return nullptr;
    // The status must be stored before the totals are compared, because waveTotal picks its way of
    // counting from state_.
    if (fields && fields->status) state_ = *fields->status;
    bool pending = wave_.waveTimer && wave_.waveTimer->timer().isActive();
    if (!pending) {
        std::weak_ptr<World> weak = shared();
        // The callback needs its own timer's handle, which exists only after timer() returns, so
        // both share this holder and it is filled in afterwards.
        auto deadline = std::make_shared<foundation::ManagedTimerRef>();
        *deadline =
            timer(atLeastNextFrame(wave_.nextWave - static_cast<double>(now())), [weak, deadline] {
                auto self = weak.lock();
                if (!self || !self->alive()) return;
                self->nextWave();
                // nextWave may have removed or replaced the wave timer, so the field is cleared
                // only if it still holds this one.
                if (self->wave_.waveTimer == *deadline) self->wave_.waveTimer.reset();
                // Empties the holder to break the ring in which the timer owns the callback and
                // the callback, through the holder, owns the timer.
                deadline->reset();
            });
        wave_.waveTimer = *deadline;
    }
    // The wave ends early when its deaths equal its total; otherwise the deadline above ends it
    // with survivors left.
    if (waveDeaths(wave_.wave_count) == waveTotal(wave_.wave_count)) nextWave();
    return nullptr;
}

// Ends the current wave and starts the following one. It is reached from the deadline, from the
// last needed death and from a gold boss's death, and does nothing once the last wave is reached
// or the boss count is full.
void World::nextWave() {
    if (!alive() || !isRun_) return;
    if (wave_.wave_count >= wave_.lists()) return;
    if (wave_.bossCountNow >= wave_.bossCountMax()) return;
    const WaveDesign& d = wave_.design;
    // A roll for a gold boss comes before the wave number moves: 30 percent passes on draws of 1
    // to 30. On a pass the wave stays where it is, and the boss's death calls nextWave again.
    if (d.bossRandomStartWaveNum && wave_.wave_count >= *d.bossRandomStartWaveNum &&
        !wave_.finishBossRandom && d.bossRandomPercent.value_or(0) >= randomInt(1, 100)) {
        summonKingInStageRandom();
        return;
    }
    // A mushroom replacement counts two deaths for one place: the carry never goes below 0.
    if (monCnt_) restMon_ = std::max(0, waveTotal(wave_.wave_count) - waveDeaths(wave_.wave_count));
    // The carry above had to be worked out first, as it reads the total and deaths of the wave now
    // ending. With a total of 15, itself including the earlier carry, and 10 deaths, 5 go on to
    // the new wave.
    ++wave_.wave_count;
    // Keeps the world in memory while the calls below run callbacks that may end it.
    auto hold = shared();
    // The last wave number brings the final boss and returns before its list is summoned or a new
    // deadline is set.
    if (wave_.wave_count == wave_.lists()) {
        summonKingInStageFinish();
        if (!alive()) return;
        auto next = makeEvent("wave", "next", hold);
        notify(next);
        return;
    }
    wave_.summon_count = 0;
    // The old deadline must go, or it would cut the new wave short. The new one is only noted as a
    // time here; onWaveEvent starts its timer when the summoning reports check_wave.
    if (wave_.waveTimer) wave_.waveTimer->remove();
    wave_.waveTimer.reset();
    wave_.nextWave = static_cast<double>(now()) + d.wave_end_time.value_or(0);
    // A random wave waits for its warning alert and starts summoning when the alert completes;
    // without a HUD it starts at once.
    if (d.randomWaveList.count(wave_.wave_count)) {
        std::weak_ptr<World> weak = hold;
        AlertParams alert;
        alert.name = "warning_wave";
        alert.delegate = foundation::Delegate([weak](foundation::NotifyEvent& e) {
            if (auto self = weak.lock()) self->notify(e);
        });
        alert.onComplete = [weak] {
            if (auto self = weak.lock()) self->summonRandom();
        };
        if (ui_)
            ui_->showAlert(alert);
        else
            summonRandom();
    } else {
        summon();
    }
    if (!alive()) return;
    auto next = makeEvent("wave", "next", hold);
    notify(next);
    dispatch("wave");
}

// Summons one enemy per call and sets a timer for the next call. A list of 3 takes four calls:
// three summon, and the fourth finds the list used up and reports check_wave, which starts the
// deadline and the death check.
void World::summon() {
    if (!alive() || !isRun_) return;
    int w = wave_.wave_count;
    if (w < 1 || w > wave_.lists()) return;
    // Drops a step still waiting, so that a new wave does not leave two chains of steps running
    // side by side.
    if (wave_.summonTimer) wave_.summonTimer->remove();
    wave_.summonTimer.reset();
    ++wave_.summon_count;
    const auto list = wave_.design.summon[w - 1];
    const int n = static_cast<int>(list.size());
    // An empty first wave still needs the death counts that end it.
    if (!monCnt_) monCnt_ = std::vector<int>(static_cast<std::size_t>(wave_.lists()), 0);
    if (wave_.summon_count - 1 >= n) {
        state_ = "basic_wave";
        WorldFields f;
        f.status = "basic_wave";
        dispatch("check_wave", f);
        return;
    }
    summonBasic(list[wave_.summon_count - 1]);
    // The new enemy's events run callbacks that may end the world, so no further step is set after
    // that.
    if (!alive()) return;
    // For 30 enemies in 9000 ms the cap is 300 ms, so a drawn 420 becomes 300. With no
    // wave_end_time the delay is 0 and the enemies come one timer tick apart.
    double delay =
        paced(static_cast<double>(randomInt(200, 500)), wave_.design.wave_end_time.value_or(0), n);
    std::weak_ptr<World> weak = shared();
    wave_.summonTimer = timer(atLeastNextFrame(delay), [weak] {
        if (auto self = weak.lock()) self->summon();
    });
}

// The random counterpart of summon: it takes countMax steps, drawing a class from the kind's pool
// at each, so the same class can come more than once. A wave without a kind, or a kind without
// info, ends here with nothing summoned.
void World::summonRandom() {
    if (!alive() || !isRun_) return;
    int w = wave_.wave_count;
    auto kindIt = wave_.design.randomWaveList.find(w);
    if (kindIt == wave_.design.randomWaveList.end()) return;
    auto infoIt = wave_.design.randomWaveInfo.find(kindIt->second);
    if (infoIt == wave_.design.randomWaveInfo.end()) return;
    // A copy, so the pool stays valid while the summoned enemy's callbacks run.
    const RandomWaveKind kind = infoIt->second;
    if (wave_.summonTimer) wave_.summonTimer->remove();
    wave_.summonTimer.reset();
    ++wave_.summon_count;
    const int countMax = kind.countMax.value_or(0);
    if (wave_.summon_count - 1 >= countMax) {
        // From here waveTotal counts this wave by countMax rather than by its fixed list.
        state_ = "random_wave";
        WorldFields f;
        f.status = "random_wave";
        dispatch("check_wave", f);
        return;
    }
    if (!kind.summon.empty()) {
        auto pick = randomInt(1, static_cast<double>(kind.summon.size()));
        summonBasic(kind.summon[static_cast<std::size_t>(pick - 1)]);
        if (!alive()) return;
    }
    double delay = paced(static_cast<double>(randomInt(20, 50)),
                         wave_.design.wave_end_time.value_or(0), countMax);
    std::weak_ptr<World> weak = shared();
    wave_.summonTimer = timer(atLeastNextFrame(delay), [weak] {
        if (auto self = weak.lock()) self->summonRandom();
    });
}

// Builds one enemy and wires its events to the world. A null class or an ended world gives null; a
// missing x becomes 480 and a missing y is drawn from 60 to 240.
std::shared_ptr<Actor> World::summonBasic(const ClassData* cls, std::optional<double> x,
                                          std::optional<double> y, foundation::Delegate delegate) {
    if (!alive() || !cls) return nullptr;
    // One death count per wave, created here as well because an enemy may be summoned before any
    // wave step has run.
    if (!monCnt_) monCnt_ = std::vector<int>(static_cast<std::size_t>(wave_.lists()), 0);
    ActorParams p;
    p.x = x.value_or(480);
    p.y = y ? *y : static_cast<double>(randomInt(60, 240));
    p.timeScale = static_cast<double>(randomInt(90, 120)) * 0.01;
    p.world = std::static_pointer_cast<ActorWorld>(shared());
    p.chase = player_;
    // Carries nothing but the scaled health: a class health of 100 with a design factor of 1.5
    // gives 150. If the class has no health, the block stays empty.
    StatBlock model;
    if (const auto& classModel = cls->modelField())
        if (auto health = classModel->number("health"))
            model.set("health", *health * wave_.design.health.value_or(1));
    p.model = model;
    ActorState state;
    state.camp = "enemy";
    state.type = "entity";
    p.state = state;
    std::weak_ptr<World> weak = shared();
    p.delegate =
        foundation::Delegate([weak, delegate](foundation::NotifyEvent& e) -> foundation::Reply {
            // The caller's delegate sees every event first, even those the world does not pass on.
            if (!delegate.empty()) foundation::notify(delegate, e);
            auto self = weak.lock();
            if (!self || !self->alive() || e.name != "actor") return nullptr;
            auto enemy = eventActor(e);
            if (e.phase == "new" && enemy) {
                BuffParams immunity;
                immunity.world = self;
                immunity.actor = enemy;
                immunity.time = 200;
                callBuff("summonImmunity", immunity);
                // A "normal" enemy may turn gold here. This must come before the next test, so
                // that turned enemies and those born gold both get the newChangeGold buff.
                if (enemy->state.feature == std::optional<std::string>("normal") &&
                    randomInt(1, 100) <= self->wave_.design.changeGoldPercent.value_or(0)) {
                    enemy->state.feature = "gold";
                    if (enemy->model) {
                        enemy->model->state.indemnityGoldType = "gold";
                        enemy->model->inner.set("gold_chance", 100);
                    }
                }
                if (enemy->state.feature == std::optional<std::string>("gold")) {
                    BuffParams gold;
                    gold.world = self;
                    gold.actor = enemy;
                    gold.time = 100;
                    callBuff("newChangeGold", gold);
                }
                if (self->alive()) self->notify(e);
            } else if (e.phase == "exit" || e.phase == "death" || e.phase == "attack") {
                self->notify(e);
            }
            return nullptr;
        });
    return Actor::create(*cls, p);
}

std::vector<std::string> World::summonable(const std::vector<std::string>& names) const {
    // Filtering comes before the draw, so a name the director cannot summon is not picked. Without
    // a director the names pass unfiltered.
    if (!options_.bossDirector) return names;
    std::vector<std::string> out;
    for (const auto& n : names)
        if (options_.bossDirector->canSummon(n)) out.push_back(n);
    return out;
}

void World::summonKingInStageFinish() {
    if (!alive() || !isRun_) return;
    // While a gold boss is fighting, the request is dropped.
    if (wave_.bossCountNow >= wave_.bossCountMax() || isBossTime_) return;
    // From here onWaveEvent ignores every check_wave except a boss death, which stops the regular
    // waves.
    isBossTime_ = true;
    const auto names = summonable(wave_.design.bossLast);
    if (names.empty()) return;
    std::string name =
        names[static_cast<std::size_t>(randomInt(1, static_cast<double>(names.size())) - 1)];
    // The reward is fixed now: the second while time is left, else the first.
    std::optional<std::string> reward;
    std::string stage = foundation::TempPreference.get("game", "stage", "");
    if (stage.empty()) {
        const auto& modes = foundation::sceneGlobals().GAMEMODE;
        if (!modes.empty()) stage = modes.front().code;
    }
    if (options_.catalogue && !stage.empty()) {
        // The record's shape is tested at each level, since value() throws on anything but an
        // object. A missing, short or non-text reward list leaves the reward unset, and the king's
        // death then saves none.
        if (auto record = options_.catalogue(stage); record && record->is_object()) {
            const auto raw = record->value("raw", nlohmann::json::object());
            const auto list = raw.is_object() ? raw.value("reward", nlohmann::json()) : nullptr;
            std::size_t index = wave_.design.game_boss_spawn_time > 0 ? 1 : 0;
            if (list.is_array() && index < list.size() && list[index].is_string())
                reward = list[index].get<std::string>();
        }
    }
    // Counted when announced, not when the king appears, because onWaveEvent tests this count
    // while the alert is still playing.
    ++wave_.bossCountNow;
    std::weak_ptr<World> weak = shared();
    auto kingDelegate = foundation::Delegate([weak, reward](foundation::NotifyEvent& e) {
        auto self = weak.lock();
        auto boss = eventActor(e);
        if (!self || !self->alive() || !boss || e.name != "actor") return;
        if (e.phase == "new") {
            boss->state.boss_type = "final";
            BuffParams immunity;
            immunity.world = self;
            immunity.actor = boss;
            immunity.time = 500;
            callBuff("summonImmunity", immunity);
        } else if (e.phase == "deathKing") {
            if (reward) foundation::TempPreference.set("game", "gain_reward", *reward);
            std::weak_ptr<Actor> weakBoss = boss;
            // The world ends two seconds after the king's death. It is held weakly and tested
            // again after defeat(), which may already have ended it.
            boss->timer(2000, [weak](const platform::TimerEvent&) {
                auto world = weak.lock();
                if (!world || !world->alive()) return;
                world->defeat();
                if (world->alive()) world->exit();
            });
        }
    });
    announceKing("boss_battle", name, kingDelegate);
}

// The HUD's boss alert plays first; the king comes when it ends (at once without a HUD).
void World::announceKing(const std::string& alertName, const std::string& name,
                         const foundation::Delegate& kingDelegate) {
    std::weak_ptr<World> weak = shared();
    // One callback serves both ways in. It looks the world up again when it runs, as the world may
    // have ended during the alert, and without a director no king comes.
    auto summonNow = [weak, name, kingDelegate] {
        auto self = weak.lock();
        if (!self || !self->alive() || !self->options_.bossDirector) return;
        self->options_.bossDirector->summonKing(*self, name, kingDelegate);
    };
    AlertParams alert;
    alert.name = alertName;
    alert.delegate = foundation::Delegate([weak](foundation::NotifyEvent& e) {
        if (auto self = weak.lock()) self->notify(e);
    });
    alert.onComplete = summonNow;
    if (ui_)
        ui_->showAlert(alert);
    else
        summonNow();
}

void World::summonKingInStageRandom() {
    if (!alive() || !isRun_) return;
    // The counter holds the number of the next gold boss, starting at 1. With a maximum of 2,
    // bosses come at 1 and 2, and a counter of 3 closes the rolls.
    if (!wave_.bossRandomCountNow) wave_.bossRandomCountNow = 1;
    if (wave_.bossCountNow >= wave_.bossCountMax()) return;
    if (*wave_.bossRandomCountNow > wave_.design.bossRandomCountMax) {
        wave_.finishBossRandom = true;
        return;
    }
    const auto names = summonable(wave_.design.bossRandom);
    if (names.empty()) {
        // Nothing to summon: no more rolls, and the waves go on.
        wave_.finishBossRandom = true;
        return;
    }
    ++*wave_.bossRandomCountNow;
    ++wave_.bossCountNow;
    isBossTime_ = true;
    // wave_init_time is added to both the start and the end of the fight, so it cancels out when
    // updateWaveTime takes their difference.
    wave_.design.game_boss_time_start = static_cast<double>(now()) + wave_.design.wave_init_time;
    std::string name =
        names[static_cast<std::size_t>(randomInt(1, static_cast<double>(names.size())) - 1)];
    std::weak_ptr<World> weak = shared();
    auto kingDelegate = foundation::Delegate([weak](foundation::NotifyEvent& e) {
        auto self = weak.lock();
        auto boss = eventActor(e);
        if (!self || !self->alive() || !boss || e.name != "actor") return;
        if (e.phase == "new") {
            boss->model->inner.set("force_damage_percent", 2);
            boss->model->state.indemnityGoldType = "goldking";
            boss->state.boss_type = "gold";
        } else if (e.phase == "hit") {
            const BattleFields* fields = findBattleFields(e);
            auto shooter = fields ? fields->shooter.lock() : nullptr;
            // Hits by the boss on itself earn nothing; a hit without a known shooter still counts.
            if (boss->model &&
                boss->model->state.indemnityGoldType == std::optional<std::string>("goldking") &&
                shooter != boss) {
                WorldFields f;
                f.state = "gold";
                f.subject = boss;
                self->dispatch("indemnity", f);
            }
        } else if (e.phase == "deathKing") {
            self->wave_.design.game_boss_time_end =
                static_cast<double>(now()) + self->wave_.design.wave_init_time;
            std::weak_ptr<Actor> weakBoss = boss;
            boss->timer(2000, [weak, weakBoss](const platform::TimerEvent&) {
                auto world = weak.lock();
                if (!world || !world->alive()) return;
                // The count and isBossTime_ must be released before the dispatch below: nextWave
                // stops while the count is full, and summonKingInStageFinish, reached on the last
                // wave, stops while the flag is set.
                --world->wave_.bossCountNow;
                if (auto b = weakBoss.lock()) b->remove();
                if (!world->alive()) return;
                // Closes the rolls after the last permitted gold boss, so the nextWave that
                // follows goes on to a wave. The counter is set by now, because this boss was
                // announced after it was started.
                if (*world->wave_.bossRandomCountNow > world->wave_.design.bossRandomCountMax)
                    world->wave_.finishBossRandom = true;
                world->isBossTime_ = false;
                WorldFields f;
                f.state = "boss_death";
                world->dispatch("check_wave", f);
            });
        }
    });
    announceKing("boss_gold_battle", name, kingDelegate);
}

void World::updateWaveTime() {
    const WaveDesign& d = wave_.design;
    // Time spent on the gold fight is given back to the battle clock, with 60 ms on top.
    double W = d.game_boss_time_end - d.game_boss_time_start + 60;
    // Whole seconds left, rounded down. Start 100000, length 180000, pauses 5000, W 12060 and now
    // 200000 leave 97060 ms, so 97. With 500 ms left it is 0, and 1 ms past the end it is -1, the
    // sign onWaveEvent waits for.
    wave_.design.game_boss_spawn_time =
        std::floor((wave_.game_start_time + d.game_end_time.value_or(0) + pausedSum() + W -
                    static_cast<double>(now())) /
                   1000);
    dispatch("waveTime");
}

}  // namespace battle
