#pragma once
// A shockwave that stands where it is made for its time; tested once, when it starts.
#include "battle/projectile.h"

namespace battle {

class BulletShockWave : public BossProjectile {
  public:
    static const ClassData& classData();

  protected:
    void launch() override;
    void onSprite(const std::string& name, ActionSprite& sprite,
                  foundation::NotifyEvent& event) override;
    void onNew(const ActorParams& params) override;
};

}  // namespace battle
