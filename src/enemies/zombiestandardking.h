#pragma once
// The Standard King, a final boss of the first stages: it hops about the field, keeps calling
// standard zombies, calls ghouls right of x 200, strikes with a power wave left of it, and
// right of x 300 charges to x 100 and strikes there.
#include "enemies/bossactor.h"

namespace enemies {

class ZombieStandardKing : public BossActor {
  public:
    static const battle::ClassData& classData();
    const BossEffectVersion& effectVersion() const override;

  protected:
    bool aliveInActorState() const override { return true; }
    bool playsMotion(const std::string& name) const override;
    void decide() override;
    bool onBodyMotion(const std::string& motion, int frame, const std::string& phase) override;
    std::string damageSound() const override { return "standardboss_damaged.wav"; }

  private:
    void rush();
};

}  // namespace enemies
