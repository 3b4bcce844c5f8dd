/*
 * Runs delayed and repeating callbacks on the runtime's frame clock. A timer lives in a reusable
 * slot, while a heap orders entries that copy its due time; pausing, cancelling or rescheduling
 * leaves the old entry in place, and it is ignored because its version no longer matches the
 * slot's. runTimers() pops what is due, settles the slot's next firing and then calls the
 * listener, so the listener may cancel, pause or create timers itself. Handles carry the slot's
 * generation, which finishTimer() raises, so an old handle does not reach the slot's next user.
 */
#include "platform/timer.h"

#include <algorithm>

#include "platform/runtime.h"
#include "platform/runtime_impl.h"

namespace platform {

namespace {

// The standard heap functions keep the greatest element in front, so the comparison is reversed to
// bring the earliest there. Due 10 with seq 5 comes before due 10 with seq 7, and both before due
// 20.
struct Later {
    bool operator()(const TimerEntry& a, const TimerEntry& b) const {
        return a.due != b.due ? a.due > b.due : a.seq > b.seq;
    }
};

constexpr double kEps = 1e-6;

}  // namespace

// Null when the slot has been finished or reused since the handle was made. A paused timer still
// resolves.
TimerSlot* RuntimeImpl::timer(const TimerHandle& h) {
    if (h.slot_ >= timers.size()) return nullptr;
    TimerSlot& t = timers[h.slot_];
    return (t.gen == h.gen_ && t.live) ? &t : nullptr;
}

void RuntimeImpl::pushTimer(std::uint32_t slot) {
    TimerSlot& t = timers[slot];
    // Cancelled and paused timers leave stale entries behind; rebuild before they dominate.
    if (timerHeap.size() > 64 && timerHeap.size() > 4 * liveTimers) {
        // With 20 live timers the sweep runs once 81 entries are reached; with 10 it waits for 65.
        // Erasing breaks the heap order, so the heap is rebuilt before the push below.
        std::erase_if(timerHeap, [&](const TimerEntry& e) {
            const TimerSlot& s = timers[e.slot];
            return !s.live || s.paused || s.version != e.version;
        });
        std::make_heap(timerHeap.begin(), timerHeap.end(), Later{});
    }
    timerHeap.push_back({t.due, t.seq, slot, t.version});
    std::push_heap(timerHeap.begin(), timerHeap.end(), Later{});
}

void RuntimeImpl::finishTimer(std::uint32_t slot) {
    TimerSlot& t = timers[slot];
    // A second call must do nothing, or the slot would be on the free list twice and be handed to
    // two timers.
    if (!t.live) return;
    t.live = false;
    t.paused = false;
    ++t.gen;
    ++t.version;
    t.owner.reset();
    t.ownerRaw = nullptr;
    t.hasOwner = false;
    // Held in a local so that the listener's captures are destroyed on return, when the slot is
    // already free and the count correct.
    TimerListener dead = std::move(t.fn);
    t.fn = nullptr;
    freeTimers.push_back(slot);
    --liveTimers;
}

void RuntimeImpl::runTimers() {
    timerDeferred.clear();
    while (!timerHeap.empty()) {
        TimerEntry top = timerHeap.front();
        if (top.due > now + kEps) break;
        std::pop_heap(timerHeap.begin(), timerHeap.end(), Later{});
        timerHeap.pop_back();
        const std::uint32_t slot = top.slot;
        TimerSlot& t = timers[slot];
        if (!t.live || t.paused || t.version != top.version) continue;
        // Set aside, not pushed back: the entry is still due, so the loop would pop it again
        // without end.
        if (t.minFrame > frame) {
            timerDeferred.push_back(top);
            continue;
        }
        if (t.hasOwner) {
            auto owner = t.owner.lock();
            if (!owner || owner->isRemoved()) {
                finishTimer(slot);
                continue;
            }
        }
        ++t.count;
        const bool last = t.iterations > 0 && t.count >= t.iterations;
        // Built before finishTimer() raises the generation, so on the last firing the listener
        // sees its own handle as expired.
        TimerEvent ev{makeTimerHandle(&self, slot, t.gen), t.count, last, self.mstime()};
        const std::uint32_t gen = t.gen;
        // Moved out so that the function survives its own call even when it cancels its timer,
        // which clears the slot's listener.
        TimerListener fn = std::move(t.fn);
        t.fn = nullptr;
        if (last) {
            finishTimer(slot);
        } else {
            if (t.delay <= 0) {
                // Without a delay a repeating timer fires once per frame.
                t.due = now;
                t.minFrame = frame + 1;
            } else {
                // Counted from the due time, not from now, so late frames cause no drift. With a
                // delay of 100 and a first due time of 100, a frame at 350 fires for 100, 200 and
                // 300 and leaves 400 as the next.
                t.due += t.delay;
            }
            ++t.version;
            pushTimer(slot);
        }
        if (fn) self.guarded("timer listener", [&] { fn(ev); });
        if (!last) {
            // The listener may have grown the slot storage or ended this timer, so the slot is
            // fetched again. Without the generation check, a new timer in the same slot would get
            // this listener.
            TimerSlot& again = timers[slot];
            if (again.gen == gen && again.live) again.fn = std::move(fn);
        }
    }
    for (const auto& e : timerDeferred) {
        timerHeap.push_back(e);
        std::push_heap(timerHeap.begin(), timerHeap.end(), Later{});
    }
    timerDeferred.clear();
}

TimerHandle Runtime::performWithDelay(double delayMs, TimerListener fn, int iterations,
                                      const std::shared_ptr<DisplayObject>& owner) {
    RuntimeImpl& m = *impl_;
    if (owner && owner->isRemoved()) return {};
    std::uint32_t slot;
    if (!m.freeTimers.empty()) {
        slot = m.freeTimers.back();
        m.freeTimers.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(m.timers.size());
        m.timers.emplace_back();
    }
    TimerSlot& t = m.timers[slot];
    t.live = true;
    t.paused = false;
    t.delay = std::max(0.0, delayMs);
    t.due = m.now + t.delay;
    t.remaining = 0;
    t.iterations = std::max(0, iterations);
    t.count = 0;
    t.minFrame = m.frame + 1;
    t.seq = ++m.timerSeq;
    ++t.version;
    t.hasOwner = owner != nullptr;
    t.owner = owner;
    t.ownerRaw = owner.get();
    t.fn = std::move(fn);
    ++m.liveTimers;
    m.pushTimer(slot);
    return RuntimeImpl::makeTimerHandle(this, slot, t.gen);
}

std::size_t Runtime::activeTimerCount() const {
    return impl_->liveTimers;
}

TimerHandle performWithDelay(double delayMs, TimerListener fn, int iterations,
                             const std::shared_ptr<DisplayObject>& owner) {
    Runtime& rt = owner ? owner->runtime() : Runtime::current();
    return rt.performWithDelay(delayMs, std::move(fn), iterations, owner);
}

// --- handle ---

void TimerHandle::cancel() const {
    if (!rtp()) return;
    RuntimeImpl& m = rtp()->impl();
    if (m.timer(*this)) m.finishTimer(slot_);
}

void TimerHandle::pause() const {
    if (!rtp()) return;
    RuntimeImpl& m = rtp()->impl();
    TimerSlot* t = m.timer(*this);
    if (!t || t->paused) return;
    // Paused 30 ms before it is due, a timer keeps 30; resumed at 500, it is due at 530. Raising
    // the version retires the entry still in the heap, and resume() pushes a new one.
    t->remaining = std::max(0.0, t->due - m.now);
    t->paused = true;
    ++t->version;
}

void TimerHandle::resume() const {
    if (!rtp()) return;
    RuntimeImpl& m = rtp()->impl();
    TimerSlot* t = m.timer(*this);
    if (!t || !t->paused) return;
    t->paused = false;
    t->due = m.now + t->remaining;
    t->minFrame = m.frame + 1;
    ++t->version;
    m.pushTimer(slot_);
}

namespace {

// Stricter than timer(): a timer whose owner is gone reads as expired here even while its slot is
// still live and counted.
const TimerSlot* liveSlot(Runtime* rt, const TimerHandle& h) {
    if (!rt) return nullptr;
    TimerSlot* t = rt->impl().timer(h);
    if (!t) return nullptr;
    if (t->hasOwner) {
        auto o = t->owner.lock();
        if (!o || o->isRemoved()) return nullptr;
    }
    return t;
}

}  // namespace

bool TimerHandle::isActive() const {
    return liveSlot(rtp(), *this) != nullptr;
}

bool TimerHandle::isPaused() const {
    const TimerSlot* t = liveSlot(rtp(), *this);
    return t && t->paused;
}

double TimerHandle::remaining() const {
    const TimerSlot* t = liveSlot(rtp(), *this);
    if (!t) return 0;
    return t->paused ? t->remaining : std::max(0.0, t->due - rtp()->impl().now);
}

double TimerHandle::dueTime() const {
    const TimerSlot* t = liveSlot(rtp(), *this);
    return (t && !t->paused) ? t->due : 0;
}

int TimerHandle::count() const {
    const TimerSlot* t = liveSlot(rtp(), *this);
    return t ? t->count : 0;
}

int TimerHandle::iterations() const {
    const TimerSlot* t = liveSlot(rtp(), *this);
    return t ? t->iterations : 0;
}

double TimerHandle::delay() const {
    const TimerSlot* t = liveSlot(rtp(), *this);
    return t ? t->delay : 0;
}

}  // namespace platform
