#pragma once
// The Ground King's axe: thrown in a spinning arc to its mark, tested once on landing.
#include "battle/projectile.h"

namespace battle {

class BulletAxe : public BossProjectile {
  public:
    static const ClassData& classData();

  protected:
    void launch() override;
    void onSprite(const std::string& name, ActionSprite& sprite,
                  foundation::NotifyEvent& event) override;
    void onNew(const ActorParams& params) override;
};

}  // namespace battle
