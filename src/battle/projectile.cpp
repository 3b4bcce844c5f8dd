/*
 * Common ground for a boss's projectiles. The first action() triggers launch(), sprite events come
 * back through notify() to onSprite(), and finish() reports "exit" and removes the actor.
 * addBullet() has to come before fly(), which looks its sprite up under the name "bullet".
 * Possible targets are held weakly in collision_ and filtered anew at each query.
 */
#include "battle/projectile.h"

#include "battle/battleevent.h"
#include "battle/services.h"

namespace battle {

void ProjectileCollision::add(const std::shared_ptr<Actor>& actor) {
    if (!actor || !actor->base()) return;
    const platform::DisplayObject* base = actor->base();
    // Members are keyed by display object: adding an actor whose base is already listed replaces
    // that entry instead of making a second one. The pointer is only compared.
    for (auto& m : members_)
        if (m.first == base) {
            m.second = actor;
            return;
        }
    members_.emplace_back(base, actor);
}

ProjectileCollision ProjectileCollision::of(const ActorSet& set) {
    ProjectileCollision c;
    for (auto& a : set.snapshot()) c.add(a);
    return c;
}

std::vector<std::shared_ptr<Actor>> ProjectileCollision::live() const {
    std::vector<std::shared_ptr<Actor>> out;
    // An actor that has died, or whose base is no longer the one it was added with, is skipped but
    // stays in the list.
    for (const auto& m : members_)
        if (auto a = m.second.lock(); a && a->alive() && a->base() == m.first) out.push_back(a);
    return out;
}

// Gives the per-thread slot itself, so a creator can set it for onNew() to read.
const ProjectileParams*& BossProjectile::pending() {
    thread_local const ProjectileParams* params = nullptr;
    return params;
}

void BossProjectile::onNew(const ActorParams& params) {
    Actor::onNew(params);
    // Copied, so the projectile does not depend on how long the caller's parameters live.
    if (pending()) opt_ = *pending();
    position_ = opt_.position.value_or(ProjectilePosition{});
    if (opt_.collision) collision_ = *opt_.collision;
    if (!state.collisionType) state.collisionType = "full";
}

std::vector<std::shared_ptr<Actor>> BossProjectile::collisionSet() const {
    return alive() ? collision_.live() : std::vector<std::shared_ptr<Actor>>{};
}

ActionResult BossProjectile::action(const ActionEvent&) {
    if (!alive() || launched_) return std::nullopt;
    // Set before launch(), so an action raised from inside it cannot launch again. The event's
    // content plays no part.
    launched_ = true;
    auto hold = shared();
    launch();
    return std::nullopt;
}

// Finds the sprite by identity. Effects from effectOnce() are stored under a pointer key, so they
// have no name and give an empty string.
std::string BossProjectile::nameOf(const ActionSprite& s) const {
    for (const auto& e : view.entries()) {
        auto* key = std::get_if<std::string>(&e.key);
        if (key && viewObject<ActionSprite>(e.handle).get() == &s) return *key;
    }
    return {};
}

foundation::Reply BossProjectile::notify(foundation::NotifyEvent& event) {
    if (!alive()) return nullptr;
    auto hold = shared();
    if (event.name == "sprite") {
        auto s = std::dynamic_pointer_cast<ActionSprite>(event.target);
        if (s && s->alive()) {
            const std::string name = nameOf(*s);
            if (!name.empty()) onSprite(name, *s, event);
            // Of the sprites' events only the flying sprite's reach the delegate.
            if (name != "bullet") return nullptr;
        }
        // onSprite() may have ended the projectile.
        if (!alive()) return nullptr;
    }
    battleFields(event).sender = shared();
    return Actor::notify(event);
}

std::shared_ptr<ActionSprite> BossProjectile::sprite(const std::string& name) const {
    return viewObject<ActionSprite>(view.get(name));
}

std::shared_ptr<ActionSprite> BossProjectile::addSprite(const std::string& name,
                                                        const std::string& file,
                                                        std::vector<MotionRow> motion,
                                                        double timeScale, platform::Group* parent) {
    ActionSpriteParams p;
    p.filename = file;
    p.motion = std::move(motion);
    p.timeScale = timeScale;
    p.parent = parent;
    p.delegate = foundation::Delegate(shared());
    auto s = newSprite(p);
    if (!s) return nullptr;
    // Stays hidden until something shows it; for the bullet that is fly().
    s->group()->isVisible = false;
    view.set(name, makeView(s));
    return s;
}

std::shared_ptr<ActionSprite> BossProjectile::addBullet(const std::string& file,
                                                        std::vector<MotionRow> motion,
                                                        double timeScale, double xSize,
                                                        double ySize, double yAdjust) {
    auto s = addSprite("bullet", file, std::move(motion), timeScale);
    if (!s) return nullptr;
    s->group()->game.xSize = xSize;
    s->group()->game.ySize = ySize;
    s->group()->game.yAdjust = yAdjust;
    // The bullet's group, now carrying the sizes, becomes the actor's base.
    setBase(s->group());
    return s;
}

double BossProjectile::flightTime() const {
    // A given time of 0 is honoured; a negative or missing one is replaced by a random value
    // between 500 and 1000.
    if (opt_.time && *opt_.time >= 0) return *opt_.time;
    return static_cast<double>(randomInt(500, 1000));
}

void BossProjectile::fly(ProjectilePoint from, ProjectilePoint to, double time,
                         std::function<void()> done, std::optional<double> rotation) {
    auto s = sprite("bullet");
    if (!s) return;
    auto* g = s->group().get();
    g->x = from.x;
    g->y = from.y;
    platform::TransitionParams t;
    t.x = to.x;
    t.y = to.y;
    t.rotation = rotation;
    t.time = time;
    // The transition must not keep the projectile alive, and done is skipped if it was removed in
    // flight.
    std::weak_ptr<Actor> weak = shared();
    t.onComplete = [weak, done] {
        auto self = weak.lock();
        if (self && self->alive() && done) done();
    };
    s->transition(std::move(t));
    // Shown only after it has been moved to the start, so it does not flash at its old place.
    g->isVisible = true;
}

void BossProjectile::report(const std::string& phase) {
    if (!alive()) return;
    auto event = makeEvent("actor", phase, shared());
    Actor::notify(event);
}

void BossProjectile::finish() {
    if (!alive()) return;
    auto hold = shared();
    // The report must precede remove(), as report() is silent afterwards. The hold covers a
    // receiver that removes the projectile itself.
    report("exit");
    remove();
}

void BossProjectile::effectOnce(const std::string& file, const std::string& sequence, double x,
                                double y, double timeScale, bool onScreen) {
    if (!alive()) return;
    ActionSpriteParams p;
    p.filename = file;
    p.motion = std::vector<MotionRow>{{"effect", sequence, 1}};
    p.timeScale = timeScale;
    p.x = x;
    p.y = y;
    // On screen, x and y count from the stage; otherwise from this actor's group, which the effect
    // then follows.
    p.parent = onScreen ? nullptr : group.get();
    // The delegate is needed before the sprite exists, so it gets an empty holder that is filled
    // once the sprite is made and before it plays. The weak reference avoids a sprite that owns
    // itself.
    auto holder = std::make_shared<std::weak_ptr<ActionSprite>>();
    p.delegate = foundation::Delegate([holder](foundation::NotifyEvent& e) {
        if (auto s = holder->lock(); s && e.name == "sprite" && e.phase == "exit") s->remove();
    });
    auto s = newSprite(p);
    if (!s) return;
    *holder = s;
    // Kept with the projectile so that it pauses with it; it leaves the table when it ends.
    view.set(static_cast<const void*>(s.get()), makeView(s));
    s->play("effect");
}

}  // namespace battle
