/*
 * Turns a span of seconds into a short countdown text and keeps a text object up to date from a
 * repeating one-second timer. Each step measures the gap between the stored end time and the wall
 * clock anew, so late ticks add no drift. The timer handle is also the running flag: reaching the
 * end reports to the listener only while the timer is active, and cancels it first. After removal
 * the text and the listener are gone and further calls return early.
 */
#include "lobby/heartcount.h"

#include <cmath>
#include <utility>

#include "platform/runtime.h"

namespace lobby {
namespace {

struct Hms {
    long long hour = 0, minute = 0, second = 0;
};

// Borrows one unit when the seconds come out as zero: 120 splits into 2m0s and becomes 1m59s, 7200
// becomes 1h59m.
Hms split(double left) {
    // Far targets are clipped only so that the conversion stays in range.
    const double whole = std::floor(std::min(left, 1e15));
    const auto total = static_cast<long long>(whole);
    Hms t{total / 3600, (total % 3600) / 60, (total % 3600) % 60};
    if (t.second == 0 && t.minute != 0) {
        t.second = 59;
        --t.minute;
    } else if (t.second == 0 && t.minute == 0 && t.hour != 0) {
        t.minute = 59;
        --t.hour;
    }
    return t;
}

std::string textOf(const Hms& t) {
    if (t.hour == 0 && t.minute != 0)
        return std::to_string(t.minute) + "m" + std::to_string(t.second) + "s";
    if (t.hour == 0) return std::to_string(t.second) + "sec";
    return std::to_string(t.hour) + "h" + std::to_string(t.minute) + "m";
}

}  // namespace

std::string heartCountText(double secondsLeft) {
    if (!(secondsLeft > 0)) return "";
    return textOf(split(secondsLeft));
}

std::shared_ptr<HeartCount> HeartCount::create(HeartCountParams params) {
    std::shared_ptr<HeartCount> h(new HeartCount(std::move(params)));
    platform::TextOptions t;
    t.font = "default";
    t.fontSize = 10;
    t.align = platform::TextAlign::Center;
    h->time_ = platform::newText(t);
    h->time_->x = h->params_.x;
    h->time_->y = h->params_.y;
    return h;
}

void HeartCount::heartCount(double target) {
    if (removed_) return;
    std::exchange(tick_, {}).cancel();
    dataTime_ = std::isfinite(target) ? target : 0;
    std::weak_ptr<HeartCount> weak = weak_from_this();
    // The timer holds the object weakly, so a forgotten countdown can die while its timer still
    // exists.
    tick_ = platform::performWithDelay(
        1000,
        [weak](const platform::TimerEvent&) {
            if (auto self = weak.lock()) self->step();
        },
        0, time_);
    // Runs after tick_ is set, because step() reports a past target only when it finds an active
    // timer.
    step();
}

void HeartCount::step() {
    if (removed_ || !time_) return;
    const double left = dataTime_ - time_->runtime().wallSeconds();
    if (left <= 0) {
        time_->setText("");
        // A report only from a running countdown, so it comes once.
        if (!tick_.isActive()) return;
        // Cancelling before the call lets the listener start a new countdown that stays running.
        // The local copy keeps the function alive if the listener calls remove(), which empties
        // params_.listener.
        std::exchange(tick_, {}).cancel();
        auto listener = params_.listener;
        if (listener) listener({shared_from_this(), params_.index});
        return;
    }
    const Hms t = split(left);
    // Clipped hours can reach about 2.7e11, more than an int holds.
    hour_ = static_cast<int>(std::min<long long>(t.hour, 1 << 30));
    minute_ = static_cast<int>(t.minute);
    second_ = static_cast<int>(t.second);
    time_->setText(textOf(t));
}

void HeartCount::stop() {
    if (tick_.isActive() && !tick_.isPaused()) tick_.pause();
}

void HeartCount::remove() {
    if (removed_) return;
    removed_ = true;
    std::exchange(tick_, {}).cancel();
    time_.reset();
    params_.listener = nullptr;
}

}  // namespace lobby
