/*
 * Runs the common life of a king, from building its body to the end of its death motion. Requests
 * enter through action, which starts a motion; the sprite's events come back through notify, which
 * lets the derived king decide during idle and returns it to idle when other motions end.
 * Cooldowns and move targets are kept in the instance's stat model, while body scale, offset and
 * the one-turn wait are read from the class. Two states count throughout: alive() for the actor
 * object and isAlive() for the king, which turns false at death while the object goes on to play
 * it.
 */
#include "enemies/bossactor.h"

#include "battle/battleevent.h"
#include "battle/services.h"
#include "battle/world.h"
#include "enemies/zombiecommonfunction.h"
#include "enemies/zombiestandard.h"
#include "platform/easing.h"

namespace enemies {

using battle::ActionEvent;
using battle::ActionResult;

void BossActor::onNew(const battle::ActorParams& params) {
    Actor::onNew(params);
    setChase(params.chase);
    // The director hands the pet cap in with the stats, so it is in place before "new".
    pets.summonPetCountNow = 0;
    // The cap moves out of the stat model into the pet counters; without one the counter's maximum
    // keeps its earlier value.
    if (auto cap = model->inner.number("summonPetCountMax")) {
        pets.summonPetCountMax = static_cast<int>(*cap);
        model->inner.erase("summonPetCountMax");
    }
    const auto& data = classData().spriteDataField();
    if (data) {
        body_ = makeEnemySprite(*this, *data, timeScale.value_or(1), classTuning("body_pos_x", 0),
                                classTuning("body_pos_y", 0));
        if (body_) {
            body_->group()->xScale *= bodyScaleX();
            body_->group()->yScale *= bodyScaleY();
            view.set("body", battle::makeView(body_));
        }
        placeEnemy(*this, *data);
    }
    // The flag must be set before the first motion, since action and the idle decision do nothing
    // for a king that is not alive.
    setAlive(true);
    firstMotion();
}

bool BossActor::isAlive() const {
    if (!alive()) return false;
    // The flag lives in one of two places, chosen by aliveInActorState; setAlive makes the same
    // choice, so both must change together.
    if (aliveInActorState()) return state.isAlive.value_or(false);
    return model && model->state.isAlive.value_or(false);
}

void BossActor::setAlive(bool on) {
    if (aliveInActorState())
        state.isAlive = on;
    else if (model)
        model->state.isAlive = on;
}

void BossActor::play(const std::string& motion) {
    if (body_) body_->play(motion);
}

double BossActor::selfTime() const {
    auto* world = dynamic_cast<battle::World*>(this->world().get());
    return world ? static_cast<double>(world->selfTime()) : 0;
}

double BossActor::tuning(const std::string& key, double fallback) const {
    return model ? model->inner.numberOr(key, fallback) : fallback;
}

// Reads the class's values, so changes made with setTuning do not show here.
double BossActor::classTuning(const std::string& key, double fallback) const {
    const auto& cls = classData().modelField();
    return cls ? cls->numberOr(key, fallback) : fallback;
}

void BossActor::hop(std::function<void(BossActor&)> onStart,
                    std::function<void(BossActor&)> onLanded) {
    if (!group) return;
    platform::TransitionParams p;
    p.delta = true;
    // The move is relative, so it takes the distance: from x 300 to a target of 120 it is -180.
    p.x = tuning("move_pos_x_end") - group->x;
    p.y = tuning("move_pos_y_end") - group->y;
    p.time = 500;
    p.easing = platform::Easing::InExpo;
    std::weak_ptr<Actor> weak = shared();
    if (onStart)
        p.onStart = [weak, onStart] {
            auto self = std::dynamic_pointer_cast<BossActor>(weak.lock());
            if (self && self->alive() && self->isAlive()) onStart(*self);
        };
    p.onComplete = [weak, onLanded] {
        auto self = std::dynamic_pointer_cast<BossActor>(weak.lock());
        // A king that died in mid-hop must not land, or the idle request would follow its death.
        if (!self || !self->alive() || !self->isAlive()) return;
        if (onLanded) onLanded(*self);
        if (self->alive()) self->action(ActionEvent{"idle"});
    };
    transition(std::move(p));
}

void BossActor::setTuning(const std::string& key, double value) {
    if (model) model->inner.set(key, value);
}

// The end must lie strictly before now. A skill without a recorded end reads 0 and so is due as
// soon as the clock has passed 0; armFirstUse is there to prevent that.
bool BossActor::cooldownDue(const std::string& skill, double now) const {
    return tuning(skill + "_cooltime_end") < now;
}

void BossActor::startCooldown(const std::string& skill, double now) {
    setTuning(skill + "_cooltime_end", now + tuning(skill + "_cooltime"));
}

// An end of 0 marks a skill not yet used. With a cooldown of 5000 at time 2000 it sets the end to
// 7000 and returns true, so the first use waits a full cooldown.
bool BossActor::armFirstUse(const std::string& skill, double now) {
    if (tuning(skill + "_cooltime_end") != 0) return false;
    startCooldown(skill, now);
    return true;
}

const battle::SpriteData* BossActor::spriteRecord(const std::string& key) const {
    return classData().sprite(key + "SpriteData");
}

void BossActor::showKeyed(const std::string& key, double x, double y) {
    std::weak_ptr<battle::Actor> weak = shared();
    EffectViewParams p;
    p.actor = [weak] { return weak.lock(); };
    p.keyName = key;
    p.spriteData = spriteRecord(key);
    p.x = x;
    p.y = y;
    spriteEffectView(p);
}

void BossActor::report(const std::string& phase) {
    if (alive()) reportActor(*this, phase);
}

void BossActor::doOneActionCooltime(const std::string& name) {
    if (!alive()) return;
    oneTurnUsing_ = true;
    const auto& cls = classData().modelField();
    const double wait = cls ? cls->numberOr("action_oneturn_cooltime", 1000) : 1000;
    std::weak_ptr<Actor> weak = shared();
    timer(wait, [weak, name](const platform::TimerEvent&) {
        auto self = std::dynamic_pointer_cast<BossActor>(weak.lock());
        if (!self || !self->alive()) return;
        // Cleared before the action, so that the idle events it brings can decide again.
        self->oneTurnUsing_ = false;
        self->action(ActionEvent{name});
    });
}

void BossActor::hitBlood() {
    BloodParams p;
    p.fallowTarget = false;
    p.removeTime = 2000;
    // Draws a scale from 0.5 to 1.0 in tenths.
    p.xScale = static_cast<double>(battle::randomInt(5, 10)) / 10;
    p.yScale = static_cast<double>(battle::randomInt(5, 10)) / 10;
    showEffectBlood(*this, p);
}

void BossActor::deathBlood() {
    for (int i = 0; i < 5; ++i) {
        BloodParams p;
        p.countMax = 5;
        p.fallowTarget = true;
        // From -1.5 to 1.5; a negative scale mirrors the burst.
        p.xScale = static_cast<double>(battle::randomInt(-15, 15)) / 10;
        p.yScale = static_cast<double>(battle::randomInt(-5, 10)) / 10;
        showEffectBlood(*this, p);
    }
}

ActionResult BossActor::action(const ActionEvent& event) {
    // Once death has cleared the alive flag, further requests stop here, so a second death or a
    // late hit has no effect.
    if (!alive() || !body_ || !isAlive()) return std::nullopt;
    // Keeps the king in memory while controllers and delegates run.
    auto hold = shared();
    if (event.name == "idle" || playsMotion(event.name)) {
        play(event.name);
    } else if (event.name == "hit") {
        battle::playSound(damageSound());
        hitBlood();
        ActionResult result;
        // The running move is noted before the controller handles the hit, so that a push that
        // cancels it can be recognised afterwards.
        const auto leg = group ? group->runningTransition() : platform::TransitionHandle{};
        const bool legRunning = leg.isActive();
        if (controller) result = controller->notify(*this, event);
        // A controller result of false keeps the current motion; true or no result lets the king
        // go back to idle.
        const bool standing = result != std::optional<bool>(false) && alive() && isAlive();
        // A king with anti_knockback keeps its deed through every hit.
        if (standing && tuning("anti_knockback") == 0) {
            play("idle");
        } else if (standing && legRunning && !leg.isActive()) {
            // A push strong enough to cut a move or a charge would leave the king waiting for
            // an end that never comes: it stands and decides again.
            play("idle");
        }
        if (!alive()) return result;
        if (reportsHitSource()) {
            auto e = battle::makeEvent("actor", "hit", shared());
            auto& f = battle::battleFields(e);
            f.subject = event.subject;
            f.shooter = event.shooter;
            Actor::notify(e);
        } else {
            report("hit");
        }
        return result;
    } else if (event.name == "death") {
        // Cleared before the motion starts, so callbacks during the death already see a dead king.
        setAlive(false);
        play("death");
        if (hasHead()) {
            if (const auto& data = classData().spriteDataField()) {
                dumy_ = makeHead(*this, *data);
                if (dumy_) {
                    dumy_->group()->xScale *= bodyScaleX();
                    dumy_->group()->yScale *= bodyScaleY();
                }
            }
        }
        deathBlood();
        report("death");
    }
    return std::nullopt;
}

foundation::Reply BossActor::notify(foundation::NotifyEvent& event) {
    if (!alive() || event.name != "sprite") return nullptr;
    auto hold = shared();
    const auto* from = event.target.get();
    // The flying head sends its events here too; they are told apart by sender and must not reach
    // the body's motion handling.
    if (dumy_ && from == static_cast<const foundation::EventTarget*>(dumy_.get())) {
        if (dumy_->motionName() == "head" && event.phase == "began") flyHead(dumy_);
        return nullptr;
    }
    if (!body_ || from != static_cast<const foundation::EventTarget*>(body_.get())) return nullptr;
    const std::string motion = body_->motionName();
    // Handled ahead of the isAlive test, because the king is already dead while this motion plays.
    if (motion == "death") {
        if (event.phase == "began") {
            // The death plays at normal speed, whatever time scale the body was built with.
            body_->setTimeScale(1);
            onDeathBegan();
            slideBody(*this);
        } else if (event.phase == "exit") {
            onDeathEnded();
        }
        return nullptr;
    }
    if (!isAlive()) return nullptr;
    if (motion == "idle") {
        onIdleEvent();
        // The idle hook may have killed the king, so this is tested again before it decides.
        if (!alive() || !isAlive()) return nullptr;
        if (!oneTurnUsing_ && decidesOn(event.phase)) decide();
        return nullptr;
    }
    // The derived king answers first. Returning true means it handles the motion's end itself;
    // otherwise the exit leads back to idle.
    if (onBodyMotion(motion, body_->frame(), event.phase)) return nullptr;
    if (event.phase == "exit") action(ActionEvent{"idle"});
    return nullptr;
}

}  // namespace enemies
