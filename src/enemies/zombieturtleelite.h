#pragma once
// The turtle zombie's elite, a kind of its own: it walks at the standard zombie's pace and,
// at the end of a standby cycle once 10 s of battle have passed since the last time, raises a
// barrier that blocks every attack for 5 s.
#include <memory>
#include <string>

#include "battle/actionsprite.h"
#include "battle/actor.h"

namespace enemies {

// The turtles' barrier for `ms`: the class's mirrored barrier front at (-15, 0) while it lasts,
// the hit sprite at (0, 0) for each blow it stops.
void raiseTurtleBarrier(battle::Actor& actor, double ms);

class ZombieTurtleElite : public battle::Actor {
  public:
    static const battle::ClassData& classData();

    void onNew(const battle::ActorParams& params) override;
    // Adds "barrier", which plays the barrier motion.
    battle::ActionResult action(const battle::ActionEvent& event) override;
    foundation::Reply notify(foundation::NotifyEvent& event) override;
    bool isAlive() const override { return alive() && state.isAlive.value_or(false); }

    const std::shared_ptr<battle::ActionSprite>& body() const { return body_; }
    const std::shared_ptr<battle::ActionSprite>& dumy() const { return dumy_; }

  private:
    void play(const std::string& motion);
    void raiseBarrier();

    std::shared_ptr<battle::ActionSprite> body_, dumy_;
};

}  // namespace enemies
