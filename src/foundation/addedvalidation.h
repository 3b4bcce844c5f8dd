#pragma once
// The event record and the delegate protocol: components never call their owners, they
// hand a NotifyEvent to `notify`; objects with several listeners get an EventDispatcher.
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace foundation {

class EventTarget;
class EventDispatcher;
struct NotifyEvent;

// What a listener answers. Null is "nothing"; exactly `false` stops a dispatch chain.
using Reply = nlohmann::json;
using Listener = std::function<Reply(NotifyEvent&)>;

// One delegate value: nothing, a function, an object (held weakly: a delegate never owns
// the object it reports to) or an EventDispatcher (owned).
class Delegate {
  public:
    Delegate() = default;
    Delegate(std::nullptr_t) {}
    Delegate(Listener fn);
    // Any callable taking the event; one that returns nothing answers "nothing".
    template <class F>
    requires(std::is_invocable_v<F&, NotifyEvent&> && !std::is_same_v<std::decay_t<F>, Listener> &&
             !std::is_same_v<std::decay_t<F>, Delegate> &&
             !std::is_same_v<std::decay_t<F>, std::nullptr_t>) Delegate(F&& fn)
        : Delegate(wrap(std::forward<F>(fn))) {}
    template <class T>
    requires std::is_base_of_v<EventTarget, T> Delegate(const std::shared_ptr<T>& object)
        : value_(std::weak_ptr<EventTarget>(std::static_pointer_cast<EventTarget>(object))) {}
    Delegate(std::shared_ptr<EventDispatcher> dispatcher);

    bool empty() const;
    bool isFunction() const { return std::holds_alternative<FnPtr>(value_); }
    bool isObject() const { return std::holds_alternative<std::weak_ptr<EventTarget>>(value_); }
    bool isDispatcher() const {
        return std::holds_alternative<std::shared_ptr<EventDispatcher>>(value_);
    }
    std::shared_ptr<EventTarget> object() const;
    std::shared_ptr<EventDispatcher> dispatcher() const;
    const Listener* function() const;
    // Same function copy, same object or same dispatcher.
    bool sameAs(const Delegate& other) const;

  private:
    template <class F>
    static Listener wrap(F&& fn) {
        if constexpr (std::is_void_v<std::invoke_result_t<F&, NotifyEvent&>>) {
            return [f = std::forward<F>(fn)](NotifyEvent& e) mutable -> Reply {
                f(e);
                return nullptr;
            };
        } else {
            return [f = std::forward<F>(fn)](NotifyEvent& e) mutable -> Reply { return f(e); };
        }
    }
    using FnPtr = std::shared_ptr<const Listener>;
    std::variant<std::monostate, FnPtr, std::weak_ptr<EventTarget>,
                 std::shared_ptr<EventDispatcher>>
        value_;
};

// Anything that can send events and hold a delegate (the `r.delegate` of the game's objects).
class EventTarget : public std::enable_shared_from_this<EventTarget> {
  public:
    EventTarget();
    EventTarget(const EventTarget&) = delete;
    EventTarget& operator=(const EventTarget&) = delete;
    virtual ~EventTarget();

    Delegate delegate;

    // Expires when the object goes; dispatchers hold their `self` through it. Made at the first
    // request: most objects never get a dispatcher, and so never need one.
    std::weak_ptr<void> aliveToken() const;
    std::shared_ptr<EventTarget> self() { return weak_from_this().lock(); }

  private:
    mutable std::shared_ptr<bool> alive_;
};

// Objects "with a notify operation".
class Notifier {
  public:
    virtual ~Notifier() = default;
    virtual Reply notify(NotifyEvent& event) = 0;
};

struct NotifyEvent {
    std::string name;
    std::string phase;
    std::shared_ptr<EventTarget> target;
    std::optional<int> code;
    nlohmann::json data;
    std::string message;
    // Fields a sender adds beyond the common ones (`item`, `state`, object references ...).
    std::unordered_map<std::string, std::any> extra;

    template <class T>
    void set(const std::string& key, T value) {
        extra[key] = std::move(value);
    }
    bool has(const std::string& key) const { return extra.count(key) != 0; }
    // The field as T, or nullptr when absent or of another type.
    template <class T>
    const T* get(const std::string& key) const {
        auto it = extra.find(key);
        return it == extra.end() ? nullptr : std::any_cast<T>(&it->second);
    }
};

class EventDispatcher {
  public:
    explicit EventDispatcher(EventTarget& self);

    void dispatchEvent(NotifyEvent& event);
    // The name "event" sets the one catch-all listener. Priority: lower runs earlier.
    void addEventListener(const std::string& name, Delegate listener, double priority = 100);
    void removeEventListener(const std::string& name, const Delegate& listener);

    // The served object, or nullptr once it is gone.
    EventTarget* self() const { return selfAlive_.expired() ? nullptr : self_; }

    struct Entry {
        Delegate listener;
        int index = 0;
        double priority = 100;
    };
    const std::vector<Entry>* listeners(const std::string& name) const;
    const Delegate& catchAll() const { return catchAll_; }

  private:
    EventTarget* self_;
    std::weak_ptr<void> selfAlive_;
    Delegate catchAll_;
    std::map<std::string, std::vector<Entry>> lists_;
};

std::string paramsAssertMessage(const std::vector<std::string>& names,
                                const std::optional<std::string>& what = std::nullopt);

// Missing pieces (null object, empty name, empty listener) are programming errors and throw
// std::logic_error with the protocol's message.
void addEventListener(EventTarget* object, const std::string& name, Delegate listener,
                      std::optional<double> priority = std::nullopt);
void dispatchEvent(EventTarget* object, NotifyEvent& event);
Reply notify(const Delegate& delegate, NotifyEvent& event);

inline void addEventListener(const std::shared_ptr<EventTarget>& object, const std::string& name,
                             Delegate listener, std::optional<double> priority = std::nullopt) {
    addEventListener(object.get(), name, std::move(listener), priority);
}
inline void dispatchEvent(const std::shared_ptr<EventTarget>& object, NotifyEvent& event) {
    dispatchEvent(object.get(), event);
}

// Type tests over outside data.
inline bool isString(const nlohmann::json& v) {
    return v.is_string();
}
inline bool isTable(const nlohmann::json& v) {
    return v.is_object() || v.is_array();
}
inline bool isFunction(const Delegate& d) {
    return d.isFunction();
}

}  // namespace foundation
