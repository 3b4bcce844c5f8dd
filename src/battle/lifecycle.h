#pragma once
// The root of every battle class. `create` makes an object, runs its most-derived `onNew`,
// registers the construction record's delegate as its catch-all listener and sends the class's
// "new" event; `remove` sends the class's remove event while the object is whole, runs the
// `onRemove` chain and leaves the object dead: every public operation then returns at once.
#include <memory>
#include <optional>
#include <string>

#include "foundation/addedvalidation.h"

namespace battle {

// The event a class sends when an object is made and removed.
struct ClassEvent {
    std::string name;
    std::string phaseNew = "new";
    std::string phaseRemove = "remove";
};

class Lifecycle : public foundation::EventTarget {
  public:
    ~Lifecycle() override;

    // True until `remove` has finished; the onRemove chain still sees a live object.
    bool alive() const { return alive_; }

    // Not virtual: the mechanism owns the order. A removed object is removed only once.
    void remove();

    void dispatchEvent(foundation::NotifyEvent& event);
    // The name "event" sets the catch-all listener.
    void addEventListener(const std::string& name, foundation::Delegate listener,
                          std::optional<double> priority = std::nullopt);

    // Part of construction: `onNew` of the most-derived class has run; this registers the
    // record's delegate and sends "new". Kinds call it through `start`.
    template <class T, class Params>
    static std::shared_ptr<T> start(std::shared_ptr<T> instance, const Params& params) {
        instance->onNew(params);
        instance->finishNew(params.delegate);
        return instance;
    }

  protected:
    Lifecycle() = default;

    // The class's event record, or null to send nothing. Derived classes inherit it.
    virtual const ClassEvent* classEvent() const { return nullptr; }

    // Frees what the class made. An override frees its own things and then calls its base's,
    // so the chain runs most-derived first and once per class; each must be safe to run twice.
    virtual void onRemove() {}

  private:
    void finishNew(const foundation::Delegate& delegate);
    void sendClassEvent(const std::string& phase);

    bool alive_ = true;
    bool removing_ = false;
};

}  // namespace battle
