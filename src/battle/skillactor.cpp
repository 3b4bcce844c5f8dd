/*
 * Ties a skill actor to the heroine it serves and gives it hidden sprites, screen shakes and
 * bullets. The heroine travels through a thread-local slot that createKind fills and onNew reads.
 * Sprites are stored as named views, and their events come back through notify, which finds the
 * view's name and hands it to onSprite. The heroine is held weakly, so code that needs her locks
 * the reference first.
 */
#include "battle/skillactor.h"

#include "battle/battleevent.h"
#include "battle/player.h"
#include "battle/services.h"

namespace battle {

// tenths(5, 12) draws a whole number from 5 to 12 and returns 0.5 to 1.2 in steps of 0.1.
double tenths(double a, double b) {
    return static_cast<double>(randomInt(a, b)) / 10.0;
}

std::weak_ptr<PlayerActor>& SkillActor::pendingHeroine() {
    thread_local std::weak_ptr<PlayerActor> pending;
    return pending;
}

void SkillActor::onNew(const ActorParams& params) {
    Actor::onNew(params);
    // This must run while createKind still has the slot filled, since the previous value is put
    // back right after creation.
    heroine_ = pendingHeroine();
}

void SkillActor::perform(const std::string& name) {
    if (auto h = heroine()) h->action(ActionEvent{name});
}

void SkillActor::shake(double value) {
    auto w = world();
    if (!w) return;
    auto event = makeEvent("animation", "shake", shared());
    // The strength is written both to the plain event data and to the battle fields, so a listener
    // may read either.
    event.data = value;
    battleFields(event).value = value;
    w->notify(event);
}

platform::Group* SkillActor::heroineGroup() const {
    auto h = heroine();
    // The raw pointer belongs to the heroine's group, so use it at once and don't store it.
    return h && h->alive() && h->group ? h->group.get() : nullptr;
}

std::shared_ptr<ActionSprite> SkillActor::addSprite(const std::string& name,
                                                    ActionSpriteParams params, bool listen) {
    if (!params.parent) params.parent = heroineGroup();
    if (listen) params.delegate = foundation::Delegate(shared());
    auto s = newSprite(params);
    if (!s) return nullptr;
    s->group()->isVisible = false;
    view.set(name, makeView(s));
    return s;
}

std::shared_ptr<ActionSprite> SkillActor::sprite(const std::string& name) const {
    return viewObject<ActionSprite>(view.get(name));
}

std::string SkillActor::nameOf(const ActionSprite& sprite) const {
    for (const auto& e : view.entries()) {
        // Views under a key that is not a string are passed over, as they have no name to report.
        auto* key = std::get_if<std::string>(&e.key);
        if (key && viewObject<ActionSprite>(e.handle).get() == &sprite) return *key;
    }
    return {};
}

foundation::Reply SkillActor::notify(foundation::NotifyEvent& event) {
    if (!alive() || event.name != "sprite") return nullptr;
    auto s = std::dynamic_pointer_cast<ActionSprite>(event.target);
    if (!s || !s->alive()) return nullptr;
    // The handler may remove this actor, so a strong reference keeps it alive until onSprite
    // returns.
    auto hold = shared();
    const std::string name = nameOf(*s);
    if (!name.empty()) onSprite(name, *s, event);
    return nullptr;
}

std::shared_ptr<BulletActor> SkillActor::fire(double x, double y, const BulletViews& views,
                                              const std::string& spark, std::optional<int> count,
                                              std::function<void(foundation::NotifyEvent&)> also) {
    if (!alive() || !model) return nullptr;
    ActorParams p;
    p.x = x;
    p.y = y;
    p.world = world();
    p.model = model->interaction("hit", nullptr);
    ActorState s;
    s.camp = "player";
    s.type = "bullet";
    s.name = "skill";
    s.manualCollision = true;
    s.count = count;
    EffectData fx;
    fx.filename = "effect_elemental_damage";
    fx.motion = MotionRow{"hit", spark, 1};
    s.effect = fx;
    p.state = s;
    // The lambda captures only `also`, not this actor, so the bullet's events still reach the
    // world once the skill is gone. Whatever `also` captures must look after its own lifetime.
    p.delegate = foundation::Delegate([also](foundation::NotifyEvent& e) {
        if (e.name != "actor") return;
        // Keeps the bullet alive through both calls, even if the world drops it or the event's
        // target changes.
        auto keep = e.target;
        passToWorld(e);
        if (also) also(e);
    });
    return BulletActor::create(p, views);
}

}  // namespace battle
