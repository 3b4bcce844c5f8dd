#pragma once
// The standard zombie: it stands for one standby cycle, takes one walking step on its move
// motion, attacks when a step finds the heroine in range, shows a hit motion on some hits and
// dies with a flying head. What other kinds share (the body and head sprites, the head's
// arc, the death slide, the actor reports) are free functions below.
#include <memory>
#include <string>

#include "battle/actionsprite.h"
#include "battle/actor.h"

namespace enemies {

// The kind's body sprite from a sprite record, with the actor as delegate, inserted first into
// the actor's group.
std::shared_ptr<battle::ActionSprite> makeEnemySprite(battle::Actor& actor,
                                                      const battle::SpriteData& data,
                                                      double timeScale, double x = 0, double y = 0);
// Places the actor's group and gives it the record's collision box with `yAdjust`.
void placeEnemy(battle::Actor& actor, const battle::SpriteData& data, double yAdjust = 0);
// {name "actor", phase, target = the actor} to its delegate.
foundation::Reply reportActor(battle::Actor& actor, const std::string& phase);
// Makes the head (a second sprite of the body's sheet, time scale 1) at (x, y) in the group,
// hidden until its "head" motion begins, and plays "head".
std::shared_ptr<battle::ActionSprite> makeHead(battle::Actor& actor,
                                               const battle::SpriteData& data, double x = 10,
                                               double y = -50);
// The head's arc: (15 + j, -8) in 200 ms, then (fallX + j, fallY + j) in 300 ms, j in -3..3.
void flyHead(const std::shared_ptr<battle::ActionSprite>& head, double fallX = 40,
             double fallY = 60);
// The headless body slides right 20-40 px over 400 ms.
void slideBody(battle::Actor& actor);

class ZombieStandard : public battle::Actor {
  public:
    static const battle::ClassData& classData();

    void onNew(const battle::ActorParams& params) override;
    // "idle", "move", "attack" play their motion; "hit" takes a hit; "death" kills.
    battle::ActionResult action(const battle::ActionEvent& event) override;
    // Only the frame events of its own sprites count.
    foundation::Reply notify(foundation::NotifyEvent& event) override;

    const std::shared_ptr<battle::ActionSprite>& body() const { return body_; }
    const std::shared_ptr<battle::ActionSprite>& dumy() const { return dumy_; }

  protected:
    // Whether the event comes from the body sprite.
    bool fromBody(const foundation::NotifyEvent& event) const;
    void play(const std::string& motion);
    // One walking step of the controller, which may turn it into an attack.
    void step();

    std::shared_ptr<battle::ActionSprite> body_, dumy_;
};

}  // namespace enemies
