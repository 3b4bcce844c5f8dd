#pragma once
// A ground aura running to its lane's end, cracking the ground as it goes; tested on arrival.
#include "battle/projectile.h"

namespace battle {

class BulletEarthquake : public BossProjectile {
  public:
    static const ClassData& classData();

  protected:
    void launch() override;
    void onSprite(const std::string& name, ActionSprite& sprite,
                  foundation::NotifyEvent& event) override;
    void onNew(const ActorParams& params) override;

  public:
    void doShowEffectShockWave(double x, double y);
    void doShowEffectAura(double x, double y);
    void doShowEffectGroundCrash(double x, double y);
};

}  // namespace battle
