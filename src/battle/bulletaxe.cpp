/*
 * Throws a spinning axe from start to destination while an alarm sprite marks the landing point.
 * On landing it reports "hit" once, then swaps axe and alarm for the impact animation and a
 * shockwave. The end of that impact animation starts a two-second timer, which finishes the
 * projectile.
 */
#include "battle/bulletaxe.h"

#include "battle/services.h"

namespace battle {

const ClassData& BulletAxe::classData() {
    static const ClassData data = [] {
        ClassData d;
        d.name = "bulletaxe";
        d.base = &ClassData::actor();
        d.make = [] { return std::make_shared<BulletAxe>(); };
        return d;
    }();
    return data;
}

void BulletAxe::onNew(const ActorParams& params) {
    BossProjectile::onNew(params);
    addBullet("entity_boss_standby", {{"throw", "throw", 0}}, 1, 50, 50, 20);
    addSprite("alarm", "entity_boss_standby", {{"alarm", "alarm", 0}}, 2);
    addSprite("bottom", "entity_boss_standby", {{"hit", "hit", 1}}, 2);
}

void BulletAxe::launch() {
    auto axe = sprite("bullet");
    if (!axe) return;
    const ProjectilePoint d = position_.destination;
    axe->play("throw");
    const double time = static_cast<double>(randomInt(300, 600));
    // Negative, between two and three full turns (720 to 1080 degrees) whatever the flight time,
    // so a short throw spins faster.
    const double spin = -static_cast<double>(randomInt(720, 1080));
    axe->group()->rotation = 0;
    std::weak_ptr<BulletAxe> weak = std::static_pointer_cast<BulletAxe>(shared());
    fly(
        position_.start, d, time,
        [weak, d] {
            auto self = weak.lock();
            if (!self) return;
            self->report("hit");
            // The receiver of "hit" may have removed the projectile, so its sprites are touched
            // only if it still lives.
            if (!self->alive()) return;
            if (auto bottom = self->sprite("bottom")) {
                bottom->group()->x = d.x;
                bottom->group()->y = d.y;
                bottom->group()->isVisible = true;
                bottom->play("hit");
            }
            for (const char* n : {"bullet", "alarm"})
                if (auto s = self->sprite(n)) s->group()->isVisible = false;
            self->effectOnce("effect_shockwave", "shockwave", d.x - 25, d.y - 25, 1, true);
        },
        spin);
    if (auto mark = sprite("alarm")) {
        // The mark sits 20 left of and 25 below the landing point, and the landing callback hides
        // it.
        mark->group()->x = d.x - 20;
        mark->group()->y = d.y + 25;
        mark->group()->isVisible = true;
        mark->play("alarm");
    }
}

void BulletAxe::onSprite(const std::string& name, ActionSprite&, foundation::NotifyEvent& event) {
    // Only the impact's end matters here; events of the axe and the alarm are ignored.
    if (name != "bottom" || event.phase != "exit") return;
    std::weak_ptr<BulletAxe> weak = std::static_pointer_cast<BulletAxe>(shared());
    timer(2000, [weak](const platform::TimerEvent&) {
        if (auto self = weak.lock()) self->finish();
    });
}

}  // namespace battle
