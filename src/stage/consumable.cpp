/*
 * Ties a record, a display object and a delegate into one pickup. Creation splits the record: the
 * display and the delegate go to r and the other fields to v, where the later steps look them up.
 * Taps flow from the display's listener to the delegate, while useTo changes the target's model,
 * reports it and ends in removal, which unhooks the listeners again.
 */
#include "stage/consumable.h"

#include "stage/tablebuilder.h"

namespace stage {

Value notifyDelegate(const Value& delegate, const Value& event) {
    // The function receives the event alone, without the delegate, and its answer is passed back
    // to the caller.
    const Value notify = delegate["notify"];
    return notify.isFunction() ? notify(event) : Value();
}

std::shared_ptr<Consumable> Consumable::create(const Value& record) {
    std::shared_ptr<Consumable> c(new Consumable());
    if (const auto& t = record.table()) {
        t->forEach([&](const Key& k, const Value& v) {
            if (k == Key("display") || k == Key("delegate")) return;
            c->v->set(k, v);
        });
        c->r->set(Key("display"), t->get("display"));
        c->r->set(Key("delegate"), t->get("delegate"));
    }
    if (auto d = c->display()) {
        // Coordinates in the record win; one that is missing or not a number leaves the display
        // where it already is.
        d->x = c->v->get("x").toNumber().value_or(d->x);
        d->y = c->v->get("y").toNumber().value_or(d->y);
        // The pickup holds the display and the display holds these listeners, so a strong pointer
        // here would form a cycle that keeps both alive.
        std::weak_ptr<Consumable> weak = c;
        c->tapId_ = d->addTapListener([weak](const platform::TapEvent&) {
            auto self = weak.lock();
            return self ? self->tap() : false;
        });
        c->touchId_ = d->addTouchListener([weak](const platform::TouchEvent&) {
            auto self = weak.lock();
            return self && self->live() ? self->touch() : false;
        });
    }
    return c;
}

std::shared_ptr<platform::DisplayObject> Consumable::display() const {
    return live() ? displayOf(r->get("display")) : nullptr;
}

bool Consumable::tap() {
    if (!live()) return false;
    // The strong pointer keeps the pickup alive through the call, even if the delegate drops its
    // last other reference. The delegate's answer is ignored.
    auto self = std::static_pointer_cast<Consumable>(shared_from_this());
    notifyDelegate(r->get("delegate"),
                   T{{"name", "consumable"}, {"phase", "tap"}, {"consumable", Value(self)}});
    return true;
}

void Consumable::useTo(const Value& params) {
    if (!live()) return;
    const Value target = params["target"];
    if (v->get("type") != Value("restore")) return;
    const ObjectPtr entity = target.object();
    // The target may be a live object, whose model is in its v, or a plain table with a "model"
    // field.
    TablePtr model;
    if (entity && entity->live())
        model = entity->v->get("model").table();
    else if (target.isTable())
        model = target["model"].table();
    if (!model) return;
    const Value health = model->get("health");
    if (!health.isNumber()) return;
    const double now = health.number();
    const double max = model->get("maxHealth").toNumber().value_or(0);
    // Written as a negation so that a NaN fails too. A dead or fully healed target leaves the
    // pickup unused, and a missing maxHealth counts as 0, so nothing is restored.
    if (!(now > 0 && now < max)) return;
    const double add = v->get("value").toNumber().value_or(0);
    // With health 80, maximum 100 and value 30 the result is 100, not 110. It is stored before the
    // notice, so the delegate sees the new health.
    model->set(Key("health"), std::min(now + add, max));
    auto self = std::static_pointer_cast<Consumable>(shared_from_this());
    notifyDelegate(r->get("delegate"), T{{"name", "consumable"},
                                         {"phase", "use"},
                                         {"consumable", Value(self)},
                                         {"target", target}});
    // Comes after the notice, so the delegate still gets a live pickup whose fields it can read.
    remove();
}

void Consumable::onRemove() {
    if (auto d = displayOf(r ? r->get("display") : Value())) {
        d->removeTapListener(tapId_);
        d->removeTouchListener(touchId_);
        d->removeSelf();
    }
    Object::onRemove();
}

}  // namespace stage
