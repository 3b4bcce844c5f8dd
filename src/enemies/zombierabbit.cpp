/*
 * Drives the rabbit by its own sprite events: idle is a crouch whose loop chooses between a hop
 * and the blast, and a hop returns to idle at its exit. Movement is not done here but asked of the
 * controller on the hop's second frame. The attack reports itself and then kills the rabbit
 * through the ordinary death action. Once isAlive is cleared, actions and body events are ignored,
 * and only the loose head is still followed.
 */
#include "enemies/zombierabbit.h"

#include "battle/battleevent.h"
#include "battle/services.h"
#include "enemies/zombiestandard.h"

namespace enemies {

using battle::ActionEvent;
using battle::ActionResult;

namespace {
// The crouch skips from its third frame to the landing frame.
constexpr int kCrouchSkipFrom = 3, kCrouchLanding = 7;
// The head falls flatter than the standard zombie's.
constexpr double kHeadFallX = 30, kHeadFallY = 20;
}  // namespace

const battle::ClassData& ZombieRabbit::classData() {
    static const battle::ClassData data = [] {
        battle::ClassData d;
        d.name = "zombierabbit";
        d.base = &battle::ClassData::actor();
        d.make = [] { return std::make_shared<ZombieRabbit>(); };
        d.code = "MST_RABBIT_N";
        d.model = battle::StatBlock{{"health", 60},       {"attack", 30},
                                    {"attack_range", 30}, {"move_speed", 300},
                                    {"move_delta", 60},   {"move_delta_gap", 30},
                                    {"anti_knockback_percent", 10}};
        battle::ActorState state;
        state.feature = "normal";
        state.easing = platform::Easing::InOutQuad;
        d.state = state;
        battle::SpriteData sprite;
        sprite.filename = "entity_rabbit";
        sprite.motion = {{"attack", "body", 1, {}, "rabbit_dead.wav"},
                         {"idle", "move", 0},
                         {"move", "move", 1},
                         {"hit", "hit", 1},
                         {"death", "body", 1, {}, "rabbit_dead.wav"},
                         {"head", "head", 1}};
        sprite.xSize = 40;
        sprite.ySize = 40;
        sprite.yAdjust = 20;
        d.spriteData = sprite;
        return d;
    }();
    return data;
}

void ZombieRabbit::onNew(const battle::ActorParams& params) {
    // The base call must come first, since the lines below write to the model without testing it.
    Actor::onNew(params);
    model->state.attack_type = "bomb";
    model->state.move_type = "straight";
    const battle::SpriteData& data = *Actor::classData().spriteDataField();
    body_ = makeEnemySprite(*this, data, timeScale.value_or(1));
    if (body_) view.set("body", battle::makeView(body_));
    placeEnemy(*this, data, data.yAdjust);
    // Has to be set before idle starts, because notify drops the body's events while the rabbit
    // does not count as alive.
    model->state.isAlive = true;
    play("idle");
}

void ZombieRabbit::play(const std::string& motion) {
    if (body_) body_->play(motion);
}

// Asks the controller to move the rabbit; without a controller it hops on the spot. The held
// reference covers a controller that removes the rabbit during the call.
void ZombieRabbit::step() {
    if (!alive() || !controller || !isAlive()) return;
    auto hold = shared();
    controller->notify(*this, ActionEvent{"move"});
}

bool ZombieRabbit::fromBody(const foundation::NotifyEvent& event) const {
    return body_ && event.target.get() == static_cast<const foundation::EventTarget*>(body_.get());
}

// A dead rabbit refuses everything, a second "death" included, so its head and its report come
// only once.
ActionResult ZombieRabbit::action(const ActionEvent& event) {
    if (!alive() || !body_ || !isAlive()) return std::nullopt;
    auto hold = shared();
    if (event.name == "idle" || event.name == "move" || event.name == "attack") {
        play(event.name);
    } else if (event.name == "hit") {
        // Draws of 8, 9 and 10 show the flinch, three in ten. The controller hears of the hit
        // either way, and its answer is passed back.
        if (battle::randomInt(1, 10) > 7) play("hit");
        if (controller) return controller->notify(*this, event);
    } else if (event.name == "death") {
        // Cleared before the motion and the report, so that anything they trigger already finds
        // the rabbit dead.
        model->state.isAlive = false;
        play("death");
        dumy_ = makeHead(*this, Actor::classData().spriteDataField().value_or(battle::SpriteData{}),
                         0, 0);
        reportActor(*this, "death");
    }
    return std::nullopt;
}

foundation::Reply ZombieRabbit::notify(foundation::NotifyEvent& event) {
    if (!alive() || event.name != "sprite") return nullptr;
    auto hold = shared();
    const std::string& phase = event.phase;
    // The head is tested before isAlive, because it comes off at death and its first event would
    // otherwise be dropped.
    if (dumy_ && event.target.get() == static_cast<const foundation::EventTarget*>(dumy_.get())) {
        if (dumy_->motionName() == "head" && phase == "began")
            flyHead(dumy_, kHeadFallX, kHeadFallY);
        return nullptr;
    }
    if (!fromBody(event) || !isAlive()) return nullptr;
    const std::string motion = body_->motionName();
    const int frame = body_->frame();
    if (motion == "idle") {
        // A crouch: its first frames at double speed, then the landing frame; the next
        // cycle's start decides.
        if (phase == "loop") {
            // Undoes the crouch's double speed before the next motion starts.
            body_->setTimeScale(1);
            const double reach = model->inner.numberOr("attack_range", 0);
            // With a reach of 30, a rabbit at x 30 attacks and one at 31 hops again. Without a
            // group it can only hop.
            action(ActionEvent{group && group->x <= reach ? "attack" : "move"});
        } else if (frame == 1) {
            body_->setTimeScale(2);
        } else if (frame == kCrouchSkipFrom) {
            // Frames 4 to 6 are passed over, which shortens the crouch.
            body_->setFrame(kCrouchLanding);
        }
    } else if (motion == "move") {
        if (phase == "exit")
            action(ActionEvent{"idle"});
        else if (frame == 2)
            step();
    } else if (motion == "attack") {
        // The death below clears isAlive, so further events of this motion stop at the check above
        // and the blast happens once.
        if (frame == 1 && phase != "exit") {
            // The blast: the world tests the heroine and takes the rabbit off the field.
            reportActor(*this, "attack");
            // The report may have removed the rabbit, so its state is tested again before use.
            if (!alive() || !model) return nullptr;
            // Must come before the death action, which reports the death at once; set later, the
            // reward would still be in place.
            model->state.indemnity = battle::Indemnity::none();
            action(ActionEvent{"death"});
        }
    } else if (phase == "exit") {
        action(ActionEvent{"idle"});
    }
    return nullptr;
}

}  // namespace enemies
