// The heroine's ability (health regeneration, berserk, pierce) and her weapon's socket
// options, hung once when she enters and kept for the whole battle.
#include "battle/buffcollection.h"
#include "battle/buffer.h"
#include "battle/services.h"
#include "foundation/datamanager.h"
#include "foundation/defaultdata.h"

namespace battle {
namespace {

using buffdetail::number;
using nlohmann::json;

// Empty until a source is set; weapon() then reads the equipped weapon from the player state.
WeaponOptionSource& optionSource() {
    static WeaponOptionSource source;
    return source;
}

// The equipped weapon's sockets as the player state summarises them.
std::vector<WeaponOption> equippedOptions() {
    std::vector<WeaponOption> out;
    auto info = foundation::DataManager::getWeaponInfo(foundation::DataManager::getWeapon());
    if (!info) return out;
    for (const auto& socket : info->socket) {
        WeaponOption o;
        o.model = socket.model;
        o.value = socket.value;
        // A second number of 0 counts as absent: weaponStats then takes its default for the word,
        // and a barrier option gives no barrier.
        if (socket.option_value != 0) o.option_value = socket.option_value;
        out.push_back(std::move(o));
    }
    return out;
}

json abilityTable() {
    return foundation::defaultdata::getAbility();
}

double own(const Actor& actor, const char* key) {
    return actor.model ? actor.model->inner.numberOr(key, 0) : 0;
}

// A plain modifier that lasts `time` (0: as long as the actor) and goes at its end.
void hangPlain(const BuffParams& params, const std::string& name, StatBlock stats, double time) {
    stats.set("duration_time", time);
    // Copied out of params because the closure below outlives this call.
    const foundation::Delegate outer = params.delegate;
    BufferParams b;
    b.name = name;
    b.model = stats;
    b.delegate = foundation::Delegate([outer](foundation::NotifyEvent& e) {
        buffdetail::passOn(outer, e);
        if (e.name != "model" || e.phase != "expire") return;
        // The modifier is reached through the expiring model rather than captured, so the closure
        // does not keep its own modifier alive.
        if (auto model = std::dynamic_pointer_cast<StatModel>(e.target))
            if (auto self = std::dynamic_pointer_cast<Buffer>(model->delegate.object()))
                self->remove();
    });
    Buffer::create(b)->apply(params.actor);
}

// One link of the regeneration chain: it arms a timer that heals once and then calls this function
// again. The first heal therefore comes one interval after the start. The chain ends when the
// actor is gone or its marker has been cleared.
void regenerationTick(const std::weak_ptr<Actor>& weak, std::weak_ptr<ActorWorld> world,
                      double interval, double heal) {
    auto actor = weak.lock();
    if (!actor || !actor->alive() || !actor->model) return;
    // Only the marker's presence counts: the 0 that hpregen writes for endless regeneration still
    // lets the chain run. An interval of 0 or less arms nothing.
    if (!actor->model->state.lKeyNameState || interval <= 0) return;
    actor->timer(interval, [weak, world, interval, heal](const platform::TimerEvent&) {
        // Tested again because the marker may have been cleared while the timer was waiting.
        auto a = weak.lock();
        if (!a || !a->alive() || !a->model || !a->model->state.lKeyNameState) return;
        BuffParams p;
        p.world = world.lock();
        p.actor = a;
        // The amount was fixed in hpregen, so later changes to the actor's health stat do not
        // alter the heals of a running chain.
        p.model.set("health_damage", heal);
        hppotion(p);
        regenerationTick(weak, world, interval, heal);
    });
}

}  // namespace

void setWeaponOptionSource(WeaponOptionSource source) {
    optionSource() = std::move(source);
}

namespace buffdetail {

// Works in two passes: first each option's value goes in under its own word, then further keys are
// derived from the words present. When a word occurs twice the later option counts, for both its
// value and its second number; they are not added up.
StatBlock weaponStats(const std::vector<WeaponOption>& options, const StatBlock& own) {
    StatBlock set;
    std::map<std::string, std::optional<double>> second;
    for (const WeaponOption& o : options) {
        if (o.model.empty()) continue;
        set.set(o.model, o.value);
        second[o.model] = o.option_value;
    }
    // Absent both when no option has the word and when the option came without a second number, so
    // one default serves both cases.
    auto secondOr = [&](const std::string& word) -> std::optional<double> {
        auto it = second.find(word);
        return it == second.end() ? std::nullopt : it->second;
    };
    auto has = [&](const char* word) { return set.number(word).has_value(); };
    auto value = [&](const char* word) { return set.numberOr(word, 0); };
    const double cost = own.numberOr("skill_mana_cost", 0);

    if (has("attack_strong_chance"))
        set.set("attack_strong", secondOr("attack_strong_chance").value_or(4));
    if (has("drain_health_percent_chance"))
        set.set("drain_health_percent", secondOr("drain_health_percent_chance").value_or(5));
    if (has("drain_mana_percent_chance"))
        set.set("drain_mana_percent", secondOr("drain_mana_percent_chance").value_or(1));
    // One word feeds two stats: its value is the chance, its second number the amount, or 5
    // without one.
    if (has("relative_dual_percent_chance")) {
        set.set("drain_dual_percent_chance", value("relative_dual_percent_chance"));
        set.set("drain_dual_percent", secondOr("relative_dual_percent_chance").value_or(5));
    }
    // Both cost words give a change measured against the heroine's own cost. With a cost of 20, a
    // value of 50 gives 20 * 50 / 100 = 10 here. In the reduction below, 100 gives max(-20, -19) =
    // -19, one short of the whole cost.
    if (has("relative_skill_health_cost"))
        set.set("skill_mana_cost", cost * value("relative_skill_health_cost") / 100);
    // After the raise: with both words the reduction stays.
    if (has("anti_relative_skill_health_cost"))
        set.set("skill_mana_cost",
                std::max(-(cost * value("anti_relative_skill_health_cost") / 100), -cost + 1));
    if (has("relative_anti_attack")) set.set("anti_attack_percent", value("relative_anti_attack"));
    // A barrier option without a length gives no barrier.
    if (auto seconds = secondOr("barrier_chance"); has("barrier_chance") && seconds)
        set.set("barrier", *seconds * 1000);
    // This option's value is the amount, so the chance is filled in as the full 100.
    if (has("skill_attack_percent")) set.set("skill_attack_percent_chance", 100);
    if (has("superbomb_chance")) set.set("superbomb", 1);
    return set;
}

// With weights 10, 0, 5, 85 and a value of 2 the result is 12, 0, 7, 81: the weight at 0 stays
// out, and the fourth pays for the two raises, so the sum remains 100.
void raiseGoldWeights(std::vector<double>& normal, double value) {
    double raised = 0;
    for (std::size_t i = 0; i < 3 && i < normal.size(); ++i) {
        if (normal[i] > 0) {
            normal[i] += value;
            raised += value;
        }
    }
    if (normal.size() >= 4) normal[3] -= raised;
}

}  // namespace buffdetail

// Marks the actor as regenerating, arms a timer that clears the mark after the length, and starts
// the chain of heals that runs while the mark stands.
bool hpregen(const BuffParams& params) {
    auto actor = params.actor;
    if (!actor || !actor->alive() || !actor->model) return true;
    const std::string word = buffdetail::keyWord(params, "hpregen");
    const json record = buffdetail::numbers(params, abilityTable(), word);
    // A time or cooltime given by the caller wins over the record. A number missing from both
    // counts as 0, which means no end for the length but no heals at all for the interval.
    const double length = params.time.value_or(number(record, "continuousTime").value_or(0));
    const double interval = params.cooltime.value_or(number(record, "cooltime").value_or(0));
    double heal = 0;
    // A given amount is used as it is; otherwise it is a share of the health stat, so 500 health
    // at 2 percent heals 10 a tick.
    if (auto given = params.model.number("health_damage"))
        heal = *given;
    else
        heal = own(*actor, "health") * number(record, "addPercent").value_or(0) / 100;

    std::weak_ptr<Actor> weak = actor;
    if (length > 0) {
        // The marker has to be set before regenerationTick is called, which arms nothing without
        // it.
        actor->model->state.lKeyNameState = static_cast<double>(now()) + length;
        actor->timer(length, [weak](const platform::TimerEvent&) {
            if (auto a = weak.lock(); a && a->alive() && a->model)
                a->model->state.lKeyNameState.reset();
        });
    } else {
        actor->model->state.lKeyNameState = 0;
    }
    regenerationTick(weak, params.world, interval, heal);
    return true;
}

bool berserk(const BuffParams& params) {
    auto actor = params.actor;
    if (!actor || !actor->alive() || !actor->model) return true;
    const std::string word = buffdetail::keyWord(params, "berserk");
    const json record = buffdetail::numbers(params, abilityTable(), word);
    const double time = params.time.value_or(number(record, "continuousTime").value_or(0));
    // Starts from the caller's stats, so a given mana_restore is kept. Otherwise it is derived
    // from the mana stat: 200 mana at 5 percent gives 10.
    StatBlock stats = params.model;
    if (!stats.number("mana_restore"))
        stats.set("mana_restore",
                  own(*actor, "mana") * number(record, "addPercent").value_or(0) / 100);
    hangPlain(params, "buffberserk", stats, time);
    return true;
}

bool penetrate(const BuffParams& params) {
    auto actor = params.actor;
    if (!actor || !actor->alive() || !actor->model) return true;
    const std::string word = buffdetail::keyWord(params, "penetrate");
    const json record = buffdetail::numbers(params, abilityTable(), word);
    StatBlock stats = params.model;
    // Set after the caller's stats are copied, so pierce is 100 whatever they held, while
    // pierce_chance is filled in only when they lack it.
    stats.set("pierce", 100);
    if (!stats.number("pierce_chance"))
        stats.set("pierce_chance", number(record, "percent").value_or(0));
    hangPlain(params, "buffpenetrate", stats, 0);
    return true;
}

bool weapon(const BuffParams& params) {
    auto actor = params.actor;
    if (!actor || !actor->alive() || !actor->model) return true;
    std::vector<WeaponOption> options;
    // Fetched even when the caller brings its own stats, because the search for the gold option
    // below reads the list in either case.
    options = optionSource() ? optionSource()() : equippedOptions();
    StatBlock stats =
        params.model.empty() ? buffdetail::weaponStats(options, actor->model->inner) : params.model;
    hangPlain(params, "buffweapon", stats, 0);
    double gold = 0;
    bool hasGold = false;
    // The last gold option counts, as with repeated words in weaponStats. The separate flag lets
    // an option whose value is 0 still reach the world.
    for (const WeaponOption& o : options) {
        if (o.model == "gold_chance") {
            gold = o.value;
            hasGold = true;
        }
    }
    if (hasGold) buffdetail::raiseWorldGold(params.world.get(), gold);
    return true;
}

}  // namespace battle
