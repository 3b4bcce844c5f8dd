// What every catalogue function shares: reading numbers, the immunity test, the spawn
// protection, running sprites and the catalogue's word list.
#include <map>

#include "battle/buffcollection.h"
#include "battle/buffer.h"
#include "battle/services.h"
#include "foundation/addedstring.h"

namespace battle {
namespace {

// Built on the first call, so modules may register classes during their own static initialisation
// in whatever order that happens.
std::map<std::string, const ClassData*>& classes() {
    static std::map<std::string, const ClassData*> table;
    return table;
}

}  // namespace

// Only the pointer is stored, so the class data must outlive its entry. A null pointer removes the
// name.
void registerBuffClass(const std::string& name, const ClassData* cls) {
    if (cls)
        classes()[name] = cls;
    else
        classes().erase(name);
}

const ClassData* buffClass(const std::string& name) {
    auto it = classes().find(name);
    return it == classes().end() ? nullptr : it->second;
}

namespace buffdetail {

std::map<std::string, BuffFn> catalogueWords() {
    using Fn = bool (*)(const BuffParams&);
    static const std::pair<const char*, Fn> words[] = {
        {"summonImmunity", summonImmunity},
        {"newChangeMushroom", newChangeMushroom},
        {"newChangeGold", newChangeGold},
        {"newIceElemental", newIceElemental},
        {"newLightningElemental", newLightningElemental},
        {"newFireElemental", newFireElemental},
        {"barrier", barrier},
        {"newBarrier", newBarrier},
        {"magicrune", magicrune},
        {"berserktotem", berserktotem},
        {"superbomb", superbomb},
        {"hppotion", hppotion},
        {"mppotion", mppotion},
        {"blassofdevil", blassofdevil},
        {"showBuffItemTitleEffect", showBuffItemTitleEffect},
        {"hpregen", hpregen},
        {"berserk", berserk},
        {"penetrate", penetrate},
        {"weapon", weapon},
    };
    std::map<std::string, BuffFn> out;
    // The function pointer is copied into the closure by name because a structured binding cannot
    // be captured directly before C++20. The wrapper drops the bool, so callers going through the
    // catalogue do not learn of a refusal.
    for (const auto& [word, fn] : words) out[word] = [f = fn](BuffParams& p) { f(p); };
    return out;
}

// Absent covers a record that is no object, a missing key and an unreadable value alike; callers
// choose the default.
std::optional<double> number(const nlohmann::json& record, const char* key) {
    if (!record.is_object()) return std::nullopt;
    auto it = record.find(key);
    if (it == record.end()) return std::nullopt;
    return foundation::readNumberValue(*it);
}

nlohmann::json numbers(const BuffParams& params, const nlohmann::json& table,
                       const std::string& word) {
    // The caller's record replaces the built-in one whole, with no merging by field. Even an empty
    // object counts, and then the numbers are absent.
    if (params.defaultData.is_object()) return params.defaultData;
    if (table.is_object()) {
        auto it = table.find(word);
        if (it != table.end() && it->is_object()) return *it;
    }
    return nlohmann::json::object();
}

// An empty key name is treated like a missing one.
std::string keyWord(const BuffParams& params, const char* own) {
    return params.keyName && !params.keyName->empty() ? *params.keyName : std::string(own);
}

void passOn(const foundation::Delegate& delegate, foundation::NotifyEvent& event) {
    if (delegate.isFunction()) foundation::notify(delegate, event);
}

std::shared_ptr<ActionSprite> runningSprite(Actor& actor, const EffectSpriteData& data,
                                            const std::optional<EffectSpriteData>& override,
                                            platform::Group* parent,
                                            foundation::Delegate delegate) {
    // The override is taken whole, including its placement, and not field by field.
    const EffectSpriteData& d = override ? *override : data;
    // Besides skipping sprites that cannot be shown, this guards the front() below, which needs at
    // least one motion.
    if (d.sprite.motion.empty() || d.sprite.filename.empty()) return nullptr;
    ActionSpriteParams s;
    s.filename = d.sprite.filename;
    s.prefix = d.sprite.prefix;
    s.motion = d.sprite.motion;
    s.x = d.x;
    s.y = d.y;
    s.xScale = d.xScale;
    s.yScale = d.yScale;
    s.xSize = d.sprite.xSize;
    s.ySize = d.sprite.ySize;
    s.xAdjust = d.sprite.xAdjust;
    s.yAdjust = d.sprite.yAdjust;
    s.parent = parent;
    s.delegate = std::move(delegate);
    auto sprite = actor.newSprite(s);
    if (sprite) sprite->play(d.sprite.motion.front().name);
    return sprite;
}

// The views may still hold a body sprite that has already been removed, so callers get null for
// that as well.
std::shared_ptr<ActionSprite> bodyOf(Actor& actor) {
    auto body = viewObject<ActionSprite>(actor.view.get("body"));
    return body && body->alive() ? body : nullptr;
}

void tintBody(Actor& actor, platform::Color tint) {
    if (auto body = bodyOf(actor); body && body->sprite()) body->sprite()->tint = tint;
}

void resetBody(Actor& actor) {
    if (auto body = bodyOf(actor)) {
        if (body->sprite()) body->sprite()->tint = platform::Color{};
        body->setTimeScale(1);
    }
}

}  // namespace buffdetail

// Rolls the target's stats against the opponent once, then tests the listed words against that
// result. A target that is gone or has no model counts as refusing.
bool checkBuffException(const BuffCheck& check) {
    if (!check.target || !check.target->alive() || !check.target->model) return false;
    std::shared_ptr<StatModel> opponent;
    // A cause that is gone is left out, and the roll goes on with no opponent.
    if (check.oneself && check.oneself->alive()) opponent = check.oneself->model;
    const StatBlock rolled = check.target->model->interaction("debuff", opponent);
    for (const std::string& word : check.exception) {
        // Rolled values are numbers, never words, so only a value for the word can refuse.
        if (auto v = rolled.number(word)) {
            // The value works as a percentage: 30 refuses on draws from 1 to 30, 100 refuses on
            // all of them and 0 on none. A fresh number is drawn for each word found.
            if (*v >= static_cast<double>(randomInt(1, 100))) return false;
        }
    }
    return true;
}

bool summonImmunity(const BuffParams& params) {
    auto actor = params.actor;
    if (!actor || !actor->alive() || !actor->model) return true;
    const double time = params.time.value_or(200);
    const std::string key = "buffsummonImmunity";
    // A running protection is renewed instead of doubled. The caller's model and delegate are not
    // used in that case; the modifier keeps those it was made with.
    if (auto it = actor->buff.find(key); it != actor->buff.end()) {
        if (auto running = std::dynamic_pointer_cast<ItemActor>(it->second);
            running && running->alive()) {
            running->renewal(time);
            return true;
        }
    }
    StatBlock model = params.model;
    // Written over the caller's stats, so these five keys cannot be changed from outside. The
    // immunity value is what checkBuffException compares with its draw.
    model.set("anti_attack_percent", 100);
    model.set("anti_knockback", 100);
    model.set("immunity", 100);
    model.set("immunity_chance", 100);
    model.set("duration_time", time);
    std::weak_ptr<Actor> weakActor = actor;
    const foundation::Delegate outer = params.delegate;
    BufferParams b;
    b.name = key;
    b.model = model;
    b.delegate = foundation::Delegate([weakActor, outer, key](foundation::NotifyEvent& e) {
        buffdetail::passOn(outer, e);
        if (e.name != "model" || e.phase != "expire") return;
        auto a = weakActor.lock();
        if (!a || !a->alive()) return;
        if (auto it = a->buff.find(key); it != a->buff.end()) {
            // The local pointer keeps the modifier alive once its entry is erased. With the entry
            // gone first, a new protection started during the removal would not find the old one.
            auto running = it->second;
            a->buff.erase(it);
            if (running) running->remove();
        }
    });
    auto modifier = ItemActor::create(b);
    // Entered before it is applied, because both the renewal above and the expire handler find the
    // modifier only through this entry.
    actor->buff[key] = modifier;
    modifier->apply(actor);
    return true;
}

}  // namespace battle
