#pragma once
// The mushroom zombie, the ranged wave enemy: it walks without standing until a step finds the
// heroine within its own range (drawn per zombie), then hops a spore out of its cap that flies
// along the ground at her, and stands for a few standby cycles. It dies into a separate
// falling body.
#include <memory>
#include <optional>
#include <string>

#include "battle/actionsprite.h"
#include "battle/actor.h"
#include "battle/world.h"

namespace enemies {

// The spore of a mushroom zombie: a small enemy projectile that hops out, flies to where the
// heroine stood, tests her height band on arrival and flies on off the left edge. It keeps its
// shooter's stats, so it still hits after the shooter is gone.
class MushroomSpore : public battle::Actor {
  public:
    static const battle::ClassData& classData();
    // Launches a spore of `shooter` at its chased heroine; null when it cannot be made.
    static std::shared_ptr<MushroomSpore> launch(battle::Actor& shooter);

    const std::shared_ptr<battle::ActionSprite>& sprite() const { return sprite_; }
    // The shooter while it is on the field.
    std::shared_ptr<battle::Actor> shooter() const {
        auto s = shooter_.lock();
        return s && s->alive() ? s : nullptr;
    }
    const std::shared_ptr<battle::StatModel>& subject() const { return subject_; }
    // Sprite events of its own sprite mean nothing to it.
    foundation::Reply notify(foundation::NotifyEvent& event) override;

  private:
    void fly(double d);
    void land();
    void finish();

    std::shared_ptr<battle::ActionSprite> sprite_;
    std::shared_ptr<battle::StatModel> subject_;
    std::weak_ptr<battle::Actor> shooter_;
    std::weak_ptr<battle::Actor> target_;
    std::weak_ptr<battle::ActorWorld> world_;
    std::optional<battle::EffectData> spark_;
};

class ZombieMushroom : public battle::Actor, public battle::RangedAttacker {
  public:
    static const battle::ClassData& classData();

    void onNew(const battle::ActorParams& params) override;
    // "idle", "move", "hit", "death"; "attack" plays its motion and reports at once.
    battle::ActionResult action(const battle::ActionEvent& event) override;
    foundation::Reply notify(foundation::NotifyEvent& event) override;
    // One spore at the heroine.
    void bullet() override;

    const std::shared_ptr<battle::ActionSprite>& body() const { return body_; }
    const std::shared_ptr<battle::ActionSprite>& dumy() const { return dumy_; }
    // The last spore it launched, while it flies.
    std::shared_ptr<MushroomSpore> spore() const { return spore_.lock(); }

  protected:
    bool fromBody(const foundation::NotifyEvent& event) const;
    void play(const std::string& motion);
    void step();
    // What the body does at the end of its standby cycles.
    virtual void afterStanding();
    // Frame events of the body's motions that the kind handles itself; true when handled.
    virtual bool onBodyEvent(const std::string& motion, int frame, const std::string& phase);

    std::shared_ptr<battle::ActionSprite> body_, dumy_;
    std::weak_ptr<MushroomSpore> spore_;
};

}  // namespace enemies
