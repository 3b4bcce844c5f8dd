#pragma once
// The super-bomb item's bomb: it falls to the middle of the screen, explodes in ten small
// blasts and hits every enemy once. The world never files it, so the battle's pause does not
// stop its fall; it is drawn above everything, the HUD included.
#include "battle/actor.h"

namespace battle {

class BulletSuperBomb : public Actor {
  public:
    static const ClassData& classData();
    void onNew(const ActorParams& params) override;
    // The fall and the blast.
    ActionResult action(const ActionEvent& event) override;
    foundation::Reply notify(foundation::NotifyEvent& event) override;

  private:
    void blast();
    void onBomb(foundation::NotifyEvent& event);
    int explosionsLeft_ = 0;
    bool launched_ = false;
};

}  // namespace battle
