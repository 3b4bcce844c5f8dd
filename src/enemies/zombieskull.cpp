/*
 * Flies a skull by its own transitions, driven by the events of its body sprite. The intro's exit
 * leads to idle, and idle asks decide() for the next move: circle() stores a point and plays
 * "move", whose fourth frame starts hop(), while "dash" starts the final flight. A hop ends in
 * idle or another move, so the loop goes on until the dash or a death. The role drawn at birth and
 * the host found by findHost() settle how long the skull circles first.
 */
#include "enemies/zombieskull.h"

#include <cmath>

#include "battle/battleevent.h"
#include "battle/services.h"
#include "battle/world.h"
#include "enemies/zombiecommonfunction.h"
#include "enemies/zombiestandard.h"

namespace enemies {

using battle::ActionEvent;
using battle::ActionResult;

namespace {
// Where the dash blows up, and how far on it flies before it dies.
constexpr double kBlastX = 120, kOutX = -100;
// The body hangs this far below the group's origin. Both onNew and the idle order use it, so the
// two have to agree or the skull would jump when it first idles.
constexpr double kBodyDrop = 20;
// The hop covers the way in shares of about this many pixels.
constexpr double kHopShare = 25;
}  // namespace

const battle::ClassData& ZombieSkull::classData() {
    static const battle::ClassData data = [] {
        battle::ClassData d;
        d.name = "zombieskull";
        d.base = &battle::ClassData::actor();
        d.make = [] { return std::make_shared<ZombieSkull>(); };
        d.code = "MST_SKULL_N";
        d.model = battle::StatBlock{{"health", 150},
                                    {"attack", 10},
                                    {"move_delta", 600},
                                    {"death_pos_x_max", -100},
                                    {"attack_cooltime", 500},
                                    {"attack_cooltime_end", 0},
                                    {"anti_knockback_chance_force", true}};
        battle::ActorState state;
        state.feature = "normal";
        battle::EffectData effect;
        effect.filename = "entity_skull";
        effect.motion = battle::MotionRow{"effect", "attack", 1, {}, "skull_dead.wav"};
        state.effect = effect;
        d.state = state;
        battle::SpriteData sprite;
        sprite.filename = "entity_skull";
        sprite.motion = {{"attack", "attack", 1, {}, "skull_attack.wav"},
                         {"idle", "standby", 1},
                         {"move", "standby", 0},
                         {"death", "die", 1, {}, "skull_dead.wav"},
                         {"intro", "intro", 1},
                         {"dash", "attackready", 0, {}, "skull_attack.wav"}};
        sprite.xSize = 40;
        sprite.ySize = 40;
        sprite.yAdjust = 40;
        d.spriteData = sprite;
        return d;
    }();
    return data;
}

// The order matters: the body is made once the base has set the actor up, and isAlive is set
// before "intro" is played because notify drops the events of a skull that is not alive, and the
// intro's exit is what starts the loop.
void ZombieSkull::onNew(const battle::ActorParams& params) {
    Actor::onNew(params);
    model->state.attack_type = "bomb";
    model->state.move_type = "straight";
    const battle::SpriteData& data = *Actor::classData().spriteDataField();
    body_ = makeEnemySprite(*this, data, timeScale.value_or(1), 0, kBodyDrop);
    if (body_) view.set("body", battle::makeView(body_));
    placeEnemy(*this, data, data.yAdjust);
    spawnPosition_ = {x, y};
    // Draws of 1 to 9 give a defender and 10 an attacker, in place of the "normal" feature from
    // the class data. role() reads this field back.
    model->state.feature = battle::randomInt(1, 10) < 10 ? "defender" : "attacker";
    model->inner.set("immunity", 100);
    model->state.isAlive = true;
    play("intro");
}

std::string ZombieSkull::role() const {
    return model ? model->state.feature.value_or("") : "";
}

void ZombieSkull::play(const std::string& motion) {
    if (body_) body_->play(motion);
}

// Orders to a skull that is dead, removed or without a body are ignored, so a late callback or the
// king's "dash" cannot revive it.
ActionResult ZombieSkull::action(const ActionEvent& event) {
    if (!alive() || !body_ || !isAlive()) return std::nullopt;
    auto hold = shared();
    const std::string& name = event.name;
    if (name == "intro" || name == "move" || name == "dash") {
        play(name);
    } else if (name == "idle") {
        // Sets the sprite back half its drawn width to the right of the group's origin: a width of
        // 40 gives x 20, and an empty sprite gives 0.
        const platform::Bounds b = body_->group()->contentBounds();
        body_->group()->x = b.empty() ? 0 : (b.xMax - b.xMin) / 2;
        body_->group()->y = kBodyDrop;
        play("idle");
    } else if (name == "attack") {
        reportActor(*this, "attack");
        if (alive()) play("attack");
    } else if (name == "hit") {
        if (controller) return controller->notify(*this, event);
    } else if (name == "death") {
        // Cleared first, so a second "death" order, or a hit that arrives during the report, stops
        // at the check at the top.
        model->state.isAlive = false;
        play("death");
        reportActor(*this, "death");
    }
    return std::nullopt;
}

foundation::Reply ZombieSkull::notify(foundation::NotifyEvent& event) {
    if (!alive() || event.name != "sprite" || !body_ ||
        event.target.get() != static_cast<const foundation::EventTarget*>(body_.get()))
        return nullptr;
    // remove() and the orders below may drop the last outside reference, so one is held here.
    auto hold = shared();
    const std::string& phase = event.phase;
    const std::string motion = body_->motionName();
    // Handled ahead of the isAlive check, because a dying skull already has isAlive false and
    // would otherwise never reach remove().
    if (motion == "death") {
        if (phase == "exit") remove();
        return nullptr;
    }
    if (!isAlive()) return nullptr;
    if (motion == "idle") {
        decide();
    } else if (motion == "move") {
        if (phase == "began") {
            // A scale from 1.0 to 2.0 varies the wait before the fourth frame, so hops do not
            // follow each other at an even beat. It goes back to 1 when the hop starts.
            body_->setTimeScale(static_cast<double>(battle::randomInt(10, 20)) / 10);
        } else if (body_->frame() == 4 && phase != "exit") {
            body_->setTimeScale(1);
            hop();
        }
    } else if (motion == "dash") {
        // The dash motion repeats until something replaces it; acting on "began" alone keeps its
        // later events from starting the flight again.
        if (phase == "began") dash();
    } else if (motion == "attack") {
        // Its last frame stays until the death motion.
    } else if (phase == "exit") {
        // Reached by the intro, the one motion not named above; from idle on, decide() leads the
        // skull.
        action(ActionEvent{"idle"});
    }
    return nullptr;
}

void ZombieSkull::decide() {
    if (!group || !model) return;
    battle::StatBlock& m = model->inner;
    // A skull that has left the field on the left dies with its reward cleared. The reward is set
    // before the order, so whoever handles the death finds none.
    if (group->x < m.numberOr("death_pos_x_max", kOutX)) {
        model->state.indemnity = battle::Indemnity::none();
        action(ActionEvent{"death"});
        return;
    }
    auto* world = battleWorld(*this);
    const double now = world ? static_cast<double>(world->selfTime()) : 0;
    bool circling = false;
    if (role() == "defender") {
        // hasMaster_ stays set once a host has been found, even after that host is gone, so a
        // defender hides only once: when its time has run out it dashes instead of looking for
        // another host.
        if (hasMaster_)
            circling = !(m.numberOr("attack_cooltime_end", 0) < now);
        else
            circling = findHost();
    }
    if (circling)
        circle();
    else
        action(ActionEvent{"dash"});
}

// Looks for an enemy whose drawn box holds the skull's position, and on success starts the hiding
// time. A box of 60 by 80 around (300, 150) accepts x between 270 and 330 and y between 110 and
// 190, edges excluded.
bool ZombieSkull::findHost() {
    auto* world = battleWorld(*this);
    if (!world || !group) return false;
    const double sx = group->x, sy = group->y;
    std::shared_ptr<battle::Actor> host;
    world->actionEnemyAll([&](const std::shared_ptr<battle::Actor>& enemy) {
        // Skulls are no hosts. This also rules out the searching skull itself, which would always
        // lie inside its own box.
        if (!enemy->alive() || dynamic_cast<ZombieSkull*>(enemy.get())) return false;
        const platform::DisplayObject* base = enemy->base();
        if (!base) return false;
        const platform::Bounds b = base->contentBounds();
        if (b.empty()) return false;
        const double hw = (b.xMax - b.xMin) / 2, hh = (b.yMax - b.yMin) / 2;
        if (sx > base->x - hw && sx < base->x + hw && sy > base->y - hh && sy < base->y + hh) {
            host = enemy;
            return true;
        }
        return false;
    });
    if (!host) return false;
    const double now = static_cast<double>(world->selfTime());
    // The hiding time is 500 times 1 to 10. Found at 10000 with a draw of 4, the skull circles as
    // long as the clock reads 12000 or less.
    model->inner.set("attack_cooltime_end",
                     now + model->inner.numberOr("attack_cooltime", 0) *
                               static_cast<double>(battle::randomInt(1, 10)));
    // The weak reference does not keep the host in memory. The separate flag tells a host that has
    // gone from one that was never found.
    master_ = host;
    hasMaster_ = true;
    return true;
}

// Each call moves one radian on around the centre, so about six hops make a round, with new radii
// every time. For count 1, centre (300, 150) and radii 50 and 20, the target is about (342, 161).
// When the host is gone the centre falls back to the skull's starting place.
void ZombieSkull::circle() {
    ++moveCount_;
    Point centre = spawnPosition_;
    if (auto host = master_.lock(); host && host->alive() && host->group)
        centre = {host->group->x, host->group->y};
    const double rx = static_cast<double>(battle::randomInt(10, 100));
    const double ry = static_cast<double>(battle::randomInt(10, 50));
    const double n = static_cast<double>(moveCount_);
    model->inner.set("move_pos_x_end", std::sin(n) * rx + centre.x);
    model->inner.set("move_pos_y_end", std::cos(n) * ry + centre.y);
    action(ActionEvent{"move"});
}

// Covers one share of the way to the stored target. The number of shares comes from the x distance
// alone: from (300, 150) to (360, 170), 60 / 25 rounds down to 2, so the hop moves 30 by 10. The
// minimum of 1 avoids a division by zero when x is less than 25 away.
void ZombieSkull::hop() {
    if (!group || !model) return;
    const double x = group->x, y = group->y;
    const double tx = model->inner.numberOr("move_pos_x_end", x);
    const double ty = model->inner.numberOr("move_pos_y_end", y);
    const double n = std::max(1.0, std::floor(std::abs(tx - x) / kHopShare));
    platform::TransitionParams p;
    p.delta = true;
    p.x = (tx > x ? 1 : -1) * std::abs(tx - x) / n;
    p.y = (ty > y ? 1 : -1) * std::abs(ty - y) / n;
    p.time = 100;
    p.easing = platform::Easing::InExpo;
    const double tolerance = model->inner.numberOr("move_delta", 0);
    // Measured before the hop, so it does not mean arrival. With move_delta at 600 a target within
    // 600 on both axes counts as near, and the skull goes back to idle and decides anew after a
    // single share.
    const bool near = std::abs(tx - x) < tolerance && std::abs(ty - y) < tolerance;
    // Held weakly, so a pending hop does not keep a removed skull in memory.
    std::weak_ptr<battle::Actor> weak = shared();
    p.onComplete = [weak, near] {
        if (auto self = weak.lock()) self->action(ActionEvent{near ? "idle" : "move"});
    };
    transition(std::move(p));
}

void ZombieSkull::dash() {
    if (!group) return;
    const double x = group->x;
    platform::TransitionParams in;
    in.x = kBlastX;
    // The time grows with the distance from x 100: starting at x 400 it is 150 * 4 = 600. No y is
    // given, so the skull keeps to its row.
    in.time = 150 * (1 + std::abs((x - 100) / 100));
    std::weak_ptr<battle::Actor> weak = shared();
    in.onComplete = [weak] {
        auto self = weak.lock();
        if (!self || !self->alive()) return;
        // A skull shot dead on the way flies on without blowing up.
        self->action(ActionEvent{"attack"});
        if (!self->alive()) return;
        platform::TransitionParams out;
        out.x = kOutX;
        out.time = 500;
        out.onComplete = [weak] {
            auto s = weak.lock();
            // A skull already killed is left alone here; otherwise its reward would be wiped and
            // its death ordered twice.
            if (!s || !s->isAlive() || !s->model) return;
            s->model->state.indemnity = battle::Indemnity::none();
            s->action(ActionEvent{"death"});
        };
        self->transition(std::move(out));
    };
    transition(std::move(in));
}

}  // namespace enemies
