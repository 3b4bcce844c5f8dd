// Touches become the heroine's actions (move, shot, hold-to-cast, wind); the per-frame shake.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "battle/services.h"
#include "battle/world.h"
#include "platform/runtime.h"

namespace battle {

// The listener holds the World weakly and reports false once it has ended.
void World::loadTouchListener() {
    std::weak_ptr<World> weak = shared();
    touchListener_ =
        platform::Runtime::current().addTouchListener([weak](const platform::TouchEvent& e) {
            auto self = weak.lock();
            return self && self->alive() ? self->onTouch(e) : false;
        });
}

void World::loadFrameListener() {
    std::weak_ptr<World> weak = shared();
    frameListener_ = platform::Runtime::current().addEnterFrameListener(
        [weak](const platform::EnterFrameEvent&) {
            if (auto self = weak.lock(); self && self->alive()) self->onFrame();
        });
}

bool World::onTouch(const platform::TouchEvent& event) {
    if (!alive() || !isRun_) return false;
    auto heroine = player_;
    if (!heroine || !heroine->alive() || !heroine->group || !playerGroup_.contains(*heroine))
        return false;
    // During her death motion she may still be in the group, but touches no longer move her or
    // make her act.
    if (auto* body = dynamic_cast<const BodyMotion*>(heroine.get());
        body && body->bodyMotion() == "death")
        return false;
    auto hold = shared();
    double x = event.x, y = event.y;
    // NaN would pass both limit tests below unchanged, so such coordinates are refused first.
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    // Taken before y is brought within the limits, so it measures the distance to the finger
    // itself.
    double dy = std::abs(y - heroine->group->y);
    const WaveDesign& d = wave_.design;
    if (y < d.game_varoz_limit_yMin) {
        // The corner of the pause button.
        if (x < 50) return false;
        y = d.game_varoz_limit_yMin;
    } else if (y > d.game_varoz_limit_yMax) {
        y = d.game_varoz_limit_yMax;
    }
    // Only vertical distance starts a move: with her at y 150, a touch at 154 leaves her in place
    // and one at 156 moves her.
    if (dy > 5) {
        ActionEvent move{"move"};
        move.x = x;
        move.y = y;
        heroine->action(move);
        if (!alive()) return false;
    }
    // Stored for every accepted touch, after limiting y, so a delayed cast aims at the latest
    // position.
    lastTouchEvent_ = LastTouch{event.phase, x, y};
    switch (event.phase) {
        case platform::TouchPhase::Began:
            // A shot needs fewer than five player projectiles in flight and more than 200 since
            // the last one. player_ is tested again because the move may have changed it.
            if (player_ && playerBulletGroup_.size() < 5 && event.time > lastBullet_ + 200) {
                lastBullet_ = event.time;
                ActionEvent attack{"attack"};
                attack.x = player_->group ? player_->group->x : 60;
                attack.y = player_->group ? player_->group->y : 100;
                player_->action(attack);
                if (!alive()) return false;
            }
            // Starts the hold: if the finger is still down when the timer fires, the skill is
            // cast.
            skill();
            break;
        case platform::TouchPhase::Ended:
        case platform::TouchPhase::Cancelled:
            if (player_) player_->action(ActionEvent{"cancel"});
            if (!alive()) return false;
            // Ends a pending hold. It must happen before the swipe test, because skill() refuses
            // to start while a timer is active. A swipe to the right of at least 40, such as from
            // x 100 to 140, then casts "wind".
            if (lastTouchTimer_) lastTouchTimer_->remove();
            lastTouchTimer_.reset();
            // A touch taken away (focus lost, a system dialog) is no swipe.
            if (event.phase == platform::TouchPhase::Ended && event.x - event.xStart >= 40)
                skill("wind");
            break;
        default:
            break;
    }
    return false;
}

void World::skill(std::optional<std::string> state) {
    if (!alive()) return;
    // Only one cast can be pending; a further request is dropped and does not restart the wait.
    if (lastTouchTimer_ && lastTouchTimer_->timer().isActive()) return;
    std::weak_ptr<World> weak = shared();
    // A swipe casts almost at once, while a plain hold has to last 200.
    double delay = state == std::optional<std::string>("wind") ? 1 : 200;
    lastTouchTimer_ = timer(delay, [weak, state] {
        auto self = weak.lock();
        if (!self || !self->alive()) return;
        // Cleared before the action, so that a new cast can be scheduled from within it. The run
        // state and the heroine are tested again because both may have changed during the wait.
        self->lastTouchTimer_.reset();
        if (!self->isRun_ || !self->player_) return;
        ActionEvent cast{"skill"};
        cast.state = state;
        if (self->lastTouchEvent_) {
            cast.x = self->lastTouchEvent_->x;
            cast.y = self->lastTouchEvent_->y;
        }
        self->player_->action(cast);
    });
}

void World::onFrame() {
    if (shakeamount_ <= 0) return;
    for (auto* layer : {backgroundGroup_.get(), enemyDeathViewGroup_.get(), group_.get()}) {
        if (shakeamount_ <= 0) break;
        if (!layer) continue;
        // The offset is drawn from 1 up to the current strength, at most 15, so the shake weakens
        // as the strength falls.
        auto r = std::min<std::int64_t>(randomInt(1, std::ceil(shakeamount_)), 15);
        layer->x = static_cast<double>(randomInt(-r, r));
        layer->y = static_cast<double>(randomInt(-r, r));
        // Taken off once per layer, not per frame: with all three layers present, a strength of 6
        // lasts four frames.
        shakeamount_ -= 0.5;
    }
}

}  // namespace battle
