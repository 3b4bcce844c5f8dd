#pragma once
// What the heroine's class skills share: the heroine they draw around and drive, the world's
// screen shake, and their damage projectiles, which pass every event on to the world.
#include <memory>
#include <optional>
#include <string>

#include "battle/actor.h"
#include "battle/bullet.h"

namespace battle {

class PlayerActor;

class SkillActor : public Actor {
  public:
    std::shared_ptr<PlayerActor> heroine() const { return heroine_.lock(); }
    // Sprite events of the actor's own sprites; everything else is ignored.
    foundation::Reply notify(foundation::NotifyEvent& event) override;
    std::shared_ptr<ActionSprite> sprite(const std::string& name) const;

  protected:
    template <class T>
    static std::shared_ptr<T> createKind(const ClassData& cls, const ActorParams& params,
                                         std::shared_ptr<PlayerActor> heroine) {
        auto previous = pendingHeroine();
        pendingHeroine() = heroine;
        auto made = Actor::create(cls, params);
        pendingHeroine() = previous;
        return std::dynamic_pointer_cast<T>(made);
    }
    void onNew(const ActorParams& params) override;
    virtual void onSprite(const std::string& name, ActionSprite& sprite,
                          foundation::NotifyEvent& event) = 0;

    void perform(const std::string& name);
    void shake(double value);
    platform::Group* heroineGroup() const;
    // A hidden sprite in the heroine's group (or `parent`), kept among the views as `name`.
    std::shared_ptr<ActionSprite> addSprite(const std::string& name, ActionSpriteParams params,
                                            bool listen = true);
    // A damage projectile with one roll of this actor's hit values; its delegate passes
    // every event on to the world and then calls `also`.
    std::shared_ptr<BulletActor> fire(double x, double y, const BulletViews& views,
                                      const std::string& spark, std::optional<int> count,
                                      std::function<void(foundation::NotifyEvent&)> also = {});
    // The name of the view a sprite stands under, or "".
    std::string nameOf(const ActionSprite& sprite) const;

  private:
    static std::weak_ptr<PlayerActor>& pendingHeroine();
    std::weak_ptr<PlayerActor> heroine_;
};

// Random whole a..b divided by 10.
double tenths(double a, double b);

}  // namespace battle
