// Bullets: an impact fired from a start to a destination in equal straight steps after a
// delay, its events relayed to the caller's listener maps; and the entity function table.
#include <cmath>

#include "foundation/addedlocation.h"
#include "stage/actionfactory.h"
#include "stage/actionsupport.h"
#include "stage/impact.h"
#include "stage/impactmanager.h"
#include "stage/stagemanager.h"
#include "stage/tablebuilder.h"

namespace stage::actionfactory {

using namespace support;

namespace {

// One shot's state, from its creation in `bullet` to the last event of its impact. The delegate
// and the shoot timer hold it by shared pointer, while its own links to shooter and impact are
// weak, so those links keep neither alive and each use has to lock them first. Control runs `aim`,
// then `fire` when the delay is over, then `relay` for the events the impact notifies.
struct Shot : std::enable_shared_from_this<Shot> {
    TablePtr params;
    std::weak_ptr<Object> shooter;
    Value target;  // the manager the impact strikes
    TablePtr type, listener;
    std::weak_ptr<Impact> impact;
    std::int64_t count = 1;
    // Given to each step, not to the whole flight: five steps at the default 100 carry 100 five
    // times.
    double duration = 100;
    double sx = 0, sy = 0, ex = 0, ey = 0;
    // Nil until `fire` has entered the impact in its group, which `unregister` takes to mean that
    // there is nothing to remove.
    Value indexKey;

    // These are the coordinates of the last `aim`, not the impact's present place, so an impact
    // that ends early still reports the whole planned path.
    Value positions() const {
        return T{{"start", T{{"x", sx}, {"y", sy}}}, {"ended", T{{"x", ex}, {"y", ey}}}};
    }
    Value listenerMap(const char* name) const { return listener ? listener->get(name) : Value(); }

    // The positions evaluated now; the impact's logical position becomes the start.
    void aim() {
        // Both points are read from the caller's table again, so a getter there that follows a
        // moving entity gives its place at this moment. The values `bullet` computed earlier serve
        // only its nil check.
        const Value start = getPosition(getParam(params->get("startingPoint"))["position"]);
        const Value end = getPosition(getParam(params->get("destination"))["position"]);
        sx = start["x"].number();
        sy = start["y"].number();
        ex = end["x"].number();
        ey = end["y"].number();
        if (auto i = impact.lock(); i && i->view()) i->view()->setUnit(sx, sy);
    }

    void unregister() {
        if (indexKey.isNil()) return;
        groupRemove(T{{"group", stageManager().group("impactGroup")}, {"key", indexKey}});
    }

    // Runs when the delay is over. An early return leaves the impact without moves, outside the
    // group and with no `onStart` call. `held` is a strong reference, so the impact can't vanish
    // halfway through.
    void fire(const std::shared_ptr<Impact>& held) {
        auto who = shooter.lock();
        const Value me = who ? Value(who) : Value();
        // A shooter that has gone, or whose `live` flag is exactly false, cancels the shot; a
        // missing flag doesn't.
        if (!who || !checkIsAction(me) || fieldOf(me, "flags")["live"] == Value(false)) return;
        if (!held->live()) return;
        printContent("Fire!!");
        if (type->get("shootDelayPosition") != Value(false)) aim();
        auto moves = Table::make();
        // From x 2 to x 8 in 3 steps, `stepX` is 2 and the moves go to 4, 6 and 8. Each target is
        // computed from the start rather than from the step before, so rounding errors don't add
        // up.
        const double stepX = (ex - sx) / static_cast<double>(count);
        const double stepY = (ey - sy) / static_cast<double>(count);
        for (std::int64_t i = 1; i <= count; ++i) {
            // The last step takes the destination itself, so the path ends exactly there whatever
            // the division rounded.
            const bool last = i == count;
            moves->append(T{{"duration", duration},
                            {"xUnit", last ? ex : sx + stepX * static_cast<double>(i)},
                            {"yUnit", last ? ey : sy + stepY * static_cast<double>(i)}});
        }
        auto model = ensureTable(*held->v, "model");
        model->set(Key("move"), moves);
        // Entered before `action` is called: an event raised from inside that call can already
        // reach `unregister`, which needs the key.
        indexKey = groupInsert(T{{"group", stageManager().group("impactGroup")}, {"item", held}});
        model->set(Key("index"), indexKey);
        held->action(target);
        // `action` may already have ended the impact; its `onStart` listeners are then not called.
        if (!held->live()) return;
        if (type->get("isVisible") == Value(false))
            if (auto v = held->view(); v && v->sprite()) v->sprite()->isVisible = false;
        callAll(listenerMap("onStart"), T{{"impact", held},
                                          {"target", target},
                                          {"oneself", me},
                                          {"position", positions()}});
    }

