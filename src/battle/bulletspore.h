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
    // Where the spore is now, by its flight's progress: timers run before transitions in a
    // frame, so the drawn x would be a frame old.
    double currentX() const;
    ProjectilePoint direction_{1, 1};
    ProjectilePoint from_, to_;
};

}  // namespace battle
