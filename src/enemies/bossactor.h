#pragma once
// The frame the kings share: the body built from the class's sprite record, the request
// dispatcher, taking a hit, dying with head and blood, the decision on the frames of the idle
// motion against cooldowns on the battle clock, the one-turn wait and the common motion
// reactions. Each king keeps its own tuning, cooldowns and flags in its instance and supplies
// its decision and its own motion ends.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "battle/actionsprite.h"
#include "battle/actor.h"
#include "battle/buffcollection.h"

namespace enemies {

struct BossEffectVersion;

// The director's bookkeeping of a boss's minions.
struct PetCounters {
    std::optional<int> summonPetCountNow;
    std::optional<int> summonPetCountMax;
    std::map<const void*, std::weak_ptr<battle::Actor>> summonPetGroup;
    foundation::Delegate summonPetDelegate;
};

class BossActor : public battle::Actor, public battle::PetMaster {
  public:
    void onNew(const battle::ActorParams& params) override;
    battle::ActionResult action(const battle::ActionEvent& event) override;
    foundation::Reply notify(foundation::NotifyEvent& event) override;
    bool isAlive() const override;
    foundation::Delegate summonPetDelegate() override { return pets.summonPetDelegate; }

    const std::shared_ptr<battle::ActionSprite>& body() const { return body_; }
    const std::shared_ptr<battle::ActionSprite>& dumy() const { return dumy_; }
    // The world's battle clock (0 without a world).
    double selfTime() const;
    // Sets the wait flag and performs `name` 1000 ms of battle later.
    void doOneActionCooltime(const std::string& name = "idle");
    bool oneTurnWaiting() const { return oneTurnUsing_; }
    // {name "actor", phase, target = the king} to the delegate.
    void report(const std::string& phase);
    // Scale and offset of the body (and head) in the king's group, from the class.
    double bodyScaleX() const { return classTuning("body_scale_x", 1); }
    double bodyScaleY() const { return classTuning("body_scale_y", 1); }
    // A sprite record of the class named after its view key ("effectDash" ->
    // "effectDashSpriteData"), or null.
    const battle::SpriteData* spriteRecord(const std::string& key) const;
    virtual const BossEffectVersion& effectVersion() const = 0;

    PetCounters pets;

  protected:
    // Whether the king keeps its alive flag in its actor state rather than its stat model's.
    virtual bool aliveInActorState() const { return false; }
    // The motions `action` plays by name (beside "idle").
    virtual bool playsMotion(const std::string& name) const = 0;
    virtual void firstMotion() { play("idle"); }
    // The idle-frame decision.
    virtual void decide() = 0;
    // Every event of the idle motion, before the wait flag is looked at.
    virtual void onIdleEvent() {}
    // A keyed effect view of the class's record named after `key`, at (x, y) in the group.
    void showKeyed(const std::string& key, double x, double y);
    // A body motion's own reaction; true when the motion has an end of its own.
    virtual bool onBodyMotion(const std::string& motion, int frame, const std::string& phase) {
        (void)motion, (void)frame, (void)phase;
        return false;
    }
    virtual std::string damageSound() const = 0;
    virtual bool hasHead() const { return true; }
    // Whether the idle motion's event of `phase` runs the decision (every frame by default).
    virtual bool decidesOn(const std::string& phase) const {
        (void)phase;
        return true;
    }
    // Whether the "hit" report carries the hit's `subject` and `shooter` (the gold kings).
    virtual bool reportsHitSource() const { return false; }
    // At the start of the death motion, before the slide.
    virtual void onDeathBegan() {}
    // At the end of the death motion.
    virtual void onDeathEnded() {}
    // Scale draws of the hit's one burst and of each death burst, in tenths.
    virtual void hitBlood();
    virtual void deathBlood();

    void play(const std::string& motion);
    void setAlive(bool alive);
    // Cooldowns live in the stat model as `<skill>_cooltime` / `<skill>_cooltime_end`.
    bool cooldownDue(const std::string& skill, double now) const;
    void startCooldown(const std::string& skill, double now);
    // First-use arming: a deed never used only sets its end; true when it was just armed.
    bool armFirstUse(const std::string& skill, double now);
    double tuning(const std::string& key, double fallback = 0) const;
    double classTuning(const std::string& key, double fallback) const;
    // The rabbit kings' hop: the whole way to (`move_pos_x_end`, `move_pos_y_end`) in one
    // relative 500 ms in-expo move, landing exactly on the target.
    void hop(std::function<void(BossActor&)> onStart, std::function<void(BossActor&)> onLanded);
    void setTuning(const std::string& key, double value);

    std::shared_ptr<battle::ActionSprite> body_, dumy_;

  private:
    bool oneTurnUsing_ = false;
};

}  // namespace enemies
