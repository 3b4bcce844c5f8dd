// The world's battle record beyond time and waves: kill and hit runs with the running score,
// drops of coins and items, the item slots and picked-up items, the resurrection item, and the
// result written at the end.
#include <cmath>
#include <cstdio>

#include "battle/battleevent.h"
#include "battle/services.h"
#include "battle/world.h"
#include "foundation/addedstring.h"
#include "foundation/addedtable.h"
#include "foundation/preference.h"

namespace battle {
namespace {

using nlohmann::json;

// A stored number: whole numbers as their digits, others with at most 14 significant digits.
std::string decimal(double v) {
    char buffer[64];
    // The 1e15 bound keeps the cast within range and the whole number exact in a double. NaN and
    // infinity fail this test and take the %.14g form, as does 1e15 itself, which comes out as
    // "1e+15".
    if (std::floor(v) == v && std::fabs(v) < 1e15)
        std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(v));
    else
        std::snprintf(buffer, sizeof buffer, "%.14g", v);
    return buffer;
}

// A missing code, one that desecure gives nothing for, and text that is no number all count as 0,
// so addScore and addGold can start a total without any set-up.
double fromCode(const std::optional<std::string>& code) {
    if (!code) return 0;
    auto text = foundation::desecure(*code);
    return text ? foundation::readNumber(*text).value_or(0) : 0;
}

// The weights go in as an array because the callers want a position back from the draw, not a
// name; they read that position as starting at 1.
json weightList(const std::vector<double>& weights) {
    json list = json::array();
    for (double w : weights) list.push_back(w);
    return list;
}

// The run that the event at `at` extends, or a new one when the last is older than `tick`.
std::size_t extendRun(std::vector<std::vector<std::int64_t>>& runs, std::int64_t at,
                      std::optional<double> tick) {
    // The first event gets an empty run, which the emptiness test below then keeps from being
    // split.
    if (runs.empty()) runs.emplace_back();
    auto& current = runs.back();
    // The comparison is strict, so a gap equal to the tick still extends the run. With a tick of
    // 1000, events at 0, 1000 and 2001 return 1, 2 and 1. Without a tick, only events with the
    // same time share a run.
    if (!current.empty() && static_cast<double>(at - current.back()) > tick.value_or(0))
        runs.emplace_back();
    runs.back().push_back(at);
    return runs.back().size();
}

}  // namespace

// The delegate holds the World weakly, so whoever stores it does not keep the World in memory, and
// an event that arrives after its end is dropped.
foundation::Delegate World::asDelegate() {
    std::weak_ptr<World> weak = shared();
    return foundation::Delegate([weak](foundation::NotifyEvent& e) {
        if (auto self = weak.lock()) self->notify(e);
    });
}

// Value of the n-th event of a run, not of the whole run. An unknown kind gives no value, which
// the callers turn into 0.
std::optional<double> World::calculation(const std::string& kind, std::size_t n) const {
    if (kind == "hit") return 1;
    if (kind != "combo") return std::nullopt;
    double m = n > 0 ? static_cast<double>(n - 1) : 0;
    if (m == 0) return 0;
    // Above the limit m stops growing, so each further kill of the run earns the same bonus.
    if (auto limit = wave_.design.combo_bonus_limit) m = std::min(m, *limit);
    const double each = std::pow(2.0, wave_.design.combo_each_bonus.value_or(0));
    // With no limit and a factor of 1, kills one to five of a run earn 0, 0, 1, 2 and 5. For the
    // fifth, m is 4 and (1 + 4) * 0.5 * 2 = 5.
    return each * std::floor((1 + m) * 0.5 * std::floor(m * 0.5));
}

// The total is read back from score_code, not from score, so a change made to score alone is lost
// at the next call. The two must be written together.
void World::addScore(double delta) {
    const double total = fromCode(record_.score_code) + delta;
    record_.score = total;
    record_.score_code = foundation::ensecure(decimal(total));
}

// Works like addScore, with gold_code as the source of the total. As long as gold is unset,
// writeResult leaves out "gain_gold".
void World::addGold(double delta) {
    const double total = fromCode(record_.gold_code) + delta;
    record_.gold = total;
    record_.gold_code = foundation::ensecure(decimal(total));
}

