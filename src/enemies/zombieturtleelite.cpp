/*
 * Alternates standing and walking, and lets the end of a standby loop choose between a step and a
 * barrier; since a walk ends in standing, the choice comes round again after it. action starts the
 * motions and notify answers their events. The barrier motion is a slow wind-up to one frame,
 * where the buff is made and the speed goes back to normal. The time from which the next barrier
 * may rise is kept in the model. Body set-up and death come from the normal turtle, while the
 * barrier builder is a free function for other turtles to use.
 */
#include "enemies/zombieturtleelite.h"

#include "battle/battleevent.h"
#include "battle/buffcollection.h"
#include "battle/services.h"
#include "battle/world.h"
#include "enemies/zombiecommonfunction.h"
#include "enemies/zombiestandard.h"
#include "enemies/zombieturtle.h"

namespace enemies {

using battle::ActionEvent;
using battle::ActionResult;

namespace {
constexpr double kBarrierMs = 5000;
// The wind-up before the barrier frame runs slowly.
constexpr double kWindUpScale = 0.2;
constexpr int kBarrierFrame = 4;
}  // namespace

const battle::ClassData& ZombieTurtleElite::classData() {
    static const battle::ClassData data = [] {
        battle::ClassData d;
        d.name = "zombieturtleelite";
        d.base = &battle::ClassData::actor();
        d.make = [] { return std::make_shared<ZombieTurtleElite>(); };
        d.code = "MST_PIGZOM_S";
        d.model = battle::StatBlock{{"health", 450},
                                    {"attack", 20},
                                    {"attack_range", 40},
                                    {"move_speed", 400},
                                    {"move_delta", 30},
                                    {"move_delta_gap", 5},
                                    {"anti_knockback_percent", 100},
                                    {"skill_barrier_cooltime", 10000},
                                    {"skill_barrier_cooltime_end", 0}};
        // The normal turtle's state is copied for its damage effect; only the feature differs.
        d.state = *ZombieTurtle::classData().stateField();
        d.state->feature = "elite";
        battle::SpriteData sprite;
        sprite.filename = "entity_turtle_sp";
        // The barrier shows the attack frames under a name of its own, so notify can tell the
        // wind-up from a blow.
        sprite.motion = {{"attack", "attack", 1, {}, "turtle_attack.wav"},
                         {"idle", "standby", 0},
                         {"move", "move", 1},
                         {"hit", "hit", 2, {}, "turtle_damaged.wav"},
                         {"death", "body", 1, {}, "turtle_dead.wav"},
                         {"head", "head", 1},
                         {"barrier", "attack", 1}};
        sprite.xSize = 50;
        sprite.ySize = 60;
        d.spriteData = sprite;
        battle::SpriteData active;
        active.filename = "effect_item_active";
        active.motion = {{"effect", "barrierfront", 0}};
        active.xSize = 40;
        active.ySize = 60;
        d.sprites["effectBarrierActiveSpriteData"] = active;
        return d;
    }();
    return data;
}

void ZombieTurtleElite::onNew(const battle::ActorParams& params) {
    Actor::onNew(params);
    body_ = makeTurtleBody(*this);
    action(ActionEvent{"idle"});
}

void ZombieTurtleElite::play(const std::string& motion) {
    if (body_) body_->play(motion);
}

ActionResult ZombieTurtleElite::action(const ActionEvent& event) {
    if (!alive() || !body_ || !isAlive()) return std::nullopt;
    auto hold = shared();
    if (event.name == "idle" || event.name == "move" || event.name == "attack" ||
        event.name == "barrier") {
        play(event.name);
    } else if (event.name == "hit") {
        if (battle::randomInt(1, 10) > 7) play("hit");
        if (controller) return controller->notify(*this, event);
    } else if (event.name == "death") {
        dumy_ = killTurtle(*this, body_);
    }
    return std::nullopt;
}

void raiseTurtleBarrier(battle::Actor& actor, double ms) {
    const battle::SpriteData* active = actor.classData().sprite("effectBarrierActiveSpriteData");
    battle::BuffParams p;
    p.world = actor.world();
    p.actor = actor.shared();
    p.time = ms;
    // Without the record the barrier is still made, just with no active sprite set for it.
    if (active) {
        battle::EffectSpriteData sprite;
        sprite.sprite = *active;
        sprite.x = -15;
        sprite.y = 0;
        sprite.xScale = -1;
        p.effectActiveSpriteData = sprite;
    }
    battle::HitSpriteData hit;
    hit.x = 0;
    hit.y = 0;
    p.effectHitSpriteData = hit;
    battle::newBarrier(p);
}

void ZombieTurtleElite::raiseBarrier() { raiseTurtleBarrier(*this, kBarrierMs); }

foundation::Reply ZombieTurtleElite::notify(foundation::NotifyEvent& event) {
    if (!alive() || event.name != "sprite") return nullptr;
    auto hold = shared();
    const std::string& phase = event.phase;
    if (dumy_ && event.target.get() == static_cast<const foundation::EventTarget*>(dumy_.get())) {
        if (dumy_->motionName() == "head" && phase == "began") flyHead(dumy_);
        return nullptr;
    }
    if (!body_ || event.target.get() != static_cast<const foundation::EventTarget*>(body_.get()))
        return nullptr;
    const std::string motion = body_->motionName();
    const int frame = body_->frame();
    if (motion == "death") {
        if (phase == "began") {
            // Death can come during the wind-up, and the fall would then run at 0.2 of its speed.
            body_->setTimeScale(1);
            slideBody(*this);
        }
        return nullptr;
    }
    if (!isAlive()) return nullptr;
    if (motion == "idle") {
        // The idle row has loop count 0, so the choice hangs on its loop event and not on an exit
        // as for the other motions.
        if (phase != "loop") return nullptr;
        auto* world = battleWorld(*this);
        // Without a world the time is 0, and the starting end of 0 is not below it, so the turtle
        // just walks.
        const double now = world ? static_cast<double>(world->selfTime()) : 0;
        const double end = model->inner.numberOr("skill_barrier_cooltime_end", 0);
        // With a cooldown of 10000, an end of 0 at time 2000 raises a barrier and moves the end to
        // 12000; at exactly 12000 the turtle still walks. The end is stored before the motion
        // starts, so the cooldown counts from the wind-up.
        if (end < now) {
            model->inner.set("skill_barrier_cooltime_end",
                             now + model->inner.numberOr("skill_barrier_cooltime", 0));
            action(ActionEvent{"barrier"});
        } else {
            action(ActionEvent{"move"});
        }
    } else if (motion == "move") {
        if (phase == "exit")
            action(ActionEvent{"idle"});
        else if (frame == 2 && controller)
            controller->notify(*this, ActionEvent{"move"});
    } else if (motion == "barrier") {
        if (frame == kBarrierFrame && phase != "exit") {
            raiseBarrier();
            // Making the barrier runs other code, so the turtle and its body are checked again
            // before use.
            if (!alive() || !body_) return nullptr;
            // Without this reset the standby that follows would keep the wind-up's speed, at which
            // a 100 ms frame takes 500 ms.
            body_->setTimeScale(1);
            action(ActionEvent{"idle"});
        } else {
            body_->setTimeScale(kWindUpScale);
        }
    } else if (motion == "attack") {
        // The blow is reported at frame 2, so a hit motion that cuts in earlier cancels it.
        if (phase == "exit")
            action(ActionEvent{"idle"});
        else if (frame == 2)
            reportActor(*this, "attack");
    } else if (phase == "exit") {
        action(ActionEvent{"idle"});
    }
    return nullptr;
}

}  // namespace enemies
