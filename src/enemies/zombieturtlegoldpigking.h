#pragma once
// The Gold Pig King, a gold boss of the later stages: it calls five gold defenders once,
// creeps left shaking the ground, and walks off the field to the right once its guards are
// down to two.
#include "enemies/zombieturtlesobukking.h"

namespace enemies {

class ZombieTurtleGoldPigKing : public TurtleKing {
  public:
    static const battle::ClassData& classData();
    const BossEffectVersion& effectVersion() const override;
    void onNew(const battle::ActorParams& params) override;

  protected:
    bool playsMotion(const std::string& name) const override;
    void onIdleEvent() override;
    void decide() override;
    void quakeShockWave() override;
};

}  // namespace enemies
