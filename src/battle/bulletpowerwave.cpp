/*
 * Rolls a wave from start to destination in `flightTime()`, reports "hit" on arrival and finishes
 * at once. The report precedes `finish`, so the test is made while the projectile still stands.
 */
#include "battle/bulletpowerwave.h"

namespace battle {

const ClassData& BulletPowerWave::classData() {
    static const ClassData data = [] {
        ClassData d;
        d.name = "bulletpowerwave";
        d.base = &ClassData::actor();
        d.make = [] { return std::make_shared<BulletPowerWave>(); };
        return d;
    }();
    return data;
}

void BulletPowerWave::onNew(const ActorParams& params) {
    BossProjectile::onNew(params);
    if (auto wave = addBullet("entity_standard", {{"damage", "damage", 0}}, 1, 100, 100, 20)) {
        // `xScale` sets both axes, which keeps the wave's proportions; without it both grow by
        // 1.5.
        const double scale = opt_.xScale.value_or(1.5);
        wave->group()->xScale *= scale;
        wave->group()->yScale *= scale;
    }
}

void BulletPowerWave::launch() {
    auto wave = sprite("bullet");
    if (!wave) return;
    wave->play("damage");
    std::weak_ptr<BulletPowerWave> weak = std::static_pointer_cast<BulletPowerWave>(shared());
    fly(position_.start, position_.destination, flightTime(), [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->report("hit");
        if (auto s = self->sprite("bullet")) s->group()->isVisible = false;
        self->finish();
    });
}

// Empty because the flight's end, not the animation, decides when the wave is over.
void BulletPowerWave::onSprite(const std::string&, ActionSprite&, foundation::NotifyEvent&) {}

}  // namespace battle