// Counts events of enemy entities that have a class code. Each one is stamped under its phase, but
// only "death" and "collision" extend a run and change the score.
void World::recordScore(foundation::NotifyEvent& event) {
    if (event.name != "actor") return;
    auto actor = std::dynamic_pointer_cast<Actor>(event.target);
    if (!actor || !actor->model) return;
    if (actor->state.camp != "enemy" || actor->state.type != "entity") return;
    const auto& code = actor->classData().codeField();
    if (!code) return;
    // Enemies marked as giving nothing stay out of the record altogether: no stamp, no run, no
    // score and no entry among the kills.
    if (actor->model->state.indemnity && actor->model->state.indemnity->isNone()) return;

    // The entry is made at the first counted event of an enemy, so its kill score is fixed from
    // then on, even if its health value changes later.
    auto it = record_.actor.find(actor);
    if (it == record_.actor.end()) {
        BattleRecord::ActorEntry entry;
        entry.code = *code;
        const double health = actor->model->inner.numberOr("health", 0);
        // Natural logarithm, rounded down: health 1000 gives 6, and a kill_each_bonus of 1 doubles
        // that to 12. Health of 0 or none is kept away from the logarithm and scores 0.
        const double kill = health > 0 ? std::floor(std::log(health)) : 0;
        entry.score = kill * std::pow(2.0, wave_.design.kill_each_bonus.value_or(0));
        it = record_.actor.emplace(actor, std::move(entry)).first;
    }
    const std::int64_t at = now();
    it->second.phase[event.phase].push_back(at);
    if (event.phase == "death") {
        const std::size_t k = extendRun(record_.combo, at, wave_.design.game_combo_tick);
        // Only the step for this kill is added, as the earlier kills of the run have already been
        // paid. writeResult sums the same steps again.
        addScore(calculation("combo", k).value_or(0) + it->second.score);
    } else if (event.phase == "collision") {
        const std::size_t k = extendRun(record_.hit, at, wave_.design.game_hit_tick);
        addScore(calculation("hit", k).value_or(0));
    }
}

void World::loadScoreListeners() {
    std::weak_ptr<World> weak = shared();
    addEventListener("world", foundation::Delegate([weak](foundation::NotifyEvent& e) {
                         auto self = weak.lock();
                         if (!self || !self->alive()) return;
                         if (e.phase == "indemnity") self->loadIndemnity(e);
                         if (e.phase == "item") self->loadGameItems(e);
                     }));
}

// Handles three states: "drop" draws a kind of reward and sends it out as a new "indemnity" event,
// "items" draws an item and sends it out as a "pick", and "gold" draws a coin and credits it.
void World::loadIndemnity(foundation::NotifyEvent& event) {
    const WorldFields* in = findWorldFields(event);
    if (!in || !in->state) return;
    const IndemnityInfo& info = wave_.design.indemnityInfo;
    auto subject = in->subject.lock();
    // A dead subject, or one without a model, is treated as absent, so the branches below may use
    // subject->model after testing subject alone.
    if (subject && (!subject->alive() || !subject->model)) subject.reset();

    if (*in->state == "drop") {
        WorldFields out;
        out.subject = in->subject;
        // A forced reward skips the draw; its name and code come from the enemy itself.
        if (subject && subject->model->state.indemnity &&
            subject->model->state.indemnity->kind == Indemnity::Kind::Forced) {
            out.state = subject->model->state.indemnity->name;
            out.code = subject->model->state.indemnity->code;
        } else {
            // A name without a matching percentage gets weight 0. The weights are keyed by name,
            // so the draw is expected to answer with a string.
            json weights = json::object();
            for (std::size_t i = 0; i < info.name_list.size(); ++i)
                weights[info.name_list[i]] =
                    i < info.percent_list.size() ? info.percent_list[i] : 0;
            json kind = foundation::seeding(weights);
            if (!kind.is_string()) return;
            out.state = kind.get<std::string>();
        }
        dispatch("indemnity", out);
    } else if (*in->state == "items") {
        std::optional<std::string> code = in->code;
        // A code that came with the event, as from a forced reward, takes the place of the draw.
        if (!code) {
            json position = foundation::seeding(weightList(info.items.percent_list));
            if (!position.is_number()) return;
            const auto i = position.get<std::size_t>();
            // The position starts at 1, so 0 or a number past the list yields no item, and the
            // index below is one less.
            if (i < 1 || i > info.items.code_list.size()) return;
            code = info.items.code_list[i - 1];
        }
        WorldFields out;
        out.state = "pick";
        out.code = code;
        dispatch("item", out);
    } else if (*in->state == "gold") {
        // The coin type comes from the event first, then from the enemy, and is "normal"
        // otherwise. A type without a row in the table drops nothing.
        std::string type = "normal";
        if (in->gainType)
            type = *in->gainType;
        else if (subject && subject->model->state.indemnityGoldType)
            type = *subject->model->state.indemnityGoldType;
        const auto& table = info.gold.percent_list;
        if (!table) return;
        auto row = table->byType.find(type);
        if (row == table->byType.end()) return;
        json position = foundation::seeding(weightList(row->second));
        if (!position.is_number()) return;
        const auto i = position.get<std::size_t>();
        if (i < 1 || i > info.gold.name_list.size()) return;
        const std::string& coin = info.gold.name_list[i - 1];
        GoldEffectParams p;
        if (subject && subject->group) {
            p.x = subject->group->x;
            p.y = subject->group->y;
        } else {
            // Without a subject on screen the coin appears at a random point, with x from 100 to
            // 380 and y from 100 to 220.
            p.x = static_cast<double>(randomInt(100, 480 - 100));
            p.y = static_cast<double>(randomInt(100, 320 - 100));
        }
        p.xScale = p.yScale = coin == "gold" ? 1.5 : (coin == "silver" ? 1.2 : 1.0);
        p.type = coin;
        p.delegate = asDelegate();
        if (ui_) ui_->goldEffect(p);
        // The gold is credited at once, with or without a HUD to show the coin. Amounts share
        // their index with the coin names, and a missing amount adds 0.
        addGold(i <= info.gold.amount_list.size() ? info.gold.amount_list[i - 1] : 0);
    }
}

