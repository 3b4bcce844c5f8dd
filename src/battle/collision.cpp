/*
 * Tests one object's box against a list of targets, either by vertical band or along the path
 * since its last swept test. Boxes come from a node's adjusted centre and half sizes;
 * collisionCheck builds one for the remembered centre and one for the present, and sweptHit
 * compares both with each target. The remembered numbers live on the node, but whether they count
 * is kept in a static register here, so they must be written through setLastX and setLastY.
 */
#include "battle/collision.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string>
#include <unordered_map>

#include "platform/transition.h"

namespace battle {
namespace {

// Whether each previous coordinate is set. The node keeps the numbers; 0 is a real position,
// so "set" is kept here, keyed by node and checked against its lifetime.
struct LastSet {
    // Tells the entry's own node from a later one at the same address, without keeping the node
    // alive.
    std::weak_ptr<const platform::DisplayObject> node;
    bool x = false, y = false;
};

std::unordered_map<const platform::DisplayObject*, LastSet>& lastRegister() {
    static std::unordered_map<const platform::DisplayObject*, LastSet> entries;
    return entries;
}

// Gives null for a node without an entry and drops an entry whose node has died. The pointer stays
// good until that entry is erased, since growth of an unordered_map does not move its elements.
LastSet* findLast(const platform::DisplayObject& object) {
    auto& entries = lastRegister();
    auto it = entries.find(&object);
    if (it == entries.end()) return nullptr;
    auto node = it->second.node.lock();
    if (!node || node.get() != &object) {  // a new node at a freed address
        entries.erase(it);
        return nullptr;
    }
    return &it->second;
}

LastSet& touchLast(platform::DisplayObject& object) {
    if (LastSet* entry = findLast(object)) return *entry;
    auto& entries = lastRegister();
    // Dead entries otherwise go only when their address is looked up again, so a large register is
    // swept here. Live nodes stay, and the size may remain above 256.
    if (entries.size() > 256) {
        std::erase_if(entries, [](const auto& kv) { return kv.second.node.expired(); });
    }
    LastSet entry;
    // The object must be owned by a shared_ptr: with an empty weak pointer, findLast would discard
    // the entry at the next lookup.
    entry.node = object.weak_from_this();
    return entries[&object] = entry;
}

struct Centre {
    double x, y;
};

Centre centreOf(const platform::DisplayObject& object) {
    return {object.x + object.game.xAdjust, object.y + object.game.yAdjust};
}

// Each axis falls back on its own: with xSize 40 and ySize 0, hw is 20 and hh is half the
// displayed height.
void halfSize(const platform::DisplayObject& object, double& hw, double& hh) {
    const bool needsDisplayed = object.game.xSize <= 0 || object.game.ySize <= 0;
    platform::Bounds shown;
    if (needsDisplayed) shown = object.contentBounds();
    hw = (object.game.xSize > 0 ? object.game.xSize : shown.width()) * 0.5;
    hh = (object.game.ySize > 0 ? object.game.ySize : shown.height()) * 0.5;
}

CollisionBox boxAround(double cx, double cy, double hw, double hh) {
    return {cx - hw, cx + hw, cy - hh, cy + hh};
}

using Corner = std::array<double, 2>;
using Shape = std::array<Corner, 4>;

// Separating axes from every edge of both shapes; a zero-length edge gives no axis.
bool shapesOverlap(const Shape& a, const Shape& b) {
    auto separatedOn = [&](const Shape& edges) {
        for (std::size_t i = 0; i < edges.size(); ++i) {
            const Corner& p = edges[i];
            const Corner& q = edges[(i + 1) % edges.size()];
            double ax = q[1] - p[1], ay = -(q[0] - p[0]);
            const double length = std::hypot(ax, ay);
            if (length == 0) continue;
            ax /= length;
            ay /= length;
            auto project = [&](const Shape& s, double& lo, double& hi) {
                lo = hi = s[0][0] * ax + s[0][1] * ay;
                for (const Corner& c : s) {
                    const double d = c[0] * ax + c[1] * ay;
                    lo = std::min(lo, d);
                    hi = std::max(hi, d);
                }
            };
            double aLo, aHi, bLo, bHi;
            project(a, aLo, aHi);
            project(b, bLo, bHi);
            // The ends are inclusive, so ranges that merely touch count as overlapping here;
            // sweptHit's own range checks turn away touching sides beforehand.
            const bool overlap = (aLo >= bLo && aLo <= bHi) || (aHi >= bLo && aHi <= bHi) ||
                                 (bLo >= aLo && bLo <= aHi) || (bHi >= aLo && bHi <= aHi);
            if (!overlap) return true;
        }
        return false;
    };
    return !separatedOn(a) && !separatedOn(b);
}

}  // namespace

CollisionBox collisionBox(const platform::DisplayObject& object) {
    double hw, hh;
    halfSize(object, hw, hh);
    const Centre c = centreOf(object);
    return boxAround(c.x, c.y, hw, hh);
}

void setLastX(platform::DisplayObject& object, double x) {
    object.game.lastX = x;
    touchLast(object).x = true;
}

void setLastY(platform::DisplayObject& object, double y) {
    object.game.lastY = y;
    touchLast(object).y = true;
}

// Only the flags go; the numbers stay on the node and are ignored until set again.
void clearLast(platform::DisplayObject& object) {
    if (LastSet* entry = findLast(object)) entry->x = entry->y = false;
}

std::optional<double> lastX(const platform::DisplayObject& object) {
    const LastSet* entry = findLast(object);
    if (entry && entry->x) return object.game.lastX;
    return std::nullopt;
}

std::optional<double> lastY(const platform::DisplayObject& object) {
    const LastSet* entry = findLast(object);
    if (entry && entry->y) return object.game.lastY;
    return std::nullopt;
}

bool sweptHit(const CollisionBox& previous, const CollisionBox& current,
              const CollisionBox& target) {
    const double xs[] = {current.left, current.right, previous.left, previous.right};
    const double ys[] = {current.top, current.bottom, previous.top, previous.bottom};
    auto all = [](const double(&values)[4], auto test) {
        return std::all_of(std::begin(values), std::end(values), test);
    };
    // These four reject a target that lies beside the joint extent of both boxes or just touches
    // it: with xs from 0 to 120, a target whose left is 120 is no hit.
    if (all(xs, [&](double v) { return target.left >= v; })) return false;
    if (all(xs, [&](double v) { return target.right <= v; })) return false;
    if (all(ys, [&](double v) { return target.top >= v; })) return false;
    if (all(ys, [&](double v) { return target.bottom <= v; })) return false;

    // Moving from 0..10 on both axes to 100..110, the joining edges slope, so a target at x
    // 80..90, y 0..10 passes the range checks but lies outside this shape.
    const Shape swept = {Corner{previous.left, previous.top},
                         Corner{previous.left, previous.bottom},
                         Corner{current.right, current.bottom}, Corner{current.right, current.top}};
    const Shape rect = {Corner{target.left, target.top}, Corner{target.left, target.bottom},
                        Corner{target.right, target.bottom}, Corner{target.right, target.top}};
    return shapesOverlap(swept, rect);
}

void collisionCheck(platform::DisplayObject& object, const std::vector<CollisionTarget>& others,
                    const CollisionCallback& callback, std::string_view mode) {
    // A hidden object returns before its centre is recorded, so its next visible test sweeps from
    // the last recorded place unless that is cleared or set.
    if (!object.isVisible || !callback) return;
    std::string lower(mode);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });

    const CollisionBox box = collisionBox(object);
    if (lower == "x" || lower == "y") {
        for (const auto& other : others) {
            if (!other) continue;
            const CollisionBox o = collisionBox(*other);
            if (box.bottom - o.top > 0 && o.bottom - box.top > 0) {
                if (!callback(object, other)) return;
            }
        }
        return;
    }

    double hw, hh;
    halfSize(object, hw, hh);
    const Centre now = centreOf(object);
    // The earlier box takes the present size. With lastX at 0, lastY unset and the centre at (300,
    // 150), it stands at (0, 150) and the sweep is level.
    const CollisionBox previous =
        boxAround(lastX(object).value_or(now.x), lastY(object).value_or(now.y), hw, hh);
    // Must follow the building of the previous box, or the sweep would shrink to the current one.
    // Being ahead of the callbacks, it also holds when one of them ends the scan.
    setLastX(object, now.x);
    setLastY(object, now.y);
    // Callbacks may change the list's objects; test against a snapshot.
    const std::vector<CollisionTarget> snapshot = others;
    for (const auto& other : snapshot) {
        if (!other) continue;
        if (sweptHit(previous, box, collisionBox(*other))) {
            if (!callback(object, other)) return;
        }
    }
}

std::shared_ptr<platform::Rect> tempRect(double x, double y, double width, double height,
                                         std::optional<platform::Color> color) {
    auto rect = platform::newRect(x, y, width, height);
    if (!rect) return rect;
    if (color) {
        rect->fill = *color;
    } else {
        rect->fill = platform::Color{0, 0, 0, 0};
    }
    platform::TransitionParams fade;
    fade.time = 1000;
    fade.alpha = 0.0;
    // A weak pointer keeps the fade's callback from owning the rectangle it is to remove.
    std::weak_ptr<platform::Rect> weak = rect;
    fade.onComplete = [weak] {
        if (auto r = weak.lock()) r->removeSelf();
    };
    platform::transitionTo(rect, fade);
    return rect;
}

}  // namespace battle
