#pragma once
// The mage's skill: one actor per meteor. It is cast around the heroine, marks the touched
// point, falls on it and becomes an impact that hits everything in its box once.
#include "battle/skillactor.h"

namespace battle {

class MeteoActor : public SkillActor {
  public:
    static const ClassData& classData();
    static std::shared_ptr<MeteoActor> create(const ActorParams& params,
                                              std::shared_ptr<PlayerActor> heroine);
    void onNew(const ActorParams& params) override;
    // "before" {x, y}, "active" {x, y}, "cancel" {state}.
    ActionResult action(const ActionEvent& event) override;
    // The fall; the impact follows.
    void meteo();
    void showEffectSmallMagicSpin();
    bool falling() const { return falling_; }

  protected:
    void onSprite(const std::string& name, ActionSprite& sprite,
                  foundation::NotifyEvent& event) override;

  private:
    void impact(double tx, double ty);
    void atFeet();
    bool falling_ = false;
};

}  // namespace battle
