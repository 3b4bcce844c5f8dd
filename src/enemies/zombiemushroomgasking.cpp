/*
 * Runs the fight of the two gas kings: a shared class record, one decision routine and the
 * handling of the body's frames. A decision may summon, may flip the phase, and then picks one
 * deed by cooldown and position. The deed's motion comes back through onBodyMotion, which shows
 * the effects and reports the shot on a set frame. Targets, cooldowns and the row shot's counters
 * are kept as named tuning values, so one step leaves them there for the next.
 */
#include "enemies/zombiemushroomgasking.h"

#include "battle/services.h"
#include "enemies/zombiecommonfunction.h"

namespace enemies {

using battle::ActionEvent;

namespace {
constexpr double kPetCooltime = 2000;
constexpr double kSmokeCooltime = 5000;
constexpr double kPhaseCooltime = 5000;
constexpr double kShotXMax = 480;
constexpr double kAdvanceXMin = 200;
constexpr double kDriftY = 150;
constexpr double kRunAwayStep = 50;
}  // namespace

// Builds what the kings share. The record comes back without a make function, which each king's
// classData has to add. The gold flag adds the phase clock, the gold smoke's motion and the aura's
// sprite, and leaves the ready flash silent.
battle::ClassData GasKing::classRecord(const std::string& module, const std::string& code,
                                       const std::string& sheet, double columnCooltime,
                                       double rowCooltime, bool gold) {
    battle::ClassData d;
    d.name = "zombiemushroomgasking";  // both kings carry it; the actor table keys them apart
    (void)module;
    d.base = &battle::ClassData::actor();
    d.code = code;
    // Each cooldown is a pair of keys, the length and its end, and decide names the pair by its
    // common stem, such as "attack_row_shot". A new deed needs both keys under one stem.
    battle::StatBlock model{{"anti_knockback", 100},
                            {"skill_spawn_pet_cooltime", kPetCooltime},
                            {"skill_spawn_pet_cooltime_end", 0},
                            {"attack_mushroom_smoke_shot_cooltime", kSmokeCooltime},
                            {"attack_mushroom_smoke_shot_cooltime_end", 0},
                            {"attack_gold_smoke_shot_cooltime", kSmokeCooltime},
                            {"attack_gold_smoke_shot_cooltime_end", 0},
                            {"attack_column_shot_cooltime", columnCooltime},
                            {"attack_column_shot_cooltime_end", 0},
                            {"attack_column_shot_condition_pos_x_max", kShotXMax},
                            {"attack_row_shot_cooltime", rowCooltime},
                            {"attack_row_shot_cooltime_end", 0},
                            {"attack_row_shot_combo_min", 5},
                            {"attack_row_shot_combo_max", 7},
                            {"attack_row_shot_combo_turn_now", 0},
                            {"attack_row_shot_combo_turn_max", 0},
                            {"attack_row_shot_condition_pos_x_max", kShotXMax},
                            {"move_pos_detination_x", kAdvanceXMin},
                            {"move_pos_detination_y", kDriftY},
                            {"moveRunAway_pos_detination_y", kDriftY},
                            {"move_pos_x_end", 0},
                            {"move_pos_y_end", 0},
                            {"body_scale_x", 1.2},
                            {"body_scale_y", 1.2},
                            {"action_oneturn_cooltime", 1000}};
    if (gold) {
        model.set("skill_changeFeature_cooltime", kPhaseCooltime);
        model.set("skill_changeFeature_cooltime_end", 0.0);
        model.set("force_damage_percent", 1.0);
    }
    d.model = model;
    battle::SpriteData body;
    body.filename = sheet;
    body.motion = {{"idle", "standby", 0},
                   {"move", "move", 1},
                   {"death", "die", 1, {}, "mushroomboss_dead.wav"},
                   {"attackRowShot", "attack", 1, {}, "mushroomboss_skill.wav"},
                   {"attackColumnShot", "attack", 1, {}, "mushroomboss_skill.wav"},
                   {"attackMushroomSmokeShot", "attack", 1, {}, "skill_infection.wav"}};
    // Only the gold king gets this motion, and playsMotion looks for it on the body, so the other
    // king refuses the deed.
    if (gold) body.motion.push_back({"attackGoldSmokeShot", "attack", 1, {}, "mushroomboss_skill.wav"});
    body.xSize = 80;
    body.ySize = 120;
    d.spriteData = body;
    const auto record = oneMotionSprite;
    // Only the Mushroom Gas King's flash sounds.
    battle::MotionRow ready{"attackReady", "ready", 1};
    if (!gold) ready.sound = "mushroomboss_skill.wav";
    d.sprites["effectAttackReadySpriteData"] = record("entity_boss_standby", ready);
    d.sprites["effectShockWaveSpriteData"] = record("effect_shockwave", {"effect", "shockwave", 1});
    d.sprites["bloodEffectSpriteData"] = record("entity_boss_die", {"blood", "blood", 1});
    if (gold) d.sprites["effectGoldSpriteData"] = record("effect_gold_back", {"effect", "back", 0});
    return d;
}

bool GasKing::playsMotion(const std::string& name) const {
    // A deed without a motion of its own (the Mushroom Gas King's gold smoke, the pause's
    // "moveRunAway") is ignored, and the king goes on in idle.
    return name != "death" && name != "hit" && body_ && body_->hasMotion(name);
}

// Feature and gold type change together, so hits pay gold only in the gold phase. Any feature
// other than "gold", even an unset one, turns to gold.
void GasKing::flipPhase() {
    if (!model) return;
    if (model->state.feature == std::optional<std::string>("gold")) {
        model->state.feature = "elite";
        model->state.indemnityGoldType.reset();
    } else {
        model->state.feature = "gold";
        model->state.indemnityGoldType = "goldking";
    }
}

// Summoning and the phase flip do not use up the turn; after them exactly one branch of the chain
// runs. The order of the branches is the priority: smoke, column shot, row shot, advance, pause.
// Moving a branch changes which deed wins when several cooldowns are due together.
void GasKing::decide() {
    if (!group || !model) return;
    // Reporting can lead to the king's removal, so this reference keeps the object valid until the
    // method returns.
    auto hold = shared();
    const double t = selfTime();
    if (cooldownDue("skill_spawn_pet", t)) {
        startCooldown("skill_spawn_pet", t);
        report("summonPet");
        if (!alive() || !isAlive()) return;
    }
    const bool phases = gasTuning().phases;
    // The order of the tests matters: armFirstUse is asked only once the cooldown is due, and when
    // it answers true the flip is put off.
    if (phases && cooldownDue("skill_changeFeature", t) && !armFirstUse("skill_changeFeature", t)) {
        startCooldown("skill_changeFeature", t);
        flipPhase();
    }
    // Taken after the flip, so the new phase already decides which smoke is allowed in this turn.
    const auto& feature = model->state.feature;
    const double x = group->x;
    // The cooldown starts when the deed is chosen, not when its shot is reported, and counts from
    // the time read at the top.
    auto deed = [&](const std::string& skill, const std::string& name) {
        startCooldown(skill, t);
        doOneActionCooltime(name);
    };
    // Without phases the feature is not looked at, and both smokes depend on their cooldowns
    // alone. With phases, "elite" allows this one and "gold" the next.
    if (cooldownDue("attack_mushroom_smoke_shot", t) &&
        (!phases || feature == std::optional<std::string>("elite"))) {
        deed("attack_mushroom_smoke_shot", "attackMushroomSmokeShot");
    } else if (cooldownDue("attack_gold_smoke_shot", t) &&
               (!phases || feature == std::optional<std::string>("gold"))) {
        // From here on a king at x 480 or beyond has no shot to choose, so it falls through to the
        // advance.
        deed("attack_gold_smoke_shot", "attackGoldSmokeShot");
    } else if (x < tuning("attack_column_shot_condition_pos_x_max", kShotXMax) &&
               cooldownDue("attack_column_shot", t)) {
        deed("attack_column_shot", "attackColumnShot");
    } else if (x < tuning("attack_row_shot_condition_pos_x_max", kShotXMax) &&
               cooldownDue("attack_row_shot", t)) {
        deed("attack_row_shot", "attackRowShot");
    } else if (x > tuning("move_pos_detination_x", kAdvanceXMin)) {
        // From x 300 the target is 270 with a step of 30 and 285 with a step of 15. The limit is
        // tested before the step, so from 210 a step of 30 still aims at 180; a king at 200 or
        // less pauses instead.
        setTuning("move_pos_x_end", x - gasTuning().advanceStep);
        setTuning("move_pos_y_end", tuning("move_pos_detination_y", kDriftY));
        doOneActionCooltime("move");
    } else {
        // The pause names a retreat that neither king has: it stays in idle.
        setTuning("move_pos_x_end", x + kRunAwayStep);
        setTuning("move_pos_y_end", tuning("moveRunAway_pos_detination_y", kDriftY));
        doOneActionCooltime("moveRunAway");
    }
}

// Moves by half of what is left to the stored target, given as an offset and not as a place. At x
// 300 with the target 270 the offset is -15; at y 200 with the target 150 it is -25, so repeated
// advances draw the king towards that row.
void GasKing::advance() {
    if (!group) return;
    platform::TransitionParams p;
    p.delta = true;
    p.x = (tuning("move_pos_x_end") - group->x) / 2;
    p.y = (tuning("move_pos_y_end") - group->y) / 2;
    p.time = gasTuning().advanceMs;
    // The callback may run after the king has died or gone, so it holds a weak pointer and checks
    // before asking for idle.
    std::weak_ptr<battle::Actor> weak = shared();
    p.onComplete = [weak] {
        auto self = weak.lock();
        if (self && self->alive() && self->isAlive()) self->action(ActionEvent{"idle"});
    };
    transition(std::move(p));
}

// One row shot is the same motion replayed. The count starts at 0 and is compared at the end of a
// pass before it is raised, so a drawn maximum of 5 gives six passes and 7 gives eight.
bool GasKing::rowShotPass(int frame, const std::string& phase) {
    if (phase == "began" && frame == 1) {
        if (tuning("attack_row_shot_combo_turn_now") == 0) {
            setTuning("attack_row_shot_combo_turn_max",
                      static_cast<double>(battle::randomInt(
                          static_cast<std::int64_t>(tuning("attack_row_shot_combo_min", 5)),
                          static_cast<std::int64_t>(tuning("attack_row_shot_combo_max", 7)))));
        } else if (body_) {
            // Replays skip the opening frames and land on 3, still ahead of frame 4, where the
            // shot is reported.
            body_->setFrame(3);
        }
    } else if (frame == 4 && phase == "next") {
        report("attackRowShot");
    } else if (phase == "exit" || phase == "loop") {
        const double now = tuning("attack_row_shot_combo_turn_now");
        if (now >= tuning("attack_row_shot_combo_turn_max")) {
            // Both counters go back to zero before idle, because a count of 0 is what makes the
            // next row shot draw a new maximum.
            setTuning("attack_row_shot_combo_turn_now", 0);
            setTuning("attack_row_shot_combo_turn_max", 0);
            action(ActionEvent{"idle"});
        } else {
            // Raised before the replay: the new pass reads the count at its first frame and would
            // draw the maximum again if it still found 0.
            setTuning("attack_row_shot_combo_turn_now", now + 1);
            action(ActionEvent{"attackRowShot"});
        }
    }
    return true;
}

// True means the event is dealt with here, false leaves it to the caller. The shots give up only
// their exit, while the row shot keeps its own because it decides there whether to repeat.
bool GasKing::onBodyMotion(const std::string& motion, int frame, const std::string& phase) {
    if (motion == "move") {
        if (frame == 1 && phase == "began") advance();
        // The motion's exit is swallowed too, since the advance's completion is what brings the
        // king back to idle.
        return true;
    }
    if (motion == "attackRowShot") return rowShotPass(frame, phase);
    const bool smoke = motion == "attackMushroomSmokeShot" || motion == "attackGoldSmokeShot";
    if (smoke || motion == "attackColumnShot") {
        if (phase == "exit") return false;
        if (frame == 1 && phase == "began") {
            // The flash comes on the first frame and the shot on the fourth, which gives the
            // player a warning. Smokes show it 20 lower than the column shot.
            showKeyed("effectAttackReady", -30, smoke ? -10 : -30);
        } else if (frame == 4 && phase == "next") {
            if (smoke) showKeyed("effectShockWave", 0, 5);
            // The motion's name is also the name reported, so renaming a motion changes what the
            // listener receives.
            if (alive() && isAlive()) report(motion);
        }
        return true;
    }
    return false;
}

const battle::ClassData& ZombieMushroomGasKing::classData() {
    static const battle::ClassData data = [] {
        // The two numbers are the column and row shot cooldowns, 4000 and 8000 here; the gold king
        // passes 3000 and 6000.
        battle::ClassData d = classRecord("zombiemushroomgasking", "MST_BOSS_MUSHROOM",
                                          "entity_mushroom_gasking", 4000, 8000, false);
        d.make = [] { return std::make_shared<ZombieMushroomGasKing>(); };
        return d;
    }();
    return data;
}

const BossEffectVersion& ZombieMushroomGasKing::effectVersion() const {
    return bossEffectVersion("zombiemushroomgasking");
}

const GasKing::Tuning& ZombieMushroomGasKing::gasTuning() const {
    // An advance aims 30 to the left over 500 ms, with no phases. The object is static because a
    // reference to it is returned.
    static constexpr Tuning t{30, 500, false};
    return t;
}

}  // namespace enemies
