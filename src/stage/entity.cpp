/*
 * Runs one entity on the stage: its view, its health and death, its queue of orders and its
 * impacts, with what happens reported to a delegate. View events enter through onViewEvent and
 * other events through notify; both meet in hear, which applies damage or a motion change first
 * and passes the event on afterwards. Damage that takes health below 1 leads through startDeath to
 * deathStep, which removes the entity, sets a decay timer or leaves both to the delegate. A
 * delegate may remove the entity during a report, so code that goes on after one checks live()
 * again.
 */
#include "stage/entity.h"

#include <algorithm>
#include <cmath>

#include "foundation/addedlocation.h"
#include "stage/consumable.h"
#include "stage/impact.h"
#include "stage/tablebuilder.h"
#include "stage/tablephase.h"

namespace stage {

namespace {

// Used by deathStep when the model has no decayTime: the dead entity stays for 10000 ms, ten
// seconds.
constexpr double kDefaultDecayMs = 10000;
// Keys of every frame event, made once.
const Key kEntityKey("entity");
const Key kNowMotionKey("nowMotion");
// An order's reports, made at every step of every walking entity: their keys and the texts
// that never change are made once (a text value is shared by its copies, and values belong
// to one thread).
const Key kNameKey("name"), kPhaseKey("phase"), kTypeKey("type"), kOrderKey("order"),
    kTargetKey("target");
thread_local const Value kOrderText("order"), kBeginText("begin"), kEndedText("ended");

// `v == Value(text)` without making the text value.
bool isText(const Value& v, std::string_view text) {
    // The type is tested first, so a nil or a number compares as unequal and its text is never
    // asked for.
    return v.isText() && v.text() == text;
}

// Whatever does not copy to a table becomes an empty one, so the model and control always exist as
// tables after create.
TablePtr copyOrEmpty(const Value& v) {
    const Value c = tablephase::copy(v);
    return c.isTable() ? c.table() : Table::make();
}

}  // namespace

std::shared_ptr<Entity> Entity::create(const Value& params) {
    std::shared_ptr<Entity> e(new Entity());
    if (auto manager = params["manager"].as<EntityManager>(); manager && manager->live()) {
        e->r->set(Key("manager"), WeakRef::wrap(manager));
        // The manager gets the entity before its model, control and view are set. onRemove later
        // hands the same seq to erase.
        e->v->set(Key("seq"), manager->insert(Value(e)));
    }
    e->v->set(Key("model"), copyOrEmpty(params["model"]));
    e->v->set(Key("control"), copyOrEmpty(params["control"]));
    e->r->set(Key("delegate"), params["delegate"]);

    battle::ViewParams vp;
    vp.view = viewDataFromSpec(params["view"]);
    // The entity owns the view and the view holds this callback, so a shared pointer here would
    // make a cycle that keeps both alive.
    std::weak_ptr<Entity> weak = e;
    vp.delegate = [weak](foundation::NotifyEvent& ev) -> foundation::Reply {
        if (auto self = weak.lock()) self->onViewEvent(ev);
        return nullptr;
    };
    auto view = battle::View::create(vp);
    e->view_ = view;
    e->v->set(Key("view"), ViewRef::wrap(view));
    e->v->set(Key("flags"), T{{"live", true}});
    // Drawing comes last, so an event raised while drawing would already find the view and flags
    // in place.
    view->draw();
    return e;
}

// The caller gets a shared pointer, which keeps the view alive for it even if onRemove resets
// view_ meanwhile.
std::shared_ptr<battle::View> Entity::view() const {
    return viewPtr() ? view_ : nullptr;
}

// Gives null once the entity is no longer live, so onRemove has to ask before it calls
// Object::onRemove.
std::shared_ptr<EntityManager> Entity::manager() const {
    return live() ? std::dynamic_pointer_cast<EntityManager>(objectOf(r->get("manager")))
                  : nullptr;
}

// Narrower than live(): startDeath clears flags.live, so a dying entity answers false here while
// it still reports and waits for its removal.
bool Entity::isLive() const {
    return live() && v->path({"flags", "live"}).truthy();
}

Value Entity::self() {
    return Value(std::static_pointer_cast<Entity>(shared_from_this()));
}

// The delegate's reply comes back to the caller; deathStep acts on it. An entity that is not live
// gives nil.
Value Entity::report(const Value& event) {
    return live() ? notifyDelegate(r->get("delegate"), event) : Value();
}

void Entity::onViewEvent(const foundation::NotifyEvent& event) {
    if (!live()) return;
    // The fields `notify` adds are put in first, as it would write them: nothing is left to
    // write afterwards. The name and phase are the report's own, and nobody else holds the
    // table before the delegate.
    const battle::View* view = viewPtr();
    Value e(bridge_.toEvent(event, v->get("view"), "entity", self(),
                            view ? &view->nowMotion() : nullptr));
    const BridgeRelease done{bridge_, e};
    hear(e, *e.table(), event.name, &event.phase);
}

// The event table is changed in place, so the caller's own table gains the entity and nowMotion
// fields. An event that is not a table is dropped.
void Entity::notify(const Value& event) {
    if (!live()) return;
    const TablePtr& t = event.table();
    if (!t) return;
    auto keep = shared_from_this();  // a delegate may drop the last holder meanwhile
    // This value must outlive the call to hear, which gets only a view of its text: takeDamage may
    // clear the name in the table meanwhile.
    const Value name = t->get("name");
    hear(event, *t, name.isText() ? std::string_view(name.text()) : std::string_view(), nullptr);
}

// A non-null phase marks an event from the view, whose table already has the entity and motion
// fields. For an event from notify they are added here, after the event has been acted on.
void Entity::hear(const Value& event, Table& t, std::string_view name, const std::string* phase) {
    const bool own = phase != nullptr;
    auto view = this->view();
    // The motion as the event found it; the view's own reports already carry it, and only
    // a "sprite" "ended" looks at it before anything can change it.
    std::string nowMotion;
    if (!own && view) nowMotion = view->nowMotion();
    // A killing hit taken during "idle" is still reported with nowMotion "idle", because the
    // motion was read before this changes it to "death".
    if (name == "damage") {
        takeDamage(t);
    } else if (name == "sprite" && (own ? *phase == "ended" : isText(t.get("phase"), "ended")) &&
               view) {
        if ((own ? view->nowMotion() : nowMotion) == "death") {
            deathStep();
        } else {
            view->clearMotion();
            view->play("idle");
            view->flip(false);
        }
    }
    // deathStep may have removed the entity, and then the event goes no further.
    if (!live()) return;
    if (!own) {
        t.set(kEntityKey, self());
        t.set(kNowMotionKey, nowMotion.empty() ? Value() : Value(nowMotion));
    }
    report(event);
}

// The damage rule: the hit is capped by defense, a hit of nothing loses its name, and the
// first quality rule present decides what health loses.
void Entity::takeDamage(Table& event) {
    auto model = ensureTable(*v, "model");
    const double maxHealth = numberOr(model->get("maxHealth"));
    const double defense = numberOr(model->get("defense"));
    // With maxHealth 200 and defense 25 the cap is 150: a hit of 180 counts as 150, one of 100
    // stays 100. A defense of 100 or more gives a cap of 0, never a negative one.
    const double cap = std::max(0.0, maxHealth * (100 - defense) / 100);
    double amount = numberOr(event.get("value"));
    if (amount <= 0) {
        amount = 0;
        event.set(Key("name"), Value());
    } else if (amount > cap) {
        amount = cap;
    }
    const TablePtr quality = model->get("quality").table();
    auto rule = [&](const char* key) { return quality ? quality->get(key) : Value(); };
    double health = numberOr(model->get("health"));
    // For minDamage and maxDamage only their presence counts, not their value: the first costs 1
    // health, the second all of it. fixedDamagePercent is a share of maxHealth, so 5 of 200 costs
    // 10. The capped amount matters only when no rule is present.
    if (!rule("minDamage").isNil()) {
        health -= 1;
    } else if (!rule("maxDamage").isNil()) {
        health = 0;
    } else if (Value n = rule("fixedDamage"); !n.isNil()) {
        health -= numberOr(n);
    } else if (Value p = rule("fixedDamagePercent"); !p.isNil()) {
        health -= maxHealth * numberOr(p) / 100;
    } else {
        health -= amount;
    }
    model->set(Key("health"), health);
    // Health of 0.5 already means death. The pending flag and the motion test keep further hits
    // from restarting a death that is under way.
    if (health < 1 && !deathPending_) {
        auto view = this->view();
        if (!view || view->nowMotion() != "death") startDeath();
    }
}

void Entity::startDeath() {
    auto view = this->view();
    ensureTable(*v, "flags")->set(Key("live"), false);
    // Set before the motion is played, because deathStep does nothing unless a death is pending.
    deathPending_ = true;
    bool plays = false;
    if (view) {
        view->clearMotion();
        view->play("death");
        // The motion counts as playing only if the view maps "death" to a sequence name and the
        // sprite has that sequence. Otherwise there is no "ended" to wait for.
        const auto& motions = view->data().motion;
        auto it = motions.find("death");
        if (auto* sprite = view->sprite(); sprite && it != motions.end()) {
            const auto& seqs = sprite->sequences();
            plays = std::any_of(seqs.begin(), seqs.end(),
                                [&](const platform::SpriteSequence& s) { return s.name == it->second; });
        }
    }
    if (plays) return;
    // No death to watch: the step comes on the next frame, so the entity never waits.
    std::weak_ptr<Entity> weak = std::static_pointer_cast<Entity>(shared_from_this());
    deathFrame_ = platform::performWithDelay(0, [weak](const platform::TimerEvent&) {
        if (auto self = weak.lock()) self->deathStep();
    });
}

// Reached from the end of the death motion or from the timer in startDeath. Whichever comes first
// clears the flag and cancels the timer, so one death is reported once.
void Entity::deathStep() {
    if (!live() || !deathPending_) return;
    deathPending_ = false;
    deathFrame_.cancel();
    const Value reply = report(T{{"name", "death"}, {"motion", "death"}, {"target", self()}});
    // A reply of true means the delegate takes over: neither the removal nor the decay timer
    // follows.
    if (!live() || reply == Value(true)) return;
    auto model = ensureTable(*v, "model");
    if (model->get("immediatelyRemove").truthy()) {
        remove();
        return;
    }
    const Value decay = model->get("decayTime");
    const double ms = decay.isNil() ? kDefaultDecayMs : timeOf(decay);
    std::weak_ptr<Entity> weak = std::static_pointer_cast<Entity>(shared_from_this());
    auto timer = platform::performWithDelay(ms, [weak](const platform::TimerEvent&) {
        if (auto self = weak.lock()) self->remove();
    });
    // Kept in the state so that onRemove can cancel it if the entity goes earlier.
    v->set(Key("removeTimer"), TimerRef::wrap(timer));
}

// Adds the order behind those waiting, while setOrder puts it in front of them.
void Entity::putOrder(const Value& order) {
    if (!live() || order.isNil() || !view()) return;
    ensureTable(*v, "orderStack")->append(order);
}

void Entity::setOrder(const Value& order) {
    if (!live() || order.isNil() || !view()) return;
    auto stack = ensureTable(*v, "orderStack");
    const std::size_t n = stack->length();
    // Moves from the top down so that no entry is overwritten before it is copied: [a, b] becomes
    // [a, b, b], then [a, a, b], and the new order replaces the first a.
    for (std::size_t i = n; i >= 1; --i)
        stack->set(Key(static_cast<std::int64_t>(i + 1)), stack->get(static_cast<std::int64_t>(i)));
    stack->set(Key(1), order);
}

void Entity::clearOrder() {
    if (!live()) return;
    if (auto stack = v->get("orderStack").table()) stack->clear();
}

// The order leaves the stack before it runs, so whatever its impact or report does to the stack
// cannot affect it. An order of an unknown type does nothing but still reports "begin".
void Entity::nextOrder() {
    if (!live()) return;
    const TablePtr stack = v->get("orderStack").table();
    if (!stack || stack->length() == 0) return;
    auto keep = shared_from_this();
    const Value order = stack->get(1);
    const auto n = static_cast<std::int64_t>(stack->length());
    // Closes the gap from the bottom up: [a, b, c] becomes [b, c, c], and the nil below drops the
    // last c.
    for (std::int64_t i = 1; i < n; ++i) stack->set(Key(i), stack->get(i + 1));
    stack->set(Key(n), Value());

    const Value type = order["type"];
    if (isText(type, "impact")) {
        impact(order["name"], order);
    } else if (isText(type, "move")) {
        if (auto view = this->view()) {
            const battle::ViewData& d = view->data();
            battle::UnitMove m;
            // An order's x and y are offsets from where the unit stands: at xUnit 3 an x of 2
            // leads to 5, and a missing x keeps 3. moveUnitTo passes its x and y on as given.
            m.x = d.xUnit + numberOr(order["x"]);
            m.y = d.yUnit + numberOr(order["y"]);
            if (auto r = order["r"].toNumber()) m.r = *r;
            const Value duration = order["duration"];
            // Only a move with a duration reports "ended".
            if (!duration.isNil()) {
                m.duration = timeOf(duration);
                std::weak_ptr<Entity> weak = std::static_pointer_cast<Entity>(shared_from_this());
                m.onComplete = [weak, order, type] {
                    auto self = weak.lock();
                    if (!self || !self->live()) return;
                    self->report(T{{kNameKey, kOrderText},
                                   {kPhaseKey, kEndedText},
                                   {kTypeKey, type},
                                   {kOrderKey, order},
                                   {kEntityKey, self->self()},
                                   {kTargetKey, self->self()}});
                };
            }
            view->moveUnitTo(m);
        }
    }
    if (!live()) return;
    report(T{{kNameKey, kOrderText},
             {kPhaseKey, kBeginText},
             {kTypeKey, type},
             {kOrderKey, order},
             {kEntityKey, self()},
             {kTargetKey, self()}});
}

// Parameters that are missing or of the wrong type leave the matching UnitMove field at its
// default.
void Entity::moveUnitTo(const Value& params) {
    auto view = this->view();
    if (!view) return;
    battle::UnitMove m;
    if (auto x = params["x"].toNumber()) m.x = *x;
    if (auto y = params["y"].toNumber()) m.y = *y;
    if (auto r = params["r"].toNumber()) m.r = *r;
    if (const Value d = params["duration"]; !d.isNil()) m.duration = timeOf(d);
    if (const Value motion = params["motion"]; motion.isText()) m.motion = motion.text();
    if (const Value done = params["onComplete"]; done.isFunction()) m.onComplete = [done] { done(); };
    view->moveUnitTo(m);
}

void Entity::motion(const std::string& name) {
    if (auto view = this->view()) view->play(name);
}

// Does nothing if the control has no template of that name or the template's flag is still set,
// which means it is recharging.
void Entity::impact(const Value& name, const Value& order) {
    if (!live() || !(name.isText() || name.isNumber())) return;
    const TablePtr impacts = v->path({"control", "impact"}).table();
    const auto key = Key::from(name);
    if (!impacts || !key) return;
    const TablePtr tmpl = impacts->get(*key).table();
    if (!tmpl || tmpl->get("flag").truthy()) return;
    auto keep = shared_from_this();
    const TablePtr tmodel = ensureTable(*tmpl, "model");

    // The sweep along one row: the template itself is rewritten and recharges.
    if (v->path({"model", "name"}) == Value("maple")) {
        auto view = this->view();
        const TablePtr ord = order.table();
        const TablePtr tview = ensureTable(*tmpl, "view");
        const double ySize = numberOr(tview->get("ySize"));
        double yUnit = ord ? numberOr(ord->get("yUnit")) : 0;
        // A row that would reach past Y_MAX is pulled back so that its far edge lies on it. The
        // order is changed too, so its report shows the row really used.
        if (yUnit + ySize > foundation::Y_MAX) {
            yUnit = foundation::Y_MAX - ySize;
            if (ord) ord->set(Key("yUnit"), yUnit);
        }
        tmpl->set(Key("flag"), true);
        const double startX = (view ? view->data().xUnit : 0) + foundation::unitX(1.2);
        const double row = yUnit + foundation::unitY(0.2);
        tview->set(Key("xUnit"), startX);
        tview->set(Key("yUnit"), row);
        auto moves = Table::make();
        const double step = foundation::unitX(1);
        for (int k = 0;; ++k) {
            // Each column is computed from k, so rounding errors do not add up, and the small
            // tolerance keeps a column that lands on X_MAX. The loop ends only because step is
            // positive; a start beyond X_MAX gives no moves.
            const double column = startX + step * k;
            if (column > foundation::X_MAX + 1e-9) break;
            moves->append(T{{"duration", 60}, {"xUnit", column}, {"yUnit", row}});
        }
        tmodel->set(Key("move"), moves);
    }

    motion("attack");
    // The template must be complete by now, since the sweep's start and moves are written into it
    // above.
    auto fired = Impact::create(T{{"impact", tmpl}});
    fired->action(order["target"]);
    if (!live()) return;
    ensureTable(*v, "impactList")->append(WeakRef::wrap(fired));
    report(T{{"name", "impact"}, {"phase", "action"}, {"entity", self()}, {"impact", fired}});
    if (!live()) return;

    std::weak_ptr<Entity> weak = std::static_pointer_cast<Entity>(shared_from_this());
    const Value impactName = name;
    platform::performWithDelay(timeOf(tmodel->get("delay")),
                               [weak, tmpl, impactName](const platform::TimerEvent&) {
                                   // Cleared before the entity is checked, so the template becomes
                                   // usable again even if the entity is gone by then.
                                   tmpl->set(Key("flag"), Value());
                                   auto self = weak.lock();
                                   if (!self || !self->live()) return;
                                   self->report(T{{"name", "impact"},
                                                  {"phase", "charge"},
                                                  {"entity", self->self()},
                                                  {"impactName", impactName}});
                               });
}

// The order matters: the motion is read before the view is undrawn, and the manager and view are
// fetched while the entity is still live. The delegate hears of the removal after both have let go
// of the entity but before Object::onRemove.
void Entity::onRemove() {
    if (v) {
        deathFrame_.cancel();
        if (auto timer = v->get("removeTimer").as<TimerRef>()) timer->handle.cancel();
        const Value delegate = r->get("delegate");
        auto view = this->view();
        const std::string motion = view ? view->nowMotion() : std::string();
        if (auto m = manager()) m->erase(static_cast<std::int64_t>(numberOr(v->get("seq"), -1)));
        if (view) view->undraw();
        notifyDelegate(delegate, T{{"name", "remove"},
                                   {"motion", motion.empty() ? Value() : Value(motion)},
                                   {"target", self()}});
    }
    Object::onRemove();
    view_.reset();
}

}  // namespace stage
