#pragma once
// The archer's skill: a fan of five arrows, fired again for every hold while the touch lasts.
#include "battle/skillactor.h"

namespace battle {

class MultishotActor : public SkillActor {
  public:
    static const ClassData& classData();
    static std::shared_ptr<MultishotActor> create(const ActorParams& params,
                                                  std::shared_ptr<PlayerActor> heroine);
    void onNew(const ActorParams& params) override;
    // "before", "active", "cancel".
    ActionResult action(const ActionEvent& event) override;
    // Fires the fan.
    void bullet();

  protected:
    void onSprite(const std::string& name, ActionSprite& sprite,
                  foundation::NotifyEvent& event) override;
};

}  // namespace battle
