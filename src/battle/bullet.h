#pragma once
// The heroine's projectiles: her normal shot and the damage projectiles of her skills (beam,
// arrows, meteor impact). One either flies to a point or stays for one animation; it asks its
// delegate for a hit test ("hit"), passes each "collision" back to it and removes itself.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "battle/actor.h"

namespace battle {

// One sprite record of a projectile: the sheet, its motions and its collision box.
struct BulletSprite {
    std::string filename;
    std::vector<MotionRow> motion;
    double xSize = 0, ySize = 0;
    double timeScale = 1;
};

// The kinds a projectile is made of: `bullet` flies, `laser` and `meteo` stay for their
// animation, `light` is a muzzle flash that goes by itself, `after` ends the projectile.
struct BulletViews {
    std::optional<BulletSprite> bullet, light, after, laser, meteo;
};

class BulletActor : public Actor {
  public:
    static const ClassData& classData();
    static std::shared_ptr<BulletActor> create(const ActorParams& params, const BulletViews& views);
    void onNew(const ActorParams& params) override;

    struct Flight {
        std::optional<double> x, y, rotation;
        double time = 0;
        std::function<void(BulletActor&)> onStart;
    };
    // Only a projectile with a `bullet` sprite flies; at the end it asks for its last test.
    void fly(const Flight& flight);
    // "collision" goes on to the delegate with the projectile as sender; the rest is ignored.
    foundation::Reply notify(foundation::NotifyEvent& event) override;

    std::shared_ptr<ActionSprite> sprite(const std::string& kind) const;

  private:
    void onSprite(const std::string& kind, foundation::NotifyEvent& event);
    void report(const std::string& phase);
    std::shared_ptr<ActionSprite> make(const std::string& kind, const BulletSprite& data);
    BulletViews views_;
};

// Passes an actor event on to the world of its target (nothing once that world is gone).
void passToWorld(foundation::NotifyEvent& event);

}  // namespace battle
