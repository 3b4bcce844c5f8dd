/*
 * Keeps a group's transition, timers and child register in one shared state block, so that a
 * single call reaches all of them and carries on down through registered groups. timer() and
 * push() fill the registers, and pause(), resume() and cancel() walk copies of them. onRemove()
 * empties them and drops the block, after which a null state_ turns the group's operations into
 * no-ops. Walks hold their own reference to the block, because a callback may remove the group
 * halfway through.
 */
#include "foundation/managedgroup.h"

#include <algorithm>
#include <utility>

#include "platform/runtime.h"

namespace foundation {

namespace detail {

// Named and unnamed entries are separate key spaces: a child pushed both ways has two entries, and
// a walk then reaches it twice.
struct ManagedEntry {
    bool named = false;
    std::string name;
    std::shared_ptr<ManagedChild> child;
};

// The group owns this block and timers refer to it weakly, so a timer handle kept by a caller does
// not keep a removed group's registers alive.
struct ManagedState {
    platform::TransitionHandle transition;
    std::vector<ManagedTimerRef> timers;
    std::vector<ManagedEntry> children;

    void forget(const ManagedTimer* timer) {
        std::erase_if(timers, [&](const ManagedTimerRef& t) { return t.get() == timer; });
    }
    // Listeners may change the registers while a walk runs, so walks go over copies.
    std::vector<std::shared_ptr<ManagedChild>> childSnapshot() const {
        std::vector<std::shared_ptr<ManagedChild>> out;
        out.reserve(children.size());
        for (const auto& e : children) out.push_back(e.child);
        return out;
    }
};

}  // namespace detail

using detail::ManagedState;

// Safe to repeat because the handle is swapped out before it is cancelled. forget() may drop the
// register's reference, so the caller must hold one of its own for the owner_ reset that follows.
void ManagedTimer::remove() {
    platform::TimerHandle t = std::exchange(timer_, {});
    t.cancel();
    if (auto state = owner_.lock()) state->forget(this);
    owner_.reset();
}

ManagedGroup::ManagedGroup(platform::Runtime& rt)
    : platform::Group(rt), state_(std::make_shared<ManagedState>()) {}

ManagedGroup::~ManagedGroup() = default;

void ManagedGroup::transition(platform::TransitionParams params) {
    if (!state_) return;
    auto state = state_;
    // The old motion is stopped and its handle cleared before the new one starts, so the group
    // never holds two transitions.
    state->transition.cancel();
    state->transition = {};
    state->transition = platform::transitionTo(shared_from_this(), std::move(params));
}

platform::TransitionHandle ManagedGroup::runningTransition() const {
    if (!state_ || !state_->transition.isActive()) return {};
    return state_->transition;
}

ManagedTimerRef ManagedGroup::timer(double delayMs, platform::TimerListener listener,
                                    int iterations) {
    if (!state_) return nullptr;
    auto handle = std::make_shared<ManagedTimer>();
    handle->owner_ = state_;
    // A strong reference here would form a cycle, since the handle owns the platform timer and
    // that owns this callback.
    std::weak_ptr<ManagedTimer> weak = handle;
    auto fn = std::make_shared<platform::TimerListener>(std::move(listener));
    handle->timer_ = platform::performWithDelay(
        delayMs,
        [weak, fn](const platform::TimerEvent& e) {
            // remove() cancels the platform timer, which may destroy this callback, so a local
            // reference keeps the listener alive until it returns.
            auto keep = fn;
            // The timer leaves the register before its listener runs: with iterations = 1,
            // timerCount() is already one lower inside the listener.
            if (e.last) {
                if (auto h = weak.lock()) h->remove();
            }
            if (*keep) (*keep)(e);
        },
        iterations, shared_from_this());
    // A timer that did not start is never registered, so callers must check for null even on a
    // live group.
    if (!handle->timer_.isActive()) return nullptr;
    state_->timers.push_back(handle);
    return handle;
}

void ManagedGroup::pause() {
    if (!state_) return;
    auto state = state_;
    state->transition.pause();
    auto timers = state->timers;
    for (const auto& t : timers) t->timer().pause();
    for (const auto& c : state->childSnapshot()) c->pause();
}

void ManagedGroup::resume() {
    if (!state_) return;
    auto state = state_;
    state->transition.resume();
    auto timers = state->timers;
    for (const auto& t : timers) t->timer().resume();
    for (const auto& c : state->childSnapshot()) c->resume();
}

void ManagedGroup::cancel() {
    if (!state_) return;
    auto state = state_;
    std::exchange(state->transition, {}).cancel();
    // The register is emptied before anything is cancelled, so a timer added by a callback lands
    // in the new register and survives this call. Clearing owner_ makes a later remove() on an old
    // handle skip the register.
    auto timers = std::exchange(state->timers, {});
    for (const auto& t : timers) {
        std::exchange(t->timer_, {}).cancel();
        t->owner_.reset();
    }
    for (const auto& c : state->childSnapshot()) c->cancel();
}

void ManagedGroup::push(std::shared_ptr<ManagedChild> child) {
    if (!state_ || !child) return;
    auto& list = state_->children;
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const auto& e) { return !e.named && e.child == child; });
    if (it == list.end()) list.push_back({false, {}, std::move(child)});
}

