/*
 * Builds a scenery sprite from its sheet and keeps it moving by a chain of transitions, each
 * completion starting the next step. One handle holds the current transition, and starting afresh
 * or removing the object cancels it, so a sprite follows one chain at a time. The callbacks hold
 * the object weakly and each step checks again that object and sprite are still there. The
 * waypoints for the "move" state are drawn at random by a separate function.
 */
#include "stage/backgroundobject.h"

#include <cmath>

#include "foundation/random.h"
#include "platform/runtime.h"
#include "stage/sheetfile.h"

namespace stage::backgroundobject {

namespace {

// Both sizes have a fixed fallback, 480 by 320, for when no runtime exists.
double contentWidth() {
    auto* rt = platform::Runtime::currentOrNull();
    return rt ? rt->contentWidth() : 480;
}
double contentHeight() {
    auto* rt = platform::Runtime::currentOrNull();
    return rt ? rt->contentHeight() : 320;
}

// A whole number from lo to hi (the bounds brought inwards to whole numbers).
double drawWhole(double lo, double hi) {
    if (hi < lo) std::swap(lo, hi);
    const auto a = static_cast<std::int64_t>(std::ceil(lo));
    const auto b = static_cast<std::int64_t>(std::floor(hi));
    // No whole number lies between the bounds: 0.2 to 0.8 gives a = 1 and b = 0, and the result is
    // 1, just above the range.
    if (b < a) return static_cast<double>(a);
    return static_cast<double>(foundation::randomInt(a, b));
}

}  // namespace

std::shared_ptr<SceneryObject> SceneryObject::create(SceneryParams params) {
    std::shared_ptr<SceneryObject> o(new SceneryObject());
    o->p_ = std::move(params);
    if (auto file = loadSheetFile(o->p_.fileName)) {
        platform::SpriteSequence seq;
        seq.name = o->p_.name;
        seq.start = 1;
        seq.count = static_cast<int>(file->sheet->frameCount());
        seq.time = o->p_.objSpeed;
        seq.loopCount = 0;
        o->sprite_ = platform::newSprite(file->sheet, {seq});
    }
    if (o->sprite_) {
        if (o->p_.scale) {
            const double s = static_cast<double>(foundation::randomInt(3, 10)) / 10;
            o->sprite_->xScale = o->sprite_->yScale = s;
        }
        if (o->p_.rotation == "left") o->sprite_->xScale = -1;
    }
    return o;
}

std::weak_ptr<SceneryObject> SceneryObject::weakSelf() {
    return std::static_pointer_cast<SceneryObject>(shared_from_this());
}

void SceneryObject::Move() {
    if (!live() || !sprite_) return;
    // Without the cancel, a second call would leave two chains driving the same sprite.
    move_.cancel();
    sprite_->x = p_.x;
    sprite_->y = p_.y;
    driftStep();
}

void SceneryObject::driftStep() {
    if (!live() || !sprite_ || sprite_->isRemoved()) return;
    platform::TransitionParams t;  // the transition service's default time
    // With `delta` the value is an offset from where the sprite stands, so an objSpeed of 30 takes
    // it 30 points left in each step.
    t.x = -p_.objSpeed;
    t.delta = true;
    auto weak = weakSelf();
    t.onComplete = [weak] {
        auto self = weak.lock();
        if (!self || !self->live() || !self->sprite_) return;
        // The wrap is tested only between steps: on a width of 480, a sprite at -480 or further
        // left goes on from 960.
        if (self->sprite_->x <= -contentWidth()) self->sprite_->x = 2 * contentWidth();
        self->driftStep();
    };
    move_ = platform::transitionTo(sprite_, std::move(t));
}

// A state other than "move" and "infinite" leaves the sprite animating on the spot at (x, y).
void SceneryObject::isPlay() {
    if (!live() || !sprite_) return;
    move_.cancel();
    sprite_->x = p_.x;
    sprite_->y = p_.y;
    sprite_->play();
    if (p_.state == "move")
        waypointStep(0);
    else if (p_.state == "infinite")
        wanderStep();
}

void SceneryObject::waypointStep(std::size_t index) {
    if (!live() || !sprite_ || sprite_->isRemoved()) return;
    if (index >= p_.params.size()) {
        // The last waypoint reached: the sprite goes.
        sprite_->removeSelf();
        return;
    }
    const Waypoint& w = p_.params[index];
    platform::TransitionParams t;
    t.x = w.x;
    t.y = w.y;
    t.time = std::max(0.0, w.time);
    auto weak = weakSelf();
    // The callback carries its own index, so the object keeps no count of the waypoints passed.
    t.onComplete = [weak, index] {
        if (auto self = weak.lock()) self->waypointStep(index + 1);
    };
    move_ = platform::transitionTo(sprite_, std::move(t));
}

void SceneryObject::wanderStep() {
    if (!live() || !sprite_ || sprite_->isRemoved()) return;
    const double w = contentWidth(), h = contentHeight();
    platform::TransitionParams t;
    // On a 480 by 320 screen x falls in 320 to 640, partly beyond the right edge, and y in 0 to
    // 106.
    t.x = drawWhole(w * 2 / 3, w * 4 / 3);
    t.y = drawWhole(0, h / 3);
    t.time = 10000;
    auto weak = weakSelf();
    t.onComplete = [weak] {
        if (auto self = weak.lock()) self->wanderStep();
    };
    move_ = platform::transitionTo(sprite_, std::move(t));
}

void SceneryObject::onRemove() {
    move_.cancel();
    if (sprite_) sprite_->removeSelf();
    sprite_.reset();
    Object::onRemove();
}

std::vector<Waypoint> createParams(const WaypointRequest& r) {
    std::vector<Waypoint> out;
    // Also keeps the division by `count` below from meeting 0.
    if (r.count <= 0) return out;
    const double width = contentWidth();
    const double band = width / r.count;
    const double hMin = r.heightMin.value_or(0);
    const double hMax = r.heightMax.value_or(contentHeight() / 5);
    const double sMin = r.speedMin.value_or(700);
    const double sMax = r.speedMax.value_or(1500);
    // Each x is the upper bound for the next, so the path never turns back to the right. With
    // width 480 and count 4 a band is 120: the first x is in 360 to 480; if it is 400, the second
    // is in 240 to 400. The last always lies in -50 to 0, at or past the left edge.
    double previous = width;
    for (int i = 1; i <= r.count; ++i) {
        Waypoint w;
        if (r.count == 1)
            w.x = drawWhole(0, width);
        else if (i == r.count)
            w.x = drawWhole(-50, 0);
        else
            w.x = drawWhole(width - i * band, previous);
        w.y = drawWhole(hMin, hMax);
        w.time = drawWhole(sMin, sMax);
        previous = w.x;
        out.push_back(w);
    }
    return out;
}

}  // namespace stage::backgroundobject
