#pragma once
// The skull zombie, a flying kamikaze. Nine in ten are defenders, which hide by circling
// another enemy they overlap for a few seconds of battle; then, or at once for an attacker or
// a defender with nobody to hide behind, the skull dashes to x 120, blows up there, flies on
// off the field and dies without a drop. It moves by its own transitions, never by the
// controller's steps.
#include <memory>
#include <string>

#include "battle/actionsprite.h"
#include "battle/actor.h"

namespace enemies {

class ZombieSkull : public battle::Actor {
  public:
    static const battle::ClassData& classData();

    void onNew(const battle::ActorParams& params) override;
    // "intro", "idle", "move", "dash" play their motion; "attack" blasts; "hit" is the
    // controller's; "death" kills. The Skull King orders "dash".
    battle::ActionResult action(const battle::ActionEvent& event) override;
    foundation::Reply notify(foundation::NotifyEvent& event) override;

    const std::shared_ptr<battle::ActionSprite>& body() const { return body_; }
    // "attacker" or "defender".
    std::string role() const;
    std::shared_ptr<battle::Actor> master() const { return master_.lock(); }
    int moveCount() const { return moveCount_; }

  private:
    void play(const std::string& motion);
    void decide();
    void circle();
    void hop();
    void dash();
    bool findHost();

    struct Point {
        double x = 0, y = 0;
    };
    std::shared_ptr<battle::ActionSprite> body_;
    Point spawnPosition_;
    std::weak_ptr<battle::Actor> master_;
    bool hasMaster_ = false;
    int moveCount_ = 0;
};

}  // namespace enemies
