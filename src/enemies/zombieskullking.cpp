/*
 * Drives a boss that drifts until it is nearly spent and then throws itself across the field. Each
 * pass through decide() takes the first case that ends the matter, death off the field or the last
 * dash, and otherwise handles the two skull skills before choosing the next point of the drift.
 * The "move" motion's events call step(), which leads to more moves or to idle, while "dash"
 * starts finalDash(). Damage taken, cooldowns and the target point are shared through the model's
 * values, and the move counter gives the angle of the drift.
 */
#include "enemies/zombieskullking.h"

#include <cmath>
#include <vector>

#include "battle/services.h"
#include "enemies/zombiecommonfunction.h"
#include "platform/easing.h"

namespace enemies {

using battle::ActionEvent;

const battle::ClassData& ZombieSkullKing::classData() {
    static const battle::ClassData data = [] {
        battle::ClassData d;
        d.name = "zombieskullking";
        d.base = &battle::ClassData::actor();
        d.make = [] { return std::make_shared<ZombieSkullKing>(); };
        d.code = "MST_RBOSS_SKULL";
        d.model = battle::StatBlock{{"attack_range", 100},
                                    {"move_speed", 400},
                                    {"move_delta", 30},
                                    {"move_delta_gap", 5},
                                    {"anti_knockback", 100},
                                    {"force_damage_percent", 1},
                                    {"move_pos_x_end", 0},
                                    {"move_pos_y_end", 0},
                                    {"skill_summon_pet_cooltime", 2000},
                                    {"skill_summon_pet_cooltime_end", 0},
                                    {"skill_pet_dash_cooltime", 5000},
                                    {"skill_pet_dash_cooltime_end", 0},
                                    {"death_pos_x_max", -100},
                                    {"body_scale_x", 1},
                                    {"body_scale_y", 1},
                                    {"body_pos_x", 0},
                                    {"body_pos_y", -50}};
        battle::ActorState state;
        battle::EffectData effect;
        effect.filename = "entity_skull";
        effect.motion = battle::MotionRow{"effect", "attack", 1, {}, "skull_dead.wav"};
        state.effect = effect;
        d.state = state;
        battle::SpriteData body;
        body.filename = "entity_skullking";
        // The sheet's attack frames carry no sequence name, so the sprite keeps no "attack"
        // row and the blow leaves the body in its dash.
        body.motion = {{"attack", "attack", 1, {}, "skull_attack.wav"},
                       {"idle", "standby", 1},
                       {"move", "standby", 0},
                       {"death", "die", 1, {}, "skullboss_dead.wav"},
                       {"intro", "intro", 1},
                       {"summonPet", "ready", 1, {}, "skull_attack.wav"},
                       {"dash", "ready", 0, {}, "skullboss_skill.wav"}};
        body.xSize = 100;
        body.ySize = 80;
        d.spriteData = body;
        battle::SpriteData dash;
        dash.filename = "effect_charge";
        dash.motion = {{"effect", "back", 0}};
        d.sprites["effectDashSpriteData"] = dash;
        return d;
    }();
    return data;
}

const BossEffectVersion& ZombieSkullKing::effectVersion() const {
    return bossEffectVersion("zombieskullking");
}

void ZombieSkullKing::onNew(const battle::ActorParams& params) {
    BossActor::onNew(params);
    if (model) model->state.indemnityGoldType = "goldking";
}

bool ZombieSkullKing::playsMotion(const std::string& name) const {
    return name == "intro" || name == "move" || name == "summonPet" || name == "dash";
}

// "attack" is caught here because playsMotion does not list it. The blow is reported first, and
// the motion is played only if the king survived the report, so it cannot replace the death
// motion.
battle::ActionResult ZombieSkullKing::action(const ActionEvent& event) {
    if (event.name == "attack") {
        if (!alive() || !body_ || !isAlive()) return std::nullopt;
        auto hold = shared();
        report("attack");
        if (alive() && isAlive()) play("attack");
        return std::nullopt;
    }
    return BossActor::action(event);
}

// The king is only hidden at this point; nothing here removes it.
void ZombieSkullKing::onDeathEnded() {
    if (group) group->isVisible = false;
}

// Does nothing for a king already dead, so a reward settled by an ordinary death stays as it was.
// The reward is cleared before the order, so that whoever handles the death finds none.
void ZombieSkullKing::dieWithoutDrop() {
    if (!alive() || !isAlive() || !model) return;
    model->state.indemnity = battle::Indemnity::none();
    action(ActionEvent{"death"});
}

// An order to a pet may change the group while it is being walked, which would break the loop;
// hence the list. The weak references let a skull that vanishes in the meantime be skipped.
void ZombieSkullKing::petsDash() {
    std::vector<std::weak_ptr<battle::Actor>> listed;
    for (const auto& [base, pet] : pets.summonPetGroup) listed.push_back(pet);
    for (const auto& weak : listed)
        if (auto pet = weak.lock(); pet && pet->alive()) pet->action(ActionEvent{"dash"});
}

void ZombieSkullKing::decide() {
    if (!group || !model) return;
    // Reports and orders to the pets can lead to the king's removal, so a reference is held for
    // the whole decision.
    auto hold = shared();
    if (group->x < tuning("death_pos_x_max", -100)) {
        // A king that died here calls nothing more: no sweep would clear what came after.
        dieWithoutDrop();
        return;
    }
    const double t = selfTime();
    const double health = tuning("health");
    // Spent means at least 98 percent of the health taken: with 1000 health, from 980 damage on.
    // The skulls are sent ahead, and the return ends the drift for good.
    if (model->state.health_damage >= health - health * 2 / 100) {
        petsDash();
        if (alive() && isAlive()) play("dash");
        return;
    }
    // Both conditions have to hold before the cooldown starts, so one that is due simply waits
    // until a sixth skull is there.
    if (cooldownDue("skill_pet_dash", t) && pets.summonPetCountNow.value_or(0) > 5) {
        startCooldown("skill_pet_dash", t);
        petsDash();
        if (!alive() || !isAlive()) return;
    }
    if (cooldownDue("skill_summon_pet", t)) {
        startCooldown("skill_summon_pet", t);
        play("summonPet");
        // Calling costs the king health and may kill it, so the check that follows keeps the
        // drift's "move" from replacing a death motion.
        report("summonPet");
        if (!alive() || !isAlive()) return;
    }
    ++moveCount_;
    const double n = static_cast<double>(moveCount_);
    // The count is an angle in radians, so a round takes a little over six points. Count 1 gives
    // about (392, 204) and count 2 about (395, 108); x stays within 300 to 400 and y within 50 to
    // 250.
    setTuning("move_pos_x_end", 350 + 50 * std::sin(n));
    setTuning("move_pos_y_end", 150 + 100 * std::cos(n));
    play("move");
}

// Moves towards the stored target for 250 and then plays "move" again, which brings the next step.
// Arrival is judged from the position before this step, within 30 in x and 15 in y, and the small
// rest of the way is still covered while idle starts.
void ZombieSkullKing::step() {
    if (!group) return;
    const double x = group->x, y = group->y;
    const double tx = tuning("move_pos_x_end"), ty = tuning("move_pos_y_end");
    const double near = tuning("move_delta", 30);
    const bool arrived = tx > x - near && tx < x + near && ty > y - near / 2 && ty < y + near / 2;
    if (arrived) play("idle");
    const double dx = std::floor(std::abs(tx - x)), dy = std::floor(std::abs(ty - y));
    const double sx = dx < near ? 1 : std::floor(dx / near);
    const double sy = dy < near / 2 ? 1 : std::floor(dy / (near / 2));
    // The way is divided only when the height needs more shares than the width. For 60 by 90 the
    // shares are 2 and 6, so this step moves 10 by 15; for 90 by 30 they are 3 and 2, and the
    // whole way is covered at once.
    const double n = sx < sy ? sy : 1;
    platform::TransitionParams p;
    p.delta = true;
    p.x = (tx > x ? 1 : -1) * dx / n;
    p.y = (ty > y ? 1 : -1) * dy / n;
    p.time = 250;
    p.easing = platform::Easing::Linear;
    std::weak_ptr<battle::Actor> weak = shared();
    p.onComplete = [weak, arrived] {
        auto self = std::dynamic_pointer_cast<ZombieSkullKing>(weak.lock());
        // After an arrival the idle motion is already playing, and a "move" here would cut it off
        // before the king could decide again.
        if (!arrived && self && self->alive() && self->isAlive()) self->play("move");
    };
    transition(std::move(p));
}

// Flies to x 200, strikes, then leaves to the left and dies there. The first leg takes longer from
// further away: from x 400 it is 150 * (1 + 3) = 600. Neither leg names a y, so the king stays in
// its row.
void ZombieSkullKing::finalDash() {
    if (!group) return;
    platform::TransitionParams in;
    in.x = 200;
    in.time = 150 * (1 + std::abs(group->x - 100) / 100);
    in.easing = platform::Easing::Linear;
    std::weak_ptr<battle::Actor> weak = shared();
    in.onComplete = [weak] {
        auto self = std::dynamic_pointer_cast<ZombieSkullKing>(weak.lock());
        // The king may have been killed during the flight, and then neither blow nor exit follows.
        // The same check after the blow covers a king that its own attack finished off.
        if (!self || !self->alive() || !self->isAlive()) return;
        self->action(ActionEvent{"attack"});
        if (!self->alive() || !self->isAlive()) return;
        platform::TransitionParams out;
        out.x = -200;
        out.time = 1000;
        out.easing = platform::Easing::Linear;
        out.onComplete = [weak] {
            if (auto s = std::dynamic_pointer_cast<ZombieSkullKing>(weak.lock()))
                s->dieWithoutDrop();
        };
        self->transition(std::move(out));
    };
    transition(std::move(in));
}

bool ZombieSkullKing::onBodyMotion(const std::string& motion, int, const std::string& phase) {
    if (motion == "move") {
        step();
        return true;
    }
    if (motion == "dash") {
        // "began" comes once and starts the flight; the later events of the repeating motion only
        // show the charge effect, so the flight is not started over.
        if (phase == "began")
            finalDash();
        else
            doShowEffectDash(*this, effectVersion());
        return true;
    }
    // "summonPet" is replaced by the move at once; "intro" ends in idle.
    return false;
}

}  // namespace enemies
