#pragma once
// A drifting tinted cloud, tested when it starts and on arrival; its makers test what it
// covers themselves.
#include "battle/projectile.h"

namespace battle {

class BulletSmoke : public BossProjectile {
  public:
    static const ClassData& classData();

  protected:
    void launch() override;
    void onSprite(const std::string& name, ActionSprite& sprite,
                  foundation::NotifyEvent& event) override;
    void onNew(const ActorParams& params) override;

  public:
    struct Puff {
        std::optional<double> x, y, xScale, yScale, rotation, alpha;
        std::optional<platform::Color> color;
    };
    void showEffectSmoke(const Puff& puff);
};

}  // namespace battle
