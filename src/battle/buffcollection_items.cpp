// The battle items: barrier, magic rune, berserk totem, super bomb, the two potions and the
// devil's blessing.
#include <cmath>

#include "battle/battleevent.h"
#include "battle/buffcollection.h"
#include "battle/buffer.h"
#include "battle/services.h"
#include "foundation/defaultdata.h"

namespace battle {
namespace {

using buffdetail::number;
using buffdetail::passOn;
using nlohmann::json;

json itemTable() {
    return foundation::defaultdata::getItem();
}

// An entry counts as running only if it is an ItemActor that is still alive. A dead one left in
// the registry reads as null, so the callers build a new item over it.
std::shared_ptr<ItemActor> running(Actor& actor, const std::string& key) {
    auto it = actor.buff.find(key);
    if (it == actor.buff.end()) return nullptr;
    auto modifier = std::dynamic_pointer_cast<ItemActor>(it->second);
    return modifier && modifier->alive() ? modifier : nullptr;
}

EffectSpriteData itemSprite(const std::string& sequence, double x, double y) {
    EffectSpriteData d;
    d.sprite.filename = "effect_item_active";
    d.sprite.motion = {MotionRow{"effect", sequence, 0}};
    d.x = x;
    d.y = y;
    return d;
}

// Takes the running sprite, its view key and the registry entry off the actor.
void clearRunning(const std::weak_ptr<Actor>& weakActor, const std::string& viewKey,
                  const std::string& registryKey) {
    auto actor = weakActor.lock();
    if (!actor || !actor->alive()) return;
    auto sprite = actor->view.get(viewKey);
    // The view entry doubles as the guard: once it has been erased, a second call stops here.
    if (!sprite) return;
    actor->view.erase(viewKey);
    sprite->remove();
    if (auto it = actor->buff.find(registryKey); it != actor->buff.end()) {
        auto modifier = it->second;
        actor->buff.erase(it);
        if (modifier) modifier->remove();
    }
}

// The parts in which one timed item differs from another. registryKey finds the running item in
// the actor's buff table, viewKey finds its sprite in the actor's views, and name is the key under
// which its stats hang on the actor's model.
struct Timed {
    std::string registryKey, name, viewKey;
    EffectSpriteData sprite;
    StatBlock stats;
    double time = 0;
    // Frame rule of the running sprite.
    std::function<void(ActionSprite&)> evenFrame;
};

// A renewable timed item: renews the running one, else makes, registers and applies a new one
// whose running sprite appears at "apply" and goes at "expire".
void timedItem(const BuffParams& params, Timed t) {
    auto actor = params.actor;
    if (!actor || !actor->alive() || !actor->model) return;
    // A renewal carries over the time alone: the new stats, sprite and delegate are dropped and
    // the running item keeps its own.
    if (auto modifier = running(*actor, t.registryKey)) {
        modifier->renewal(t.time);
        return;
    }
    StatBlock model = t.stats;
    // Written after the copy so that this time wins over a duration the caller's stats may carry.
    // Hanging the item reads it to set the expiry timer, and 0 sets none.
    model.set("duration_time", t.time);
    std::weak_ptr<Actor> weakActor = actor;
    // The delegate is built before the item exists, so it reaches the item through this slot,
    // filled after create. The slot is weak because the item's model holds the delegate, and a
    // strong pointer would close a cycle.
    auto holder = std::make_shared<std::weak_ptr<ItemActor>>();
    const foundation::Delegate outer = params.delegate;
    const auto override = params.effectActiveSpriteData;
    BufferParams b;
    b.name = t.name;
    b.model = model;
    b.delegate = foundation::Delegate([=](foundation::NotifyEvent& e) {
        passOn(outer, e);
        if (e.name != "model") return;
        auto self = holder->lock();
        auto a = weakActor.lock();
        if (e.phase == "apply") {
            if (!a || !a->alive() || !a->group) return;
            foundation::Delegate frames;
            if (t.evenFrame) {
                auto rule = t.evenFrame;
                // Only live sprites on even frames reach the rule: frames 2 and 4 run it, 3 is
                // passed over.
                frames = foundation::Delegate([rule](foundation::NotifyEvent& s) {
                    auto sprite = std::dynamic_pointer_cast<ActionSprite>(s.target);
                    if (sprite && sprite->alive() && sprite->frame() % 2 == 0) rule(*sprite);
                });
            }
            auto sprite = buffdetail::runningSprite(*a, t.sprite, override, a->group.get(), frames);
            if (!sprite) return;
            a->view.set(t.viewKey, makeView(sprite));
            sprite->group()->toBack();
        } else if (e.phase == "expire") {
            if (self) self->remove();
            clearRunning(weakActor, t.viewKey, t.registryKey);
        }
    });
    auto modifier = ItemActor::create(b);
    *holder = modifier;
    // The slot and the registry are both filled before apply, because apply reports the "apply"
    // phase to the delegate above.
    actor->buff[t.registryKey] = modifier;
    modifier->apply(actor);
}

// Reads the inner stats alone, leaving out the models that running buffs hang in outer, so a
// percentage of it does not build on other buffs. No model or no stat gives 0.
double own(const Actor& actor, const char* key) {
    return actor.model ? actor.model->inner.numberOr(key, 0) : 0;
}

// A managed child that is an animated sprite.
struct SpriteChild : foundation::ManagedChild {
    std::shared_ptr<ActionSprite> sprite;
    void pause() override { sprite->pause(); }
    void resume() override { sprite->resume(); }
    void cancel() override { sprite->cancel(); }
    void remove() override { sprite->remove(); }
};

void barrierFlash(Buffer& barrier, const std::optional<HitSpriteData>& hit) {
    if (!barrier.alive() || !barrier.group) return;
    // One draw sets both the offset and the width, so a flash further from the centre is narrower:
    // 5 gives an xScale of 0.725, 30 gives 0.35.
    const double r = static_cast<double>(randomInt(5, 30));
    ActionSpriteParams s;
    s.filename = "effect_barrier_damage";
    s.motion = std::vector<MotionRow>{{"effect", "damage", 1}};
    s.xScale = 0.8 - r * 0.015;
    s.yScale = 0.8;
    s.x = r;
    s.y = static_cast<double>(randomInt(-10, 10));
    if (hit) {
        if (hit->filename) s.filename = hit->filename;
        if (hit->motion && !hit->motion->empty()) s.motion = hit->motion;
        if (hit->xScale) s.xScale = *hit->xScale;
        if (hit->yScale) s.yScale = *hit->yScale;
        if (hit->x) s.x = *hit->x;
        if (hit->y) s.y = *hit->y;
    }
    // Numbered names keep overlapping flashes apart in the group, so that each exit pops its own
    // child.
    static int serial = 0;
    const std::string childName = "barrierflash" + std::to_string(++serial);
    std::weak_ptr<foundation::ManagedGroup> weakGroup = barrier.group;
    // A caller's delegate takes the place of the one below, so popping the child and removing the
    // sprite are then its job.
    if (hit && !hit->delegate.empty()) {
        s.delegate = hit->delegate;
    } else {
        s.delegate = foundation::Delegate([weakGroup, childName](foundation::NotifyEvent& e) {
            if (e.name != "sprite" || e.phase != "exit") return;
            if (auto g = weakGroup.lock()) g->pop(childName);
            if (auto sprite = std::dynamic_pointer_cast<ActionSprite>(e.target)) sprite->remove();
        });
    }
    s.parent = barrier.group.get();
    auto sprite = barrier.newSprite(s);
    if (!sprite) return;
    auto child = std::make_shared<SpriteChild>();
    child->sprite = sprite;
    barrier.group->push(child, childName);
    if (sprite->sprite()) sprite->sprite()->blendMode = platform::BlendMode::Add;
    // Played by the first row's name, so a motion given in the hit data need not call its row
    // "effect".
    sprite->play(s.motion->front().name);
}

}  // namespace

// Puts a barrier on the actor that ends when its time is up or, given a health limit, when it has
// absorbed more than that. The result is true even when nothing was done.
bool barrier(const BuffParams& params) {
    auto actor = params.actor;
    if (!actor || !actor->alive() || !actor->model) return true;
    const std::string word = buffdetail::keyWord(params, "barrier");
    const json record = buffdetail::numbers(params, itemTable(), word);
    const double time = params.time.value_or(number(record, "continuousTime").value_or(0));
    // With no health given the limit is 0, which switches off the break by damage and leaves only
    // the time.
    const double limit = params.health.value_or(0);
    // Fixed keys, unlike the word-built ones of the rune and the totem, so a barrier under another
    // word renews the one already running.
    const std::string registryKey = "buffbarrier", viewKey = "effectbarrier";
    if (auto modifier = running(*actor, registryKey)) {
        modifier->renewal(time);
        return true;
    }
    std::weak_ptr<Actor> weakActor = actor;
    auto holder = std::make_shared<std::weak_ptr<ItemActor>>();
    auto absorbed = std::make_shared<double>(0);
    const foundation::Delegate outer = params.delegate;
    const auto active = params.effectActiveSpriteData;
    const auto hit = params.effectHitSpriteData;
    BufferParams b;
    b.name = "barrier";
    b.model = StatBlock{{"anti_attack_chance_force", true},
                        {"anti_knockback", 100},
                        {"immunity", 100},
                        {"immunity_chance", 100},
                        {"duration_time", time}};
    b.delegate = foundation::Delegate([=](foundation::NotifyEvent& e) {
        passOn(outer, e);
        if (e.name != "model") return;
        auto self = holder->lock();
        auto a = weakActor.lock();
        auto end = [&] {
            if (self) self->remove();
            clearRunning(weakActor, viewKey, registryKey);
        };
        if (e.phase == "apply") {
            if (!a || !a->alive() || !a->group) return;
            auto sprite = buffdetail::runningSprite(*a, itemSprite("barrierfront", 20, 0), active,
                                                    a->group.get());
            if (!sprite) return;
            a->view.set(viewKey, makeView(sprite));
            sprite->group()->toBack();
        } else if (e.phase == "anti_attack_chance_force") {
            if (!self || !self->alive() || !self->model) return;
            const auto* fields = findBattleFields(e);
            if (fields && fields->value) *absorbed += *fields->value;
            const StatBlock& m = self->model->inner;
            // Time spent paused does not count: created at 2000 with 500 paused, the barrier is
            // 700 ms old at 3200.
            const double age = static_cast<double>(now()) -
                               (m.numberOr("create_time", 0) + m.numberOr("paused_time", 0));
            // Both tests are strict. With a limit of 300, hits of 200 and 150 make 350 and end the
            // barrier, but only when it is more than 1000 ms old; until then it holds and flashes.
            // The hit that ends it returns before the flash.
            if (limit > 0 && *absorbed > limit && age > 1000) {
                end();
                return;
            }
            barrierFlash(*self, hit);
        } else if (e.phase == "expire") {
            end();
        }
    });
    auto modifier = ItemActor::create(b);
    *holder = modifier;
    actor->buff[registryKey] = modifier;
    modifier->apply(actor);
    return true;
}

bool newBarrier(const BuffParams& params) {
    return barrier(params);
}

// Hangs an attack stat on the actor for a time. An attack in the caller's model is used as given,
// 0 included; otherwise it is a share of the actor's own, so 200 attack at 25 percent gives 50.
bool magicrune(const BuffParams& params) {
    auto actor = params.actor;
    if (!actor || !actor->alive() || !actor->model) return true;
    const std::string word = buffdetail::keyWord(params, "magicrune");
    const json record = buffdetail::numbers(params, itemTable(), word);
    Timed t;
    t.time = params.time.value_or(number(record, "continuousTime").value_or(0));
    t.stats = params.model;
    if (!t.stats.number("attack"))
        t.stats.set("attack",
                    own(*actor, "attack") * number(record, "addPercent").value_or(0) / 100);
    // Keys built from the word let items under different words run side by side, while the same
    // word finds and renews the running one.
    t.registryKey = t.name = "buff" + word;
    t.viewKey = "effect" + word;
    t.sprite = itemSprite("magicrunedown", 0, 35);
    timedItem(params, std::move(t));
    return true;
}

bool berserktotem(const BuffParams& params) {
    auto actor = params.actor;
    if (!actor || !actor->alive() || !actor->model) return true;
    const std::string word = buffdetail::keyWord(params, "berserktotem");
    const json record = buffdetail::numbers(params, itemTable(), word);
    Timed t;
    t.time = params.time.value_or(number(record, "continuousTime").value_or(0));
    t.stats = params.model;
    if (!t.stats.number("mana_restore"))
        t.stats.set("mana_restore",
                    own(*actor, "mana") * number(record, "addPercent").value_or(0) / 100);
    t.registryKey = t.name = "buff" + word;
    t.viewKey = "effect" + word;
    t.sprite = itemSprite("berserkback", 0, 0);
    // Gives an alpha between 0.1 and 1.0, drawn anew on each even frame, which makes the totem
    // flicker.
    t.evenFrame = [](ActionSprite& sprite) {
        sprite.setAlpha(static_cast<double>(randomInt(1, 10)) / 10.0);
    };
    timedItem(params, std::move(t));
    return true;
}

// Needs no actor: it builds a bullet actor in the player's camp and starts its action. Where the
// class is not found nothing is made, and the result is still true.
bool superbomb(const BuffParams& params) {
    const std::string word = buffdetail::keyWord(params, "superbomb");
    const json record = buffdetail::numbers(params, itemTable(), word);
    const double time = params.time.value_or(500);
    StatBlock model = params.model;
    if (!model.number("attack")) {
        // The tests ask whether a number is present, not whether it is above 0, so a recorded
        // damage of 0 still wins over addPercent.
        if (auto damage = number(record, "damage"))
            model.set("attack", *damage);
        else if (auto add = number(record, "addPercent"))
            model.set("attack", *add);
    }
    model.set("duration_time", time);
    const ClassData* cls = buffClass("bulletsuperbomb");
    if (!cls) return true;
    ActorParams p;
    p.model = model;
    p.world = params.world;
    ActorState state;
    state.type = "bullet";
    state.camp = "player";
    state.collisionType = "full";
    p.state = state;
    p.delegate = foundation::Delegate([](foundation::NotifyEvent&) {});
    auto bomb = Actor::create(*cls, p);
    if (bomb) bomb->action(ActionEvent{});
    return true;
}

// Heals by lowering the damage counted against the actor's health, then lets a sprite rise. At 500
// health and 30 percent the heal is 150: damage of 400 becomes 250, and damage of 100 becomes 0.
bool hppotion(const BuffParams& params) {
    auto actor = params.actor;
    if (!actor || !actor->alive() || !actor->model) return true;
    const std::string word = buffdetail::keyWord(params, "hppotion");
    const json record = buffdetail::numbers(params, itemTable(), word);
    const double time = params.time.value_or(500);
    double heal = 0;
    if (auto given = params.model.number("health_damage"))
        heal = *given;
    else
        heal = own(*actor, "health") * number(record, "addPercent").value_or(0) / 100;

    ActionSpriteParams s;
    s.filename = "effect_item_active";
    s.motion = std::vector<MotionRow>{{"effect", "hppotionback", 0}};
    s.parent = actor->group.get();
    auto sprite = actor->newSprite(s);
    double& damage = actor->model->state.health_damage;
    // A heal never turns into negative damage.
    if (heal > 0) damage = std::max(0.0, damage - heal);
    if (!sprite) return true;
    // In the actor's views: it pauses with the actor and goes with it.
    const void* key = sprite.get();
    // Keyed by the sprite's address, so potions taken close together each have an entry of their
    // own.
    actor->view.set(key, makeView(sprite));
    sprite->play("effect");
    std::weak_ptr<Actor> weakActor = actor;
    std::weak_ptr<ActionSprite> weakSprite = sprite;
    platform::TransitionParams rise;
    rise.time = time;
    rise.y = -20;
    // The actor owns the sprite through its views, so weak pointers are enough here, and an actor
    // that has gone leaves nothing to do.
    rise.onComplete = [weakActor, weakSprite, key] {
        auto a = weakActor.lock();
        if (!a || !a->alive()) return;
        a->view.erase(key);
        if (auto sp = weakSprite.lock()) sp->remove();
    };
    sprite->transition(std::move(rise));
    return true;
}

bool mppotion(const BuffParams& params) {
    auto actor = params.actor;
    if (!actor || !actor->alive() || !actor->model) return true;
    // Only params.defaultData is read, with no item table behind it. When it is no object and the
    // model gives no mana_damage, the amount is 0 and the spent mana stays as it is.
    const json record = params.defaultData.is_object() ? params.defaultData : json::object();
    double amount = 0;
    if (auto given = params.model.number("mana_damage"))
        amount = *given;
    else
        amount = own(*actor, "mana") * number(record, "addPercent").value_or(0) / 100;

    ActionSpriteParams s;
    s.filename = "effect_item_active";
    s.motion = std::vector<MotionRow>{{"effect", "manadrainfront", 1}};
    s.xScale = static_cast<double>(randomInt(10, 15)) / 10.0;
    s.yScale = static_cast<double>(randomInt(10, 13)) / 10.0;
    s.timeScale = static_cast<double>(randomInt(15, 20)) / 10.0;
    s.y = -10 + static_cast<double>(randomInt(-5, 5));
    s.parent = actor->group.get();
    std::weak_ptr<Actor> weakActor = actor;
    s.delegate = foundation::Delegate([weakActor](foundation::NotifyEvent& e) {
        auto sprite = std::dynamic_pointer_cast<ActionSprite>(e.target);
        if (!sprite || !sprite->alive() || e.name != "sprite") return;
        platform::Sprite* shown = sprite->sprite();
        if (e.phase == "exit") {
            if (auto a = weakActor.lock(); a && a->alive())
                a->view.erase(static_cast<const void*>(sprite.get()));
            sprite->remove();
            return;
        }
        if (e.phase == "began") {
            if (shown) {
                // Draws of 1 to 3 mirror the sprite. This and the tilt last until frame 5, where
                // scale and rotation are reset.
                if (randomInt(1, 10) < 4) shown->xScale = -shown->xScale;
                shown->rotation = static_cast<double>(randomInt(-10, 10));
                shown->blendMode = platform::BlendMode::Add;
            }
        }
        if (sprite->frame() == 5 && shown) {
            shown->xScale = 1;
            shown->yScale = 1;
            shown->rotation = 0;
        }
    });
    auto sprite = actor->newSprite(s);
    double& spent = actor->model->state.mana_damage;
    // mana_damage counts what was spent, so restoring lowers it, down to 0 at the least: 80 spent
    // and 100 restored leaves 0.
    if (amount > 0) spent = std::max(0.0, spent - amount);
    if (!sprite) return true;
    actor->view.set(static_cast<const void*>(sprite.get()), makeView(sprite));
    sprite->play("effect");
    return true;
}

// Runs three items as one, each with its own sub-record where there is one. Only the world and the
// actor are carried over; the caller's time, health and model are not.
bool blassofdevil(const BuffParams& params) {
    const std::string word = buffdetail::keyWord(params, "blassofdevil");
    const json record = buffdetail::numbers(params, itemTable(), word);
    const foundation::Delegate outer = params.delegate;
    // Events of the barrier and the totem reach the caller through this relay; the potion reports
    // none.
    const foundation::Delegate relay([outer](foundation::NotifyEvent& e) { passOn(outer, e); });
    auto part = [&](const char* name, bool (*fn)(const BuffParams&)) {
        BuffParams p;
        p.world = params.world;
        p.actor = params.actor;
        auto it = record.find(name);
        if (it != record.end() && it->is_object()) p.defaultData = *it;
        p.delegate = relay;
        fn(p);
    };
    part("hppotion", hppotion);
    part("barrier", barrier);
    part("berserktotem", berserktotem);
    return true;
}

bool showBuffItemTitleEffect(const BuffParams& params) {
    auto actor = params.actor;
    if (!actor || !actor->alive() || !actor->group) return true;
    const std::string word = buffdetail::keyWord(params, "barrier");
    // Neither sprite is put in the actor's views, so each must remove itself when its motion ends.
    auto oneShot = [](foundation::NotifyEvent& e) {
        if (e.name != "sprite" || e.phase != "exit") return;
        if (auto sprite = std::dynamic_pointer_cast<ActionSprite>(e.target)) sprite->remove();
    };
    ActionSpriteParams title;
    title.filename = "effect_item_title";
    title.motion = std::vector<MotionRow>{{"effect", word + "title", 1}};
    title.x = 240;
    title.y = 160;
    title.delegate = foundation::Delegate(oneShot);
    if (auto banner = actor->newSprite(title)) banner->play("effect");
    ActionSpriteParams icon;
    icon.filename = "effect_item_title";
    icon.motion = std::vector<MotionRow>{{"effect", word + "icon", 1}};
    icon.y = -40;
    icon.parent = actor->group.get();
    icon.delegate = foundation::Delegate(oneShot);
    if (auto over = actor->newSprite(icon)) over->play("effect");
    return true;
}

}  // namespace battle
