/*
 * Small helpers for the actions: a listener walk, a one-loop timer, a number read with a fallback
 * and the point half a body ahead of a view.
 */
#include "stage/actionsupport.h"

#include <cmath>

#include "stage/actionfactory.h"
#include "stage/tablebuilder.h"

namespace stage::actionfactory::support {

void callAll(const Value& map, const Value& record) {
    const auto& t = map.table();
    if (!t) return;
    t->forEach([&](const Key&, const Value& fn) {
        if (fn.isFunction()) fn(record);
    });
}

Value oneShot(const std::string& name, double ms, std::function<void()> fn) {
    auto item = Function::make([fn = std::move(fn)](const Value&) {
        fn();
        return Value(true);
    });
    // A negative delay, or one that is NaN, becomes 0.
    return actionTimer(T{{"name", name},
                         {"items", T{{1, item}}},
                         {"type", T{{"loop", 1}}},
                         {"time", T{{"millisecond", std::max(0.0, ms)}}}});
}

double number(const Value& v, double fallback) {
    auto n = getParam(v).toNumber();
    // NaN counts as no number and gives the fallback too.
    return n && !std::isnan(*n) ? *n : fallback;
}

Point2 frontPoint(const battle::View& view) {
    const auto& d = view.data();
    // Without a numeric direction the entity faces left: xUnit 5 and xSize 2 give x 4.
    double direction = -1;
    if (d.extra.is_object()) {
        auto it = d.extra.find("direction");
        if (it != d.extra.end() && it->is_number()) direction = it->get<double>();
    }
    return {d.xUnit + direction * d.xSize / 2, d.yUnit};
}

}  // namespace stage::actionfactory::support
