/*
 * Delivers events from an object to its listeners. A Delegate holds a function, a weakly held
 * object or a dispatcher, and the free addEventListener puts a dispatcher on an object that has
 * none yet. The free dispatchEvent and notify pass an event on to EventDispatcher::dispatchEvent,
 * which calls the catch-all first and then the named list by priority until one returns false.
 * Order within a list rests on priority and on an index that is renumbered after each change.
 */
#include "foundation/addedvalidation.h"

#include <algorithm>
#include <stdexcept>

namespace foundation {

// The function sits behind a shared pointer, and sameAs compares that pointer. Copies of one
// Delegate match, but two built from the same lambda do not, so keep a copy to remove the listener
// later.
Delegate::Delegate(Listener fn) {
    if (fn) value_ = std::make_shared<const Listener>(std::move(fn));
}

Delegate::Delegate(std::shared_ptr<EventDispatcher> dispatcher) {
    if (dispatcher) value_ = std::move(dispatcher);
}

bool Delegate::empty() const {
    if (std::holds_alternative<std::monostate>(value_)) return true;
    if (auto* w = std::get_if<std::weak_ptr<EventTarget>>(&value_)) return w->expired();
    return false;
}

std::shared_ptr<EventTarget> Delegate::object() const {
    if (auto* w = std::get_if<std::weak_ptr<EventTarget>>(&value_)) return w->lock();
    return nullptr;
}

std::shared_ptr<EventDispatcher> Delegate::dispatcher() const {
    if (auto* d = std::get_if<std::shared_ptr<EventDispatcher>>(&value_)) return *d;
    return nullptr;
}

const Listener* Delegate::function() const {
    if (auto* f = std::get_if<FnPtr>(&value_)) return f->get();
    return nullptr;
}

bool Delegate::sameAs(const Delegate& other) const {
    if (value_.index() != other.value_.index()) return false;
    if (auto* f = std::get_if<FnPtr>(&value_)) return *f == std::get<FnPtr>(other.value_);
    if (auto* w = std::get_if<std::weak_ptr<EventTarget>>(&value_)) {
        // Compares ownership without locking, so a delegate still matches itself after its object
        // is gone and can be removed.
        const auto& o = std::get<std::weak_ptr<EventTarget>>(other.value_);
        return !w->owner_before(o) && !o.owner_before(*w);
    }
    if (auto* d = std::get_if<std::shared_ptr<EventDispatcher>>(&value_))
        return *d == std::get<std::shared_ptr<EventDispatcher>>(other.value_);
    return true;
}

EventTarget::EventTarget() = default;
EventTarget::~EventTarget() = default;

std::weak_ptr<void> EventTarget::aliveToken() const {
    if (!alive_) alive_ = std::make_shared<bool>(true);
    return alive_;
}

EventDispatcher::EventDispatcher(EventTarget& self) : self_(&self), selfAlive_(self.aliveToken()) {}

const std::vector<EventDispatcher::Entry>* EventDispatcher::listeners(
    const std::string& name) const {
    auto it = lists_.find(name);
    return it == lists_.end() ? nullptr : &it->second;
}

void EventDispatcher::addEventListener(const std::string& name, Delegate listener,
                                       double priority) {
    // The name "event" is the catch-all: one slot, so a new listener replaces the old, and its
    // priority is not used.
    if (name == "event") {
        catchAll_ = std::move(listener);
        return;
    }
    auto& list = lists_[name];
    // size() + 1 is higher than each index in the list, so a newcomer goes behind entries of equal
    // priority. Adding 50 to a list of 100, 100 puts it first, as lower numbers run first.
    list.push_back({std::move(listener), static_cast<int>(list.size()) + 1, priority});
    std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) {
        if (a.priority != b.priority) return a.priority < b.priority;
        return a.index < b.index;
    });
    for (std::size_t i = 0; i < list.size(); ++i) list[i].index = static_cast<int>(i) + 1;
}

void EventDispatcher::removeEventListener(const std::string& name, const Delegate& listener) {
    if (name == "event") {
        if (catchAll_.sameAs(listener)) catchAll_ = Delegate();
        return;
    }
    auto it = lists_.find(name);
    if (it == lists_.end()) return;
    auto& list = it->second;
    std::erase_if(list, [&](const Entry& e) { return e.listener.sameAs(listener); });
    // Renumbering keeps size() + 1 free: removing the first of three would otherwise leave 2 and
    // 3, and the next newcomer would get 3 as well.
    for (std::size_t i = 0; i < list.size(); ++i) list[i].index = static_cast<int>(i) + 1;
}

