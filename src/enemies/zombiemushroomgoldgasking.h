#pragma once
// The Gold Gas King, a gold boss of the later stages: the gas kings' design in a gold aura,
// switching every five seconds between a gold phase (gold smoke, hits pay gold) and a green
// one (mushroom smoke, no gold).
#include "enemies/zombiemushroomgasking.h"

namespace enemies {

class ZombieMushroomGoldGasKing : public GasKing {
  public:
    static const battle::ClassData& classData();
    const BossEffectVersion& effectVersion() const override;
    void onNew(const battle::ActorParams& params) override;

  protected:
    const Tuning& gasTuning() const override;
    bool reportsHitSource() const override { return true; }
};

}  // namespace enemies
