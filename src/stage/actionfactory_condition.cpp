// The decisions of the AI tables: `conditionOrder` combines conditions with "and" or "or" and
// runs the success or the fail actions; the five conditions test collision, a delay, a
// cool-down, a coordinate and model fields.
#include <array>
#include <cmath>
#include <optional>

#include "battle/view.h"
#include "foundation/addedlocation.h"
#include "stage/actionfactory.h"
#include "stage/actionrecord.h"
#include "stage/tablebuilder.h"

namespace stage::actionfactory {

namespace {

// Lets the conditions take an entity object or a plain table alike. An object that is no longer
// live gives nil for every field.
Value fieldOf(const Value& holder, const char* key) {
    if (const auto& o = holder.object()) return o->live() ? o->v->get(key) : Value();
    return holder[key];
}

// The table under `key`, a getter's value written back, {} when absent or of another kind.
TablePtr tableAt(Table& t, const char* key) {
    // After the write-back, later calls find this same table instead of asking a getter for a new
    // one, so what is recorded in it lasts from call to call.
    Value v = getParam(t.get(key));
    if (!v.isTable()) v = T{};
    t.set(Key(key), v);
    return v.table();
}

// NaN counts as no number, so callers fall back to their default or to the raw comparison.
std::optional<double> numberOf(const Value& v) {
    auto n = v.toNumber();
    return n && !std::isnan(*n) ? n : std::nullopt;
}

// (a) op (b): numbers and numeric texts as numbers; "==" and "~=" otherwise compare raw
// values; an ordering of anything else is false.
bool compare(const std::string& op, const Value& a, const Value& b) {
    // The text "10" and the number 9 compare as 10 and 9, so ">" holds. With "abc" and 9, "~="
    // holds and ">" doesn't.
    const auto x = numberOf(a), y = numberOf(b);
    if (x && y) {
        if (op == "==") return *x == *y;
        if (op == "~=") return *x != *y;
        if (op == ">=") return *x >= *y;
        if (op == "<=") return *x <= *y;
        if (op == ">") return *x > *y;
        if (op == "<") return *x < *y;
        return false;
    }
    if (op == "==") return a == b;
    if (op == "~=") return !(a == b);
    return false;
}

// The first comparison flag set in `type`, in the given order; "" when none.
template <std::size_t N>
std::string flagOf(const TablePtr& type, const std::array<const char*, N>& order) {
    // Only a value of exactly true counts as set. With both "==" and ">=" set, the one listed
    // earlier in `order` wins.
    if (!type) return {};
    for (const char* op : order)
        if (type->get(op) == Value(true)) return op;
    return {};
}

// Starts a one-shot period of `time.millisecond` that marks `isTimer` false when it runs out;
// without a period length nothing will.
void startPeriod(const TablePtr& t, const char* name) {
    // `isTimer` has three states: nil before the first period, true while one runs, false when it
    // has run out. The delay and cool-down conditions decide on it alone.
    t->set(Key("isTimer"), true);
    t->set(Key("timer"), Value());
    const TablePtr time = t->get("time").table();
    const Value ms = time ? getParam(time->get("millisecond")) : Value();
    if (!numberOf(ms)) return;
    // The timer is stored in the table, so a strong reference in its item could close a ring and
    // keep both alive.
    std::weak_ptr<Table> weak = t;
    auto item = Function::make([weak](const Value&) {
        if (auto self = weak.lock()) {
            self->set(Key("isTimer"), false);
            self->set(Key("timer"), Value());
        }
        return Value(true);
    });
    const Value timer = actionTimer(T{{"name", name},
                                      {"items", T{{1, item}}},
                                      {"type", T{{"loop", 1}}},
                                      {"time", T{{"millisecond", ms}}}});
    // If the period has already run out inside `actionTimer`, the flag is false by now and the
    // finished timer isn't stored.
    if (t->get("isTimer") == Value(true)) t->set(Key("timer"), timer);
}

}  // namespace

// The result doesn't say whether the conditions held. It is true when at least one action of the
// chosen branch returned something other than nil or false.
Value conditionOrder(const Value& params) {
    const TablePtr t = params.table();
    if (!t) return false;
    const Value type = getParam(t->get("type"));
    if (!checkLoopCountAtBefore(type)) return false;
    // With both flags set, "and" wins. With neither, nothing can decide and the fail branch runs,
    // though the conditions are still called.
    const bool isAnd = type["and"] == Value(true);
    const bool isOr = !isAnd && type["or"] == Value(true);
    std::optional<bool> decided;
    if (const TablePtr list = getParam(t->get("conditionList")).table()) {
        // Every condition is asked: stateful ones advance on each call.
        list->forEach([&](const Key&, const Value& condition) {
            const Value r = doFunc(condition);
            // Ends this step only: the walk goes on to the next condition, and the first deciding
            // result stands.
            if (decided) return;
            if (isAnd && r == Value(false)) decided = false;
            if (isOr && r == Value(true)) decided = true;
        });
    }
    // A nil result decides nothing, so "and" over true and nil holds, while "or" over false and
    // nil fails. By the same rule an empty list succeeds for "and" and fails for "or".
    const bool holds = decided ? *decided : isAnd;
    const Value items = getParam(t->get("items"));
    bool acted = false;
    if (const TablePtr branch = getParam(items[holds ? "success" : "fail"]).table()) {
        branch->forEach([&](const Key&, const Value& action) {
            const Value r = doFunc(action);
            if (!r.isNil() && !(r == Value(false))) acted = true;
        });
    }
    return acted;
}

// Tests single points of the widened box of `oneself` against the box of `target`, not the overlap
// of the two boxes. An entity without a view never collides.
Value conditionItemCollision(const Value& params) {
    const Value target = getParam(params["target"]);
    const Value oneself = getParam(params["oneself"]);
    if (!checkTargetNil(target) || !checkTargetNil(oneself) || !checkIsAction(oneself)) return false;
    struct Box {
        double l, t, r, b, ch;
    };
    auto boxOf = [](const Value& entity) -> std::optional<Box> {
        auto view = viewOf(fieldOf(entity, "view"));
        if (!view) return std::nullopt;
        const battle::ViewData& d = view->data();
        const auto p = foundation::unitToLocation(d.xUnit, d.yUnit, d.xSize, d.ySize);
        return Box{p.x, p.y, p.x + d.xSize * foundation::X_UNIT, p.y + d.ySize * foundation::Y_UNIT,
                   p.y + d.ySize * foundation::X_UNIT / 2};
    };
    const auto them = boxOf(target);
    auto own = boxOf(oneself);
    if (!them || !own) return false;
    // The scales are percentages added on each side: at the default 10, a box 40 wide gains 4 left
    // and 4 right and becomes 48.
    const double scaleX = numberOf(params["scaleX"]).value_or(10);
    const double scaleY = numberOf(params["scaleY"]).value_or(10);
    const double dw = (own->r - own->l) * scaleX / 100, dh = (own->b - own->t) * scaleY / 100;
    own->l -= dw;
    own->r += dw;
    own->t -= dh;
    own->b += dh;
    own->ch += dh;
    auto inside = [&](double x, double y) {
        // The comparisons are strict, so a point lying exactly on the target's edge is no hit.
        return them->l < x && x < them->r && them->t < y && y < them->b;
    };
    Value modes = getParam(params["type"]);
    if (!modes.isTable()) modes = L{"center"};
    bool hit = false;
    modes.table()->forEach([&](const Key&, const Value& mode) -> bool {
        if (mode == Value("center"))
            hit = inside(own->l, own->ch) || inside(own->r, own->ch);
        else if (mode == Value("vertext"))
            hit = inside(own->l, own->t) || inside(own->r, own->t) || inside(own->l, own->b) ||
                  inside(own->r, own->b);
        // Returning false ends the walk at the first hit; otherwise a later mode could overwrite
        // it with a miss.
        return !hit;
    });
    return hit;
}

// With a period of 500, an ask at 0 starts it and gives false, one at 300 gives false and one at
// 600 gives true. State is kept in the caller's table, so the same table has to be passed each
// time.
Value conditionItemDelay(const Value& params) {
    const TablePtr t = params.table();
    if (!t) return false;
    tableAt(*t, "time");
    const TablePtr type = tableAt(*t, "type");
    const Value state = t->get("isTimer");
    if (state.isNil()) {
        startPeriod(t, "conditionItemDelay");
        return false;
    }
    if (state == Value(false)) {
        // When the loop check refuses another period, `isTimer` stays false and later asks keep
        // answering true.
        if (checkLoopCountAtAfter(Value(type))) startPeriod(t, "conditionItemDelay");
        return true;
    }
    return false;
}

// The counterpart of the delay: ready at the first ask. With a period of 500 it gives true at 0,
// false at 300 and true again at 600, each true starting a new period if the loop check allows
// one.
Value conditionItemCooltime(const Value& params) {
    const TablePtr t = params.table();
    if (!t) return false;
    tableAt(*t, "time");
    const TablePtr type = tableAt(*t, "type");
    const Value state = t->get("isTimer");
    if (state.isNil() || state == Value(false)) {
        if (checkLoopCountAtAfter(Value(type))) startPeriod(t, "conditionItemCooltime");
        return true;
    }
    return false;
}

// Only the first coordinate present decides, in the order of the loop: given both `xUnit` and `y`,
// `y` is ignored. No coordinate at all gives false.
Value conditionItemPosition(const Value& params) {
    const Value target = getParam(params["target"]);
    if (!checkTargetNil(target)) return false;
    const TablePtr position = params["position"].table();
    if (!position) return false;
    auto view = viewOf(fieldOf(target, "view"));
    for (const char* key : {"xUnit", "yUnit", "x", "y"}) {
        const Value given = position->get(key);
        if (given.isNil()) continue;
        if (!view) return false;
        Value own;
        const std::string k = key;
        if (k == "xUnit" || k == "yUnit") {
            // `xUnit` and `yUnit` come from the view's logical data, `x` and `y` from where the
            // sprite is drawn.
            own = k == "xUnit" ? view->data().xUnit : view->data().yUnit;
        } else {
            auto* sprite = view->sprite();
            if (!sprite) return false;
            own = k == "x" ? sprite->x : sprite->y;
        }
        // "~=" isn't in this list, so a type with only that flag gives false. The entity's own
        // value is the left operand: ">=" with a given 5 holds from 5 upwards.
        const std::string op = flagOf(getParam(params["type"]).table(),
                                      std::array<const char*, 5>{"==", ">=", "<=", ">", "<"});
        return !op.empty() && compare(op, own, given);
    }
    return false;
}

Value conditionItemStatus(const Value& params) {
    const Value target = getParam(params["target"]);
    if (!checkTargetNil(target)) return false;
    const TablePtr model = fieldOf(target, "model").table();
    const TablePtr wanted = getParam(getParam(params["status"])["model"]).table();
    if (!model || !wanted) return false;
    const TablePtr type = getParam(params["type"]).table();
    const std::string op =
        flagOf(type, std::array<const char*, 6>{"==", "~=", ">=", "<=", ">", "<"});
    // All compared fields must hold unless "or" is set without "and".
    const bool any = type && type->get("or") == Value(true) && type->get("and") != Value(true);
    int compared = 0, held = 0;
    wanted->forEach([&](const Key& k, const Value& value) {
        const Value own = model->get(k);
        // A field the model lacks is left out rather than failed. If `health` and `shield` are
        // wanted and the model has only `health`, that one decides; if nothing could be compared,
        // the answer is false.
        if (own.isNil()) return;
        ++compared;
        if (!op.empty() && compare(op, own, getParam(value))) ++held;
    });
    if (compared == 0) return false;
    return any ? held > 0 : held == compared;
}

void registerConditions(Table& m) {
    auto put = [&](const char* name, Value (*f)(const Value&)) {
        m.set(Key(name), Value(Function::make(f, std::string("action.") + name)));
    };
    put("conditionOrder", conditionOrder);
    put("conditionItemCollision", conditionItemCollision);
    put("conditionItemDelay", conditionItemDelay);
    put("conditionItemCooltime", conditionItemCooltime);
    put("conditionItemPosition", conditionItemPosition);
    put("conditionItemStatus", conditionItemStatus);
}

}  // namespace stage::actionfactory
