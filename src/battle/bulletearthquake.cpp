/*
 * Runs a flattened aura from start to destination and leaves effects along the way. Each loop of
 * the aura's animation drops a ground crack, a shockwave and a second aura where it then stands,
 * so their spacing follows the animation and not a timer. On arrival it reports "hit", hides aura
 * and alarm, and finishes half a second later.
 */
#include "battle/bulletearthquake.h"

#include "battle/services.h"

namespace battle {

const ClassData& BulletEarthquake::classData() {
    static const ClassData data = [] {
        ClassData d;
        d.name = "bulletearthquake";
        d.base = &ClassData::actor();
        d.make = [] { return std::make_shared<BulletEarthquake>(); };
        return d;
    }();
    return data;
}

void BulletEarthquake::onNew(const ActorParams& params) {
    BossProjectile::onNew(params);
    if (auto aura = addBullet("effect_boss_aura", {{"aura", "aura", 0}}, 10, 60, 10, 2)) {
        if (aura->sprite()) aura->sprite()->y = 20;
        // Multiplied, not assigned, to keep the scale the sprite was made with: 1 by 1 becomes 2
        // wide by 0.5 high.
        aura->group()->xScale *= 2;
        aura->group()->yScale *= 0.5;
    }
    addSprite("alarm", "entity_boss_standby", {{"alarm", "alarm", 0}}, 1);
}

void BulletEarthquake::launch() {
    auto aura = sprite("bullet");
    if (!aura) return;
    aura->play("aura");
    // Only a missing or negative time falls back to 1000. A time of 0 is kept, and -1 gives 1000.
    const double time = opt_.time && *opt_.time >= 0 ? *opt_.time : 1000;
    std::weak_ptr<BulletEarthquake> weak = std::static_pointer_cast<BulletEarthquake>(shared());
    fly(position_.start, position_.destination, time, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->report("hit");
        if (!self->alive()) return;
        for (const char* n : {"bullet", "alarm"})
            if (auto s = self->sprite(n)) s->group()->isVisible = false;
        // The projectile outlives its arrival by 500 ms, with the aura hidden.
        self->timer(500, [weak](const platform::TimerEvent&) {
            if (auto s = weak.lock()) s->finish();
        });
    });
    if (auto mark = sprite("alarm")) {
        mark->group()->x = position_.destination.x;
        mark->group()->y = position_.destination.y;
        mark->group()->isVisible = true;
        mark->play("alarm");
    }
}

void BulletEarthquake::onSprite(const std::string& name, ActionSprite& s,
                                foundation::NotifyEvent& event) {
    if (name != "bullet" || event.phase != "loop") return;
    const double x = s.group()->x, y = s.group()->y;
    doShowEffectGroundCrash(x, y);
    // These two are drawn 25 above the crack, as y grows downwards.
    doShowEffectShockWave(x, y - 25);
    doShowEffectAura(x, y - 25);
}

void BulletEarthquake::doShowEffectShockWave(double x, double y) {
    effectOnce("effect_shockwave", "shockwave", x, y);
}

void BulletEarthquake::doShowEffectAura(double x, double y) {
    effectOnce("effect_boss_aura", "aura", x, y, 2);
}

void BulletEarthquake::doShowEffectGroundCrash(double x, double y) {
    // The crack hangs in the projectile's own group, so without that group there is nowhere to
    // draw it.
    if (!alive() || !group) return;
    auto crash = foundation::newManagedGroup(group.get());
    crash->name = "ground_crash";
    for (int i = 0; i < 2; ++i) {
        auto image = platform::newImage("resource/image/effect_ground_crash.png",
                                        platform::BaseDir::Resource, 100, 100, crash.get());
        // An image that fails to load is skipped, and the crack goes on with the other.
        if (!image) continue;
        image->x = x + static_cast<double>(randomInt(-10, 10));
        image->y = y + static_cast<double>(randomInt(-10, 10));
        image->rotation = static_cast<double>(randomInt(0, 360));
        // Gives an opacity from 0.1 to 1: a roll of 3 becomes 0.3. With the random offset and
        // rotation, it keeps two cracks from looking alike.
        image->alpha = static_cast<double>(randomInt(1, 10)) / 10.0;
    }
    crash->toBack();
    // The key is the crack's own address, so several cracks can stand in the view table at once
    // without replacing each other.
    view.set(static_cast<const void*>(crash.get()), makeView(crash));
    std::weak_ptr<foundation::ManagedGroup> weak = crash;
    // Holds the crack weakly, so the timer does nothing if it has already gone.
    timer(1000, [weak](const platform::TimerEvent&) {
        if (auto c = weak.lock()) c->removeSelf();
    });
}

}  // namespace battle
