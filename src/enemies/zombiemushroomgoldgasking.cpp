/*
 * Sets up the gold variant of the gas king: shorter shot cooldowns, slower advances, phases
 * switched on and a gold aura, with the fight itself left to the shared base.
 */
#include "enemies/zombiemushroomgoldgasking.h"

#include "enemies/zombiecommonfunction.h"

namespace enemies {

const battle::ClassData& ZombieMushroomGoldGasKing::classData() {
    static const battle::ClassData data = [] {
        battle::ClassData d = classRecord("zombiemushroomgoldgasking", "MST_RBOSS_GMUSHROOM",
                                          "entity_mushroom_goldgasking", 3000, 6000, true);
        d.make = [] { return std::make_shared<ZombieMushroomGoldGasKing>(); };
        return d;
    }();
    return data;
}

const BossEffectVersion& ZombieMushroomGoldGasKing::effectVersion() const {
    return bossEffectVersion("zombiemushroomgoldgasking");
}

// The base call comes first because the model and body tested below are its work. Feature and gold
// type start as the pair flipPhase expects, so the first flip leads to "elite".
void ZombieMushroomGoldGasKing::onNew(const battle::ActorParams& params) {
    GasKing::onNew(params);
    if (model) {
        model->state.feature = "gold";
        model->state.indemnityGoldType = "goldking";
    }
    if (body_) doEffectGold(*this, effectVersion(), {0, -20});
}

const GasKing::Tuning& ZombieMushroomGoldGasKing::gasTuning() const {
    static constexpr Tuning t{15, 1000, true};
    return t;
}

}  // namespace enemies
