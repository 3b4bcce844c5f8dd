/*
 * Chooses and carries out the king's actions on top of the shared boss actor. decide picks by
 * cooldown and x in a fixed order and starts a motion through action; the frames of that motion
 * then come to onBodyMotion, which hops, draws effects, or reports a blow or a summons. The hop
 * target is kept in tuning values, which link a decision to the frames that follow it. A charge is
 * a chain: warning effects, a 300 ms timer, the dash motion, the slide and then an attack.
 */
#include "enemies/zombiestandardking.h"

#include <cmath>

#include "battle/services.h"
#include "enemies/zombiecommonfunction.h"
#include "platform/easing.h"

namespace enemies {

using battle::ActionEvent;

const battle::ClassData& ZombieStandardKing::classData() {
    static const battle::ClassData data = [] {
        battle::ClassData d;
        d.name = "zombiestandardking";
        d.base = &battle::ClassData::actor();
        d.make = [] { return std::make_shared<ZombieStandardKing>(); };
        d.code = "MST_BOSS_ZOMBIE";
        d.model = battle::StatBlock{{"attack_range", 100},
                                    {"move_speed", 400},
                                    {"move_delta", 30},
                                    {"move_delta_gap", 5},
                                    {"anti_knockback", 100},
                                    {"move_pos_x_end", 0},
                                    {"move_pos_y_end", 0},
                                    {"skill_summon_pet_cooltime", 1000},
                                    {"skill_summon_pet_cooltime_end", 0},
                                    {"skill_summon_ghoul_cooltime", 2000},
                                    {"skill_summon_ghoul_cooltime_end", 0},
                                    {"skill_attack_cooltime", 2000},
                                    {"skill_attack_cooltime_end", 0},
                                    {"skill_attack_pos_x_start", 200},
                                    {"skill_dash_cooltime", 5000},
                                    {"skill_dash_cooltime_end", 0},
                                    {"skill_dash_pos_x_start", 300}};
        battle::SpriteData body;
        body.filename = "entity_standard_king";
        body.motion = {{"attack", "attack", 1, {}, "standard_attack.wav"},
                       {"idle", "standby", 0},
                       {"move", "move", 1},
                       {"death", "body", 1, {}, "standardboss_dead.wav"},
                       {"head", "head", 1},
                       {"summonGhoul", "attack", 2, {}, "standardboss_skill.wav"},
                       {"dash", "move", 2, {}, "skill_dash.wav"}};
        body.xSize = 60;
        body.ySize = 100;
        d.spriteData = body;
        const auto record = oneMotionSprite;
        d.sprites["effectAttackReadySpriteData"] =
            record("entity_boss_standby", {"attackReady", "ready", 1});
        d.sprites["effectShockWaveSpriteData"] =
            record("effect_shockwave", {"effect", "shockwave", 1});
        d.sprites["effectDashSpriteData"] = record("effect_charge", {"effect", "back", 0});
        d.sprites["bloodEffectSpriteData"] = record("entity_boss_die", {"blood", "blood", 1});
        return d;
    }();
    return data;
}

const BossEffectVersion& ZombieStandardKing::effectVersion() const {
    return bossEffectVersion("zombiestandardking");
}

bool ZombieStandardKing::playsMotion(const std::string& name) const {
    return name == "attack" || name == "move" || name == "dash" || name == "summonGhoul";
}

void ZombieStandardKing::decide() {
    if (!group) return;
    auto hold = shared();
    const double t = selfTime();
    // Calling a zombie is a report with no motion, so this branch falls through and the same
    // decision still picks one of the actions below.
    if (cooldownDue("skill_summon_pet", t)) {
        startCooldown("skill_summon_pet", t);
        report("summonPet");
        // The report runs other code that may end the king, so he is checked again before the
        // group is read.
        if (!alive() || !isAlive()) return;
    }
    const double x = group->x;
    const double attackX = tuning("skill_attack_pos_x_start", 200);
    // Both tests against 200 are strict, so at exactly 200 neither action runs. At x 350 with
    // ghouls and dash both due, the ghouls come first and the dash waits for a later decision.
    if (x > attackX && cooldownDue("skill_summon_ghoul", t)) {
        startCooldown("skill_summon_ghoul", t);
        action(ActionEvent{"summonGhoul"});
        return;
    }
    if (x < attackX && cooldownDue("skill_attack", t)) {
        startCooldown("skill_attack", t);
        action(ActionEvent{"attack"});
        return;
    }
    if (x > tuning("skill_dash_pos_x_start", 300) && cooldownDue("skill_dash", t)) {
        startCooldown("skill_dash", t);
        // No motion starts here: the effects give 300 ms of warning while the body goes on as it
        // is, and the timer then starts the dash if the king still lives.
        showKeyed("effectAttackReady", 0, 0);
        showKeyed("effectShockWave", 0, 10);
        std::weak_ptr<battle::Actor> weak = shared();
        timer(300, [weak](const platform::TimerEvent&) {
            auto self = weak.lock();
            if (!self || !self->isAlive()) return;
            // The charge cuts a hop step short at once, not at the dash's first frame.
            if (self->group) self->group->runningTransition().cancel();
            self->action(ActionEvent{"dash"});
        });
        return;
    }
    // The target is drawn once for each move motion, because the motion's events read it back one
    // by one; it does not depend on where the king stands.
    setTuning("move_pos_x_end", static_cast<double>(battle::randomInt(120, 400)));
    setTuning("move_pos_y_end", static_cast<double>(battle::randomInt(80, 250)));
    action(ActionEvent{"move"});
}

// The target x is absolute, so from 350 the king covers 250 px in the 300 ms. The attack at the
// end neither asks for nor restarts the attack cooldown.
void ZombieStandardKing::rush() {
    platform::TransitionParams p;
    p.x = 100;
    p.time = 300;
    p.easing = platform::Easing::InExpo;
    std::weak_ptr<battle::Actor> weak = shared();
    p.onComplete = [weak] {
        if (auto self = weak.lock()) self->action(ActionEvent{"attack"});
    };
    transition(std::move(p));
}

// True means the event is dealt with here; false hands it back to the caller, as for the exits of
// dash and attack.
bool ZombieStandardKing::onBodyMotion(const std::string& motion, int frame,
                                      const std::string& phase) {
    if (motion == "move") {
        hopStepToward(*this, tuning("move_pos_x_end"), tuning("move_pos_y_end"),
                      tuning("move_delta", 30));
        return true;
    }
    if (motion == "dash") {
        if (phase == "exit") return false;
        if (frame == 1)
            rush();
        else
            doShowEffectDash(*this, effectVersion());
        return true;
    }
    // The warning shows as frame 1 begins and the blow is reported at frame 4's next phase;
    // testing the phase too keeps other events on those frames from repeating them.
    if (motion == "attack") {
        if (phase == "exit") return false;
        if (frame == 1 && phase == "began")
            showKeyed("effectAttackReady", -20, -30);
        else if (frame == 4 && phase == "next")
            report("attack");
        return true;
    }
    if (motion == "summonGhoul") {
        // The ghouls are called at the motion's end, so a motion cut short calls none.
        if (phase != "exit") return true;
        auto hold = shared();
        report("summonGhoul");
        action(ActionEvent{"idle"});
        return true;
    }
    return false;
}

}  // namespace enemies
