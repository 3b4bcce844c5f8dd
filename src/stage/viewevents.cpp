#include "stage/viewevents.h"

#include <cmath>
#include <cstring>
#include <typeinfo>

#include "foundation/soundmanager.h"
#include "platform/runtime.h"
#include "stage/tablejson.h"

namespace stage {

namespace {
// The keys of a frame event, made once: every sprite event of every view builds one.
const Key kActuator("actuator"), kEntity("entity"), kImpact("impact"), kName("name"),
    kNoMotion("noMotion"), kNowMotion("nowMotion"), kPhase("phase"), kTarget("target"),
    kView("view");

using detail::sameText;

// Room for the fields that the holders add on the way (entity, nowMotion, impact). Made at
// the first event table, with the serial it takes then.
const Table& eventShape() {
    static const TablePtr shape = [] {
        auto s = Table::make();
        for (const char* k : {"name", "phase", "target", "view", "entity", "nowMotion", "impact"})
            s->set(Key(k), true);
        return s;
    }();
    return *shape;
}

TablePtr newEventTable() {
    const Table& shape = eventShape();
    auto t = Table::make();
    t->reserveLike(shape);
    return t;
}

// The view a holder's view value names: a ViewRef mostly, looked at without a cast search.
std::shared_ptr<battle::View> holderView(const Value& v) {
    if (const ObjectPtr& o = v.object(); o && typeid(*o) == typeid(ViewRef))
        return static_cast<const ViewRef&>(*o).get();
    return viewOf(v);
}
}  // namespace

std::shared_ptr<WeakRef> WeakRef::wrap(const ObjectPtr& object) {
    std::shared_ptr<WeakRef> ref(new WeakRef());
    ref->object_ = object;
    return ref;
}

ObjectPtr WeakRef::get() const {
    auto o = object_.lock();
    return o && o->live() ? o : nullptr;
}

ObjectPtr objectOf(const Value& v) {
    const ObjectPtr& o = v.object();
    if (!o) return nullptr;
    if (auto* weak = dynamic_cast<WeakRef*>(o.get())) return weak->get();
    return o->live() ? o : nullptr;
}

TablePtr ViewEventBridge::toEvent(const foundation::NotifyEvent& e, const Value& viewValue) {
    return build(e, viewValue, {}, Value(), nullptr, false);
}

TablePtr ViewEventBridge::toEvent(const foundation::NotifyEvent& e, const Value& viewValue,
                                  std::string_view holderKey, const Value& holder,
                                  const std::string* nowMotion) {
    return build(e, viewValue, holderKey, holder, nowMotion, true);
}

void ViewEventBridge::release() {
    if (!last_) return;
    if (last_.use_count() != 1) {
        // Somebody kept it: it is theirs now, and the next event gets a table of its own.
        last_.reset();
        return;
    }
    // References only: the entries stay, so the next event finds its keys in place. The
    // sprite's wrapper may stay, as the bridge holds it anyway.
    const Object* wrapper = spriteRef_.get();
    last_->forEachText([wrapper](std::string_view, Value& slot) {
        if (slot.isObject() ? slot.object().get() != wrapper : slot.isTable() || slot.isFunction())
            slot = Value(false);
    });
}

template <class F>
bool ViewEventBridge::rewrap(const Value& viewValue, F&& beforeWrap) {
    auto view = holderView(viewValue);
    platform::Sprite* sprite = view ? view->sprite() : nullptr;
    // The wrapper still names the sprite (it is the same object while the hold on it lasts).
    const auto wrapperLive = [&] {
        return spriteRuntime_ && platform::Runtime::find(spriteRuntime_, spriteSerial_) &&
               !spriteWeak_.expired() && !sprite_->isRemoved();
    };
    if (sprite == sprite_ && !(spriteRef_ && !wrapperLive())) return false;
    beforeWrap();
    sprite_ = sprite;
    spriteRef_.reset();
    spriteRuntime_ = nullptr;
    spriteWeak_.reset();
    if (sprite) {
        auto shared = std::static_pointer_cast<platform::DisplayObject>(sprite->shared_from_this());
        spriteRef_ = DisplayRef::wrap(shared);
        if (!shared->isRemoved()) {
            spriteRuntime_ = &shared->runtime();
            spriteSerial_ = spriteRuntime_->serial();
            spriteWeak_ = shared;
        }
    }
    return true;
}

void ViewEventBridge::pass(const Value& viewValue) {
    // Whether the table would be new or the last one again, it takes one serial.
    const auto takeTableSerial = [] {
        eventShape();
        nextIdentity();
    };
    if (!rewrap(viewValue, takeTableSerial)) takeTableSerial();
}

TablePtr ViewEventBridge::build(const foundation::NotifyEvent& e, const Value& viewValue,
                                std::string_view holderKey, const Value& holder,
                                const std::string* nowMotion, bool keep) {
    // A new table takes its serial before a new sprite wrapper does.
    TablePtr made;
    const bool rewrapped = rewrap(viewValue, [&] { made = newEventTable(); });
    if (!rewrapped && !keep) made = newEventTable();
    // The report's own fields in one look at them, not a hashed search each.
    bool actuator = false;
    const std::string* noMotion = nullptr;
    for (const auto& [key, field] : e.extra) {
        if (sameText(key, "actuator"))
            actuator = true;
        else if (sameText(key, "noMotion"))
            noMotion = std::any_cast<std::string>(&field);
    }
    const Value target = spriteRef_ ? Value(spriteRef_) : viewValue;
    if (nowMotion && nowMotion->empty()) nowMotion = nullptr;

    // Put in key order, so that each entry goes on the end.
    Key holderName(std::int64_t{0});
    const Key* holderKeyMade = nullptr;
    if (!holderKey.empty()) {
        if (holderKey == "entity") {
            holderKeyMade = &kEntity;
        } else if (holderKey == "impact") {
            holderKeyMade = &kImpact;
        } else {
            holderName = Key(holderKey);
            holderKeyMade = &holderName;
        }
    }
    // The entries as a new table would hold them, in walk order.
    struct Field {
        const Key* key;
        const Value* value;
        const std::string* text;
    };
    Field fields[8];
    std::size_t n = 0;
    if (actuator) fields[n++] = {&kActuator, &viewValue, nullptr};
    if (holderKeyMade) fields[n++] = {holderKeyMade, &holder, nullptr};
    fields[n++] = {&kName, nullptr, &e.name};
    if (noMotion) fields[n++] = {&kNoMotion, nullptr, noMotion};
    if (nowMotion) fields[n++] = {&kNowMotion, nullptr, nowMotion};
    if (!e.phase.empty()) fields[n++] = {&kPhase, nullptr, &e.phase};
    fields[n++] = {&kTarget, &target, nullptr};
    fields[n++] = {&kView, &viewValue, nullptr};
    // The known holder keys sort between "actuator" and "name"; another one may not.
    const bool ordered = holderKeyMade != &holderName;

    // The last event's table again when nobody kept it and it still has this event's keys:
    // only what differs is written. It takes the serial a new table would, so that every
    // later identity stays the same.
    if (!made && last_ && last_.use_count() == 1 && ordered && last_->size() == n &&
        last_->textCount() == n) {
        std::size_t i = 0;
        bool matches = true;
        last_->forEachText([&](std::string_view key, Value& slot) {
            if (!matches) return;
            const Field& f = fields[i++];
            if (!sameText(key, f.key->text())) {
                matches = false;
                return;
            }
            if (f.text) {
                if (!(slot.isText() && sameText(slot.text(), *f.text))) slot = Value(*f.text);
            } else if (!(slot == *f.value)) {
                slot = *f.value;
            }
        });
        if (matches) {
            nextIdentity();
            return last_;
        }
    }
    if (!made) made = newEventTable();
    for (std::size_t i = 0; i < n; ++i)
        made->set(*fields[i].key, fields[i].text ? Value(*fields[i].text) : *fields[i].value);
    if (keep) last_ = made;
    return made;
}

battle::ViewData viewDataFromSpec(const Value& spec) {
    battle::ViewData d;
    const TablePtr& t = spec.table();
    if (!t) return d;
    d.extra = nlohmann::json::object();
    t->forEach([&](const Key& k, const Value& v) {
        if (!k.isInteger()) {
            const std::string& name = k.text();
            if (name == "resource") {
                d.resource = v.text();
                return;
            }
            if (name == "motion") {
                if (const auto& m = v.table()) {
                    m->forEach([&](const Key& mk, const Value& mv) {
                        if (mv.isText()) d.motion[mk.str()] = mv.text();
                    });
                }
                return;
            }
            if (name == "xSize") {
                d.xSize = numberOr(v);
                return;
            }
            if (name == "ySize") {
                d.ySize = numberOr(v);
                return;
            }
            if (name == "xUnit") {
                d.xUnit = numberOr(v);
                return;
            }
            if (name == "yUnit") {
                d.yUnit = numberOr(v);
                return;
            }
            if (name == "flip") {
                d.flip = v.truthy();
                return;
            }
        }
        if (v.isFunction() || v.isObject()) return;
        d.extra[k.str()] = tablejson::toJson(v);
    });
    return d;
}

void playSound(const Value& name) {
    if (!name.isText() || name.text().empty()) return;
    if (auto* player = foundation::Sound()) player->play(name.text());
}

double numberOr(const Value& v, double fallback) {
    const auto n = v.toNumber();
    return n && !std::isnan(*n) ? *n : fallback;
}

double timeOf(const Value& v) {
    return std::max(0.0, numberOr(v, 0));
}

void KeepAlive::hold(std::shared_ptr<void> object) {
    release();
    if (!platform::Runtime::currentOrNull()) return;
    timer_ = platform::performWithDelay(
        1e15, [object = std::move(object)](const platform::TimerEvent&) {}, 1);
}

void KeepAlive::release() {
    timer_.cancel();
    timer_ = {};
}

}  // namespace stage
