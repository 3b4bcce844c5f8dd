/*
 * Turns an actor's requests into stat lookups and changes of its model's state. notify is the
 * gate: it turns away dead or model-less actors and picks a handler by event name, and the
 * handlers rely on that check. Health and mana are kept as amounts lost, so a hit or a paid skill
 * adds to health_damage or mana_damage, and regenerate then runs a timer that lowers the total
 * towards zero.
 */
#include "battle/controller.h"

#include <cmath>

#include "battle/actor.h"
#include "battle/services.h"

namespace battle {
namespace {

struct Centre {
    double x, y;
};

Centre centreOf(const platform::DisplayObject& base) {
    return {base.x + base.game.xAdjust, base.y + base.game.yAdjust};
}

int sign(double v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// Moves by whole points relative to the current place: 7.9 becomes 7, and 0.5 becomes no push at
// all.
void push(Actor& actor, double distance) {
    platform::TransitionParams params;
    params.time = 100;
    params.delta = true;
    params.x = std::floor(distance);
    params.easing = platform::Easing::OutQuad;
    actor.transition(std::move(params));
}

std::optional<Regeneration>& regenerationOf(ModelState& state, const std::string& kind) {
    return kind == "health" ? state.health_restore : state.mana_restore;
}

double& damageOf(ModelState& state, const std::string& kind) {
    return kind == "health" ? state.health_damage : state.mana_damage;
}

}  // namespace

const std::shared_ptr<DefaultController>& DefaultController::instance() {
    static const auto controller = std::make_shared<DefaultController>();
    return controller;
}

ActionResult DefaultController::notify(Actor& actor, const ActionEvent& event) {
    if (!actor.alive() || !actor.model) return std::nullopt;
    if (event.name == "move") return move(actor, event);
    if (event.name == "hit") return hit(actor, event);
    if (event.name == "knockback") return knockback(actor, event);
    if (event.name == "skill") return skill(actor, event);
    return std::nullopt;
}

ActionResult DefaultController::move(Actor& actor, const ActionEvent& event) {
    auto chased = actor.chase();
    if (!chased || !chased->base() || !actor.base()) return std::nullopt;
    const StatBlock values = actor.model->interaction("move", nullptr);
    const double delta = values.numberOr("move_delta", 0);
    const double gap = values.numberOr("move_delta_gap", 0);
    double speed = values.numberOr("move_speed", 0);
    const double range = values.number("attack_range").value_or(gap);

    platform::DisplayObject& base = *actor.base();
    const Centre p = centreOf(base);
    const Centre q = centreOf(*chased->base());
    const double dx = q.x - p.x, dy = q.y - p.y;
    const int sx = sign(dx), sy = sign(dy);
    const ModelState& ms = actor.model->state;
    const bool straight = ms.move_type == "straight";
    const bool shooter = ms.attack_type == "range";

    const bool nearX = std::fabs(dx) < range;
    // The vertical reach is half the horizontal one. A straight mover counts as level with its
    // target at any height, while for a shooter a random draw replaces both results.
    bool nearY = std::fabs(dy) < range * 0.5;
    if (straight) nearY = true;
    if (shooter) nearY = randomInt(0, 1) == 1;

    if (nearX && nearY && !event.noAttack) return actor.action(ActionEvent{"attack"});

    double shortfall = 0;
    std::optional<double> newX, newY;
    if (!nearX) {
        // The step cannot pass the target: at dx = -20 with a drawn step of 35, step is 20 and
        // newX lands on the target's centre.
        const double step =
            std::min(std::fabs(dx), static_cast<double>(randomInt(delta, delta + gap)));
        newX = p.x + sx * step;
        if (step == std::fabs(dx) && straight) shortfall = delta - std::fabs(dx);
    }
    if (!nearY) {
        // A non-shooter still 6 * delta or more away horizontally only drifts up or down at
        // random; it lines up with the target once closer.
        if (shooter || std::fabs(dx) < 6 * delta) {
            const double stepY =
                std::min(std::fabs(dy), static_cast<double>(randomInt(delta, delta + gap)));
            newY = p.y + sy * stepY;
            if (stepY == std::fabs(dy)) {
                if (nearX) shortfall = delta - std::fabs(dy);
                *newY += static_cast<double>(randomInt(-10, 10));
            }
        } else {
            newY = p.y + static_cast<double>(randomInt(-(delta + gap), delta + gap));
        }
    }
    // The adjustment comes off before the clamp, so 60 to 260 bounds the node's own y, not its
    // adjusted centre.
    if (newY) newY = std::clamp(*newY - base.game.yAdjust, 60.0, 260.0);
    if (newX) *newX -= base.game.xAdjust;
    // move_speed serves as a duration, and a short last step keeps the same pace: delta 30,
    // distance 20 and move_speed 600 give a shortfall of 10 and a time of 600 * 20 / 30 = 400. A
    // distance above delta makes the shortfall negative, which changes no time and queues no
    // attack.
    if (shortfall > 0 && delta != 0) speed = speed * (delta - shortfall) / delta;

    platform::TransitionParams params;
    params.time = speed;
    params.x = newX;
    params.y = newY;
    params.easing = actor.state.easing.value_or(platform::Easing::InOutQuad);
    if (shortfall > 0 && !event.noAttack) {
        std::weak_ptr<Actor> weak = actor.shared();
        params.onComplete = [weak] {
            if (auto a = weak.lock(); a && a->alive()) a->action(ActionEvent{"attack"});
        };
    }
    actor.transition(std::move(params));
    return std::nullopt;
}

// Gives false when the hit lacks a subject or an attack value, or when the actor is dead or loses
// its model on the way; gives nothing when a barrier absorbs the hit or the actor survives it.
ActionResult DefaultController::hit(Actor& actor, const ActionEvent& event) {
    if (!event.subject) return false;
    auto self = actor.shared();
    const StatBlock a = event.subject->interaction("hit", actor.model);
    const StatBlock d = actor.model->interaction("hit", event.subject);
    std::shared_ptr<Actor> shooter = event.shooter.lock();
    // A weak pointer that was never set also counts as expired, so a hit that names no shooter is
    // credited to the chased actor. A dead shooter is dropped and gets no drain.
    if (!shooter && event.shooter.expired()) shooter = actor.chase();
    if (shooter && (!shooter->alive() || !shooter->model)) shooter.reset();

    auto attack = a.number("attack");
    if (!attack) return false;
    auto world = actor.world();

    // Stands before the critical, drain and damage steps, so a barrier skips them all. The
    // superbomb entry below is only reported, and the hit goes on.
    if (auto barrier = d.number("barrier")) {
        if (world) world->buffer({"barrier", self, *barrier, {}, {}, {}});
        return std::nullopt;
    }
    if (d.contains("superbomb") && world) world->buffer({"superbomb", self, {}, {}, {}, {}});

    double damage = *attack;
    if (auto strong = a.number("attack_strong")) {
        damage *= *strong;
        if (world && actor.base()) {
            EffectData spark;
            spark.filename = "effect_damage_critical";
            spark.motion = MotionRow{"effect", "critical", 1};
            spark.timeScale = static_cast<double>(randomInt(10, 20)) / 10.0;
            spark.rotation = static_cast<double>(randomInt(0, 360));
            const double scale = static_cast<double>(randomInt(3, 7)) / 10.0;
            world->effect(spark, *actor.base(), scale);
        }
    }

    // The dual, health and mana drains are independent. Within each, a flat value wins over a
    // percentage, which is taken of the shooter's own inner stats and not of the damage: 5 percent
    // of 200 health gives 10.
    if (shooter && world) {
        const StatBlock& own = shooter->model->inner;
        if (auto v = a.number("drain_dual")) {
            world->buffer({"drain_dual", shooter, {}, *v, {}, {}});
        } else if (auto pct = a.number("drain_dual_percent")) {
            world->buffer({"drain_dual",
                           shooter,
                           {},
                           {},
                           own.numberOr("health", 0) * *pct / 100,
                           own.numberOr("mana", 0) * *pct / 100});
        }
        if (auto v = a.number("drain_health")) {
            world->buffer({"hppotion", shooter, {}, *v, {}, {}});
        } else if (auto pct = a.number("drain_health_percent")) {
            world->buffer(
                {"hppotion", shooter, {}, own.numberOr("health", 0) * *pct / 100, {}, {}});
        }
        if (auto v = a.number("drain_mana")) {
            world->buffer({"mppotion", shooter, {}, *v, {}, {}});
        } else if (auto pct = a.number("drain_mana_percent")) {
            world->buffer({"mppotion", shooter, {}, own.numberOr("mana", 0) * *pct / 100, {}, {}});
        }
    }
    if (!actor.alive() || !actor.model) return false;

    // Replaces the damage worked out so far, critical factor included: force_damage_percent 10 on
    // 200 inner health costs 20 whatever the attack.
    if (auto forced = d.number("force_damage")) {
        damage = *forced;
    } else if (auto pct = d.number("force_damage_percent")) {
        damage = actor.model->inner.numberOr("health", 0) * *pct / 100;
    }

    const StatBlock h = actor.model->interaction("health", nullptr);
    actor.model->state.health_damage += damage;
    // Death comes as soon as the total reaches health: 70 lost plus a hit of 30 ends an actor with
    // 100.
    if (h.numberOr("health", 0) <= actor.model->state.health_damage) {
        actor.action(ActionEvent{"death"});
        return false;
    }
    if (auto kb = a.number("knockback"); kb && *kb > 0 && actor.base() && actor.base()->x <= 480)
        push(actor, *kb);
    if (actor.model && actor.model->state.health_damage > 0) regenerate(actor, "health");
    return std::nullopt;
}

ActionResult DefaultController::knockback(Actor& actor, const ActionEvent& event) {
    if (!event.subject || !actor.base()) return std::nullopt;
    const StatBlock k = event.subject->interaction("knockback", actor.model);
    if (actor.base()->x >= 480) return std::nullopt;
    if (auto kb = k.number("knockback"); kb && *kb > 0) push(actor, *kb);
    return std::nullopt;
}

ActionResult DefaultController::skill(Actor& actor, const ActionEvent& event) {
    const StatBlock c = actor.model->interaction("skill", nullptr);
    const double cost = c.numberOr(event.state == "wind" ? "wind_mana_cost" : "skill_mana_cost", 0);
    ModelState& ms = actor.model->state;
    // Mana must exceed the total, not just match it: with 100 mana and 60 spent, a cost of 40 is
    // refused and 39 is accepted. A check ends before anything is paid.
    if (c.numberOr("mana", 0) <= ms.mana_damage + cost) return false;
    if (event.check) return true;
    ms.mana_damage += cost;
    if (ms.mana_damage > 0) regenerate(actor, "mana");
    return std::nullopt;
}

void DefaultController::regenerate(Actor& actor, const std::string& kind) {
    if (!actor.alive() || !actor.model) return;
    ModelState& ms = actor.model->state;
    const std::string restoreKey = kind + "_restore";
    if (damageOf(ms, kind) <= 0) return;
    if (!actor.model->interaction(kind, nullptr).number(restoreKey)) return;
    auto& running = regenerationOf(ms, kind);
    // One timer per kind: a second hit while it runs only adds damage for that timer to work off.
    if (running && running->timer && running->timer->timer().isActive()) return;

    Regeneration regen;
    regen.clock = now();
    std::weak_ptr<Actor> weak = actor.shared();
    regen.timer = actor.timer(
        100,
        [weak, kind, restoreKey](const platform::TimerEvent&) {
            auto a = weak.lock();
            if (!a || !a->alive() || !a->model) return;
            ModelState& state = a->model->state;
            auto& reg = regenerationOf(state, kind);
            if (!reg) return;
            auto r = a->model->interaction(kind, nullptr).number(restoreKey);
            double& damage = damageOf(state, kind);
            if (r) {
                // Counts whole 100 ms steps and carries the rest: after 250 ms with a restore of
                // 5, two steps remove 5 * 0.1 * 2 = 1 and the clock moves by 200, leaving 50 for
                // the next tick.
                const std::int64_t steps = (now() - reg->clock) / 100;
                if (steps > 0) {
                    reg->clock += 100 * steps;
                    damage = std::max(0.0, damage - *r * 0.1 * static_cast<double>(steps));
                }
            }
            // Also stops once the restore stat is gone. Clearing the record lets a later
            // regenerate start with a fresh clock.
            if (damage <= 0 || !r) {
                if (reg->timer) reg->timer->remove();
                reg.reset();
            }
        },
        0);
    running = regen;
}

}  // namespace battle