void ManagedGroup::push(std::shared_ptr<ManagedChild> child, std::string name) {
    if (!state_ || !child) return;
    auto& list = state_->children;
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const auto& e) { return e.named && e.name == name; });
    // Replacing keeps the entry's position and only lets go of the previous child, which is
    // neither cancelled nor taken off the display.
    if (it != list.end())
        it->child = std::move(child);
    else
        list.push_back({true, std::move(name), std::move(child)});
}

std::shared_ptr<ManagedChild> ManagedGroup::pop(std::string_view name) {
    if (!state_) return nullptr;
    auto& list = state_->children;
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const auto& e) { return e.named && e.name == name; });
    if (it == list.end()) return nullptr;
    auto out = std::move(it->child);
    list.erase(it);
    return out;
}

// Matches by address among unnamed entries only; a child registered under a name has to be popped
// by that name.
std::shared_ptr<ManagedChild> ManagedGroup::pop(const ManagedChild& child) {
    if (!state_) return nullptr;
    auto& list = state_->children;
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const auto& e) { return !e.named && e.child.get() == &child; });
    if (it == list.end()) return nullptr;
    auto out = std::move(it->child);
    list.erase(it);
    return out;
}

std::shared_ptr<ManagedChild> ManagedGroup::child(std::string_view name) const {
    if (!state_) return nullptr;
    for (const auto& e : state_->children)
        if (e.named && e.name == name) return e.child;
    return nullptr;
}

void ManagedGroup::remove() {
    removeSelf();
}

std::size_t ManagedGroup::timerCount() const {
    return state_ ? state_->timers.size() : 0;
}

std::size_t ManagedGroup::childCount() const {
    return state_ ? state_->children.size() : 0;
}

void ManagedGroup::onRemove() {
    if (!state_) return;
    // Must come before state_ is cleared, since cancel() returns at once on an inert group.
    cancel();
    // Inert from here on: callbacks that reach back into the group find nothing.
    auto state = std::exchange(state_, nullptr);
    for (const auto& c : state->childSnapshot()) {
        // Children that are not display objects skip these checks and are simply removed. A
        // display child registered under two keys is removed once, as the second pass finds it
        // already removed.
        if (auto* d = dynamic_cast<platform::DisplayObject*>(c.get())) {
            if (d->isRemoved()) continue;
            // The platform is removing that parent and reaches the child itself; removing it
            // here would change the child list it is walking.
            if (d->parent() && d->parent()->isRemoved()) continue;
        }
        c->remove();
    }
    // A walk further up the stack may still hold this block, so the children are released here and
    // not left to its destruction.
    state->children.clear();
}

std::shared_ptr<ManagedGroup> newManagedGroup(platform::Group* parent) {
    auto& rt = platform::Runtime::current();
    auto g = std::make_shared<ManagedGroup>(rt);
    (parent ? *parent : rt.stage()).insert(g);
    return g;
}

// Null gives false, because a dynamic_cast of a null pointer yields null.
bool isManaged(const platform::DisplayObject* object) {
    return dynamic_cast<const ManagedGroup*>(object) != nullptr;
}

}  // namespace foundation
