/*
 * Plays named motions from a sprite sheet, counts their passes and tells a delegate about each
 * phase, ending a finite motion with "exit". onNew turns the parameters into motion rows, a
 * managed group and, if the sheet loads, a sprite inside that group. play picks a row; from then
 * on the sprite's own events drive onFrame, which restarts, ends or simply reports. With no sheet
 * the object still works: play uses a timer to deliver the "exit". Most calls do nothing once the
 * object is no longer alive.
 */
#include "battle/actionsprite.h"

#include <stdexcept>

#include "battle/battleevent.h"
#include "battle/services.h"
#include "battle/spritecache.h"
#include "foundation/soundmanager.h"

namespace battle {

std::shared_ptr<ActionSprite> ActionSprite::create(const ActionSpriteParams& params) {
    foundation::makeSound();  // motions play their sounds through it
    return start(std::make_shared<ActionSprite>(), params);
}

// Throws when the file name or the motion list is missing. It uses shared_from_this, so the object
// must already be owned by a shared_ptr, as create arranges.
void ActionSprite::onNew(const ActionSpriteParams& params) {
    if (!params.filename || params.filename->empty()) throw std::invalid_argument("no filepath");
    if (!params.motion) throw std::invalid_argument("no motion");
    file_ = params.filepath + *params.filename;
    timeScale_ = params.timeScale;

    SheetRequest request;
    request.loopcount = 0;  // the sprite counts passes itself
    request.prefix = params.prefix;
    request.exitframe = true;
    auto sheet = SpriteCache::imageSheetFromFilePath(file_, request);

    // Rows are our own copies: the defaults filled in here belong to this sprite's sheet.
    for (MotionRow row : *params.motion) {
        // With a sheet, a row naming an unknown sequence is dropped, and playing that motion later
        // does nothing. Without one every row is kept, so hasMotion and play still answer for it.
        if (sheet) {
            const Sequence* seq = nullptr;
            for (const auto& s : sheet->sequences)
                if (s.name == row.sequence) seq = &s;
            if (!seq) {
                std::string names;
                for (const auto& s : sheet->sequences) names += " " + s.name;
                debugLine("no sequence " + row.sequence + " in " + file_ + "; has:" + names);
                continue;
            }
            // Must happen before the sequences are moved into the sprite below. The frame count
            // becomes the motion's last frame, which onFrame compares against.
            if (!row.frame) row.frame = static_cast<int>(seq->frames.size());
        }
        // Only an absent count becomes 1; an explicit 0 stays and means the motion repeats without
        // end.
        if (!row.loop) row.loop = 1;
        motions_.push_back(std::move(row));
    }

    group_ = foundation::newManagedGroup(params.parent);
    auto& display = *group_;
    if (sheet) {
        sprite_ = platform::newSprite(sheet->sheet, std::move(sheet->sequences), &display);
    }
    display.game.xSize = params.xSize;
    display.game.ySize = params.ySize;
    display.game.xAdjust = params.xAdjust;
    display.game.yAdjust = params.yAdjust;
    display.x = params.x;
    display.y = params.y;
    if (sprite_) {
        sprite_->timeScale = timeScale_;
        // The "@2x" twin's frames are twice the size: draw them at half.
        if (sheet->sheet->file().find("@2x") != std::string::npos) {
            // The half scale goes on the group and the caller's scale on the sprite, so the two
            // multiply: a requested 2 is drawn at 1.
            display.xScale = 0.5;
            display.yScale = 0.5;
        }
        sprite_->xScale = params.xScale;
        sprite_->yScale = params.yScale;
        // The listener holds a weak pointer because this object owns the sprite; a strong one
        // would form a cycle and keep both alive.
        std::weak_ptr<ActionSprite> weak =
            std::static_pointer_cast<ActionSprite>(shared_from_this());
        sprite_->addSpriteListener([weak](const platform::SpriteEvent& e) {
            if (auto self = weak.lock()) self->onFrame(e.phase);
        });
    }
}

bool ActionSprite::hasMotion(const std::string& name) const {
    for (const auto& m : motions_)
        if (m.name == name) return true;
    return false;
}

void ActionSprite::play(const std::string& name) {
    if (!alive()) return;
    const MotionRow* row = nullptr;
    // If two rows share a name, the last one wins. An unknown name returns below without
    // disturbing the motion in progress.
    for (const auto& m : motions_)
        if (m.name == name) row = &m;
    if (!row) return;
    current_ = *row;
    passes_ = 0;
    ended_ = false;
    started_ = true;
    if (sprite_) {
        sprite_->setSequence(current_->sequence);
        sprite_->play();
        return;
    }
    // Nothing to show: a finite motion still ends, on the next frame, so that whoever waits
    // for its "exit" is not left waiting.
    if (emptyExit_) emptyExit_->remove();
    // An endless motion, with loop 0, gets no timer, just as it would never report "exit" with a
    // sprite.
    if (current_->loop.value_or(1) != 0) {
        std::weak_ptr<ActionSprite> weak =
            std::static_pointer_cast<ActionSprite>(shared_from_this());
        emptyExit_ = group_->timer(0, [weak](const platform::TimerEvent&) {
            auto self = weak.lock();
            // The motion may have ended or the object been removed before the timer fires; either
            // way no "exit" is sent.
            if (!self || !self->alive() || self->ended_) return;
            self->ended_ = true;
            self->report("exit");
        });
    }
}

// With 8 frames and loop 2, frame 7 of the first pass raises passes_ to 1 and restarts the
// sequence, so frame 8 is not reached. On the second pass passes_ becomes 2, play runs on to frame
// 8, and there the sprite pauses and reports "exit". With loop 0 neither the restart nor the exit
// condition holds.
void ActionSprite::onFrame(platform::SpritePhase phase) {
    if (!alive() || !current_ || !sprite_) return;
    // A copy, so that m stays valid if current_ changes during the calls below.
    const MotionRow m = *current_;
    const int f = sprite_->frame();
    const int last = m.frame.value_or(0);
    const int loop = m.loop.value_or(1);
    // Tested on every pass, so a looping motion sounds again each time round; without a soundframe
    // it is frame 1.
    if (m.sound && f == m.soundframe.value_or(1)) playSound(*m.sound);

    std::string name = platform::toString(phase);
    if (f == last - 1) {
        ++passes_;
        if (loop > passes_) {
            sprite_->setSequence(m.sequence);
            sprite_->play();
            return;
        }
    } else if (f == last && loop != 0 && loop <= passes_) {
        sprite_->pause();
        ended_ = true;
        name = "exit";
    }
    report(name);
}

// An exception from the delegate is logged and goes no further, so it cannot escape into the
// sprite event or timer that led here.
void ActionSprite::report(const std::string& phase) {
    auto event = makeEvent("sprite", phase, shared_from_this());
    try {
        foundation::notify(delegate, event);
    } catch (const std::exception& e) {
        debugLine(std::string("sprite delegate failed: ") + e.what());
    } catch (...) {
        debugLine("sprite delegate failed");
    }
}

void ActionSprite::pause() {
    if (!alive()) return;
    if (sprite_) sprite_->pause();
    group_->pause();
}

void ActionSprite::resume() {
    if (!alive()) return;
    group_->resume();
    // A motion that has ended stays on its last frame; calling play on it here would set it moving
    // again.
    if (sprite_ && started_ && !ended_) sprite_->play();
}

void ActionSprite::cancel() {
    if (!alive()) return;
    group_->cancel();
}

foundation::ManagedTimerRef ActionSprite::timer(double delayMs, platform::TimerListener fn,
                                                int iterations) {
    // Callers get null once the object is gone and must check before using the timer.
    if (!alive()) return nullptr;
    return group_->timer(delayMs, std::move(fn), iterations);
}

void ActionSprite::transition(platform::TransitionParams params) {
    if (!alive()) return;
    group_->transition(std::move(params));
}

int ActionSprite::frame() const {
    return sprite_ ? sprite_->frame() : 0;
}

double ActionSprite::timeScale() const {
    // The stored value answers when there is no sprite; setTimeScale writes both so that they
    // agree.
    return sprite_ ? sprite_->timeScale : timeScale_;
}

void ActionSprite::setTimeScale(double scale) {
    if (!alive()) return;
    timeScale_ = scale;
    if (sprite_) sprite_->timeScale = scale;
}

void ActionSprite::setAlpha(double alpha) {
    if (!alive()) return;
    // Applies to the sprite alone, not the group, so anything else placed in the group keeps its
    // own alpha.
    if (sprite_) sprite_->alpha = alpha;
}

void ActionSprite::setFrame(int frame) {
    if (!alive() || !sprite_) return;
    sprite_->setFrame(frame);
}

// Takes down the pending exit timer and the sprite before the group that holds them, and the base
// class comes last. Clearing current_ also makes onFrame return at once if an event still arrives.
void ActionSprite::onRemove() {
    if (emptyExit_) emptyExit_->remove();
    if (sprite_) sprite_->removeSelf();
    if (group_) group_->remove();
    motions_.clear();
    current_.reset();
    file_.clear();
    Lifecycle::onRemove();
}

}  // namespace battle
