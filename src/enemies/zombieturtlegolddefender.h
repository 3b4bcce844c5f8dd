#pragma once
// The gold defender, the turtle kings' guard: a gold-tinted turtle that raises a barrier every
// 10 s, charges in from beyond the right edge, hops forward in mid-field and, near the
// heroine, walks at her and strikes blows that take no health. It leaves the field at the end
// of its death.
#include <memory>
#include <string>

#include "battle/actionsprite.h"
#include "battle/actor.h"

namespace enemies {

class ZombieTurtleGoldDefender : public battle::Actor {
  public:
    static const battle::ClassData& classData();

    void onNew(const battle::ActorParams& params) override;
    // "idle", "barrier", "dash", "move", "moveFollow", "attack" play their motion; "hit" and
    // "death" as a wave enemy's.
    battle::ActionResult action(const battle::ActionEvent& event) override;
    foundation::Reply notify(foundation::NotifyEvent& event) override;
    bool isAlive() const override;

    const std::shared_ptr<battle::ActionSprite>& body() const { return body_; }
    const std::shared_ptr<battle::ActionSprite>& dumy() const { return dumy_; }

  private:
    void play(const std::string& motion);
    void decide();
    void dash();

    std::shared_ptr<battle::ActionSprite> body_, dumy_;
};

}  // namespace enemies
