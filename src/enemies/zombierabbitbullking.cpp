/*
 * Runs the rabbit boss, which summons, dashes from afar or hops to a random spot. A decision only
 * stores its target and starts a motion; the frames of that motion then start the hop or the
 * charge. A dash runs up to a random frame, charges towards the heroine's row and ends in the
 * attack motion, which reports the blow. The frame drawn at the start of a dash is kept in
 * dashFrame_ and also sets how long the charge takes.
 */
#include "enemies/zombierabbitbullking.h"

#include <algorithm>

#include "battle/services.h"
#include "enemies/zombiecommonfunction.h"
#include "platform/easing.h"

namespace enemies {

using battle::ActionEvent;

const battle::ClassData& ZombieRabbitBullKing::classData() {
    static const battle::ClassData data = [] {
        battle::ClassData d;
        d.name = "zombierabbitbullking";
        d.base = &battle::ClassData::actor();
        d.make = [] { return std::make_shared<ZombieRabbitBullKing>(); };
        d.code = "MST_BOSS_RABBIT";
        d.model = battle::StatBlock{{"attack_range", 100},
                                    {"move_speed", 400},
                                    {"move_delta", 30},
                                    {"move_delta_gap", 5},
                                    {"anti_knockback", 100},
                                    {"skill_summon_pet_cooltime", 1000},
                                    {"skill_summon_pet_cooltime_end", 0},
                                    {"skill_dash_cooltime", 3000},
                                    {"skill_dash_cooltime_end", 0},
                                    {"skill_dash_pos_x_start", 350},
                                    {"move_pos_x_end", 0},
                                    {"move_pos_y_end", 0},
                                    {"body_scale_x", 1},
                                    {"body_scale_y", 1},
                                    {"body_pos_x", 0},
                                    {"body_pos_y", -50}};
        battle::SpriteData body;
        body.filename = "entity_rabbit_bullrabbit";
        // Attack, idle, move and dash share the same frames and differ in name and sound, so
        // onBodyMotion has to tell them apart by name.
        body.motion = {{"attack", "move", 1, {}, "rabbit_dead.wav"},
                       {"idle", "move", 1},
                       {"move", "move", 1},
                       {"dash", "move", 1, {}, "rabbitboss_skill.wav"},
                       {"death", "body", 1, {}, "rabbitboss_dead.wav"},
                       {"head", "head", 1}};
        body.xSize = 60;
        body.ySize = 80;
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

const BossEffectVersion& ZombieRabbitBullKing::effectVersion() const {
    return bossEffectVersion("zombierabbitbullking");
}

// The body also has idle and death motions, but they are refused here.
bool ZombieRabbitBullKing::playsMotion(const std::string& name) const {
    return name == "attack" || name == "move" || name == "dash";
}

// Summoning leaves the turn open, a dash ends it, and a hop is what remains. The held reference
// keeps the king valid if the summon's report removes it.
void ZombieRabbitBullKing::decide() {
    if (!group) return;
    auto hold = shared();
    const double t = selfTime();
    if (cooldownDue("skill_summon_pet", t)) {
        startCooldown("skill_summon_pet", t);
        report("summonPet");
        if (!alive() || !isAlive()) return;
    }
    // The charge ends at x 100, so it starts only from beyond 350. Closer in, the king hops and
    // the dash stays due until it is far enough away.
    if (group->x > tuning("skill_dash_pos_x_start", 350) && cooldownDue("skill_dash", t)) {
        startCooldown("skill_dash", t);
        showEffectAttackReady(*this, {0, 0});
        doShowEffectShockWave(*this, effectVersion());
        action(ActionEvent{"dash"});
        return;
    }
    // Stored before "move" is played, because the first frame of that motion starts the hop.
    setTuning("move_pos_x_end", static_cast<double>(battle::randomInt(120, 450)));
    setTuning("move_pos_y_end", static_cast<double>(battle::randomInt(70, 250)));
    action(ActionEvent{"move"});
}

// Slides the king to x 100 on the row the heroine has at this moment; she is not followed
// afterwards. Without a living heroine it keeps its own row.
void ZombieRabbitBullKing::charge() {
    if (!group) return;
    const int f = dashFrame_;
    auto heroine = chase();
    platform::TransitionParams p;
    p.x = 100;
    p.y = heroine && heroine->alive() && heroine->base() ? heroine->base()->y : group->y;
    // A later start makes a shorter charge: frames 2 to 4 give 600 ms, frame 5 gives 500 and frame
    // 8 gives 200.
    p.time = 1000 - std::max(100.0 * f, 400.0);
    p.easing = platform::Easing::Linear;
    std::weak_ptr<battle::Actor> weak = shared();
    p.onStart = [weak] {
        // The weak pointer is of the base type, and the cast is needed to reach the king's own
        // effectVersion.
        auto self = std::dynamic_pointer_cast<ZombieRabbitBullKing>(weak.lock());
        if (self && self->alive() && self->isAlive())
            doShowEffectShockWave(*self, self->effectVersion());
    };
    // The blow starts when the slide is over, whatever frame the dash motion has reached by then.
    p.onComplete = [weak] {
        if (auto self = weak.lock()) self->action(ActionEvent{"attack"});
    };
    transition(std::move(p));
}

bool ZombieRabbitBullKing::onBodyMotion(const std::string& motion, int frame,
                                        const std::string& phase) {
    if (motion == "move") {
        if (frame == 1 && phase == "began") hop({}, {});
        // The landing plays idle; the motion's own end leads nowhere.
        return true;
    }
    if (motion == "dash") {
        // The draw starts at 2, so the charge cannot begin on the frame that draws it.
        if (frame == 1 && phase == "began")
            dashFrame_ = static_cast<int>(battle::randomInt(2, 8));
        // The charge replaces the effect and the report for this one event. The other events of
        // the dash pass on to the lines below, so the dash can strike along the way.
        if (frame == dashFrame_ && phase == "next") {
            charge();
            return true;
        }
        doShowEffectDash(*this, effectVersion());
        if (alive() && isAlive()) report("moveAttack");
        // A charge outlasting the motion holds the king until the blow.
        return true;
    }
    if (motion == "attack") {
        // The blow is reported as the motion begins. Later events are kept here except the exit,
        // which goes back to the caller.
        if (phase == "began") {
            report("attack");
            return true;
        }
        return phase != "exit";
    }
    return false;
}

}  // namespace enemies
