#pragma once
// The gas kings' spore: a shot that carries on past its aim by a third of its flight,
// reporting every 200 ms while it is still on the screen.
#include "battle/projectile.h"

namespace battle {

class BulletSpore : public BossProjectile {
  public:
    static const ClassData& classData();

  protected:
    void launch() override;
    void onSprite(const std::string& name, ActionSprite& sprite,
                  foundation::NotifyEvent& event) override;
    void onNew(const ActorParams& params) override;

  private:
    void repeatHits();
    ProjectilePoint direction_{1, 1};
};

}  // namespace battle
