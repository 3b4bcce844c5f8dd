/*
 * Keeps one sprite in step with a grid position, a motion name and an optional running move.
 * Drawing makes the sprite from the shared sheet cache and hooks its frame events; these pass
 * through reportSprite, which stores the phase that play later consults. A timed moveUnitTo keeps
 * its target, start and completion in move_, so that pause can cancel the transition and resume
 * can start it again for the time left. Playing and moving need a sprite, so draw has to come
 * first. Reports go out through the delegate, and the answer to "remove" decides who ends up with
 * the sprite.
 */
#include "battle/view.h"

#include <cmath>

#include "battle/services.h"
#include "battle/spritecache.h"
#include "foundation/addedlocation.h"

namespace battle {

std::shared_ptr<View> View::create(const ViewParams& params) {
    return start(std::make_shared<View>(), params);
}

void View::onNew(const ViewParams& params) {
    data_ = params.view;
    rowsChanged();
}

// The record holds two strong references to the view, as target and under "view", so a stored copy
// keeps the view alive.
foundation::NotifyEvent View::event(const std::string& name, const std::string& phase) {
    foundation::NotifyEvent e;
    e.name = name;
    e.phase = phase;
    e.target = shared_from_this();
    e.set("view", std::static_pointer_cast<View>(shared_from_this()));
    return e;
}

// The delegate is the dispatcher's catch-all; its answer is read, which a dispatch would drop.
foundation::Reply View::report(foundation::NotifyEvent& e) {
    if (auto dispatcher = delegate.dispatcher()) {
        return foundation::notify(dispatcher->catchAll(), e);
    }
    return foundation::notify(delegate, e);
}

void View::reportSprite(const char* phase) {
    if (spriteEventBusy_) {
        // A frame event sent from inside another one gets a record of its own.
        auto e = event("sprite", phase);
        e.set("sprite", sprite_);
        // Set before the report, so that a listener which calls play from inside it is judged by
        // this frame's phase, not the last one's.
        nowPhase_ = e.phase;
        report(e);
        return;
    }
    // The record as `event` makes it, without building a new one: a listener may have
    // changed anything in it last time, so what differs is put back.
    foundation::NotifyEvent& e = spriteEvent_;
    auto self = std::static_pointer_cast<View>(shared_from_this());
    // Mostly the same texts as last time: comparing is cheaper than writing them again.
    if (e.name != "sprite") e.name.assign("sprite");
    if (e.phase != phase) e.phase.assign(phase);
    e.target = self;
    e.code.reset();
    if (!e.data.is_null()) e.data = nullptr;
    e.message.clear();
    std::shared_ptr<View>* viewField = nullptr;
    std::shared_ptr<platform::Sprite>* spriteField = nullptr;
    if (e.extra.size() == 2) {
        // Two entries: looked at in turn, which is cheaper than hashing both names.
        for (auto& [key, field] : e.extra) {
            if (key.size() == 4 && key == "view")
                viewField = std::any_cast<std::shared_ptr<View>>(&field);
            else if (key.size() == 6 && key == "sprite")
                spriteField = std::any_cast<std::shared_ptr<platform::Sprite>>(&field);
        }
    }
    // The pointer form of any_cast gives null when a listener stored another type under the name,
    // so a hit here proves both name and type. A missing, extra or retyped entry leads to the
    // rebuild below.
    if (viewField && spriteField) {
        *viewField = std::move(self);
        *spriteField = sprite_;
    } else {
        e.extra.clear();
        e.set("view", std::move(self));
        e.set("sprite", sprite_);
    }
    nowPhase_ = e.phase;
    // Runs on each way out of the report, an exception included. The caller must hold its own
    // reference to the view, as the listener in draw does: the ones dropped here could otherwise
    // be the last, with the flag still to be cleared.
    struct Release {
        View& view;
        ~Release() {
            // References only: the fields' storage stays for the next frame.
            auto& e = view.spriteEvent_;
            e.target.reset();
            for (auto& [key, field] : e.extra) {
                if (auto* v = std::any_cast<std::shared_ptr<View>>(&field))
                    v->reset();
                else if (auto* s = std::any_cast<std::shared_ptr<platform::Sprite>>(&field))
                    s->reset();
                else
                    field.reset();
            }
            view.spriteEventBusy_ = false;
        }
    } release{*this};
    spriteEventBusy_ = true;
    report(e);
}

bool View::draw(std::optional<platform::Point> at) {
    if (!alive() || sprite_) return false;
    auto sheet = SpriteCache::sharedSheetFromFilePath(data_.resource);
    if (!sheet) return false;
    sprite_ = platform::newSpriteSharing(sheet->sheet, std::move(sheet->sequences));
    const platform::Point p = at.value_or(platform::Point{-20, -20});
    sprite_->x = p.x;
    sprite_->y = p.y;
    // A double density sheet is shown at half scale, so a frame 100 wide takes up 50.
    if (sheet->sheet->file().find("@2x") != std::string::npos) {
        sprite_->xScale = sprite_->yScale = 0.5;
    }
    // The view owns the sprite and the sprite owns this listener, so a strong capture would keep
    // the view alive for good. The raw pointer is only compared: it drops events of a sprite that
    // undraw has since let go.
    std::weak_ptr<View> weak = std::static_pointer_cast<View>(shared_from_this());
    platform::Sprite* raw = sprite_.get();
    sprite_->addSpriteListener([weak, raw](const platform::SpriteEvent& se) {
        auto self = weak.lock();
        if (!self || !self->alive() || self->sprite_.get() != raw) return;
        self->reportSprite(platform::toString(se.phase));
    });
    // Has to follow the scale above, since the flip keeps the size of xScale and changes only its
    // sign.
    applyFlip();
    auto e = event("ondraw", "ondraw");
    e.set("sprite", sprite_);
    report(e);
    return true;
}

// The data stay, so draw can make a new sprite afterwards. The move is dropped without calling its
// completion.
void View::undraw() {
    if (move_) move_->handle.cancel();
    move_.reset();
    if (sprite_) sprite_->removeSelf();
    sprite_.reset();
}

void View::play(const std::string& name) {
    if (!alive() || !sprite_ || nowMotion_ == "death") return;
    if (data_.resource == "resource/sprite/entity_varoz" && nowMotion_ == "attack" &&
        nowPhase_ != "ended")
        return;
    // Recorded before the lookup: a name without a sequence still becomes the current motion while
    // the sprite goes on with the old one. The phase is cleared so that an "ended" from the
    // previous motion does not count for this one.
    nowMotion_ = name;
    nowPhase_.clear();
    auto it = data_.motion.find(name);
    if (it == data_.motion.end()) return;
    sprite_->setSequence(it->second);
    sprite_->play();
}

// A coordinate left out keeps its stored value. The grid position changes at once, even when the
// sprite takes time to get there, so readers of data() see the target during the move.
void View::moveUnitTo(const UnitMove& move) {
    if (!alive() || !sprite_) return;
    if (move.x) data_.xUnit = *move.x;
    if (move.y) {
        if (!(data_.yUnit == *move.y)) rowsChanged();
        data_.yUnit = *move.y;
    }
    const platform::Point p =
        foundation::unitToLocation(data_.xUnit, data_.yUnit, data_.xSize, data_.ySize);
    play(move.motion);
    if (move.duration) {
        if (move_) move_->handle.cancel();
        RunningMove running;
        running.xUnit = data_.xUnit;
        running.yUnit = data_.yUnit;
        running.start = now();
        running.duration = *move.duration;
        running.onComplete = move.onComplete;
        platform::TransitionParams params;
        params.time = *move.duration;
        // Only the sprite gets the jitter: for a target of x 100 it comes to rest between 98 and
        // 102, while data_ keeps the exact grid position.
        params.x = p.x + static_cast<double>(randomInt(-2, 2));
        params.y = p.y + static_cast<double>(randomInt(-2, 2));
        params.rotation = move.r.value_or(sprite_->rotation);
        std::weak_ptr<View> weak = std::static_pointer_cast<View>(shared_from_this());
        params.onComplete = [weak] {
            auto self = weak.lock();
            if (!self || !self->alive() || !self->move_) return;
            // The completion is taken out and move_ emptied before the call, because the
            // completion may start another move, which would otherwise be wiped here.
            auto done = std::move(self->move_->onComplete);
            self->move_.reset();
            if (done) done();
        };
        move_ = std::move(running);
        move_->handle = platform::transitionTo(sprite_, std::move(params));
    } else {
        sprite_->x = p.x;
        sprite_->y = p.y;
        if (move.r) sprite_->rotation = *move.r;
    }
}

// Works in points and leaves the grid position alone. The transition is not kept in move_, which
// is what stopMove, pause and resume work on.
void View::moveTo(const PointMove& move) {
    if (!alive() || !sprite_) return;
    if (move.duration) {
        platform::TransitionParams params;
        params.time = *move.duration;
        params.x = move.x;
        params.y = move.y;
        params.rotation = move.r;
        std::weak_ptr<View> weak = std::static_pointer_cast<View>(shared_from_this());
        auto done = move.onComplete;
        params.onComplete = [weak, done] {
            auto self = weak.lock();
            if (self && self->alive() && done) done();
        };
        platform::transitionTo(sprite_, std::move(params));
        return;
    }
    if (move.x) sprite_->x = *move.x;
    if (move.y) sprite_->y = *move.y;
    if (move.r) sprite_->rotation = *move.r;
}

void View::stopMove() {
    if (move_) move_->handle.cancel();
    move_.reset();
}

// Without a sprite the position, size and scale stay 0, while the grid fields are still filled in.
std::optional<ViewGeometry> View::viewData() const {
    if (!alive()) return std::nullopt;
    ViewGeometry g;
    if (sprite_) {
        g.x = sprite_->x;
        g.y = sprite_->y;
        const auto bounds = sprite_->contentBounds();
        g.w = bounds.width();
        g.h = bounds.height();
        g.xScale = sprite_->xScale;
        g.yScale = sprite_->yScale;
    }
    g.xUnit = data_.xUnit;
    g.yUnit = data_.yUnit;
    g.xSize = data_.xSize;
    g.ySize = data_.ySize;
    return g;
}

void View::applyFlip() {
    if (!sprite_) return;
    // Taking the magnitude first makes repeated calls harmless: 0.5 flipped is -0.5, and flipped
    // again with the same flag it is still -0.5.
    const double size = std::fabs(sprite_->xScale);
    sprite_->xScale = data_.flip ? -size : size;
}

void View::flip(bool on) {
    if (!alive()) return;
    data_.flip = on;
    applyFlip();
}

void View::pause() {
    if (!alive()) return;
    if (sprite_ && sprite_->isVisible) sprite_->pause();
    // The cancelled move stays in move_ with its pause time for resume to read. A second pause
    // finds the handle inactive and keeps the first time.
    if (move_ && move_->handle.isActive()) {
        move_->pausedAt = now();
        move_->handle.cancel();
    }
    auto e = event("pause", "pause");
    e.set("noMotion", nowMotion_);
    e.set("actuator", std::static_pointer_cast<View>(shared_from_this()));
    report(e);
}

void View::resume() {
    if (!alive()) return;
    if (sprite_ && sprite_->isVisible && !data_.isStop) sprite_->play();
    if (move_) {
        RunningMove was = std::move(*move_);
        move_.reset();
        // For example, a move of 1000 started at 5000 and paused at 5300 has 1000 - 300 = 700
        // left.
        const double left = was.pausedAt
                                ? was.duration - static_cast<double>(*was.pausedAt - was.start)
                                : was.duration;
        UnitMove again;
        again.x = was.xUnit;
        again.y = was.yUnit;
        // A duration of 0 is still a set optional, so moveUnitTo takes the timed path and the
        // completion is not lost.
        again.duration = std::max(0.0, left);
        again.onComplete = std::move(was.onComplete);
        moveUnitTo(again);
    }
    auto e = event("resume", "resume");
    e.set("noMotion", nowMotion_);
    e.set("actuator", std::static_pointer_cast<View>(shared_from_this()));
    report(e);
}

void View::isVisible(bool on) {
    if (!alive() || !sprite_) return;
    sprite_->isVisible = on;
}

// Acts on the sheet cache that views share, not on this view's own data.
void View::clearData() {
    if (!alive()) return;
    SpriteCache::clearCache();
}

void View::onRemove() {
    // Sent while the sprite and data are still in place, so the delegate can take the sprite over.
    // Only a boolean true keeps it; a null or other answer leads to undraw.
    auto e = event("remove", "remove");
    const foundation::Reply answer = report(e);
    const bool kept = answer.is_boolean() && answer.get<bool>();
    if (!kept) undraw();
    // Emptied either way; a kept sprite now belongs to the delegate.
    if (move_) move_->handle.cancel();
    move_.reset();
    sprite_.reset();
    data_ = ViewData{};
    rowsChanged();
    nowMotion_.clear();
    nowPhase_.clear();
    Lifecycle::onRemove();
}

}  // namespace battle
