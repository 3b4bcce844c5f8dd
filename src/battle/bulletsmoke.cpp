/*
 * Moves a cloud from start to destination, reporting "hit" both as it sets off and as it arrives.
 * Each loop of the cloud's animation gives it a new random opacity and spawns a puff at its
 * current place. Puffs send their sprite events to the projectile, and `onSprite` removes the
 * named one when it ends.
 */
#include "battle/bulletsmoke.h"

#include "battle/services.h"

namespace battle {

const ClassData& BulletSmoke::classData() {
    static const ClassData data = [] {
        ClassData d;
        d.name = "bulletsmoke";
        d.base = &ClassData::actor();
        d.make = [] { return std::make_shared<BulletSmoke>(); };
        return d;
    }();
    return data;
}

void BulletSmoke::onNew(const ActorParams& params) {
    BossProjectile::onNew(params);
    auto cloud =
        addBullet("effect_transformcloud", {{"transformcloud", "transformcloud", 0}}, 1, 0, 0, 0);
    if (!cloud) return;
    const double sx = opt_.xScale.value_or(1), sy = opt_.yScale.value_or(1);
    if (cloud->sprite()) {
        // The scale goes on the sprite, halved, and on the group in full: an `xScale` of 2 sets
        // the sprite to 1 and doubles the group.
        cloud->sprite()->xScale = sx / 2;
        cloud->sprite()->yScale = sy / 2;
    }
    cloud->group()->xScale *= sx;
    cloud->group()->yScale *= sy;
}

void BulletSmoke::launch() {
    auto cloud = sprite("bullet");
    if (!cloud) return;
    cloud->play("transformcloud");
    std::weak_ptr<BulletSmoke> weak = std::static_pointer_cast<BulletSmoke>(shared());
    fly(position_.start, position_.destination, flightTime(), [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->report("hit");
        self->finish();
    });
    report("hit");
}

void BulletSmoke::onSprite(const std::string& name, ActionSprite& s,
                           foundation::NotifyEvent& event) {
    if (name == "effectSmoke") {
        if (event.phase == "exit") {
            view.erase("effectSmoke");
            s.remove();
        }
        return;
    }
    if (name != "bullet") return;
    if (event.phase == "began" && opt_.color && s.sprite()) s.sprite()->tint = *opt_.color;
    if (event.phase == "loop") {
        Puff puff;
        // From 0.1 to 1, rolled separately from the cloud's own opacity below.
        puff.alpha = static_cast<double>(randomInt(1, 10)) / 10.0;
        puff.color = opt_.color;
        showEffectSmoke(puff);
        s.setAlpha(static_cast<double>(randomInt(1, 10)) / 10.0);
    }
}

void BulletSmoke::showEffectSmoke(const Puff& puff) {
    auto cloud = sprite("bullet");
    // The cloud is required because its position is the default for the puff's.
    if (!alive() || !group || !cloud) return;
    ActionSpriteParams p;
    p.filename = "effect_transformcloud";
    p.motion = std::vector<MotionRow>{{"effect", "transformcloud", 1}};
    p.xScale = puff.xScale.value_or(1);
    p.yScale = puff.yScale.value_or(1);
    p.x = puff.x.value_or(cloud->group()->x);
    p.y = puff.y.value_or(cloud->group()->y);
    p.parent = group.get();
    p.delegate = foundation::Delegate(shared());
    auto s = newSprite(p);
    if (!s) return;
    s->group()->rotation = puff.rotation.value_or(0);
    s->setAlpha(puff.alpha.value_or(1));
    if (puff.color && s->sprite()) s->sprite()->tint = *puff.color;
    // An earlier puff that is still playing stays with the projectile until it ends.
    if (auto previous = sprite("effectSmoke"))
        view.set(static_cast<const void*>(previous.get()), makeView(previous));
    // Takes over the name, which is why a previous puff had to be stored under its own address
    // first; otherwise this would drop its entry.
    view.set("effectSmoke", makeView(s));
    // Played only after it is in the view table, so the puff can already be found there when its
    // events arrive.
    s->play("effect");
}

}  // namespace battle
