/*
 * Shows remaining time in one text object, driven by repeating timers. countDown compares a target
 * moment with the wall clock on each tick, so late ticks do not add up to an error, whereas
 * hourCountDown and show step their own hour and minute counters. Both countdowns share the
 * `tick_` handle, so starting one cancels the other; the timer of show is separate and ends itself
 * once the view is removed or gone. Timer callbacks hold the view weakly, so a running timer does
 * not keep it alive.
 */
#include "foundation/countdowntimerview.h"

#include <cmath>

#include "platform/runtime.h"

namespace foundation {

namespace {

std::string hoursAndMinutes(int h, int m) {
    return std::to_string(h) + "h" + std::to_string(m) + "m";
}

}  // namespace

std::string countdownText(long long r) {
    if (r <= 0) return "";
    long long minutes = r / 60, seconds = r % 60;
    // 125 gives "2 : 5". 120 would be 2 and 0, so a minute is borrowed and it reads "1 : 59", the
    // same as 119; 60 becomes "59 sec".
    if (seconds == 0 && minutes != 0) {
        seconds = 59;
        --minutes;
    }
    if (minutes == 0) return std::to_string(seconds) + " sec";
    return std::to_string(minutes) + " : " + std::to_string(seconds);
}

std::shared_ptr<CountdownTimerView> CountdownTimerView::create(CountdownParams params) {
    // The weak_from_this calls in the other methods work only because the view is owned by a
    // shared_ptr from the start.
    std::shared_ptr<CountdownTimerView> v(new CountdownTimerView(std::move(params)));
    platform::TextOptions t;
    t.font = "bold";
    t.fontSize = v->params_.fontSize;
    v->time_ = platform::newText(t);
    v->time_->setTextColor(0, 0, 0);
    v->time_->x = v->params_.x;
    v->time_->y = v->params_.y;
    return v;
}

void CountdownTimerView::countDown(const nlohmann::json& target) {
    countDown(target.is_number() ? target.get<double>() : 0.0);
}

void CountdownTimerView::countDown(double target) {
    if (removed_) return;
    std::exchange(tick_, {}).cancel();
    dataTime_ = std::isfinite(target) ? target : 0;
    // Runs while `tick_` is still empty, so a target already past only clears the text here; the
    // listener follows on the first tick, a second later.
    evaluate();
    std::weak_ptr<CountdownTimerView> weak = weak_from_this();
    tick_ = platform::performWithDelay(
        1000,
        [weak](const platform::TimerEvent&) {
            if (auto self = weak.lock()) self->evaluate();
        },
        0, time_);
}

void CountdownTimerView::evaluate() {
    if (removed_ || !time_) return;
    auto& rt = time_->runtime();
    // The clock is cut to whole seconds first: at 97.8 with a target of 100 the text shows 3
    // seconds left.
    const double now = std::floor(rt.wallSeconds());
    const double left = std::round(dataTime_ - now);
    // Far targets are clipped only so that the division stays in range.
    const long long r = left > 1e15 ? 1000000000000000LL : static_cast<long long>(left);
    if (r > 0) {
        time_->setText(countdownText(r));
        return;
    }
    time_->setText("");
    if (!tick_.isActive()) return;
    // The timer is cancelled before the listener runs, so a countDown started by the listener
    // keeps its new timer. The listener is called through a copy because it may call remove, which
    // clears the stored one.
    std::exchange(tick_, {}).cancel();
    if (auto listener = params_.listener) listener();
}

void CountdownTimerView::stop() {
    if (tick_.isActive() && !tick_.isPaused()) tick_.pause();
}

void CountdownTimerView::remove() {
    if (removed_) return;
    removed_ = true;
    std::exchange(tick_, {}).cancel();
    if (time_) time_->removeSelf();
    time_.reset();
    // Frees whatever the listener captured, even if someone still holds the view.
    params_.listener = nullptr;
}

void CountdownTimerView::show() {
    if (removed_) return;
    std::weak_ptr<CountdownTimerView> weak = weak_from_this();
    platform::performWithDelay(
        1000,
        [weak](const platform::TimerEvent& e) {
            auto self = weak.lock();
            if (!self || self->removed_) {
                e.source.cancel();
                return;
            }
            // The counters go on from their present values and advance even while `visible` keeps
            // the text from being redrawn.
            if (++self->second_ >= 60) {
                self->second_ = 0;
                if (++self->minute_ >= 60) {
                    self->minute_ = 0;
                    if (++self->hour_ >= 24) self->hour_ = 0;
                }
            }
            if (self->params_.visible != "true") return;
            auto& rt = platform::Runtime::current();
            platform::TextOptions t;
            t.text = std::to_string(self->minute_) + " : " + std::to_string(self->second_);
            t.font = "default";
            t.fontSize = 12;
            // The new text joins the old one's parent, so it must be made before the old one is
            // removed. A pointer taken earlier from time() then refers to the removed text.
            t.parent = self->time_ ? self->time_->parent() : nullptr;
            auto text = platform::newText(t);
            text->anchorX = 0;
            text->anchorY = 0;
            text->x = rt.contentWidth() / 2;
            text->y = 5;
            if (self->time_) self->time_->removeSelf();
            self->time_ = text;
        },
        0);
}

void CountdownTimerView::hourCountDown(double seconds) {
    if (removed_ || !time_) return;
    // NaN, infinite and negative input counts as 0, and the cap keeps the hours well within an
    // int. 5400 seconds then give 1 hour and 30 minutes; odd seconds are dropped.
    const double s = std::isfinite(seconds) && seconds > 0 ? std::min(seconds, 1e9) : 0;
    hour_ = static_cast<int>(s / 3600);
    minute_ = static_cast<int>(std::fmod(s, 3600) / 60);
    time_->setTextColor(255, 255, 255);
    time_->x = params_.x;
    time_->y = params_.y;
    time_->setText(hoursAndMinutes(hour_, minute_));
    std::exchange(tick_, {}).cancel();
    std::weak_ptr<CountdownTimerView> weak = weak_from_this();
    tick_ = platform::performWithDelay(
        100,
        [weak](const platform::TimerEvent&) {
            auto self = weak.lock();
            if (!self || self->removed_) return;
            // Borrows an hour when the minutes are used up: 2h0m is followed by 1h59m.
            if (self->minute_ <= 0 && self->hour_ > 0) {
                --self->hour_;
                self->minute_ = 59;
            } else {
                --self->minute_;
            }
            // A start from 0h0m brings the minutes to -1, which also ends here, so the listener
            // still runs on the first tick.
            if (self->hour_ <= 0 && self->minute_ <= 0) {
                self->hour_ = self->minute_ = 0;
                std::exchange(self->tick_, {}).cancel();
                if (self->time_) self->time_->setText(hoursAndMinutes(0, 0));
                if (auto listener = self->params_.listener) listener();
                return;
            }
            if (self->time_) self->time_->setText(hoursAndMinutes(self->hour_, self->minute_));
        },
        0, time_);
}

}  // namespace foundation
