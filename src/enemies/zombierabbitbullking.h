#pragma once
// The Rabbit Bull King, a final boss of the first stages: it hops about the right of the field
// calling rabbits, and right of x 350 charges along the heroine's row, trampling every enemy
// in its way, and ends the charge with a blow.
#include "enemies/bossactor.h"

namespace enemies {

class ZombieRabbitBullKing : public BossActor {
  public:
    static const battle::ClassData& classData();
    const BossEffectVersion& effectVersion() const override;

  protected:
    bool playsMotion(const std::string& name) const override;
    void decide() override;
    bool onBodyMotion(const std::string& motion, int frame, const std::string& phase) override;
    std::string damageSound() const override { return "rabbitboss_damaged.wav"; }

  private:
    void charge();
    // The dash frame that starts the charge, drawn at the dash's first frame.
    int dashFrame_ = 0;
};

}  // namespace enemies
