#pragma once
// The Rabbit Rich King, a gold boss of every stage: it hops about inside its gold aura calling
// rabbits, and each hop sends a shockwave at take-off and at landing that kills every other
// enemy it touches and wears the king itself down.
#include "enemies/bossactor.h"

namespace enemies {

class ZombieRabbitRichKing : public BossActor {
  public:
    static const battle::ClassData& classData();
    const BossEffectVersion& effectVersion() const override;
    void onNew(const battle::ActorParams& params) override;

  protected:
    bool playsMotion(const std::string& name) const override { return name == "move"; }
    bool decidesOn(const std::string& phase) const override { return phase == "exit"; }
    bool reportsHitSource() const override { return true; }
    void decide() override;
    bool onBodyMotion(const std::string& motion, int frame, const std::string& phase) override;
    std::string damageSound() const override { return "rabbitboss_damaged.wav"; }
};

}  // namespace enemies
