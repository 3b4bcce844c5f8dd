// Movement: a relative move through the entity's order queue, a step toward a target limited
// per axis, and a step along an ellipse beside a target or a fixed point.
#include <cmath>

#include "stage/actionfactory.h"
#include "stage/actionsupport.h"
#include "stage/tablebuilder.h"
#include "stage/viewevents.h"

namespace stage::actionfactory {

using namespace support;

// Gives nil whether or not the entity was found, so a caller can't tell from the result that a
// move was made. moveFollow and moveCercle check their mover first and report true or false
// themselves.
Value moveToUnit(const Value& params) {
    auto entity = entityOf(getParam(params["target"]));
    if (!entity) return {};
    // Both x and y are offsets from where the entity stands, not a place on the stage. A negative
    // duration becomes 0.
    entity->setOrder(T{{"type", "move"},
                       {"x", number(params["unitX"], 0)},
                       {"y", number(params["unitY"], 0)},
                       {"r", 0},
                       {"duration", std::max(0.0, number(params["duration"], 0))}});
    entity->nextOrder();
    return {};
}

namespace {

// The target's front point (or (0, 0) without a live one) plus the evaluated `position`.
Point2 goal(const Value& params) {
    Point2 p;
    if (auto v = viewOfEntity(getParam(params["target"]))) p = frontPoint(*v);
    const Value offset = getPosition(getParam(params["position"]));
    p.x += offset["x"].number();
    p.y += offset["y"].number();
    return p;
}

}  // namespace

Value moveFollow(const Value& params) {
    const Value oneself = getParam(params["oneself"]);
    if (!checkIsAction(oneself)) return false;
    auto mover = viewOfEntity(oneself);
    if (!mover) return false;
    const Point2 s = frontPoint(*mover);
    const Point2 t = goal(params);
    const Value model = fieldOf(oneself, "model");
    const Value move = getParam(params["move"]);
    double sx, sy, duration, gate;
    // A `move` table replaces the model's figures as a whole. If it gives x but no y, the vertical
    // limit is 0, not half of moveDistance.
    if (move.isTable()) {
        sx = number(move["x"], 0);
        sy = number(move["y"], 0);
        duration = number(move["duration"], 500);
        gate = number(move["initative"], 0);
    } else {
        const double distance = number(model["moveDistance"], 0);
        sx = distance;
        sy = distance / 2;
        duration = number(model["moveDuration"], 500);
        gate = number(model["initative"], 0);
    }
    // The guard rectangle is read and does not limit the step (flights past it are meant).
    (void)getParam(params["guardRect"]);
    const double dx = t.x - s.x, dy = t.y - s.y;
    const bool pass = getParam(params["type"])["targetPass"] == Value(true);
    // The sign holds the direction and sx the length, so the limit below can be cut without losing
    // the way. On dx == 0 the sign is 0 and the mover stays in its column, unless targetPass is
    // set.
    double signX = dx < 0 ? -1 : dx > 0 ? 1 : 0;
    // With targetPass, a mover exactly level with its goal keeps the full sx and goes on in its
    // stored direction, or to the left without one. While dx is not 0 it is still cut to land on
    // the goal first.
    if (dx == 0 && pass) {
        const auto& extra = mover->data().extra;
        signX = extra.is_object() && extra.contains("direction") && extra["direction"].is_number()
                    ? extra["direction"].get<double>()
                    : -1;
    } else if (std::fabs(dx) <= sx) {
        // Keeps the step from overshooting: with dx = -30 and sx = 50, sx becomes 30 and the step
        // is -30.
        sx = std::fabs(dx);
    }
    if (std::fabs(dy) <= sy) sy = std::fabs(dy);
    const double signY = dy < 0 ? -1 : dy > 0 ? 1 : 0;
    double stepX = sx * signX, stepY = sy * signY;
    // Beyond ten times the gate the step is purely horizontal. A gate of 30 stops vertical
    // movement once x is above 300; the default of 0 stops it for any positive x.
    if (s.x > gate * 10) stepY = 0;
    moveToUnit(T{{"target", oneself}, {"unitX", stepX}, {"unitY", stepY}, {"duration", duration}});
    return true;
}

Value moveCercle(const Value& params) {
    const Value oneself = getParam(params["oneself"]);
    if (!checkIsAction(oneself)) return false;
    auto mover = viewOfEntity(oneself);
    const TablePtr model = modelOf(oneself);
    if (!mover || !model) return false;
    const Point2 p = goal(params);
    const Value move = params["move"];
    double rx, ry, duration, phase;
    if (move.isTable()) {
        rx = numberOr(move["x"]);
        ry = numberOr(move["y"]);
        duration = numberOr(move["duration"], 500);
        phase = numberOr(move["distance"]);
    } else {
        const double distance = numberOr(model->get("moveDistance"));
        rx = distance;
        ry = distance / 2;
        duration = numberOr(model->get("moveDuration"), 500);
        phase = 0;
    }
    // The count is kept in the model, so successive calls go round the ellipse by one radian each.
    // `phase` is added to that angle, although it is read from a field called `distance`.
    const double c = numberOr(model->get("moveCount")) + 1;
    model->set(Key("moveCount"), c);
    // The mover is put on the goal point first, because the move that follows is relative. The
    // ellipse is therefore centred on p + (rx, ry): with c = 1, phase 0, rx = 40 and ry = 20 the
    // offset is about (73.7, 30.8), and it stays within 0 to 2rx and 0 to 2ry.
    mover->setUnit(p.x, p.y);
    moveToUnit(T{{"target", oneself},
                 {"unitX", std::sin(c + phase) * rx + rx},
                 {"unitY", std::cos(c + phase) * ry + ry},
                 {"duration", duration}});
    return true;
}

void registerMove(Table& m) {
    auto put = [&](const char* name, Function::Fn f) {
        m.set(Key(name), Value(Function::make(std::move(f), std::string("action.") + name)));
    };
    put("moveToUnit", moveToUnit);
    put("moveFollow", moveFollow);
    put("moveCercle", moveCercle);
}

}  // namespace stage::actionfactory
