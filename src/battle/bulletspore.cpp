/*
 * Flies a spore to its destination and then a third of the distance further along the same line.
 * The first leg ends by starting `repeatHits`, which reports and re-arms itself every 200 ms; the
 * second leg ends in `finish`.
 */
#include "battle/bulletspore.h"

#include <cmath>

namespace battle {

const ClassData& BulletSpore::classData() {
    static const ClassData data = [] {
        ClassData d;
        d.name = "bulletspore";
        d.base = &ClassData::actor();
        d.make = [] { return std::make_shared<BulletSpore>(); };
        return d;
    }();
    return data;
}

void BulletSpore::onNew(const ActorParams& params) {
    BossProjectile::onNew(params);
    auto spore = addBullet("entity_mushroom", {{"spore", "spore", 0}}, 1, 100, 20, 0);
    if (!spore) return;
    spore->group()->xScale *= opt_.xScale.value_or(1);
    spore->group()->yScale *= opt_.yScale.value_or(1);
}

void BulletSpore::launch() {
    auto spore = sprite("bullet");
    if (!spore) return;
    spore->play("spore");
    const double time = flightTime();
    opt_.time = time;
    const ProjectilePoint s = position_.start, d = position_.destination;
    direction_ = {d.x >= s.x ? 1.0 : -1.0, d.y >= s.y ? 1.0 : -1.0};
    // From (400, 200) to (100, 260) the direction is (-1, 1), so the spore goes on to (0, 280).
    const ProjectilePoint further{d.x + direction_.x * std::abs(d.x - s.x) / 3,
                                  d.y + direction_.y * std::abs(d.y - s.y) / 3};
    std::weak_ptr<BulletSpore> weak = std::static_pointer_cast<BulletSpore>(shared());
    from_ = s;
    to_ = d;
    fly(s, d, time, [weak, d, further, time] {
        auto self = weak.lock();
        if (!self) return;
        self->from_ = d;
        self->to_ = further;
        self->repeatHits();
        if (!self->alive()) return;
        // A third of the way in a third of the time keeps the speed: 1000 ms gives 333.
        self->fly(d, further, std::floor(time / 3), [weak] {
            if (auto again = weak.lock()) again->finish();
        });
    });
}

void BulletSpore::repeatHits() {
    auto spore = sprite("bullet");
    if (!alive() || !spore) return;
    const double x = currentX();
    // Only the edge it is heading for is checked. Once past it, no new timer is set and the
    // reports stop for good.
    const bool inside = direction_.x < 0 ? x > 0 : x < 480;
    if (!inside) return;
    report("hit");
    if (!alive()) return;
    std::weak_ptr<BulletSpore> weak = std::static_pointer_cast<BulletSpore>(shared());
    timer(200, [weak](const platform::TimerEvent&) {
        if (auto self = weak.lock(); self && self->alive()) self->repeatHits();
    });
}

double BulletSpore::currentX() const {
    auto spore = sprite("bullet");
    if (!spore) return from_.x;
    auto flight = spore->group()->runningTransition();
    if (!flight.isActive()) return spore->group()->x;
    // Interpolates along the current leg: from 100 to 0 at progress 0.25 gives 75. `from_` and
    // `to_` must therefore be changed whenever a new leg begins.
    return from_.x + (to_.x - from_.x) * flight.progress();
}

void BulletSpore::onSprite(const std::string&, ActionSprite&, foundation::NotifyEvent&) {}

}  // namespace battle
