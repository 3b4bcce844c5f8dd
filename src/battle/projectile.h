#pragma once
// What the bosses' projectiles share: the construction record, the straight flight from a
// start to a destination, the candidates of the world's hit test and the reports to the
// delegate ("new", "hit", "collision", "exit"). A projectile does no damage by itself.
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "battle/actor.h"
#include "battle/world.h"

namespace battle {

struct ProjectilePoint {
    double x = 0, y = 0;
};
struct ProjectilePosition {
    ProjectilePoint start, destination;
};

// The candidates of the hit test, by base display object, in the order they were added.
class ProjectileCollision {
  public:
    void add(const std::shared_ptr<Actor>& actor);
    // Every live member of a world set.
    static ProjectileCollision of(const ActorSet& set);
    std::vector<std::shared_ptr<Actor>> live() const;
    std::size_t size() const { return members_.size(); }

  private:
    std::vector<std::pair<const platform::DisplayObject*, std::weak_ptr<Actor>>> members_;
};

struct ProjectileParams : ActorParams {
    std::optional<ProjectilePosition> position;
    std::optional<double> time;
    std::optional<double> xScale, yScale;
    std::optional<platform::Color> color;
    std::optional<ProjectileCollision> collision;
};

class BossProjectile : public Actor, public CollisionCandidates {
  public:
    // Makes a projectile of the kind with the record; `launch` starts it.
    template <class T>
    static std::shared_ptr<T> make(const ProjectileParams& params) {
        auto previous = pending();
        pending() = &params;
        auto made = Actor::create(T::classData(), params);
        pending() = previous;
        return std::dynamic_pointer_cast<T>(made);
    }
    void onNew(const ActorParams& params) override;
    // Launches the flight; only the first call counts.
    ActionResult action(const ActionEvent& event) override;
    // Sets the event's sender and passes it to the delegate.
    foundation::Reply notify(foundation::NotifyEvent& event) override;
    std::vector<std::shared_ptr<Actor>> collisionSet() const override;

    const ProjectileParams& opt() const { return opt_; }
    const ProjectilePosition& position() const { return position_; }
    std::shared_ptr<ActionSprite> sprite(const std::string& name) const;

  protected:
    virtual void launch() = 0;
    // Sprite events of the projectile's own sprites, by view name.
    virtual void onSprite(const std::string&, ActionSprite&, foundation::NotifyEvent&) {}
    // A hidden sprite standing on the screen by itself (or in `parent`), kept as view `name`.
    std::shared_ptr<ActionSprite> addSprite(const std::string& name, const std::string& file,
                                            std::vector<MotionRow> motion, double timeScale = 1,
                                            platform::Group* parent = nullptr);
    // The flying sprite: the projectile's base, with its hit box.
    std::shared_ptr<ActionSprite> addBullet(const std::string& file, std::vector<MotionRow> motion,
                                            double timeScale, double xSize, double ySize,
                                            double yAdjust);
    // The straight flight of the flying sprite; shown at once. `done` runs on arrival.
    void fly(ProjectilePoint from, ProjectilePoint to, double time, std::function<void()> done,
             std::optional<double> rotation = std::nullopt);
    void report(const std::string& phase);
    // Reports "exit" and removes the projectile.
    void finish();
    // A one-pass effect in the projectile's own group, removed at its end.
    // On the screen by itself with `onScreen`.
    void effectOnce(const std::string& file, const std::string& sequence, double x, double y,
                    double timeScale = 1, bool onScreen = false);
    double flightTime() const;

    ProjectileParams opt_;
    ProjectilePosition position_;
    ProjectileCollision collision_;
    bool launched_ = false;

  private:
    static const ProjectileParams*& pending();
    std::string nameOf(const ActionSprite& sprite) const;
};

}  // namespace battle
