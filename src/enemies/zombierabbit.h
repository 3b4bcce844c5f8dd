#pragma once
// The rabbit zombie, the waves' suicide bomber: it crouches and hops straight along its own
// row toward the heroine and blows itself up when it reaches her, dropping nothing. Its head
// flies off in a flatter arc than the standard zombie's.
#include <memory>
#include <string>

#include "battle/actionsprite.h"
#include "battle/actor.h"

namespace enemies {

class ZombieRabbit : public battle::Actor {
  public:
    static const battle::ClassData& classData();

    void onNew(const battle::ActorParams& params) override;
    // "idle", "move", "attack" play their motion; "hit" takes a hit; "death" kills.
    battle::ActionResult action(const battle::ActionEvent& event) override;
    foundation::Reply notify(foundation::NotifyEvent& event) override;

    const std::shared_ptr<battle::ActionSprite>& body() const { return body_; }
    const std::shared_ptr<battle::ActionSprite>& dumy() const { return dumy_; }

  protected:
    bool fromBody(const foundation::NotifyEvent& event) const;
    void play(const std::string& motion);
    void step();

    std::shared_ptr<battle::ActionSprite> body_, dumy_;
};

}  // namespace enemies
