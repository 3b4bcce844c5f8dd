#pragma once
// The turtle zombie, the slow tank of the waves: it takes no knockback, bobs once when it
// stands, and walks in long slow steps with a 500 ms wait after each one.
#include <memory>
#include <string>

#include "battle/actionsprite.h"
#include "battle/actor.h"

namespace enemies {

class ZombieTurtle : public battle::Actor {
  public:
    static const battle::ClassData& classData();

    void onNew(const battle::ActorParams& params) override;
    // "idle", "move", "attack" play their motion; "hit" takes a hit; "death" kills.
    battle::ActionResult action(const battle::ActionEvent& event) override;
    foundation::Reply notify(foundation::NotifyEvent& event) override;
    // Turtles keep their alive flag in the actor's own state.
    bool isAlive() const override { return alive() && state.isAlive.value_or(false); }

    const std::shared_ptr<battle::ActionSprite>& body() const { return body_; }
    const std::shared_ptr<battle::ActionSprite>& dumy() const { return dumy_; }

  private:
    void play(const std::string& motion);

    std::shared_ptr<battle::ActionSprite> body_, dumy_;
};

// The sprite, box and state set-up both turtles share: the body drawn 30 px above the
// position inside the group, a 50 x 60 box centred on the position.
std::shared_ptr<battle::ActionSprite> makeTurtleBody(battle::Actor& actor);
// The turtles' death: the flag, the head, the report and the falling body.
std::shared_ptr<battle::ActionSprite> killTurtle(battle::Actor& actor,
                                                 const std::shared_ptr<battle::ActionSprite>& body);

}  // namespace enemies