    // Turns the impact's events into calls of the caller's listener maps. Events that aren't
    // tables, or have another name, are ignored, and the answer is nil in every case.
    Value relay(const Value& event) {
        const auto& e = event.table();
        if (!e) return {};
        const Value name = e->get("name");
        const Value imp = e->get("impact");
        if (name == Value("sprite")) {
            auto who = shooter.lock();
            callAll(listenerMap("onSprite"), T{{"impact", imp},
                                               {"oneself", who ? Value(who) : Value()},
                                               {"target", target},
                                               {"phase", e->get("phase")},
                                               {"nowMotion", e->get("nowMotion")},
                                               {"name", name}});
            if (e->get("phase") == Value("ended")) {
                // The end of the move takes the impact out of the group, after the `onSprite`
                // listeners have run. The end of another motion only sets the display layer again,
                // provided the impact is still live.
                if (e->get("nowMotion") == Value("move")) {
                    unregister();
                } else if (auto i = impact.lock(); i && i->live()) {
                    setDisplayLayer(T{{"view", i->v->get("view")}});
                }
            }
        } else if (name == Value("collision")) {
            // `target` here is the one named by the event, whereas `onStart` and `onSprite` pass
            // on the target given to `bullet`.
            callAll(listenerMap("onCollision"), T{{"impact", imp}, {"target", e->get("target")}});
            unregister();
        } else if (name == Value("remove")) {
            callAll(listenerMap("onFinish"), T{{"impact", imp}, {"position", positions()}});
        }
        return {};
    }
};

}  // namespace

// Checks everything before it changes anything, and answers false when a position, a shooter able
// to act or an impact template is missing. Otherwise it returns the impact, which `fire` may still
// decline to start later.
Value bullet(const Value& params) {
    printName("bullet");
    const TablePtr t = params.table();
    if (!t) return false;
    const Value oneself = getParam(t->get("oneself"));
    const Value startPoint = getParam(t->get("startingPoint"));
    const Value endPoint = getParam(t->get("destination"));
    const Value start = getPosition(startPoint["position"]);
    const Value end = getPosition(endPoint["position"]);
    if (start.isNil() || end.isNil()) return false;
    if (!checkIsAction(oneself)) return false;
    const Value tmpl = getParam(t->get("impact"));
    if (!tmpl.isTable()) return false;

    const Value raw = t->get("params");
    const TablePtr p = raw.isTable() ? raw.table() : Table::make();
    auto shot = std::make_shared<Shot>();
    shot->params = t;
    shot->shooter = oneself.object();
    shot->target = getParam(t->get("target"));
    const Value type = getParam(t->get("type"));
    const Value listener = getParam(t->get("listener"));
    shot->type = type.isTable() ? type.table() : Table::make();
    shot->listener = listener.table();
    // At least one step, a whole number of them: the path is divided by it.
    const auto count = p->get("moveCount").toNumber();
    // 3.7 gives 3 steps; a missing count, NaN, 0 or a negative number gives 1. The cap of a
    // million keeps the cast in range and bounds the table of moves.
    shot->count = count && !std::isnan(*count) && *count >= 1
                      ? static_cast<std::int64_t>(std::min(std::floor(*count), 1e6))
                      : 1;
    shot->duration = std::max(0.0, number(p->get("moveDuration"), 100));
    const double delay = std::max(0.0, number(p->get("shootDelay"), 0));

    // The change record carries the start cell without its offsets.
    const Value position = startPoint["position"];
    const Value change = T{{"xUnit", getParam(position["x"])}, {"yUnit", getParam(position["y"])}};
    t->set(Key("impactChange"), change);
    const Value fired =
        impactmanager::setImpact(T{{"impactOriginal", tmpl}, {"impactChange", change}});

    // The attack motion starts at once, not when the shoot delay ends.
    if (p->get("animation") != Value(false))
        if (auto v = viewOfEntity(oneself)) v->play("attack");

    // The notify closure holds the shot strongly, so it lives as long as that delegate does. The
    // getter set below makes do with a weak link and answers nil once the shot has gone.
    std::weak_ptr<Shot> weakShot = shot;
    auto impact = Impact::create(T{{"impact", fired},
                                   {"delegate", T{{"notify", Function::make([shot](const Value& e) {
                                                      return shot->relay(e);
                                                  })}}}});
    // Must come before `aim`, which reaches the view through this link to put it at the start.
    shot->impact = impact;
    impact->r->set(Key("inParmas"), Function::make([weakShot](const Value&) -> Value {
                       auto s = weakShot.lock();
                       return s ? Value(s->params) : Value();
                   }));
    // Aimed now; aimed again at firing unless `shootDelayPosition` is false.
    shot->aim();

    // Until it is fired, only the timer holds the impact.
    oneShot("bullet_shoot_dealy", delay, [shot, impact] { shot->fire(impact); });
    return Value(impact);
}

// For the name "player" the keys are "player", "player.xUnit", "player.yUnit" and "player.health".
// Each getter looks the entity up when it is called, so it gives current values, and nil once the
// entity is no longer live.
Value createEntityFunctionTable(const Value& params) {
    const Value target = getParam(params["target"]);
    if (!checkTargetNil(target)) return {};
    const Value nameValue = params["name"];
    const std::string name = nameValue.isText() ? nameValue.text() : identityText(nameValue);
    std::weak_ptr<Object> weak = target.object();
    // A target that is a plain table has no object to watch, so it is held by value and counts as
    // live.
    const Value plain = target.object() ? Value() : target;
    auto live = [weak, plain]() -> Value {
        if (!plain.isNil()) return plain;
        auto o = weak.lock();
        return o && o->live() ? Value(o) : Value();
    };
    auto out = Table::make();
    out->set(Key(name), Function::make([live](const Value&) { return live(); }));
    auto unit = [live](bool column) {
        return Function::make([live, column](const Value&) -> Value {
            auto v = viewOfEntity(live());
            if (!v) return {};
            return column ? v->data().xUnit : v->data().yUnit;
        });
    };
    out->set(Key(name + ".xUnit"), unit(true));
    out->set(Key(name + ".yUnit"), unit(false));
    out->set(Key(name + ".health"), Function::make([live](const Value&) -> Value {
                 const Value e = live();
                 return e.isNil() ? Value() : fieldOf(e, "model")["health"];
             }));
    return Value(out);
}

void registerBullet(Table& m) {
    m.set(Key("bullet"), Value(Function::make(bullet, "action.bullet")));
    m.set(Key("createEntityFunctionTable"),
          Value(Function::make(createEntityFunctionTable, "action.createEntityFunctionTable")));
}

}  // namespace stage::actionfactory
