/*
 * Runs the splash as a chain in which each step arms the next: a fade-in, a hold timer, a
 * fade-out, then one notification to the delegate. A module-level pointer owns the splash, so it
 * lives on even if the caller drops the result. The callbacks hold weak references, which lets
 * `remove` break the chain at any step.
 */
#include "lobby/intro.h"

#include "foundation/addeddisplay.h"
#include "lobby/screens.h"
#include "platform/runtime.h"

namespace lobby::intro {
namespace {

std::shared_ptr<Intro>& held() {
    static std::shared_ptr<Intro> splash;
    return splash;
}

}  // namespace

std::shared_ptr<Intro> init(foundation::Delegate delegate) {
    // Asks `held` and not `current`: a splash whose picture failed to load counts as removed, yet
    // its timer still has to be cancelled.
    if (auto old = held()) old->remove();
    std::shared_ptr<Intro> splash(new Intro());
    splash->delegate = std::move(delegate);
    held() = splash;
    splash->show();
    return splash;
}

std::shared_ptr<Intro> current() {
    auto s = held();
    return s && !s->isRemoved() ? s : nullptr;
}

void Intro::show() {
    auto& rt = platform::Runtime::current();
    picture_ = foundation::imageResize("resource/image/intro.png", 0, 0, rt.contentWidth(),
                                       rt.contentHeight());
    std::weak_ptr<Intro> weak = std::static_pointer_cast<Intro>(shared_from_this());
    if (!picture_) {
        // Start-up checked the picture; without it the flow still goes on, on time.
        hold_ = platform::performWithDelay(kFadeInMs + kHoldMs + kFadeOutMs,
                                           [weak](const platform::TimerEvent&) {
                                               if (auto s = weak.lock()) s->report();
                                           });
        return;
    }
    picture_->name = "intro";
    picture_->alpha = 0;
    platform::TransitionParams in;
    in.alpha = 1;
    in.time = kFadeInMs;
    in.onComplete = [weak] {
        auto self = weak.lock();
        if (!self || self->isRemoved()) return;
        self->hold_ = platform::performWithDelay(
            kHoldMs,
            [weak](const platform::TimerEvent&) {
                if (auto s = weak.lock()) s->fadeOut();
            },
            1, self->picture_);
    };
    platform::transitionTo(picture_, in);
}

void Intro::fadeOut() {
    if (isRemoved()) return;
    std::weak_ptr<Intro> weak = std::static_pointer_cast<Intro>(shared_from_this());
    platform::TransitionParams out;
    out.alpha = 0;
    out.time = kFadeOutMs;
    out.onComplete = [weak] {
        if (auto self = weak.lock(); self && !self->isRemoved()) self->report();
    };
    platform::transitionTo(picture_, out);
}

void Intro::report() {
    // `remove` empties the delegate, so a late call after it reports nothing.
    if (delegate.empty()) return;
    foundation::NotifyEvent e;
    e.name = "intro";
    e.phase = "login";
    e.target = shared_from_this();
    foundation::notify(delegate, e);
}

void Intro::remove() {
    hold_.cancel();
    if (picture_) {
        // Moving the picture out first makes `isRemoved` true before `removeSelf` runs, so a
        // callback fired meanwhile stops at its check.
        auto p = std::move(picture_);
        p->removeSelf();  // also ends its transitions
    }
    delegate = nullptr;
    // The module's hold may be the last one: nothing of this object is used after it goes.
    if (held().get() == this) held().reset();
}

void registerScreen() {
    lobby::registerScreen("intro", [](const ScreenParams& p) { return init(p.delegate); });
}

}  // namespace lobby::intro
