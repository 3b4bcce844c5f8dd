/*
 * Shows a shockwave for `flightTime()` and reports "hit" once at the start; the end of the flight
 * only hides the sprite and finishes. The flight thus serves as the clock for how long it stays.
 */
#include "battle/bulletshockwave.h"

namespace battle {

const ClassData& BulletShockWave::classData() {
    static const ClassData data = [] {
        ClassData d;
        d.name = "bulletshockwave";
        d.base = &ClassData::actor();
        d.make = [] { return std::make_shared<BulletShockWave>(); };
        return d;
    }();
    return data;
}

void BulletShockWave::onNew(const ActorParams& params) {
    BossProjectile::onNew(params);
    if (auto wave =
            addBullet("effect_shockwave", {{"shockwave", "shockwave", 0}}, 1, 100, 100, 20)) {
        const double scale = opt_.xScale.value_or(1.5);
        wave->group()->xScale *= scale;
        wave->group()->yScale *= scale;
    }
}

void BulletShockWave::launch() {
    auto wave = sprite("bullet");
    if (!wave) return;
    wave->play("shockwave");
    std::weak_ptr<BulletShockWave> weak = std::static_pointer_cast<BulletShockWave>(shared());
    fly(position_.start, position_.destination, flightTime(), [weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto s = self->sprite("bullet")) s->group()->isVisible = false;
        self->finish();
    });
    // Comes last because the receiver may remove the projectile, and nothing after it relies on it
    // still being there.
    report("hit");
}

void BulletShockWave::onSprite(const std::string&, ActionSprite&, foundation::NotifyEvent&) {}

}  // namespace battle
