/*
 * Runs a boss whose turns are chosen by its x on the field. `decide` first spends its single
 * summon, then ends the king, starts a quake or sets up a walk. A walk is steered through the
 * tuning values `move_pos_x_end` and `move_pos_y_end`, written here just before the move is asked
 * for and read by the base class's `walkStep` when that motion begins. The quake's timing and the
 * return to idle also come from `TurtleKing`, which calls back here through `quakeShockWave`.
 */
#include "enemies/zombieturtlegoldpigking.h"

#include "battle/services.h"
#include "enemies/zombiecommonfunction.h"

namespace enemies {

using battle::ActionEvent;

const battle::ClassData& ZombieTurtleGoldPigKing::classData() {
    static const battle::ClassData data = [] {
        battle::SpriteData body;
        body.filename = "entity_turtle_goldpigking";
        body.motion = {{"idle", "move", 0},
                       {"move", "move", 1},
                       {"attackEarthQuake", "attack", 1, {}, "skill_shockwave.wav"},
                       {"death", "body", 1, {}, "pigzombieboss_dead.wav"},
                       {"head", "stop", 1}};
        battle::ClassData d = classRecord("MST_RBOSS_GPIGZOM", body,
                                          battle::StatBlock{{"skill_summon_pet_count_max", 1},
                                                            {"skill_summon_pet_count_now", 0},
                                                            {"skill_earthquake_pos_x_min", 200},
                                                            {"skill_earthquake_pos_x_max", 500},
                                                            {"move_pos_detination_x", 200},
                                                            {"move_pos_detination_y", 150},
                                                            {"moveRunAway_pos_detination_y", 150},
                                                            {"action_death_pos_x_min", 500},
                                                            {"force_damage_percent", 1}});
        d.name = "zombieturtlegoldpigking";
        d.make = [] { return std::make_shared<ZombieTurtleGoldPigKing>(); };
        d.sprites["effectGoldSpriteData"] = oneMotionSprite("effect_gold_back", {"effect", "back", 0});
        return d;
    }();
    return data;
}

const BossEffectVersion& ZombieTurtleGoldPigKing::effectVersion() const {
    return bossEffectVersion("zombieturtlegoldpigking");
}

void ZombieTurtleGoldPigKing::onNew(const battle::ActorParams& params) {
    // The base set-up goes first, because the lines after it work on `model` and `body_`; each is
    // skipped if its object is absent.
    TurtleKing::onNew(params);
    if (model) model->state.indemnityGoldType = "goldking";
    if (body_) doEffectGold(*this, effectVersion(), {30, -30, 1.3, 1.5});
}

bool ZombieTurtleGoldPigKing::playsMotion(const std::string& name) const {
    return name == "move" || name == "attackEarthQuake";
}

void ZombieTurtleGoldPigKing::quakeShockWave() {
    if (group) doShowEffectShockWave(*this, effectVersion(), {group->x - 50, group->y + 20});
}

void ZombieTurtleGoldPigKing::onIdleEvent() {
    // The quake slows the body to 0.4 and restores it on the motion's exit; setting 1 again here
    // covers an idle reached by another way.
    if (body_) body_->setTimeScale(1);
}

void ZombieTurtleGoldPigKing::decide() {
    if (!group) return;
    // Reports and actions below hand control to other code, so this reference keeps the king in
    // memory until the turn ends.
    auto hold = shared();
    const double t = selfTime();
    const double calls = tuning("skill_summon_pet_count_now");
    if (calls < tuning("skill_summon_pet_count_max", 1)) {
        // Counted before the report, so a turn begun from inside the report already finds 1 of 1
        // and does not call again.
        setTuning("skill_summon_pet_count_now", calls + 1);
        report("summonPet");
        if (!alive() || !isAlive()) return;
    }
    const double x = group->x;
    const double y150 = tuning("move_pos_detination_y", 150);
    if (x > tuning("action_death_pos_x_min", 500)) {
        // Off the field: it ends exactly as a kill would.
        action(ActionEvent{"death"});
    } else if (x > tuning("skill_earthquake_pos_x_min", 200) &&
               x < tuning("skill_earthquake_pos_x_max", 500) && cooldownDue("skill_earthquake", t)) {
        startCooldown("skill_earthquake", t);
        action(ActionEvent{"attackEarthQuake"});
    } else if (pets.summonPetCountNow && *pets.summonPetCountNow <= 2) {
        // The retreat target is always 50 px ahead, and `walkStep` covers half of it: from x 490
        // the target is 540 and the step ends at 515, where the next turn takes the death branch.
        // A due quake is tested earlier and so delays the retreat.
        setTuning("move_pos_x_end", x + 50);
        setTuning("move_pos_y_end", tuning("moveRunAway_pos_detination_y", 150));
        doOneActionCooltime("move");
    } else if (x > tuning("move_pos_detination_x", 200)) {
        // The advance is slower than the retreat: a target 15 px to the left gives a step of 7.5
        // px. At x 200 or less, with more than two guards, no branch starts an action.
        setTuning("move_pos_x_end", x - 15);
        setTuning("move_pos_y_end", y150);
        doOneActionCooltime("move");
    }
}

}  // namespace enemies