// "use" and "pick" look up an item and start its buff; "used" empties the slot. A "use" sends the
// "used" event itself.
void World::loadGameItems(foundation::NotifyEvent& event) {
    const WorldFields* in = findWorldFields(event);
    if (!in || !in->state) return;
    // Worked on as a copy, which must outlive the reference to its state taken on the next line.
    const WorldFields fields = *in;
    const std::string& state = *fields.state;
    const int n = fields.slotNum.value_or(0);
    const std::string slotKey = "slot_" + std::to_string(n);

    if (state == "used") {
        if (!fields.slotNum) return;
        // The code has to be read before the slot is cleared below, because it is then kept under
        // a key such as "slot_1_use".
        std::string code =
            fields.code.value_or(foundation::TempPreference.get("shop", slotKey, ""));
        foundation::TempPreference.set("shop", slotKey, nullptr);
        foundation::TempPreference.set("game", slotKey + "_use", code);
        if (fields.iconItem) fields.iconItem->isVisible = false;
        if (ui_ && ui_->elements())
            if (auto element = ui_->elements()->object(slotKey); element && element->isVisible)
                element->isVisible = false;
        return;
    }
    if (state != "use" && state != "pick") return;
    const std::string code =
        fields.code.value_or(foundation::TempPreference.get("shop", slotKey, ""));
    if (code.empty() || !options_.catalogue) return;
    std::optional<json> item = options_.catalogue(code);
    if (!item || !item->is_object()) return;
    json raw = item->value("raw", json::object());
    // An item may define "use", "pick" or both; without a block for the current state nothing
    // happens.
    json effect = raw.is_object() ? raw.value(state == "use" ? "use" : "pick", json()) : json();
    if (!effect.is_object()) return;
    if (code == "ITEM_SHOP_HGRANADE" && effect.contains("addPercent")) {
        // Changes only the local copy of the effect. A super_bomb_gap of 1 turns 50 into 100, and
        // no gap leaves the value as it is.
        if (auto add = foundation::readNumberValue(effect["addPercent"]))
            effect["addPercent"] = *add * std::pow(2.0, wave_.design.super_bomb_gap.value_or(0));
    }
    // Only an explicit "no" keeps the slot's tap from using the item.
    if (state == "use" && fields.type == "touch") {
        auto touch = effect.find("isTouchEvent");
        if (touch != effect.end() && touch->is_boolean() && !touch->get<bool>()) return;
    }
    auto word = effect.find("actionFunctionName");
    if (word == effect.end() || !word->is_string()) return;
    const std::string name = word->get<std::string>();
    // Tested before anything is shown or spent, so an item whose buff is unknown stays in its
    // slot.
    if (!findBuff(name)) return;

    if (ui_) ui_->item(code, asDelegate());
    if (state == "use") {
        WorldFields used;
        used.state = "used";
        used.slotNum = fields.slotNum;
        used.code = code;
        used.iconItem = fields.iconItem;
        dispatch("item", used);
        // Listeners to the "used" event may end the World, so nothing further is started in that
        // case.
        if (!alive()) return;
    }
    auto heroine = player_;
    if (!heroine) return;
    std::weak_ptr<World> weakWorld = shared();
    std::weak_ptr<Actor> weakHeroine = heroine;
    // The buff starts half a second later, so the World and the heroine are held weakly and every
    // condition is tested again when the timer fires.
    heroine->timer(500, [weakWorld, weakHeroine, name, effect, code](const platform::TimerEvent&) {
        auto self = weakWorld.lock();
        auto her = weakHeroine.lock();
        if (!self || !self->alive() || !her || !her->alive()) return;
        // A heroine who has left the group gets no buff. resurrect takes her out too, but puts her
        // back before this timer can fire.
        if (!self->playerGroup_.contains(*her)) return;
        BuffParams p;
        p.world = self;
        p.actor = her;
        p.defaultData = effect;
        std::weak_ptr<World> hud = self;
        // Ties the item's HUD mark to the buff: shown on "apply", taken away on "expire".
        p.delegate = foundation::Delegate([hud, code](foundation::NotifyEvent& e) {
            auto w = hud.lock();
            if (!w || !w->ui_ || e.name != "model") return;
            if (e.phase == "apply") w->ui_->itemBuff(code);
            if (e.phase == "expire") w->ui_->buffRemove(code);
        });
        callBuff(name, p);
    });
}

