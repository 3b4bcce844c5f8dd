/*
 * Runs a countdown on two timers: start sets the end timer once, while the tick timer is armed
 * afresh after each tick. The end timer leads to finish, which reports a last tick before the end
 * itself. isUsed_ gates both chains and is tested again after callbacks, because a callback may
 * cancel or remove the record.
 */
#include "stage/countdowntimer.h"

#include <cmath>

#include "platform/runtime.h"

namespace stage::countdowntimer {

namespace {

double clockNow() {
    auto* rt = platform::Runtime::currentOrNull();
    // Without a runtime the clock reads 0.
    return rt ? static_cast<double>(rt->mstime()) : 0;
}

}  // namespace

std::shared_ptr<CountdownRecord> CountdownRecord::create(CountdownParams params) {
    std::shared_ptr<CountdownRecord> r(new CountdownRecord());
    r->p_ = std::move(params);
    return r;
}

std::weak_ptr<CountdownRecord> CountdownRecord::weakSelf() {
    return std::static_pointer_cast<CountdownRecord>(shared_from_this());
}

double CountdownRecord::elapsed() const {
    return clockNow() - startTime_;
}

// A duration at or below 0 has run out at once.
double CountdownRecord::percentOf(double e) const {
    if (p_.continuousTime <= 0) return 100;
    // Rounded down: 1000 ms of 3000 gives 33. The result is not capped, so a timer that fires at
    // 3050 ms gives 101.
    return std::floor(e / p_.continuousTime * 100);
}

void CountdownRecord::start() {
    if (!live()) return;
    startTime_ = clockNow();
    endTime_ = startTime_ + p_.continuousTime;
    // The whole periods that fit in the duration: 1000 ms with a period of 300 gives 3.
    tickCountEnd_ = p_.tickTime > 0 ? std::floor(p_.continuousTime / p_.tickTime) : 0;
    // Set before onStart, so that a cancel made inside the callback clears it and the test below
    // then arms no timer.
    isUsed_ = true;
    if (p_.onStart) p_.onStart();
    if (!live() || !isUsed_) return;
    armTick();
    // The timers hold only a weak pointer, so a pending one does not keep a dropped record alive.
    auto weak = weakSelf();
    // A duration at or below 0 ends on the next frame.
    continuousTimer_ = platform::performWithDelay(
        std::max(0.0, p_.continuousTime), [weak](const platform::TimerEvent& e) {
            if (auto self = weak.lock()) self->finish(e);
        });
}

void CountdownRecord::armTick() {
    if (!live() || !isUsed_) return;
    // Without a period there is no tick to arm, only the end.
    if (p_.tickTime <= 0) return;
    // Read once and carried into the callback: with a period of 1000 the first tick reports time 0
    // and the second about 1000.
    const double e = elapsed();
    tickCount_ = std::floor(e / p_.tickTime);
    auto weak = weakSelf();
    tickTimer_ = platform::performWithDelay(p_.tickTime, [weak, e](const platform::TimerEvent&) {
        auto self = weak.lock();
        if (!self || !self->live() || !self->isUsed_) return;
        // The values measured when this tick was armed, one period ago.
        self->percent_ = self->percentOf(e);
        if (self->p_.onTick) self->p_.onTick({e, self->tickCount_, self->percent_});
        // Armed after the callback; armTick tests the state again, so a cancel inside onTick ends
        // the chain.
        self->armTick();
    });
}

void CountdownRecord::finish(const platform::TimerEvent& event) {
    if (!live() || !isUsed_) return;
    // Measured afresh, unlike an ordinary tick: 3000 ms with a period of 1000 reports count 3 and
    // 100 percent.
    const double e = elapsed();
    tickCount_ = p_.tickTime > 0 ? std::floor(e / p_.tickTime) : 0;
    percent_ = percentOf(e);
    if (p_.onTick) p_.onTick({e, tickCount_, percent_});
    if (!live() || !isUsed_) return;
    if (p_.onFinish) {
        p_.onFinish(event);
        if (live()) cancel();
    }
}

void CountdownRecord::pause() {
    if (!live()) return;
    // Timers that have already fired or are already held are passed over, so a repeated pause
    // changes nothing.
    for (auto* t : {&tickTimer_, &continuousTimer_})
        if (t->isActive() && !t->isPaused()) t->pause();
}

void CountdownRecord::resume() {
    if (!live()) return;
    for (auto* t : {&tickTimer_, &continuousTimer_})
        if (t->isPaused()) t->resume();
}

void CountdownRecord::cancel() {
    if (!live()) return;
    pause();
    tickTimer_.cancel();
    continuousTimer_.cancel();
    tickTimer_ = {};
    continuousTimer_ = {};
    // A callback already under way sees this flag on its return and arms nothing more.
    isUsed_ = false;
}

void CountdownRecord::onRemove() {
    cancel();
    // Releases the callbacks and whatever they captured, which may include the record's owner.
    p_ = {};
    Object::onRemove();
}

}  // namespace stage::countdowntimer
