/*
 * Runs an enemy that appears through an intro overlay, then alternates between idling and moving
 * until it dies. The class works as a loop: action plays a motion, the sprite's events arrive in
 * notify, and notify sorts them by source into onIntro, onBody or the flying head, which call
 * action again. Movement and hits are passed to the controller, while attack and death are
 * reported through reportActor. The body must exist and the ghoul be marked alive before action
 * does anything.
 */
#include "enemies/zombieghoul.h"

#include "enemies/zombiestandard.h"

namespace enemies {

using battle::ActionEvent;
using battle::ActionResult;
using battle::ActionSprite;

namespace {
// The cast to the base type makes both sides addresses of the same subobject. A null sprite
// matches nothing, even an event without a target.
bool from(const foundation::NotifyEvent& event, const std::shared_ptr<ActionSprite>& sprite) {
    return sprite &&
           event.target.get() == static_cast<const foundation::EventTarget*>(sprite.get());
}
}  // namespace

// Built once, at the first call, and shared by all ghouls. The motion names must match those used
// in action and the event handlers. "start" draws on the same "attack" frames as "attack" but
// keeps its own name, so onBody makes no attack report for it.
const battle::ClassData& ZombieGhoul::classData() {
    static const battle::ClassData data = [] {
        battle::ClassData d;
        d.name = "zombieghoul";
        d.base = &battle::ClassData::actor();
        d.make = [] { return std::make_shared<ZombieGhoul>(); };
        d.model = battle::StatBlock{{"attack_range", 40}, {"move_speed", 400},
                                    {"move_delta", 30},   {"move_delta_gap", 5},
                                    {"health", 100},      {"anti_knockback_percent", 50}};
        battle::SpriteData body;
        body.filename = "entity_standard";
        body.motion = {{"attack", "attack", 1}, {"idle", "standby", 0}, {"move", "move", 1},
                       {"hit", "hit", 2},       {"death", "body", 1},   {"head", "head", 1},
                       {"start", "attack", 2}};
        body.xSize = 40;
        body.ySize = 60;
        d.spriteData = body;
        battle::SpriteData intro;
        intro.filename = "entity_boss_standby";
        intro.motion = {{"intro", "summon", 1}};
        intro.xSize = 40;
        intro.ySize = 60;
        d.sprites["actionIntroSpriteData"] = intro;
        return d;
    }();
    return data;
}

// The order matters: action refuses to run without a body or before state.isAlive is set, so the
// intro has to come last.
void ZombieGhoul::onNew(const battle::ActorParams& params) {
    Actor::onNew(params);
    setChase(params.chase);
    const battle::SpriteData& data = *classData().spriteDataField();
    body_ = makeEnemySprite(*this, data, timeScale.value_or(1));
    if (body_) view.set("body", battle::makeView(body_));
    placeEnemy(*this, data);
    state.isAlive = true;
    action(ActionEvent{"intro"});
}

void ZombieGhoul::play(const std::string& motion) {
    if (body_) body_->play(motion);
}

// A live overlay is just replayed, keeping its first place and delegate. A new one joins the
// actor's group, so it moves along with the ghoul.
void ZombieGhoul::doActionIntro(const IntroParams& params) {
    if (!alive() || !group) return;
    if (intro_ && intro_->alive()) {
        intro_->play("intro");
        return;
    }
    const battle::SpriteData* data = classData().sprite("actionIntroSpriteData");
    if (!data) return;
    auto delegate = params.delegate;
    battle::ActionSpriteParams p;
    p.filename = data->filename;
    p.motion = data->motion;
    p.parent = group.get();
    p.delegate = foundation::Delegate([delegate](foundation::NotifyEvent& e) -> foundation::Reply {
        if (delegate) delegate(e);
        return nullptr;
    });
    intro_ = ActionSprite::create(p);
    auto& g = *intro_->group();
    g.xScale *= params.xScale.value_or(1);
    g.yScale *= params.yScale.value_or(1);
    g.x = params.x.value_or(0);
    g.y = params.y.value_or(0);
    if (params.autoPlay) intro_->play("intro");
    view.set("actionIntro", battle::makeView(intro_));
}

// Refuses everything once the ghoul is dead, so death is handled a single time. A hit returns the
// controller's answer; the other actions return nothing.
ActionResult ZombieGhoul::action(const ActionEvent& event) {
    if (!alive() || !body_ || !isAlive()) return std::nullopt;
    auto hold = shared();
    const std::string& name = event.name;
    if (name == "intro") {
        IntroParams p;
        p.y = 10;
        // The ghoul owns the overlay, so a strong pointer in the overlay's delegate would form a
        // cycle.
        std::weak_ptr<Actor> weak = shared();
        p.delegate = [weak](foundation::NotifyEvent& e) {
            if (auto self = weak.lock()) self->notify(e);
            return false;
        };
        doActionIntro(p);
    } else if (name == "idle" || name == "start" || name == "attack" || name == "move") {
        play(name);
    } else if (name == "hit") {
        play("hit");
        if (controller) return controller->notify(*this, event);
    } else if (name == "death") {
        // Cleared first, so anything the death report sets off cannot start another action. The
        // body stays until its death motion exits in onBody.
        state.isAlive = false;
        play("death");
        dumy_ = makeHead(*this, *classData().spriteDataField());
        reportActor(*this, "death");
    }
    return std::nullopt;
}

// Swaps overlay and body by frame: frames 1 to 4 show the overlay, the end of frame 5 brings the
// body back and starts the fight. Meanwhile anti_knockback is raised to 100; an own value of 30
// would wait in anti_knockback_base and return afterwards. A ghoul killed meanwhile shows its body
// at once, so its death is visible.
void ZombieGhoul::onIntro(const foundation::NotifyEvent& event) {
    if (intro_->motionName() != "intro") return;
    auto& overlay = *intro_->group();
    auto& bodyGroup = *body_->group();
    if (!isAlive()) {
        bodyGroup.isVisible = true;
        overlay.isVisible = false;
        return;
    }
    const int frame = intro_->frame();
    battle::StatBlock& inner = model->inner;
    if (frame == 1 && event.phase == "began") {
        if (auto own = inner.number("anti_knockback")) inner.set("anti_knockback_base", *own);
        inner.set("anti_knockback", 100);
    }
    if (frame >= 1 && frame <= 4) {
        bodyGroup.isVisible = false;
        overlay.isVisible = true;
    } else if (frame == 5 && event.phase == "next") {
        bodyGroup.isVisible = true;
        // The ghoul had no anti_knockback of its own: taking the key away restores that.
        if (auto saved = inner.number("anti_knockback_base"))
            inner.set("anti_knockback", *saved);
        else
            inner.erase("anti_knockback");
        inner.erase("anti_knockback_base");
        overlay.isVisible = false;
        action(ActionEvent{"start"});
    }
}

// Death is handled ahead of the isAlive() check, since a dying ghoul fails it and would never be
// removed. In the attack motion the blow is reported at the end of frame 4, before the motion
// exits.
void ZombieGhoul::onBody(const std::string& phase) {
    const std::string motion = body_->motionName();
    const int frame = body_->frame();
    if (motion == "death") {
        if (phase == "began")
            slideBody(*this);
        else if (phase == "exit")
            remove();
        return;
    }
    if (!isAlive()) return;
    if (motion == "idle") {
        if (phase == "loop" && body_->passCount() >= 1) action(ActionEvent{"move"});
    } else if (motion == "move") {
        if (phase == "exit")
            action(ActionEvent{"idle"});
        else if (frame == 1 && controller && phase == "began")
            controller->notify(*this, ActionEvent{"move"});
    } else if (motion == "attack") {
        if (phase == "exit")
            action(ActionEvent{"idle"});
        else if (frame == 4 && phase == "next")
            reportActor(*this, "attack");
    } else if (phase == "exit") {
        action(ActionEvent{"idle"});
    }
}

foundation::Reply ZombieGhoul::notify(foundation::NotifyEvent& event) {
    if (!alive() || event.name != "sprite") return nullptr;
    // Keeps the object in memory while a handler runs, as the end of the death motion calls
    // remove() from inside onBody.
    auto hold = shared();
    if (from(event, intro_)) {
        if (body_) onIntro(event);
    } else if (from(event, dumy_)) {
        if (dumy_->motionName() == "head" && event.phase == "began") flyHead(dumy_);
    } else if (from(event, body_)) {
        onBody(event.phase);
    }
    return nullptr;
}

}  // namespace enemies
