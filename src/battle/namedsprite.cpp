/*
 * Shows one animation from an image sheet and passes its frame events on to a delegate. The sheet
 * and its sequences are fetched once at creation; each `draw` then throws away the old display
 * group and builds a new one with a fresh sprite. Without a sheet, `draw` returns null and a
 * delayed event stands in for the animation's end.
 */
#include "battle/namedsprite.h"

#include <cmath>

#include "battle/battleevent.h"
#include "battle/spritecache.h"
#include "platform/timer.h"

namespace battle {

std::shared_ptr<NamedSprite> NamedSprite::create(const NamedSpriteParams& params) {
    return start(std::make_shared<NamedSprite>(), params);
}

void NamedSprite::onNew(const NamedSpriteParams& params) {
    params_ = params;
    // The stored copy gives up its delegate; events are sent through the `delegate` member.
    params_.delegate = {};
    SheetRequest request;
    request.loopcount = params.loopcount;
    if (auto sheet = SpriteCache::imageSheetFromFilePath(params.filepath, request)) {
        sheet_ = sheet->sheet;
        sequences_ = std::move(sheet->sequences);
    }
}

std::shared_ptr<platform::Sprite> NamedSprite::draw(const std::string& value) {
    if (!alive()) return nullptr;
    value_ = value;
    if (display_) display_->removeSelf();
    display_ = platform::newGroup(params_.group);
    display_->x = params_.x;
    display_->y = params_.y;
    // Cleared before the sheet test, so a failed draw leaves no old sprite behind for `onFrame` or
    // `setTimeScale`.
    sprite_.reset();
    if (!sheet_) {
        endEmpty();
        return nullptr;
    }
    sprite_ = platform::newSprite(sheet_, sequences_, display_.get());
    // Stretches to the wanted size, with the width standing in for a missing height. A 120 by 30
    // sprite with width 60 alone gets scales 0.5 and 2, so proportions are not kept. The size
    // tests prevent a division by zero.
    if (params_.width && sprite_->width() > 0 && sprite_->height() > 0) {
        sprite_->xScale = *params_.width / sprite_->width();
        sprite_->yScale = params_.height.value_or(*params_.width) / sprite_->height();
    } else if (sheet_->file().find("@2x") != std::string::npos) {
        sprite_->xScale = sprite_->yScale = 0.5;
    }
    if (params_.timeScale) sprite_->timeScale = *params_.timeScale;
    // A value with no entry in `name` leaves the sprite on its initial sequence.
    if (auto it = params_.name.find(value); it != params_.name.end())
        sprite_->setSequence(it->second);
    // The listener lives in a sprite this object owns, so a strong pointer here would form a cycle
    // and keep both alive.
    std::weak_ptr<NamedSprite> weak = std::static_pointer_cast<NamedSprite>(shared_from_this());
    sprite_->addSpriteListener([weak](const platform::SpriteEvent& e) {
        if (auto self = weak.lock()) self->onFrame(e);
    });
    sprite_->play();
    return sprite_;
}

// A missing loopcount counts as 1 and so does end; 0 means endless and sends nothing. Receivers
// get a null "sprite" field.
void NamedSprite::endEmpty() {
    // Nothing to show: a finite sequence still ends, on the next frame, so that nothing waits
    // for ever on a sheet that could not be made. A redraw or a removal drops the pending end
    // with the display it belonged to.
    if (params_.loopcount.value_or(1) == 0) return;
    std::weak_ptr<NamedSprite> weak = std::static_pointer_cast<NamedSprite>(shared_from_this());
    platform::performWithDelay(
        0,
        [weak](const platform::TimerEvent&) {
            auto self = weak.lock();
            if (!self || !self->alive()) return;
            auto event = makeEvent("sprite", "ended", self);
            event.set("sprite", std::shared_ptr<platform::Sprite>());
            foundation::notify(self->delegate, event);
        },
        1, display_);
}

void NamedSprite::onFrame(const platform::SpriteEvent& e) {
    // Comparing the target drops late events from a sprite that a redraw has replaced.
    if (!alive() || !sprite_ || e.target != sprite_.get()) return;
    auto event = makeEvent("sprite", platform::toString(e.phase), shared_from_this());
    event.set("sprite", sprite_);
    foundation::notify(delegate, event);
}

// Moves only the current display; the next `draw` starts again from the x and y in `params_`.
void NamedSprite::moveTo(double x, double y) {
    if (!alive() || !display_) return;
    display_->x = x;
    display_->y = y;
}

void NamedSprite::setTimeScale(double scale) {
    if (!alive()) return;
    // Stored as well as applied, so the scale survives a redraw and may be set before the first
    // one.
    params_.timeScale = scale;
    if (sprite_) sprite_->timeScale = scale;
}

void NamedSprite::onRemove() {
    if (display_) display_->removeSelf();
    display_.reset();
    sprite_.reset();
    sheet_.reset();
    sequences_.clear();
    Lifecycle::onRemove();
}

}  // namespace battle
