/*
 * Runs a boss that lives in a loop of hops. When a motion's exit lets the king decide, decide()
 * calls pets if that cooldown is due, stores a random landing point in the tuning values and
 * orders "move". The first frame of that motion then starts the hop, whose two callbacks report
 * the shockwaves.
 */
#include "enemies/zombierabbitrichking.h"

#include "battle/services.h"
#include "enemies/zombiecommonfunction.h"

namespace enemies {

using battle::ActionEvent;

const battle::ClassData& ZombieRabbitRichKing::classData() {
    static const battle::ClassData data = [] {
        battle::ClassData d;
        d.name = "zombierabbitrichking";
        d.base = &battle::ClassData::actor();
        d.make = [] { return std::make_shared<ZombieRabbitRichKing>(); };
        d.code = "MST_RBOSS_GRABBIT";
        d.model = battle::StatBlock{{"attack_range", 100},
                                    {"move_speed", 400},
                                    {"move_delta", 30},
                                    {"move_delta_gap", 5},
                                    {"anti_knockback", 100},
                                    {"force_damage_percent", 1},
                                    {"skill_summon_pet_cooltime", 1000},
                                    {"skill_summon_pet_cooltime_end", 0},
                                    {"move_pos_x_end", 0},
                                    {"move_pos_y_end", 0},
                                    {"body_scale_x", 1.5},
                                    {"body_scale_y", 1.5},
                                    {"body_pos_x", 0},
                                    {"body_pos_y", -50}};
        battle::SpriteData body;
        body.filename = "entity_rabbit_richking";
        body.motion = {{"idle", "move", 1},
                       {"move", "move", 1, {}, "skill_jump.wav"},
                       {"death", "body", 1, {}, "rabbitboss_dead.wav"},
                       {"head", "head", 1}};
        body.xSize = 80;
        body.ySize = 100;
        d.spriteData = body;
        const auto record = oneMotionSprite;
        d.sprites["effectGoldSpriteData"] = record("effect_gold_back", {"effect", "back", 0});
        d.sprites["bloodEffectSpriteData"] = record("entity_boss_die", {"blood", "blood", 1});
        return d;
    }();
    return data;
}

const BossEffectVersion& ZombieRabbitRichKing::effectVersion() const {
    return bossEffectVersion("zombierabbitrichking");
}

// The base has to run first, since model and body_ are only looked at after it; the gold aura is
// put up only for a king that has a body.
void ZombieRabbitRichKing::onNew(const battle::ActorParams& params) {
    BossActor::onNew(params);
    if (model) model->state.indemnityGoldType = "goldking";
    if (body_) doEffectGold(*this, effectVersion(), {0, -10});
}

void ZombieRabbitRichKing::decide() {
    if (!group) return;
    // The reports below can end in the king's removal, so this reference keeps the object valid
    // until the method returns.
    auto hold = shared();
    const double t = selfTime();
    if (cooldownDue("skill_summon_pet", t)) {
        // The cooldown starts before the report, so a decision reached from inside the report
        // would not call a second time. The check after it stops a king that died of the call from
        // hopping on.
        startCooldown("skill_summon_pet", t);
        report("summonPet");
        if (!alive() || !isAlive()) return;
    }
    // The landing point is drawn afresh for each hop, x from 120 to 450 and y from 50 to 260, and
    // has to be stored before "move" is ordered because the hop starts from that motion.
    setTuning("move_pos_x_end", static_cast<double>(battle::randomInt(120, 450)));
    setTuning("move_pos_y_end", static_cast<double>(battle::randomInt(50, 260)));
    action(ActionEvent{"move"});
}

bool ZombieRabbitRichKing::onBodyMotion(const std::string& motion, int frame,
                                        const std::string& phase) {
    // False leaves the other motions to BossActor; true means the hop has been dealt with here.
    if (motion != "move") return false;
    if (frame == 1 && phase == "began") {
        // Either shockwave may kill the king; a dead king's landing does nothing.
        auto shake = [](BossActor& k) { k.report("moveAttack"); };
        // The same callback serves both moments of the hop, so each shockwave is reported in the
        // same way.
        hop(shake, shake);
    }
    return true;
}

}  // namespace enemies