namespace {

bool isExactlyFalse(const Reply& r) {
    return r.is_boolean() && !r.get<bool>();
}

// A dispatcher's entry: an object with notify, or a function; anything else is skipped.
Reply deliver(const Delegate& listener, NotifyEvent& event) {
    if (const Listener* fn = listener.function()) return (*fn)(event);
    if (auto object = listener.object()) {
        if (auto* n = dynamic_cast<Notifier*>(object.get())) return n->notify(event);
    }
    return nullptr;
}

}  // namespace

void EventDispatcher::dispatchEvent(NotifyEvent& event) {
    // Kept aside because a listener may change both fields; each listener gets them restored,
    // while other changes to the event carry over to the next one.
    const std::string name = event.name;
    const std::string phase = event.phase;
    // Listeners may add or remove listeners while we deliver; they take effect next time.
    const Delegate catchAll = catchAll_;
    std::vector<Entry> list;
    if (auto it = lists_.find(name); it != lists_.end()) list = it->second;

    if (!catchAll.empty()) {
        event.name = name;
        event.phase = phase;
        if (isExactlyFalse(deliver(catchAll, event))) return;
    }
    for (const auto& entry : list) {
        event.name = name;
        event.phase = phase;
        if (isExactlyFalse(deliver(entry.listener, event))) return;
    }
}

std::string paramsAssertMessage(const std::vector<std::string>& names,
                                const std::optional<std::string>& what) {
    std::string out;
    if (what) {
        out = "this " + *what + " not filled ";
        for (const auto& n : names) out += "\n\tparams." + n + ":";
    } else {
        out = "this method not filled params ";
        for (std::size_t i = 0; i < names.size(); ++i)
            out += " (" + std::to_string(i + 1) + "):" + names[i];
    }
    return out;
}

void addEventListener(EventTarget* object, const std::string& name, Delegate listener,
                      std::optional<double> priority) {
    if (!object || name.empty() || listener.empty())
        throw std::logic_error(paramsAssertMessage({"object", "name", "listener"}));
    if (!object->delegate.isDispatcher()) {
        auto dispatcher = std::make_shared<EventDispatcher>(*object);
        Delegate former = std::move(object->delegate);
        // The delegate the object had before becomes the catch-all, so it still gets events, now
        // ahead of the named listeners, and its false stops them.
        if (!former.empty()) dispatcher->addEventListener("event", std::move(former));
        object->delegate = Delegate(dispatcher);
    }
    object->delegate.dispatcher()->addEventListener(name, std::move(listener),
                                                    priority.value_or(100));
}

// The event is checked before the object, so an incomplete one throws even when object is null. An
// object whose delegate is no dispatcher gets nothing here.
void dispatchEvent(EventTarget* object, NotifyEvent& event) {
    if (event.name.empty() || event.phase.empty() || !event.target)
        throw std::logic_error(paramsAssertMessage({"name", "phase", "target"}, "event"));
    if (!object) return;
    // Held for the whole delivery: a listener may replace the object's delegate.
    if (auto dispatcher = object->delegate.dispatcher()) dispatcher->dispatchEvent(event);
}

// Replies from a dispatcher's listeners are used up inside the delivery, so that path returns
// null; a single object or function hands its reply back. Only the dispatcher path checks name,
// phase and target.
Reply notify(const Delegate& delegate, NotifyEvent& event) {
    if (auto dispatcher = delegate.dispatcher()) {
        EventTarget* self = dispatcher->self();
        if (event.name.empty() || event.phase.empty() || !event.target)
            throw std::logic_error(paramsAssertMessage({"name", "phase", "target"}, "event"));
        if (self && self->delegate.dispatcher() == dispatcher) {
            dispatchEvent(self, event);
        } else {
            // A dispatcher no longer installed on its object still serves whoever holds it.
            dispatcher->dispatchEvent(event);
        }
        return nullptr;
    }
    if (auto object = delegate.object()) {
        if (auto* n = dynamic_cast<Notifier*>(object.get())) return n->notify(event);
        // An object that is no Notifier passes the event on to the object in its own delegate, one
        // step and no further.
        auto inner = object->delegate.object();
        if (inner) {
            if (auto* n = dynamic_cast<Notifier*>(inner.get())) return n->notify(event);
        }
        return nullptr;
    }
    if (const Listener* fn = delegate.function()) return (*fn)(event);
    return nullptr;
}

}  // namespace foundation
