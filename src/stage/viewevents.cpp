#include "stage/viewevents.h"

#include <cmath>

#include "foundation/soundmanager.h"
#include "platform/runtime.h"
#include "stage/tablejson.h"

namespace stage {

namespace {
// The keys of a frame event, made once: every sprite event of every view builds one.
const Key kActuator("actuator"), kEntity("entity"), kImpact("impact"), kName("name"),
    kNoMotion("noMotion"), kNowMotion("nowMotion"), kPhase("phase"), kTarget("target"),
    kView("view");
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
    return toEvent(e, viewValue, {}, Value());
}

TablePtr ViewEventBridge::toEvent(const foundation::NotifyEvent& e, const Value& viewValue,
                                  std::string_view holderKey, const Value& holder,
                                  const std::string* nowMotion) {
    // Room for the fields that the holders add on the way (entity, nowMotion, impact).
    static const TablePtr shape = [] {
        auto s = Table::make();
        for (const char* k : {"name", "phase", "target", "view", "entity", "nowMotion", "impact"})
            s->set(Key(k), true);
        return s;
    }();
    auto t = Table::make();
    t->reserveLike(*shape);
    auto view = viewOf(viewValue);
    platform::Sprite* sprite = view ? view->sprite() : nullptr;
    if (sprite != sprite_ || (spriteRef_ && !spriteRef_->get())) {
        sprite_ = sprite;
        spriteRef_.reset();
        if (sprite) {
            auto shared = std::static_pointer_cast<platform::DisplayObject>(
                sprite->shared_from_this());
            spriteRef_ = DisplayRef::wrap(shared);
        }
    }
    // Put in key order, so that each entry goes on the end.
    if (e.has("actuator")) t->set(kActuator, viewValue);
    if (!holderKey.empty()) {
        if (holderKey == "entity")
            t->set(kEntity, holder);
        else if (holderKey == "impact")
            t->set(kImpact, holder);
        else
            t->set(Key(holderKey), holder);
    }
    t->set(kName, Value(e.name));
    if (const auto* m = e.get<std::string>("noMotion")) t->set(kNoMotion, Value(*m));
    if (nowMotion && !nowMotion->empty()) t->set(kNowMotion, Value(*nowMotion));
    if (!e.phase.empty()) t->set(kPhase, Value(e.phase));
    t->set(kTarget, spriteRef_ ? Value(spriteRef_) : viewValue);
    t->set(kView, viewValue);
    return t;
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
