/*
 * Holds the building blocks for simple enemies and the plain zombie made from them. The free
 * functions create and place sprites, report to the base actor and animate the parts of a dying
 * body; the skull uses several of them too. The zombie itself is run by its sprite's events: idle
 * leads to move, the first frame of a move asks the controller for a step, and an attack strikes
 * on its fourth frame. Death makes a separate head that flies off while the body slides.
 */
#include "enemies/zombiestandard.h"

#include "battle/battleevent.h"
#include "battle/services.h"
#include "platform/easing.h"

namespace enemies {

using battle::ActionEvent;
using battle::ActionResult;
using battle::ActionSprite;
using battle::Actor;

// The sprite is placed inside the actor's group, so x and y are offsets from the actor, and the
// actor is its delegate, which is how motion events reach the actor's notify.
std::shared_ptr<ActionSprite> makeEnemySprite(Actor& actor, const battle::SpriteData& data,
                                              double timeScale, double x, double y) {
    battle::ActionSpriteParams p;
    p.filename = data.filename;
    p.prefix = data.prefix;
    p.motion = data.motion;
    p.delegate = foundation::Delegate(actor.shared());
    p.timeScale = timeScale;
    p.x = x;
    p.y = y;
    p.parent = actor.group.get();
    return actor.newSprite(p);
}

// Does nothing without a group. yAdjust comes from the caller and not from data, so a caller that
// wants the sprite row's own value has to pass it, as the skull does with its 40.
void placeEnemy(Actor& actor, const battle::SpriteData& data, double yAdjust) {
    if (!actor.group) return;
    actor.group->x = actor.x;
    actor.group->y = actor.y;
    actor.group->game.xSize = data.xSize;
    actor.group->game.ySize = data.ySize;
    actor.group->game.xAdjust = data.xAdjust;
    actor.group->game.yAdjust = yAdjust;
}

foundation::Reply reportActor(Actor& actor, const std::string& phase) {
    auto event = battle::makeEvent("actor", phase, actor.shared());
    // The base version is named outright on purpose. A virtual call would land in the enemy's own
    // notify, and those of the zombie and the skull drop every event not called "sprite", so the
    // report would be lost.
    return actor.Actor::notify(event);
}

// The head is created hidden and stays so until flyHead shows it. Null comes back when no sprite
// could be made, and callers have to allow for that.
std::shared_ptr<ActionSprite> makeHead(Actor& actor, const battle::SpriteData& data, double x,
                                       double y) {
    auto head = makeEnemySprite(actor, data, 1, x, y);
    if (!head) return nullptr;
    head->group()->isVisible = false;
    actor.view.set("dumy", battle::makeView(head));
    head->play("head");
    return head;
}

// Throws the head up and to the right, then lets it fall by fallX and fallY. One draw j from -3 to
// 3 serves both legs, so it counts twice in x: with j 2 and a fall of (10, 40) the legs are (17,
// -8) and (12, 42), together (29, 34).
void flyHead(const std::shared_ptr<ActionSprite>& head, double fallX, double fallY) {
    if (!head || !head->alive()) return;
    head->group()->isVisible = true;
    const double j = static_cast<double>(battle::randomInt(-3, 3));
    platform::TransitionParams up;
    up.delta = true;
    up.x = 15 + j;
    up.y = -8;
    up.time = 200;
    // The callback belongs to the head's own transition, so a strong reference would let the head
    // keep itself in memory.
    std::weak_ptr<ActionSprite> weak = head;
    up.onComplete = [weak, j, fallX, fallY] {
        auto h = weak.lock();
        if (!h || !h->alive()) return;
        platform::TransitionParams down;
        down.delta = true;
        down.x = fallX + j;
        down.y = fallY + j;
        down.time = 300;
        h->transition(std::move(down));
    };
    head->transition(std::move(up));
}

// Pushes the body 20 to 40 to the right of where it stands, fast at first and then slowing down.
void slideBody(Actor& actor) {
    platform::TransitionParams p;
    p.delta = true;
    p.x = static_cast<double>(battle::randomInt(20, 40));
    p.time = 400;
    p.easing = platform::Easing::OutExpo;
    actor.transition(std::move(p));
}

const battle::ClassData& ZombieStandard::classData() {
    static const battle::ClassData data = [] {
        battle::ClassData d;
        d.name = "zombiestandard";
        d.base = &battle::ClassData::actor();
        d.make = [] { return std::make_shared<ZombieStandard>(); };
        d.code = "MST_ZOMBIE_N";
        d.model = battle::StatBlock{{"health", 100},
                                    {"attack", 20},
                                    {"attack_range", 40},
                                    {"move_speed", 400},
                                    {"move_delta", 30},
                                    {"move_delta_gap", 5},
                                    {"anti_change_mushroom", 0},
                                    {"anti_knockback_percent", 50}};
        battle::ActorState state;
        state.feature = "normal";
        battle::EffectData effect;
        effect.filename = "entity_standard";
        effect.motion = battle::MotionRow{"effect", "damage", 1};
        state.effect = effect;
        d.state = state;
        battle::SpriteData sprite;
        sprite.filename = "entity_standard";
        sprite.motion = {{"attack", "attack", 1, {}, "standard_attack.wav"},
                         {"idle", "standby", 0},
                         {"move", "move", 1},
                         {"hit", "hit", 2, {}, "standard_damaged.wav"},
                         {"death", "body", 1, {}, "standard_dead.wav"},
                         {"head", "head", 1}};
        sprite.xSize = 40;
        sprite.ySize = 60;
        d.spriteData = sprite;
        return d;
    }();
    return data;
}

void ZombieStandard::onNew(const battle::ActorParams& params) {
    Actor::onNew(params);
    const battle::SpriteData& data = *Actor::classData().spriteDataField();
    body_ = makeEnemySprite(*this, data, timeScale.value_or(1));
    if (body_) view.set("body", battle::makeView(body_));
    placeEnemy(*this, data);
    // Set before the first motion, because notify ignores the body's events while isAlive is false
    // and the zombie would then stay in idle.
    model->state.isAlive = true;
    if (body_) body_->play("idle");
}

void ZombieStandard::play(const std::string& motion) {
    if (body_) body_->play(motion);
}

// The zombie does not move itself; the controller is asked to. Going through action() instead
// would only play the motion.
void ZombieStandard::step() {
    if (!alive() || !controller || !isAlive()) return;
    auto hold = shared();
    controller->notify(*this, ActionEvent{"move"});
}

// Both pointers are compared as EventTarget, the type under which the event carries its sender.
// Without a body the answer is false.
bool ZombieStandard::fromBody(const foundation::NotifyEvent& event) const {
    return body_ && event.target.get() == static_cast<const foundation::EventTarget*>(body_.get());
}

ActionResult ZombieStandard::action(const ActionEvent& event) {
    if (!alive() || !body_ || !isAlive()) return std::nullopt;
    auto hold = shared();
    if (event.name == "idle" || event.name == "move" || event.name == "attack") {
        play(event.name);
    } else if (event.name == "hit") {
        // Draws of 8, 9 and 10 show the flinch, three hits in ten. The controller is told of the
        // hit either way.
        if (battle::randomInt(1, 10) > 7) play("hit");
        if (controller) return controller->notify(*this, event);
    } else if (event.name == "death") {
        // Cleared before anything else, so a further hit or death order during the report is
        // turned away at the top. The report may remove the zombie, which is why alive() is asked
        // again before the death motion.
        model->state.isAlive = false;
        dumy_ =
            makeHead(*this, Actor::classData().spriteDataField().value_or(battle::SpriteData{}));
        reportActor(*this, "death");
        if (alive()) play("death");
    }
    return std::nullopt;
}

foundation::Reply ZombieStandard::notify(foundation::NotifyEvent& event) {
    if (!alive() || event.name != "sprite") return nullptr;
    auto hold = shared();
    const std::string& phase = event.phase;
    // The head's events come first and end here: it flies when isAlive is already false, and its
    // motion must not be taken for the body's.
    if (dumy_ && event.target.get() == static_cast<const foundation::EventTarget*>(dumy_.get())) {
        if (dumy_->motionName() == "head" && phase == "began") flyHead(dumy_);
        return nullptr;
    }
    if (!fromBody(event)) return nullptr;
    // Copied, because the calls below can start another motion while this one is still being
    // compared.
    const std::string motion = body_->motionName();
    const int frame = body_->frame();
    // Placed before the isAlive check, which a dying zombie fails; after it the slide would never
    // start.
    if (motion == "death") {
        if (phase == "began") slideBody(*this);
        return nullptr;
    }
    if (!isAlive()) return nullptr;
    if (motion == "idle") {
        if (phase == "loop") action(ActionEvent{"move"});
    } else if (motion == "move") {
        // Exit is tested before the frame, so a motion that ends while frame 1 still shows goes to
        // idle without asking for another step.
        if (phase == "exit")
            play("idle");
        else if (frame == 1)
            step();
    } else if (motion == "attack") {
        // The blow falls on the fourth frame, so an attack cut short before it does no harm, and
        // the exit event cannot strike again.
        if (phase == "exit")
            play("idle");
        else if (frame == 4)
            reportActor(*this, "attack");
    } else if (phase == "exit") {
        // Catches the end of the flinch, after which idle starts the zombie walking again.
        play("idle");
    }
    return nullptr;
}

}  // namespace enemies
