/*
 * Keeps a running stage's state in one table and walks its registries of timers, transitions,
 * views and impacts to halt, continue or end them together. Pausing turns a running transition
 * into a record of its target, parameters and times and cancels it; resuming starts a new
 * transition from that record. `remove` pauses first, then cancels, takes the display off and ends
 * with `reset`. A reset replaces both tables instead of clearing them, so a pointer taken earlier
 * still leads to the old state.
 */
#include "stage/stagemanager.h"

#include "battle/view.h"
#include "foundation/addedlog.h"
#include "platform/runtime.h"
#include "stage/tablebuilder.h"

namespace stage {

namespace {

// The properties a resumed transition carries on.
constexpr platform::Property kResumed[] = {platform::Property::X,      platform::Property::Y,
                                           platform::Property::Alpha,  platform::Property::XScale,
                                           platform::Property::YScale, platform::Property::Rotation,
                                           platform::Property::Width,  platform::Property::Height,
                                           platform::Property::MaskX,  platform::Property::MaskY};

void pauseTransition(TransitionRef& ref, double now) {
    const auto& h = ref.handle;
    const platform::TransitionParams* given = h.params();
    auto target = h.target();
    if (!given || !target) return;  // completed or cancelled: a gone handle gives nothing
    TransitionRef::Paused p;
    p.target = target;
    p.params = *given;
    // Kept to work out the time left: a start of 1000, a duration of 500 and a pause at 1200 leave
    // 1000 + 500 - 1200 = 300 for the resumed transition.
    p.start = h.startTime();
    p.duration = h.duration();
    p.pausedAt = now;
    // Once started, the end values are fixed: replaying them absolute does not overshoot a
    // relative move. During its delay it never started and keeps its own targets.
    bool started = false;
    for (auto prop : kResumed) {
        // Only properties the transition was given a target for are fixed; the others stay unset,
        // so resuming does not touch them.
        if (!given->target(prop)) continue;
        if (auto end = h.endValue(prop)) {
            p.params.to(prop, *end);
            started = true;
        }
    }
    if (started) p.params.delta = false;
    p.params.delay = 0;
    ref.paused = std::move(p);
    // Cancelled last, because everything above is read from the handle and a gone handle gives
    // nothing.
    h.cancel();
}

void resumeTransition(TransitionRef& ref) {
    // The record holds its target weakly, so a paused transition does not itself keep a dropped
    // display object alive.
    auto target = ref.paused->target.lock();
    if (!target || target->isRemoved()) return;  // passed over, stays registered
    auto params = ref.paused->params;
    const double left = ref.paused->start + ref.paused->duration - ref.paused->pausedAt;
    params.time = left > 0 ? left : 0;
    params.delay = 0;
    // Cleared only after the target, parameters and time left have been copied out. The empty
    // record also lets the next `pause` take up the new handle, since `pause` skips a transition
    // that already has one.
    ref.paused.reset();
    ref.handle = platform::transitionTo(target, std::move(params));
}

void listing(const char* title, const Value& group) {
    foundation::print("-> gStage " + std::string(title) + " : ");
    const auto& t = group.table();
    if (!t) return;
    int n = 0;
    t->forEach([&](const Key& k, const Value&) {
        foundation::print(std::to_string(++n) + " : " + k.str());
    });
}

}  // namespace

StageManager::StageManager() {
    reset();
}

// Null when the entry is absent or is not a table, so callers test the result before walking it.
TablePtr StageManager::group(std::string_view name) const {
    return v ? v->get(name).table() : nullptr;
}

void StageManager::reset() {
    auto s = Table::make();
    s->set(Key("isPause"), false);
    s->set(Key("display"), T{});
    // A holder first used before a runtime exists has no `displayGroup` until a later `reset` runs
    // with one.
    if (platform::Runtime::currentOrNull())
        s->set(Key("displayGroup"), DisplayRef::wrap(platform::newGroup()));
    s->set(Key("timerGroup"), T{});
    s->set(Key("transitionGroup"), T{});
    s->set(Key("viewGroup"), T{});
    s->set(Key("event"), T{{"touch", T{}}});
    s->set(Key("status"), T{});
    s->set(Key("stage"), T{});
    s->set(Key("entity"), T{{"player", T{}}, {"enemy", T{}}, {"boss", T{}}, {"ally", T{}}});
    s->set(Key("map"), T{});
    s->set(Key("ui"), T{});
    s->set(Key("impact"), T{});
    s->set(Key("impactGroup"), T{});
    s->set(Key("default"), T{{"entity", T{}},
                             {"impact", T{}},
                             {"view", T{}},
                             {"stage", T{}},
                             {"ai", T{}},
                             {"items", T{}}});
    // Put in place only when complete; contexts made earlier go on sharing the table they were
    // given.
    v = s;
    f = Table::make();
}

void StageManager::pause() {
    v->set(Key("isPause"), true);
    if (auto timers = group("timerGroup")) {
        timers->forEach([](const Key&, const Value& entry) {
            auto ref = entry.as<TimerRef>();
            if (!ref || ref->handle.isExpired()) return;
            if (!ref->handle.isPaused()) ref->handle.pause();
        });
    }
    if (auto transitions = group("transitionGroup")) {
        auto* rt = platform::Runtime::currentOrNull();
        // One reading of the clock serves all transitions, so those running side by side are cut
        // at the same moment and keep their offsets.
        const double now = rt ? rt->frameTime() : 0;
        transitions->forEach([&](const Key&, const Value& entry) {
            auto ref = entry.as<TransitionRef>();
            // A second `pause` must not record again: the handle is already cancelled, and the
            // first record holds the true time left.
            if (ref && !ref->paused) pauseTransition(*ref, now);
        });
    }
    if (auto views = group("viewGroup")) {
        views->forEach([](const Key&, const Value& entry) {
            if (auto view = viewOf(entry)) view->pause();
        });
    }
}

void StageManager::resume() {
    v->set(Key("isPause"), false);
    foundation::print("");
    listing("Timer", v->get("timerGroup"));
    listing("Transition", v->get("transitionGroup"));
    listing("viewGroup", v->get("viewGroup"));
    if (auto timers = group("timerGroup")) {
        timers->forEach([](const Key&, const Value& entry) {
            auto ref = entry.as<TimerRef>();
            if (ref && ref->handle.isPaused()) ref->handle.resume();
        });
    }
    if (auto transitions = group("transitionGroup")) {
        transitions->forEach([](const Key&, const Value& entry) {
            auto ref = entry.as<TransitionRef>();
            if (ref && ref->paused) resumeTransition(*ref);
        });
    }
    if (auto views = group("viewGroup")) {
        views->forEach([](const Key&, const Value& entry) {
            if (auto view = viewOf(entry)) view->resume();
        });
    }
}

void StageManager::remove() {
    v->set(Key("isPause"), true);
    pause();
    if (auto timers = group("timerGroup")) {
        timers->forEach([](const Key&, const Value& entry) {
            if (auto ref = entry.as<TimerRef>()) ref->handle.cancel();
        });
    }
    if (auto root = displayOf(v->get("displayGroup"))) root->removeSelf();
    if (auto transitions = group("transitionGroup")) {
        transitions->forEach([](const Key&, const Value& entry) {
            if (auto ref = entry.as<TransitionRef>()) {
                ref->handle.cancel();
                // Drops the record that `pause` has just made, so the entry keeps nothing that
                // could be restarted.
                ref->paused.reset();
            }
        });
    }
    if (auto impacts = group("impactGroup")) {
        impacts->forEach([](const Key&, const Value& entry) {
            auto object = entry.object();
            // An impact may have ended while still registered, so only live ones are removed.
            if (object && object->live()) object->remove();
        });
    }
    reset();
}

StageManager& stageManager() {
    static StageManager holder;
    return holder;
}

}  // namespace stage
