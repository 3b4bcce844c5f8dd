#pragma once
// The gunner's skill: a beam across the field at her height, released again for every hold
// while the touch lasts; each release pays its mana and fires one beam projectile.
#include "battle/skillactor.h"

namespace battle {

class LaserActor : public SkillActor {
  public:
    static const ClassData& classData();
    static std::shared_ptr<LaserActor> create(const ActorParams& params,
                                              std::shared_ptr<PlayerActor> heroine);
    void onNew(const ActorParams& params) override;
    // "before", "active", "cancel".
    ActionResult action(const ActionEvent& event) override;
    void laser();
    void showEffectSmallLightning();

    std::string currentPlay;  // the motion of the latest beam or light event

  protected:
    void onSprite(const std::string& name, ActionSprite& sprite,
                  foundation::NotifyEvent& event) override;

  private:
    bool cancelled_ = false;
};

}  // namespace battle