bool World::resurrect(const std::shared_ptr<Actor>& heroine) {
    // She leaves the group before the slots are searched, so after a false return she is already
    // out of it.
    playerGroup_.erase(*heroine);
    int slot = 0;
    // Slot 1 is tried first, and the search stops at the first match, so one call spends one item
    // even when both slots hold it.
    for (int n : {1, 2}) {
        if (foundation::TempPreference.get("shop", "slot_" + std::to_string(n), "") ==
            "ITEM_SHOP_DEVILBLASS") {
            slot = n;
            break;
        }
    }
    if (slot == 0) return false;
    WorldFields use;
    use.state = "use";
    use.code = "ITEM_SHOP_DEVILBLASS";
    use.slotNum = slot;
    dispatch("item", use);
    // Handling the item may end the World or the heroine. The answer is still true, because an
    // item was found.
    if (!alive() || !heroine->alive()) return true;
    playerGroup_.add(heroine);
    heroine->action(ActionEvent{"resurrection"});
    return true;
}

// The final score is worked out afresh from the runs and the enemy entries; the running total in
// record_.score is not used.
void World::writeResult() {
    const auto& t = record_.time;
    // Runs from the first resume to the last pause, breaks included: resumes at 1000 and 9000 with
    // pauses at 5000 and 12000 give 11000. Without both kinds of stamp it is 0.
    const double playTime = !t.pause.empty() && !t.resume.empty()
                                ? static_cast<double>(t.pause.back() - t.resume.front())
                                : 0;
    const double lastWave = static_cast<double>(record_.wave.size());
    double hitBonus = 0, comboBonus = 0;
    std::size_t longest = 0;
    for (const auto& run : record_.hit)
        for (std::size_t i = 1; i <= run.size(); ++i) hitBonus += calculation("hit", i).value_or(0);
    for (const auto& run : record_.combo) {
        longest = std::max(longest, run.size());
        // Adds the step of every kill in the run; five kills give 0 + 0 + 1 + 2 + 5 = 8 with no
        // limit and a factor of 1.
        for (std::size_t i = 1; i <= run.size(); ++i)
            comboBonus += calculation("combo", i).value_or(0);
    }
    double killScores = 0;
    json kills = json::object();
    for (const auto& [who, entry] : record_.actor) {
        auto deaths = entry.phase.find("death");
        // Only enemies with exactly one "death" stamp count towards the score and the kill list.
        if (deaths == entry.phase.end() || deaths->second.size() != 1) continue;
        killScores += entry.score;
        kills[entry.code] = kills.value(entry.code, 0) + 1;
    }
    const double score = killScores + hitBonus + comboBonus;
    // The bonus rewards the longest run over all waves: 5 kills, 10 waves and a combo_max_bonus of
    // 2 give 100.
    const double bonus =
        static_cast<double>(longest) * lastWave * wave_.design.combo_max_bonus.value_or(0);
    auto& game = foundation::TempPreference;
    game.set("game", "play_time", decimal(playTime));
    game.set("game", "last_wave_count", decimal(lastWave));
    if (record_.gold) game.set("game", "gain_gold", decimal(*record_.gold));
    game.set("game", "score", decimal(score));
    game.set("game", "score_bonus", decimal(bonus));
    game.set("game", "score_total", decimal(score + bonus));
    game.set("game", "combo_max_kill", decimal(static_cast<double>(longest)));
    game.set("game", "event_log", json{{"kill", kills}}.dump());
}

}  // namespace battle
