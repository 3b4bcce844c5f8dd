/*
 * Counts hits and kills in the "game" preferences and groups each within a time window that
 * restarts on every new event. killCombo extends the combo and pays its points at once; when the
 * window closes, the listener hears of it, setStack stores the totals and init starts afresh. hit
 * works the same way with its own timer and counter.
 */
#include "stage/scoremanager.h"

#include <cmath>

#include "foundation/preference.h"

namespace stage::scoremanager {

namespace {

constexpr const char* kGame = "game";

double stored(const char* key) {
    // Adding zero turns the accumulating call into a read of the current value.
    return foundation::TempPreference.add(kGame, key, 0);
}

// The multiplier of the stage's combo points; 0 for any other stage.
double stageFactor(const std::string& code) {
    if (code == "STAGE_ZOMBIEHILL_01") return 1;
    if (code == "STAGE_ZOMBIEHILL_02") return 4;
    if (code == "STAGE_ZOMBIEHILL_03") return 8;
    return 0;
}

}  // namespace

double comboPoints(double c) {
    // Grows in steps with c: 1 gives 0, 2 gives 1, 4 gives 5 and 5 gives 6.
    return std::floor((1 + c) * 0.5 * std::floor(c * 0.5));
}

std::shared_ptr<ScoreKeeper> ScoreKeeper::create(KeeperParams params) {
    std::shared_ptr<ScoreKeeper> k(new ScoreKeeper());
    k->listener_ = std::move(params.listener);
    k->hitDelay_ = params.hitdelay;
    k->comboDelay_ = params.combodelay;
    k->init();
    return k;
}

void ScoreKeeper::init() {
    if (!live()) return;
    // One window per call: a hit window open when the combo window closes runs on.
    if (tick_) {
        tick_.cancel();
        tick_ = {};
    } else if (hitTimer_) {
        hitTimer_.cancel();
        hitTimer_ = {};
    }
    kill_ = 0;
    combo_ = 0;
    foundation::TempPreference.set(kGame, "combo", 0);
}

void ScoreKeeper::killCombo(double n) {
    if (!live()) return;
    const std::string stage = foundation::TempPreference.get(kGame, "stage", "not data");
    kill_ += n;
    // The first single kill opens the window without counting, so three single kills make a combo
    // of 2.
    if (kill_ > 1) {
        combo_ += n;
        foundation::TempPreference.add(kGame, "combo", n);
    }
    double c = stored("combo");
    if (c >= comboLimit) c = comboLimit;
    if (const double factor = stageFactor(stage); factor > 0)
        foundation::TempPreference.add(kGame, "score", factor * comboPoints(c));

    tick_.cancel();
    // A weak pointer, so a pending timer does not keep the keeper alive and a late callback finds
    // nothing to do.
    std::weak_ptr<ScoreKeeper> weak = weakSelf();
    tick_ = platform::performWithDelay(comboDelay_, [weak](const platform::TimerEvent&) {
        if (auto self = weak.lock()) self->comboWindowClosed();
    });
}

std::weak_ptr<ScoreKeeper> ScoreKeeper::weakSelf() {
    return std::static_pointer_cast<ScoreKeeper>(shared_from_this());
}

void ScoreKeeper::comboWindowClosed() {
    if (!live()) return;
    event_.status = "combo";
    if (listener_) {
        // A lone kill is kept: the next kill, however late, counts as a combo.
        if (stored("combo") == 0) return;
        listener_(event_);
        // The listener may have removed the keeper.
        if (!live()) return;
    }
    // Must precede init, which sets the stored combo to 0 and would lose a new maximum.
    setStack();
    init();
}

void ScoreKeeper::hit(double n) {
    if (!live()) return;
    hitTimer_.cancel();
    foundation::TempPreference.add(kGame, "hit", n);
    std::weak_ptr<ScoreKeeper> weak = weakSelf();
    hitTimer_ = platform::performWithDelay(hitDelay_, [weak](const platform::TimerEvent&) {
        if (auto self = weak.lock()) self->hitWindowClosed();
    });
}

void ScoreKeeper::hitWindowClosed() {
    if (!live()) return;
    event_.status = "hit";
    // Called before the reset, so the listener can still read the number of hits.
    if (listener_) listener_(event_);
    if (!live()) return;
    foundation::TempPreference.set(kGame, "hit", 0);
    hitTimer_ = {};
}

void ScoreKeeper::setStack() {
    if (!live()) return;
    foundation::TempPreference.add(kGame, "killstack", stored("kill"));
    const double c = stored("combo");
    if (stored("maxcombo") < c) foundation::TempPreference.set(kGame, "maxcombo", c);
}

void ScoreKeeper::stop() {
    if (!live()) return;
    // Pauses running timers without cancelling them, so play continues both windows with the time
    // they had left.
    for (auto* t : {&tick_, &hitTimer_})
        if (t->isActive() && !t->isPaused()) t->pause();
}

void ScoreKeeper::play() {
    if (!live()) return;
    for (auto* t : {&tick_, &hitTimer_})
        if (t->isPaused()) t->resume();
}

void ScoreKeeper::onRemove() {
    tick_.cancel();
    hitTimer_.cancel();
    tick_ = {};
    hitTimer_ = {};
    // Dropping the listener releases whatever it captured.
    listener_ = nullptr;
    Object::onRemove();
}

}  // namespace stage::scoremanager
