#pragma once
// The kings' power wave: a wave that rolls to the heroine's x and is tested on arrival.
#include "battle/projectile.h"

namespace battle {

class BulletPowerWave : public BossProjectile {
  public:
    static const ClassData& classData();

  protected:
    void launch() override;
    void onSprite(const std::string& name, ActionSprite& sprite,
                  foundation::NotifyEvent& event) override;
    void onNew(const ActorParams& params) override;
};

}  // namespace battle
