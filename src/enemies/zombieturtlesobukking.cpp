/*
 * Drives two kings of one build: a shared base that turns motion frames into steps, effects and
 * reports, and one king's own choice of turns. `decide` picks a motion, and the frames of that
 * motion then arrive in `onBodyMotion`, where the real work happens: a walk or charge starts on
 * frame 1, a quake or blow lands on frame 4. Walks and charges end through their transition's
 * completion, not through the motion's exit. State passes between the two halves through tuning
 * values, so the move target must be written before the move motion starts.
 */
#include "enemies/zombieturtlesobukking.h"

#include "battle/services.h"
#include "enemies/zombiecommonfunction.h"

namespace enemies {

using battle::ActionEvent;

namespace {
// Time scales for the body, not seconds: at 0.4 the quake motion plays at two fifths of its normal
// speed.
constexpr double kQuakeWindUp = 0.4;
constexpr double kAttackWindUp = 0.8;
// The line that splits the field for the Sobuk King: quake and dash need x above 300, the attack
// needs x below it, and at exactly 300 none of them applies, so he walks.
constexpr double kLineX = 300;
constexpr double kDashToX = 100;
}  // namespace

battle::ClassData TurtleKing::classRecord(const std::string& code, battle::SpriteData body,
                                          battle::StatBlock tuning) {
    battle::ClassData d;
    d.base = &battle::ClassData::actor();
    d.code = code;
    tuning.set("anti_knockback", 100.0);
    tuning.set("move_pos_x_end", 0.0);
    tuning.set("move_pos_y_end", 0.0);
    tuning.set("skill_earthquake_cooltime", 5000.0);
    tuning.set("skill_earthquake_cooltime_end", 0.0);
    tuning.set("body_scale_x", 1.2);
    tuning.set("body_scale_y", 1.2);
    tuning.set("body_pos_x", 0.0);
    tuning.set("body_pos_y", -50);
    tuning.set("action_oneturn_cooltime", 1000.0);
    d.model = tuning;
    // The size is fixed here for both kings, whatever the sheet passed in holds.
    body.xSize = 80;
    body.ySize = 120;
    d.spriteData = body;
    const auto record = oneMotionSprite;
    d.sprites["effectShockWaveSpriteData"] = record("effect_shockwave", {"effect", "shockwave", 1});
    d.sprites["bloodEffectSpriteData"] = record("entity_boss_die", {"blood", "blood", 1});
    return d;
}

void TurtleKing::hitBlood() {
    if (!group) return;
    BloodParams p;
    // This x is a place on the field because the effect does not follow the king; `deathBlood`
    // follows him and so gives a bare offset of 30.
    p.x = group->x + 30;
    p.fallowTarget = false;
    p.removeTime = 2000;
    // The cast comes before the division to keep the fraction: 7 gives 0.7, where whole-number
    // division would give 0. The scale runs from 0.5 to 1.
    p.xScale = static_cast<double>(battle::randomInt(5, 10)) / 10;
    p.yScale = static_cast<double>(battle::randomInt(5, 10)) / 10;
    showEffectBlood(*this, p);
}

void TurtleKing::deathBlood() {
    for (int i = 0; i < 5; ++i) {
        BloodParams p;
        p.x = 30;
        p.countMax = 5;
        p.fallowTarget = true;
        // Here the range runs from -1.5 to 1.5, so a splash may also be mirrored by a negative
        // scale.
        p.xScale = static_cast<double>(battle::randomInt(-15, 15)) / 10;
        p.yScale = static_cast<double>(battle::randomInt(-5, 10)) / 10;
        showEffectBlood(*this, p);
    }
}

void TurtleKing::walkStep() {
    if (!group) return;
    platform::TransitionParams p;
    // With `delta` set, x and y are distances to travel, not places. From x 400 with a target of
    // 300 the distance is -50, so the step ends at 350, and the next one toward the same target
    // ends at 325.
    p.delta = true;
    p.x = (tuning("move_pos_x_end") - group->x) / 2;
    p.y = (tuning("move_pos_y_end") - group->y) / 2;
    p.time = 1000;
    // Held weakly so that a running transition does not keep a removed king in memory. The
    // completion also checks that he still lives, or a death during that second would be replaced
    // by idle.
    std::weak_ptr<battle::Actor> weak = shared();
    p.onComplete = [weak] {
        auto self = weak.lock();
        if (self && self->alive() && self->isAlive()) self->action(ActionEvent{"idle"});
    };
    transition(std::move(p));
}

bool TurtleKing::onBodyMotion(const std::string& motion, int frame, const std::string& phase) {
    if (motion == "move") {
        if (frame == 1 && phase == "began") walkStep();
        // The motion's exit is swallowed here too: idle follows the end of the transition, so the
        // step is not cut short when the motion ends first.
        return true;
    }
    if (motion == "attackEarthQuake") {
        if (phase == "exit") {
            if (body_) body_->setTimeScale(1);
            action(ActionEvent{"idle"});
        } else if (frame == 1 && phase == "began") {
            showKeyed("effectAttackReady", 0, -80);
            // The slow speed lasts past the blow on frame 4, since only the exit branch above sets
            // it back to 1.
            if (body_) body_->setTimeScale(kQuakeWindUp);
        } else if (frame == 4 && phase == "next") {
            quakeShockWave();
            if (alive() && isAlive()) report("attackEarthQuake");
        }
        return true;
    }
    return false;
}

const battle::ClassData& ZombieTurtleSobukKing::classData() {
    static const battle::ClassData data = [] {
        battle::SpriteData body;
        body.filename = "entity_turtle_sobukking";
        body.motion = {{"idle", "standby", 0},
                       {"move", "move", 1},
                       {"attackEarthQuake", "attack", 1, {}, "skill_shockwave.wav"},
                       {"dash", "move", 1},
                       {"attack", "attack", 1, {}, "turtle_attack.wav"},
                       {"death", "die", 1, {}, "pigzombieboss_dead.wav"},
                       {"head", "head", 1}};
        battle::ClassData d = classRecord("MST_BOSS_PIGZOM", body,
                                          battle::StatBlock{{"skill_summon_pet_cooltime", 10000},
                                                            {"skill_summon_pet_cooltime_end", 0},
                                                            {"skill_earthquake_pos_start_x", kLineX},
                                                            {"skill_dash_cooltime", 8000},
                                                            {"skill_dash_cooltime_end", 0},
                                                            {"skill_dash_pos_x_start", kLineX},
                                                            {"skill_attack_cooltime", 2000},
                                                            {"skill_attack_cooltime_end", 0},
                                                            {"skill_attack_pos_x_start", kLineX}});
        d.name = "zombieturtlesobukking";
        d.make = [] { return std::make_shared<ZombieTurtleSobukKing>(); };
        const auto record = oneMotionSprite;
        d.sprites["effectAttackReadySpriteData"] =
            record("entity_boss_standby", {"attackReady", "ready", 1});
        d.sprites["effectDashSpriteData"] = record("effect_charge", {"effect", "back", 0});
        return d;
    }();
    return data;
}

const BossEffectVersion& ZombieTurtleSobukKing::effectVersion() const {
    return bossEffectVersion("zombieturtlesobukking");
}

bool ZombieTurtleSobukKing::playsMotion(const std::string& name) const {
    return name == "move" || name == "attackEarthQuake" || name == "dash" || name == "attack";
}

void ZombieTurtleSobukKing::quakeShockWave() { showKeyed("effectShockWave", -50, 20); }

void ZombieTurtleSobukKing::decide() {
    if (!group || !body_) return;
    auto hold = shared();
    // Undoes the 0.8 left by the attack motion, whose handler below does not restore the speed
    // itself.
    body_->setTimeScale(1);
    const double t = selfTime();
    if (cooldownDue("skill_summon_pet", t)) {
        startCooldown("skill_summon_pet", t);
        report("summonPet");
        // The report runs outside code that may have ended the king. If he still lives, the turn
        // goes on, so a summon and an attack can share one turn.
        if (!alive() || !isAlive()) return;
    }
    const double x = group->x;
    if (x > tuning("skill_earthquake_pos_start_x", kLineX) && cooldownDue("skill_earthquake", t)) {
        startCooldown("skill_earthquake", t);
        action(ActionEvent{"attackEarthQuake"});
    } else if (x > tuning("skill_dash_pos_x_start", kLineX) && cooldownDue("skill_dash", t)) {
        // The first chance only arms the dash.
        if (armFirstUse("skill_dash", t)) return;
        // The cooldown starts only once the dash is armed and really goes ahead; the arming turn
        // returns before this and starts no motion.
        startCooldown("skill_dash", t);
        showKeyed("effectAttackReady", 0, -20);
        showKeyed("effectShockWave", 30, 10);
        doOneActionCooltime("dash");
    } else if (x < tuning("skill_attack_pos_x_start", kLineX) && cooldownDue("skill_attack", t)) {
        startCooldown("skill_attack", t);
        action(ActionEvent{"attack"});
    } else {
        const auto heroine = chase();
        const double hy = heroine && heroine->base() ? heroine->base()->y : group->y;
        // Right of the line he closes in on 300 by halves; on or left of it he backs off, so from
        // x 290 the target is 340 and the step ends at 315. The y target is the heroine's, or his
        // own when there is none, which leaves his height unchanged.
        setTuning("move_pos_x_end", x <= kLineX ? x + 50 : kLineX);
        setTuning("move_pos_y_end", hy);
        doOneActionCooltime("move");
    }
}

bool ZombieTurtleSobukKing::onBodyMotion(const std::string& motion, int frame,
                                         const std::string& phase) {
    if (motion == "dash") {
        if (phase == "exit") return true;  // the charge's end leads on, not the motion's
        if (frame == 1 && phase == "began") {
            platform::TransitionParams p;
            // No `delta` here, so 100 is a place on the field: a charge from x 400 covers 300 px
            // in 300 ms.
            p.x = kDashToX;
            p.time = 300;
            std::weak_ptr<battle::Actor> weak = shared();
            p.onComplete = [weak] {
                auto self = weak.lock();
                // This attack is started directly, without touching the `skill_attack` cooldown
                // that `decide` tests, so a due attack can follow it on the next turn.
                if (self && self->alive() && self->isAlive()) self->action(ActionEvent{"attack"});
            };
            transition(std::move(p));
        } else {
            // Runs for each dash event other than the start and the exit, which renews the effect
            // along the charge.
            doShowEffectDash(*this, effectVersion());
        }
        return true;
    }
    if (motion == "attack") {
        // False leaves the exit to the caller; unlike the quake, this handler does not start idle
        // itself.
        if (phase == "exit") return false;
        if (frame == 1 && phase == "began") {
            showKeyed("effectAttackReady", 0, -80);
            if (body_) body_->setTimeScale(kAttackWindUp);
        } else if (frame == 4 && phase == "next") {
            report("attack");
        }
        return true;
    }
    return TurtleKing::onBodyMotion(motion, frame, phase);
}

}  // namespace enemies
