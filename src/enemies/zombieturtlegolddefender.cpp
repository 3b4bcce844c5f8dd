/*
 * Makes one choice in each standby: a barrier when its cooldown is over, else a dash, a short hop
 * or a followed walk, depending on how far right the turtle is. The choice starts a motion through
 * action, and notify turns its frames into a slide, a hop, a buff or a report. Cooldown and hop
 * target pass between these steps in the model's inner values. The alive flag is in the model too,
 * so set-up and death are done here and not with the other turtles' shared functions; without a
 * model the turtle counts as dead and takes no action.
 */
#include "enemies/zombieturtlegolddefender.h"

#include "battle/battleevent.h"
#include "battle/services.h"
#include "battle/world.h"
#include "enemies/zombiecommonfunction.h"
#include "enemies/zombiestandard.h"
#include "enemies/zombieturtleelite.h"
#include "platform/easing.h"

namespace enemies {

using battle::ActionEvent;
using battle::ActionResult;

namespace {
constexpr double kBarrierMs = 5000;
constexpr double kWindUpScale = 0.2;
constexpr int kBarrierFrame = 4;
constexpr double kDashStep = 100;
constexpr double kHopStep = 20;
constexpr double kHopXMin = 150;
}  // namespace

const battle::ClassData& ZombieTurtleGoldDefender::classData() {
    static const battle::ClassData data = [] {
        battle::ClassData d;
        d.name = "zombieturtlegolddefender";
        d.base = &battle::ClassData::actor();
        d.make = [] { return std::make_shared<ZombieTurtleGoldDefender>(); };
        d.code = "MST_SPECIAL_GPIGZOM";
        // No attack: its blows take no health.
        d.model = battle::StatBlock{{"health", 1000},
                                    {"attack_range", 40},
                                    {"move_delta", 30},
                                    {"move_delta_gap", 5},
                                    {"move_speed", 400},
                                    {"skill_barrier_cooltime", 10000},
                                    {"skill_barrier_cooltime_end", 0},
                                    {"skill_dash_pos_x_min", 300},
                                    {"anti_knockback_percent", 100},
                                    {"move_pos_x_end", 0},
                                    {"move_pos_y_end", 0}};
        battle::SpriteData sprite;
        sprite.filename = "entity_turtle_sp";
        // The dash motion has loop count 0 and notify does not end it; the slide's completion
        // does, by playing idle. moveFollow shows the same frames as move under another name,
        // because its steps are left to the controller.
        sprite.motion = {{"idle", "standby", 0},
                         {"barrier", "attack", 1, {}, "barrier.wav"},
                         {"dash", "move", 0, {}, "turtle_attack.wav"},
                         {"move", "move", 1},
                         {"moveFollow", "move", 1},
                         {"attack", "attack", 1, {}, "turtle_attack.wav"},
                         {"hit", "hit", 2, {}, "turtle_damaged.wav"},
                         {"death", "body", 1, {}, "turtle_dead.wav"},
                         {"head", "head", 1}};
        sprite.xSize = 50;
        sprite.ySize = 80;
        d.spriteData = sprite;
        battle::SpriteData dashTrail = oneMotionSprite("effect_charge", {"effect", "back", 0});
        dashTrail.xSize = 40;
        dashTrail.ySize = 60;
        d.sprites["effectDashSpriteData"] = dashTrail;
        battle::SpriteData active = oneMotionSprite("effect_item_active", {"effect", "barrierfront", 0});
        active.xSize = 40;
        active.ySize = 60;
        d.sprites["effectBarrierActiveSpriteData"] = active;
        battle::SpriteData aura = oneMotionSprite("effect_gold_back", {"effect", "back", 0});
        aura.xSize = 100;
        aura.ySize = 60;
        d.sprites["effectGoldSpriteData"] = aura;
        return d;
    }();
    return data;
}

bool ZombieTurtleGoldDefender::isAlive() const {
    return alive() && model && model->state.isAlive.value_or(false);
}

void ZombieTurtleGoldDefender::onNew(const battle::ActorParams& params) {
    Actor::onNew(params);
    setChase(params.chase);
    const auto& data = classData().spriteDataField();
    if (!data) return;
    body_ = makeEnemySprite(*this, *data, timeScale.value_or(1), 0, -30);
    if (body_) view.set("body", battle::makeView(body_));
    placeEnemy(*this, *data);
    // The flag must be set before the first idle, which action would otherwise refuse.
    if (model) model->state.isAlive = true;
    action(ActionEvent{"idle"});
    doEffectGold(*this, bossEffectVersion("zombieturtlegolddefender"), {20, -15});
    if (model) model->state.indemnityGoldType = "gold";
}

void ZombieTurtleGoldDefender::play(const std::string& motion) {
    if (body_) body_->play(motion);
}

ActionResult ZombieTurtleGoldDefender::action(const ActionEvent& event) {
    if (!alive() || !body_ || !isAlive()) return std::nullopt;
    auto hold = shared();
    const std::string& name = event.name;
    if (name == "idle" || name == "barrier" || name == "dash" || name == "move" ||
        name == "moveFollow" || name == "attack") {
        play(name);
    } else if (name == "hit") {
        // The hit motion keeps the speed it finds: a wind-up's slow 0.2 until the next idle.
        play("hit");
        if (controller) return controller->notify(*this, event);
    } else if (name == "death") {
        // The flag falls first, so a second death is refused; isAlive has already made sure of the
        // model. The report comes last, when body and head are set up, so nothing after it depends
        // on what it does to the actor.
        model->state.isAlive = false;
        play("death");
        if (const auto& data = classData().spriteDataField()) dumy_ = makeHead(*this, *data);
        reportActor(*this, "death");
    }
    return std::nullopt;
}

// While the barrier cools, a turtle at 450 dashes to 350 and then 250, aims each hop 20 px further
// left, and follows once it is at 150 or less. Both limits are strict: exactly 300 hops and
// exactly 150 follows.
void ZombieTurtleGoldDefender::decide() {
    auto* world = battleWorld(*this);
    if (!group || !model) return;
    const double t = world ? static_cast<double>(world->selfTime()) : 0;
    auto& inner = model->inner;
    const double x = group->x;
    if (inner.numberOr("skill_barrier_cooltime_end", 0) < t) {
        // The cooldown starts with the wind-up and not with the barrier, so a hit that cuts the
        // wind-up costs the whole 10000.
        inner.set("skill_barrier_cooltime_end", t + inner.numberOr("skill_barrier_cooltime", 0));
        action(ActionEvent{"barrier"});
    } else if (x > inner.numberOr("skill_dash_pos_x_min", 300)) {
        action(ActionEvent{"dash"});
    } else if (x > kHopXMin) {
        // Stored in the model because the events of the move motion read the target back later;
        // keeping y aims the hop straight left.
        inner.set("move_pos_x_end", x - kHopStep);
        inner.set("move_pos_y_end", group->y);
        action(ActionEvent{"move"});
    } else {
        action(ActionEvent{"moveFollow"});
    }
}

void ZombieTurtleGoldDefender::dash() {
    if (!group) return;
    platform::TransitionParams p;
    // The target is absolute, fixed from the present x: a dash from 301 ends at 201.
    p.x = group->x - kDashStep;
    p.time = 300;
    p.easing = platform::Easing::InExpo;
    std::weak_ptr<battle::Actor> weak = shared();
    p.onComplete = [weak] {
        if (auto self = weak.lock()) self->action(ActionEvent{"idle"});
    };
    transition(std::move(p));
}

foundation::Reply ZombieTurtleGoldDefender::notify(foundation::NotifyEvent& event) {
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
            body_->setTimeScale(1);
            slideBody(*this);
        } else if (phase == "exit") {
            // The actor takes itself away once the fall has played; hold keeps the object valid
            // until notify returns.
            remove();
        }
        return nullptr;
    }
    if (!isAlive()) return nullptr;
    if (motion == "idle") {
        // Ends the slow speed that a hit during the wind-up leaves behind.
        body_->setTimeScale(1);
        // A standby that goes on looping can send more loop events; the pass count lets the first
        // one decide and the later ones pass.
        if (phase == "loop" && body_->passCount() == 1) decide();
    } else if (motion == "barrier") {
        if (frame == kBarrierFrame && phase != "exit") {
            raiseTurtleBarrier(*this, kBarrierMs);
            if (!alive() || !body_ || !isAlive()) return nullptr;
            body_->setTimeScale(1);
            action(ActionEvent{"idle"});
        } else if (phase != "exit") {
            body_->setTimeScale(kWindUpScale);
        } else {
            // Frame 4 already leaves this motion, so the exit is reached when that frame was not
            // acted on; standing again leads to a new choice.
            action(ActionEvent{"idle"});
        }
    } else if (motion == "dash") {
        // The slide starts on one exact event, since a second start would aim 100 px further left
        // from wherever the turtle is by then. The other events draw the trail.
        if (frame == 1 && phase == "began")
            dash();
        else
            doShowEffectDash(*this, bossEffectVersion("zombieturtlegolddefender"));
    } else if (motion == "move") {
        if (!model) return nullptr;
        // Each event of the motion, the exit too, goes to hopStepToward, so this branch starts no
        // motion itself.
        hopStepToward(*this, model->inner.numberOr("move_pos_x_end", 0),
                      model->inner.numberOr("move_pos_y_end", 0),
                      model->inner.numberOr("move_delta", 30));
    } else if (motion == "moveFollow") {
        // The controller is sent the plain move event, whatever the motion is called here.
        if (phase == "exit")
            action(ActionEvent{"idle"});
        else if (frame == 2 && controller)
            controller->notify(*this, ActionEvent{"move"});
    } else if (motion == "attack") {
        // The phase is tested as well, so the blow is not also reported as frame 4 begins.
        if (phase == "exit")
            action(ActionEvent{"idle"});
        else if (frame == 4 && phase == "next")
            reportActor(*this, "attack");
    } else if (phase == "exit") {
        action(ActionEvent{"idle"});
    }
    return nullptr;
}

}  // namespace enemies
