/*
 * Builds a projectile from up to five optional sprites and turns their animation events, or the
 * end of a flight, into "hit" reports and its own removal. `create` parks the view records in a
 * thread-local slot, `onNew` copies them and makes the sprites, and from then on `onSprite` and
 * `fly` drive the object. The sprites and transitions hold it only weakly, so a late callback
 * finds it gone and does nothing. "Hit" goes out through `report`, while "collision" comes in
 * through `notify` and is passed on with the sender filled in.
 */
#include "battle/bullet.h"

#include "battle/battleevent.h"

namespace battle {
namespace {

// Set only while `create` runs. When it is null, `onNew` leaves `views_` empty and makes no
// sprites.
thread_local const BulletViews* pendingViews = nullptr;

}  // namespace

// Events whose target is not an `Actor`, or is null, are dropped.
void passToWorld(foundation::NotifyEvent& event) {
    auto actor = std::dynamic_pointer_cast<Actor>(event.target);
    if (!actor) return;
    if (auto world = actor->world()) world->notify(event);
}

const ClassData& BulletActor::classData() {
    static const ClassData data = [] {
        ClassData d;
        d.name = "bulletactor";
        d.base = &ClassData::actor();
        d.make = [] { return std::make_shared<BulletActor>(); };
        return d;
    }();
    return data;
}

std::shared_ptr<BulletActor> BulletActor::create(const ActorParams& params,
                                                 const BulletViews& views) {
    // The old value is kept and put back, so a projectile created while another is being built
    // does not take away the outer one's views.
    const BulletViews* previous = pendingViews;
    pendingViews = &views;
    auto made = Actor::create(classData(), params);
    pendingViews = previous;
    return std::static_pointer_cast<BulletActor>(made);
}

std::shared_ptr<ActionSprite> BulletActor::make(const std::string& kind, const BulletSprite& data) {
    ActionSpriteParams p;
    p.filename = data.filename;
    p.motion = data.motion;
    p.x = x;
    p.y = y;
    p.xSize = data.xSize;
    p.ySize = data.ySize;
    p.timeScale = data.timeScale;
    p.parent = group.get();
    std::weak_ptr<BulletActor> weak = std::static_pointer_cast<BulletActor>(shared());
    // `kind` is captured because the event alone does not tell `onSprite` which sprite sent it.
    p.delegate = foundation::Delegate([weak, kind](foundation::NotifyEvent& e) {
        if (auto self = weak.lock(); self && self->alive()) self->onSprite(kind, e);
    });
    auto sprite = newSprite(p);
    if (sprite) view.set(kind, makeView(sprite));
    return sprite;
}

void BulletActor::onNew(const ActorParams& params) {
    Actor::onNew(params);
    if (pendingViews) views_ = *pendingViews;
    if (views_.bullet) {
        if (auto s = make("bullet", *views_.bullet)) {
            // Hidden until `fly` shows it, so it is not seen waiting at its start.
            s->group()->isVisible = false;
            setBase(s->group());
            if (!views_.bullet->motion.empty()) s->play(views_.bullet->motion.front().name);
        }
    }
    if (views_.light) {
        if (auto s = make("light", *views_.light)) {
            if (s->sprite()) s->sprite()->blendMode = platform::BlendMode::Screen;
            if (!views_.light->motion.empty()) s->play(views_.light->motion.front().name);
        }
    }
    if (views_.after) {
        if (auto s = make("after", *views_.after)) s->group()->isVisible = false;
    }
    if (views_.laser) {
        if (auto s = make("laser", *views_.laser)) {
            s->setAlpha(0.01);
            setBase(s->group());
            if (!views_.laser->motion.empty()) s->play(views_.laser->motion.front().name);
        }
    }
    if (views_.meteo) {
        if (auto s = make("meteo", *views_.meteo)) {
            setBase(s->group());
            // Named outright, not taken from the front of the list, since `onSprite` reacts to
            // this sprite only while its motion is "hit".
            s->play("hit");
        }
    }
}

std::shared_ptr<ActionSprite> BulletActor::sprite(const std::string& kind) const {
    return viewObject<ActionSprite>(view.get(kind));
}

void BulletActor::onSprite(const std::string& kind, foundation::NotifyEvent& event) {
    if (event.name != "sprite") return;
    // Keeps the projectile alive to the end of this call, even if `remove` or the receiver of a
    // report drops the last other reference.
    auto hold = shared();
    if (kind == "light") {
        if (event.phase == "exit") {
            if (auto s = sprite("light")) s->remove();
            view.erase("light");
        }
    } else if (kind == "after") {
        if (event.phase == "exit") remove();
    } else if (kind == "laser") {
        if (event.phase == "began") report("hit");
        if (event.phase == "exit" && alive()) remove();
    } else if (kind == "meteo") {
        auto s = sprite("meteo");
        if (!s || s->motionName() != "hit") return;
        if (event.phase == "began") report("hit");
        if (event.phase == "exit" && alive()) remove();
    }
}

void BulletActor::report(const std::string& phase) {
    if (!alive()) return;
    auto event = makeEvent("actor", phase, shared());
    // Called on the base directly: the override below lets only "collision" through and would
    // swallow a "hit".
    Actor::notify(event);
}

void BulletActor::fly(const Flight& flight) {
    if (!alive()) return;
    auto s = sprite("bullet");
    if (!s || !s->group()) return;
    platform::TransitionParams t;
    t.x = flight.x;
    t.y = flight.y;
    t.rotation = flight.rotation;
    t.time = flight.time;
    std::weak_ptr<BulletActor> weak = std::static_pointer_cast<BulletActor>(shared());
    t.onComplete = [weak] {
        auto self = weak.lock();
        if (!self || !self->alive()) return;
        // The report must come before the removal, because `report` is silent once the projectile
        // is dead.
        self->report("hit");
        self->remove();
    };
    s->transition(std::move(t));
    // The flight has no delay: it starts now.
    s->group()->isVisible = true;
    // Runs last, so the callback sees a projectile already visible and in flight.
    if (flight.onStart) flight.onStart(*this);
}

foundation::Reply BulletActor::notify(foundation::NotifyEvent& event) {
    if (!alive()) return nullptr;
    if (event.name != "actor" || event.phase != "collision") return nullptr;
    battleFields(event).sender = shared();
    return Actor::notify(event);
}

}  // namespace battle
