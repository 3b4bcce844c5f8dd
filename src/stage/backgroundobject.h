#pragma once
// An animated scenery sprite: it drifts left across the screen for ever (Move), or, by its
// state, follows its waypoints once and goes ("move") or wanders in the upper third of the
// screen ("infinite"). Without its sheet it has no sprite and its operations do nothing.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sprite.h"
#include "platform/transition.h"
#include "stage/value.h"

namespace stage::backgroundobject {

struct Waypoint {
    double x = 0, y = 0, time = 0;  // points, ms
};

struct SceneryParams {
    std::string fileName;  // sheet path without extension, "/" or "." between folders
    std::string state;     // "move", "infinite" or anything else
    double x = 0, y = 0;
    double objSpeed = 0;  // the drift step in points, and the sequence's length in ms
    bool scale = false;   // a random size from 0.3 to 1.0
    std::string rotation;  // "left" mirrors the sprite
    std::vector<Waypoint> params;
    std::string name;  // the label of its one sequence
};

struct WaypointRequest {
    int count = 0;
    std::optional<double> heightMin, heightMax, speedMin, speedMax;
};

class SceneryObject : public Object {
  public:
    static std::shared_ptr<SceneryObject> create(SceneryParams params);

    // The endless drift from (x, y).
    void Move();
    // Starts the animation and the motion of the state.
    void isPlay();
    using Object::remove;

    const std::shared_ptr<platform::Sprite>& sprite() const { return sprite_; }
    const SceneryParams& params() const { return p_; }

  protected:
    void onRemove() override;

  private:
    SceneryObject() = default;
    std::weak_ptr<SceneryObject> weakSelf();
    void driftStep();
    void waypointStep(std::size_t index);
    void wanderStep();

    SceneryParams p_;
    std::shared_ptr<platform::Sprite> sprite_;
    platform::TransitionHandle move_;
};

// Right-to-left waypoints over `count` equal bands of the content width, all whole numbers;
// empty for a count of 0 or less.
std::vector<Waypoint> createParams(const WaypointRequest& request);

}  // namespace stage::backgroundobject
