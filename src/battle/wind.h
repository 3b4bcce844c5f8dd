#pragma once
// The heroine's swipe skill: three gusts blow across the field and each gust's start pushes
// every enemy to the right. The gusts stand on the screen by themselves, above the HUD.
#include "battle/actor.h"

namespace battle {

class WindActor : public Actor {
  public:
    static const ClassData& classData();
    static std::shared_ptr<WindActor> create(const ActorParams& params);
    void onNew(const ActorParams& params) override;
    // "wind" blows; other names do nothing.
    ActionResult action(const ActionEvent& event) override;
    // One push on every enemy of the world.
    void knockback();
    foundation::Reply notify(foundation::NotifyEvent& event) override;
};

}  // namespace battle
