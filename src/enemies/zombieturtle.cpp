/*
 * Runs the turtle as a loop between action and notify: action starts a motion on the body sprite,
 * whose events come back to notify, which acts on certain frames and starts the next motion when
 * one ends. Standing leads to walking, and walking repeats after a wait without standing again,
 * while an attack or a hit leads back to standing. Steps and hits go to the controller. Death
 * clears the alive flag and adds a head sprite, whose events take a path of their own.
 */
#include "enemies/zombieturtle.h"

#include "battle/battleevent.h"
#include "battle/services.h"
#include "enemies/zombiestandard.h"

namespace enemies {

using battle::ActionEvent;
using battle::ActionResult;
using battle::ActionSprite;

namespace {
constexpr double kBodyRaise = -30;
constexpr double kWaitMs = 500;

void nudge(battle::Actor& actor, double x, double y) {
    platform::TransitionParams p;
    p.delta = true;
    p.x = x;
    p.y = y;
    p.time = 200;
    actor.transition(std::move(p));
}
}  // namespace

// The class must have a sprite record. The alive flag is set here because action refuses
// everything without it, so the first idle has to come after this call.
std::shared_ptr<ActionSprite> makeTurtleBody(battle::Actor& actor) {
    const battle::SpriteData& data = *actor.classData().spriteDataField();
    auto body = makeEnemySprite(actor, data, actor.timeScale.value_or(1), 0, kBodyRaise);
    if (body) actor.view.set("body", battle::makeView(body));
    placeEnemy(actor, data);
    actor.state.isAlive = true;
    return body;
}

std::shared_ptr<ActionSprite> killTurtle(battle::Actor& actor,
                                         const std::shared_ptr<ActionSprite>& body) {
    // The flag falls first, so a hit or a second death sent during the report is refused by
    // action. For the same reason the body is played directly, and only if the report has not
    // ended the actor.
    actor.state.isAlive = false;
    auto head = makeHead(actor, actor.classData().spriteDataField().value_or(battle::SpriteData{}));
    reportActor(actor, "death");
    if (actor.alive() && body) body->play("death");
    return head;
}

const battle::ClassData& ZombieTurtle::classData() {
    static const battle::ClassData data = [] {
        battle::ClassData d;
        d.name = "zombieturtle";
        d.base = &battle::ClassData::actor();
        d.make = [] { return std::make_shared<ZombieTurtle>(); };
        d.code = "MST_PIGZOM_N";
        d.model = battle::StatBlock{{"health", 300},      {"attack", 20},
                                    {"attack_range", 40}, {"move_speed", 1200},
                                    {"move_delta", 20},   {"move_delta_gap", 10},
                                    {"anti_knockback_percent", 100}};
        battle::ActorState state;
        state.feature = "normal";
        battle::EffectData effect;
        effect.filename = "entity_standard";
        effect.motion = battle::MotionRow{"effect", "damage", 1};
        state.effect = effect;
        d.state = state;
        battle::SpriteData sprite;
        sprite.filename = "entity_turtle";
        sprite.motion = {{"attack", "attack", 1, {}, "turtle_attack.wav"},
                         {"idle", "standby", 1},
                         {"move", "move", 1},
                         {"hit", "hit", 1, {}, "turtle_damaged.wav"},
                         {"death", "body", 1, {}, "turtle_dead.wav"},
                         {"head", "head", 1}};
        sprite.xSize = 50;
        sprite.ySize = 60;
        d.spriteData = sprite;
        return d;
    }();
    return data;
}

void ZombieTurtle::onNew(const battle::ActorParams& params) {
    Actor::onNew(params);
    body_ = makeTurtleBody(*this);
    action(ActionEvent{"idle"});
}

void ZombieTurtle::play(const std::string& motion) {
    if (body_) body_->play(motion);
}

ActionResult ZombieTurtle::action(const ActionEvent& event) {
    if (!alive() || !body_ || !isAlive()) return std::nullopt;
    auto hold = shared();
    if (event.name == "idle" || event.name == "move" || event.name == "attack") {
        play(event.name);
    } else if (event.name == "hit") {
        // A roll of 7 or less leaves the running motion alone, so an attack is not cut by each
        // hit; the controller hears of the hit either way.
        if (battle::randomInt(1, 10) > 7) play("hit");
        if (controller) return controller->notify(*this, event);
    } else if (event.name == "death") {
        dumy_ = killTurtle(*this, body_);
    }
    return std::nullopt;
}

foundation::Reply ZombieTurtle::notify(foundation::NotifyEvent& event) {
    if (!alive() || event.name != "sprite") return nullptr;
    auto hold = shared();
    const std::string& phase = event.phase;
    // The head and the death motion belong to a turtle already flagged dead, so both are handled
    // before the isAlive test below.
    if (dumy_ && event.target.get() == static_cast<const foundation::EventTarget*>(dumy_.get())) {
        if (dumy_->motionName() == "head" && phase == "began") flyHead(dumy_);
        return nullptr;
    }
    if (!body_ || event.target.get() != static_cast<const foundation::EventTarget*>(body_.get()))
        return nullptr;
    const std::string motion = body_->motionName();
    const int frame = body_->frame();
    if (motion == "death") {
        if (phase == "began") slideBody(*this);
        return nullptr;
    }
    if (!isAlive()) return nullptr;
    if (motion == "idle") {
        // The two nudges add up to (2 - 1, -2 + 2) = (1, 0): the turtle rises, sinks back and ends
        // 1 px further right after a full standby.
        if (phase == "exit")
            action(ActionEvent{"move"});
        else if (frame == 2)
            nudge(*this, 2, -2);
        else if (frame == 4)
            nudge(*this, -1, 2);
    } else if (motion == "move") {
        if (phase == "exit") {
            // The wait is the body's own timer: a hit motion meanwhile does not stop it.
            std::weak_ptr<battle::Actor> weak = shared();
            // When the timer fires the turtle may be gone or dead: the weak pointer covers the
            // first case, action's own test the second.
            body_->timer(kWaitMs, [weak](const platform::TimerEvent&) {
                if (auto self = weak.lock()) self->action(ActionEvent{"move"});
            });
        } else if (frame == 1 && controller) {
            // The step itself is left to the controller; the frame only sets its moment.
            controller->notify(*this, ActionEvent{"move"});
        }
    } else if (motion == "attack") {
        if (phase == "exit")
            action(ActionEvent{"idle"});
        else if (frame == 4)
            reportActor(*this, "attack");
    } else if (phase == "exit") {
        // The end of a hit motion comes here, and standing again restarts the walk.
        action(ActionEvent{"idle"});
    }
    return nullptr;
}

}  // namespace enemies
