#pragma once
// Hit tests between display objects. The band test ("x" or "y") compares vertical extents
// only; every other mode sweeps the object's box from where it stood at its previous test to
// where it stands now, so that a fast shot cannot pass through a target between two tests.
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/display.h"

namespace battle {

// A collision box in content points (y grows downward).
struct CollisionBox {
    double left = 0, right = 0, top = 0, bottom = 0;
};

// The box of an object centred at (x + xAdjust, y + yAdjust), sized xSize × ySize, or its
// displayed size where a collision size is not set.
CollisionBox collisionBox(const platform::DisplayObject& object);

// The centre the next swept test of `object` starts from. The swept test writes both; shots
// set `lastX` alone to sweep from the screen's left edge. Unset coordinates fall back to the
// current centre, each on its own.
void setLastX(platform::DisplayObject& object, double x);
void setLastY(platform::DisplayObject& object, double y);
void clearLast(platform::DisplayObject& object);
std::optional<double> lastX(const platform::DisplayObject& object);
std::optional<double> lastY(const platform::DisplayObject& object);

using CollisionTarget = std::shared_ptr<platform::DisplayObject>;
// Called for each hit; false ends the scan.
using CollisionCallback =
    std::function<bool(platform::DisplayObject& object, const CollisionTarget& other)>;

// Tests `object` against each of `others` (their visibility is not tested). Nothing happens
// when the object is hidden or no callback is given. `mode` is compared in lower case.
void collisionCheck(platform::DisplayObject& object, const std::vector<CollisionTarget>& others,
                    const CollisionCallback& callback, std::string_view mode = "full");

// The swept test's geometry: the quadrilateral from the previous box's left edge to the
// current box's right edge against the target's rectangle. Touching is not a hit.
bool sweptHit(const CollisionBox& previous, const CollisionBox& current,
              const CollisionBox& target);

// Debug aid: a w × h rectangle centred at (x, y), optionally filled, fading out over 1000 ms.
std::shared_ptr<platform::Rect> tempRect(double x, double y, double width, double height,
                                         std::optional<platform::Color> color = std::nullopt);

}  // namespace battle
