#include "battle/lifecycle.h"

namespace battle {

Lifecycle::~Lifecycle() = default;

void Lifecycle::finishNew(const foundation::Delegate& delegate) {
    // A delegate that onNew stored becomes the dispatcher's catch-all for a moment and is then
    // replaced by the record's: only the record's delegate hears the object.
    if (!delegate.empty()) foundation::addEventListener(this, "event", delegate);
    if (const ClassEvent* ev = classEvent()) sendClassEvent(ev->phaseNew);
}

void Lifecycle::sendClassEvent(const std::string& phase) {
    const ClassEvent* ev = classEvent();
    if (!ev || ev->name.empty()) return;
    auto self = this->self();
    if (!self) return;
    foundation::NotifyEvent event;
    event.name = ev->name;
    event.phase = phase;
    event.target = self;
    foundation::dispatchEvent(this, event);
}

void Lifecycle::remove() {
    if (!alive_ || removing_) return;
    auto hold = self();  // a listener may drop the last owner while we run
    if (const ClassEvent* ev = classEvent()) sendClassEvent(ev->phaseRemove);
    removing_ = true;
    onRemove();
    delegate = foundation::Delegate();
    alive_ = false;
    removing_ = false;
}

void Lifecycle::dispatchEvent(foundation::NotifyEvent& event) {
    if (!alive()) return;
    foundation::dispatchEvent(this, event);
}

void Lifecycle::addEventListener(const std::string& name, foundation::Delegate listener,
                                 std::optional<double> priority) {
    if (!alive()) return;
    foundation::addEventListener(this, name, std::move(listener), priority);
}

}  // namespace battle
