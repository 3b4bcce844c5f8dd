/*
 * Draws a gauge from three stacked parts and keeps the middle one scaled to a value. Creation
 * merges the parameters, builds or adopts the parts, publishes the script operations, then runs
 * setValue and set once so the first state is applied. Script calls, unclaimed touches and timer
 * ticks converge on setValue, which clamps, reports a change, rescales and arms the next tick.
 * These steps share the parameter block and may call listeners that remove the line, so liveness
 * is checked again after such calls.
 */
#include "stage/customprogressline.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "foundation/addeddisplay.h"
#include "stage/tablebuilder.h"

namespace stage::customprogressline {

namespace {

// Infinity and NaN count as no number, so callers fall back to a default or keep the old setting
// and no such value enters the geometry.
std::optional<double> numberOf(const Value& v) {
    auto n = v.toNumber();
    if (!n || !std::isfinite(*n)) return std::nullopt;
    return n;
}

// Missing or non-numeric channels become 0 and a missing alpha 255, so {255, 128} gives 255, 128,
// 0, 255. Clamping comes before the cast because converting an out-of-range double to a byte is
// undefined; 300 becomes 255 and -5 becomes 0.
std::optional<platform::Color> colourOf(const Value& v) {
    const auto& t = v.table();
    if (!t) return std::nullopt;
    auto part = [&](int i, double def) {
        auto n = numberOf(t->get(i));
        return static_cast<std::uint8_t>(std::clamp(n.value_or(def), 0.0, 255.0));
    };
    return platform::Color{part(1, 0), part(2, 0), part(3, 0), part(4, 255)};
}

// Places a part by its anchor (ax, ay), as fractions of its box at (bx, by) of w × h.
void anchorAt(platform::DisplayObject& o, double bx, double by, double w, double h, double ax,
              double ay) {
    o.anchorX = ax;
    o.anchorY = ay;
    if (auto* g = dynamic_cast<platform::Group*>(&o)) g->anchorChildren = true;
    // The position moves with the anchor so the box stays put: at bx 2 and width 196, anchor 1
    // puts x at 198, the right edge, and later scaling holds that edge still.
    o.x = bx + ax * w;
    o.y = by + ay * h;
}

// Wrapping the rectangle in its own group lets a drawn part be anchored and scaled as one object,
// like an image. Sizes are floored at 0 because padding can exceed the space: width 3 with padding
// 2 would give -1.
std::shared_ptr<platform::Group> drawnPart(double x, double y, double w, double h, double radius,
                                           platform::Color fill, platform::Color stroke,
                                           double strokeWidth) {
    auto g = platform::newGroup();
    auto r = platform::newRoundedRect(0, 0, std::max(0.0, w), std::max(0.0, h),
                                      std::max(0.0, radius), g.get());
    r->anchorX = r->anchorY = 0;
    r->fill = fill;
    r->stroke = stroke;
    r->strokeWidth = std::max(0.0, strokeWidth);
    anchorAt(*g, x, y, w, h, 0, 0);
    return g;
}

}  // namespace

// Keys are only stored here; clamping, scaling and reporting a value are left to setValue. A nil
// or other non-table argument changes nothing, which create relies on when it calls set with an
// empty value.
void ProgressLineParams::merge(const Value& params) {
    const auto& t = params.table();
    if (!t) return;
    t->forEach([&](const Key& k, const Value& v) {
        if (k.isInteger() || v.isNil()) return;
        const std::string& key = k.text();
        // These two are handled before the test for false below, since false is a real setting for
        // them.
        if (key == "isVisible" || key == "isClick") {
            (key == "isVisible" ? isVisible : isClick) = v.truthy();
            return;
        }
        // A false therefore keeps the earlier setting, listeners included.
        if (v == Value(false)) return;
        // The three helpers write only when the type fits, so a wrong type leaves the field as it
        // was.
        auto num = [&](double& field) {
            if (auto n = numberOf(v)) field = *n;
        };
        auto text = [&](std::string& field) {
            if (v.isText()) field = v.text();
        };
        auto colour = [&](platform::Color& field) {
            if (auto c = colourOf(v)) field = *c;
        };
        if (key == "id") text(id);
        else if (key == "x") num(x);
        else if (key == "y") num(y);
        else if (key == "width") num(width);
        else if (key == "height") num(height);
        else if (key == "direction") text(direction);
        else if (key == "progressStyle") text(progressStyle);
        else if (key == "value") num(value);
        else if (key == "valueMin") num(valueMin);
        else if (key == "valueMax") num(valueMax);
        else if (key == "percent") num(percent);
        else if (key == "progressPadding") num(progressPadding);
        else if (key == "progressPosX") num(progressPosX);
        else if (key == "progressPosY") num(progressPosY);
        else if (key == "timerMillisecond") num(timerMillisecond);
        else if (key == "timerTickAddValue") num(timerTickAddValue);
        else if (key == "defaultBackgroundFillColor") colour(defaultBackgroundFillColor);
        else if (key == "defaultBackgroundStrokeColor") colour(defaultBackgroundStrokeColor);
        else if (key == "defaultBackgroundStrokeWidth") num(defaultBackgroundStrokeWidth);
        else if (key == "defaultProgressFillColor") colour(defaultProgressFillColor);
        else if (key == "defaultProgressStrokeColor") colour(defaultProgressStrokeColor);
        else if (key == "defaultProgressStrokeWidth") num(defaultProgressStrokeWidth);
        else if (key == "defaultOverlayFillColor") colour(defaultOverlayFillColor);
        else if (key == "defaultOverlayStrokeColor") colour(defaultOverlayStrokeColor);
        else if (key == "defaultOverlayStrokeWidth") num(defaultOverlayStrokeWidth);
        else if (key == "defaultObjectCornerRadius") num(defaultObjectCornerRadius);
        else if (key == "touchListener") touchListener = v;
        else if (key == "valueChangeListener") valueChangeListener = v;
        else if (key == "timerListner") timerListner = v;
    });
    // Every merge turns the timer flag on; the tick depends only on its period and amount.
    isTimer = true;
}

std::shared_ptr<ProgressLine> ProgressLine::create(const Value& params) {
    std::shared_ptr<ProgressLine> line(new ProgressLine());
    ProgressLineParams& p = line->p_;
    p.merge(params);
    const double w = p.width, h = p.height, pad = p.progressPadding;
    line->group_ = platform::newGroup();
    auto& group = *line->group_;

    // A tenth of the shorter side caps the background's radius and the strokes, so small gauges
    // are not swallowed by their borders: 200 by 50 allows 5, while a height of 10 allows only 1.
    const double tenth = std::min(w, h) / 10;
    auto background = drawnPart(0, 0, w, h, std::min(p.defaultObjectCornerRadius, tenth),
                                 p.defaultBackgroundFillColor, p.defaultBackgroundStrokeColor,
                                 std::min(p.defaultBackgroundStrokeWidth, tenth));
    auto progress = drawnPart(pad, pad, w - 2 * pad, h - 2 * pad, p.defaultObjectCornerRadius,
                              p.defaultProgressFillColor, p.defaultProgressStrokeColor,
                              std::min(p.defaultProgressStrokeWidth, tenth));
    // The overlay is a narrow strip along the gauge's direction. At 200 by 50 with padding 2, a
    // horizontal one starts at (4, 10) and measures 192 by 10; a vertical one is 25 wide, starting
    // at x 25.
    const double t = std::min(h / 5, 25.0), s = std::min(w / 5, 25.0);
    const bool across = p.direction == "Left" || p.direction == "Right";
    auto overlay = across ? drawnPart(2 * pad, t, w - 4 * pad, t, p.defaultObjectCornerRadius,
                                      p.defaultOverlayFillColor, p.defaultOverlayStrokeColor,
                                      std::min({p.defaultOverlayStrokeWidth, s, t}))
                          : drawnPart(s, 2 * pad, s, h - 4 * pad, p.defaultObjectCornerRadius,
                                      p.defaultOverlayFillColor, p.defaultOverlayStrokeColor,
                                      std::min({p.defaultOverlayStrokeWidth, s, t}));

    // A custom part by the rule of its creation parameter; an image that cannot be made leaves
    // the drawn part hidden in its place.
    auto choose = [&](const char* key, std::shared_ptr<platform::DisplayObject> drawn,
                      bool inset) -> std::shared_ptr<platform::DisplayObject> {
        // Read from the raw parameters, because the merge does not keep the object keys.
        const Value given = params[key];
        if (given.isText()) {
            if (given.text() != "null") {
                const double bx = inset ? pad : 0, by = inset ? pad : 0;
                const double bw = inset ? w - 2 * pad : w, bh = inset ? h - 2 * pad : h;
                if (auto image = foundation::imageResize(given.text(), bx, by, std::max(0.0, bw),
                                                         std::max(0.0, bh))) {
                    drawn->removeSelf();
                    return image;
                }
            }
            // The hidden part still fills its slot, so the line has a part to insert and scale
            // even when nothing shows.
            drawn->isVisible = false;
            return drawn;
        }
        if (auto object = displayOf(given); object && !object->isRemoved()) {
            drawn->removeSelf();
            // A supplied object takes the full box whichever part it replaces, so the padding does
            // not apply to it.
            object->setSize(w, h);
            anchorAt(*object, 0, 0, w, h, 0, 0);
            return object;
        }
        return drawn;
    };
    line->background_ = choose("objectBackground", background, false);
    line->progress_ = choose("objectProgress", progress, true);
    line->overlay_ = choose("objectOverlay", overlay, false);
    // Insertion order is stacking order: the progress covers the background and the overlay covers
    // both.
    for (const auto& part : {line->background_, line->progress_, line->overlay_})
        group.insert(part);
    // Must match the sizing in choose: a supplied object spans w by h, while a drawn part or image
    // is inset, 196 by 46 for a 200 by 50 gauge with padding 2.
    const bool drawnOwnBox = displayOf(params["objectProgress"]) != nullptr;
    line->progressW_ = drawnOwnBox ? w : w - 2 * pad;
    line->progressH_ = drawnOwnBox ? h : h - 2 * pad;

    // The closures below are stored on the line and its group, so a shared pointer in them would
    // form a cycle and keep the line alive.
    std::weak_ptr<ProgressLine> weak = line;
    // The operations as data reaches them (the heroine sets her gauge through `v.setValue`).
    auto op = [&](const char* name, std::function<void(ProgressLine&, const Value&)> run) {
        // Once the line is gone or removed, a call does nothing and returns nil.
        line->v->set(Key(name), Function::make([weak, run](const Value& arg) -> Value {
                         if (auto self = weak.lock(); self && self->live()) run(*self, arg);
                         return {};
                     }));
    };
    op("setValue", [](ProgressLine& l, const Value& a) {
        if (auto n = numberOf(a)) l.setValue(*n);
    });
    op("setValuePercent", [](ProgressLine& l, const Value& a) { l.setValuePercent(numberOf(a)); });
    op("set", [](ProgressLine& l, const Value& a) { l.set(a); });
    op("removeSelf", [](ProgressLine& l, const Value&) { l.removeSelf(); });
    group.addTouchListener([weak](const platform::TouchEvent& e) {
        auto self = weak.lock();
        return self ? self->touch(e) : false;
    });
    // Runs after the parts and their unscaled box are set, as scaling needs them. The change
    // listener fires here only when the starting value is out of range, for example 150 with a
    // maximum of 100 is reported as 100.
    line->setValue(p.value);
    line->set(Value());
    return line;
}

// Needs a line already owned by a shared pointer; the private constructor leaves create as the way
// to get one.
std::weak_ptr<ProgressLine> ProgressLine::weakSelf() {
    return std::static_pointer_cast<ProgressLine>(shared_from_this());
}

// Applies the name, position and visibility only. The parts are not rebuilt and the progress is
// not rescaled; a new value takes visible effect through setValue.
void ProgressLine::set(const Value& params) {
    if (!live()) return;
    p_.merge(params);
    if (!group_ || group_->isRemoved()) return;
    group_->name = p_.id;
    group_->x = p_.x;
    group_->y = p_.y;
    // A width or height of 0 or less hides the group even when isVisible is true.
    group_->isVisible = p_.isVisible && p_.width > 0 && p_.height > 0;
}

void ProgressLine::setValue(double value) {
    if (!live() || !std::isfinite(value)) return;
    // The minimum is applied first and the result is then tested against the maximum, so the
    // maximum wins if the two are crossed, and both flags are set if they are equal.
    p_.isMin = value <= p_.valueMin;
    if (p_.isMin) value = p_.valueMin;
    p_.isMax = value >= p_.valueMax;
    if (p_.isMax) value = p_.valueMax;
    if (value != p_.value) {
        // Stored before the listener runs, so a listener may call setValue itself; the code after
        // it reads the stored value, not the local one, and so scales to the latest.
        p_.value = value;
        eventValueChangeListener(value);
        if (!live()) return;
    }
    // A maximum at or below 0 has no share to divide out: the floor stands.
    double percent = p_.valueMax > 0 ? p_.value / p_.valueMax * 100 : 0;
    // Anything below 1 percent is drawn as 0.1, which keeps the scale at 0.001 instead of 0 or a
    // negative number.
    if (!(percent >= 1)) percent = 0.1;
    p_.percent = percent;
    scaleProgress();
    // Reached even when the value did not change, so setting the same value can start a stopped
    // tick.
    eventTimerListener();
}

void ProgressLine::scaleProgress() {
    if (!progress_ || progress_->isRemoved() || p_.progressStyle != "Scale") return;
    auto& part = *progress_;
    const double pad = p_.progressPadding;
    // Tells a full-size supplied object from an inset part, so that the anchor is placed in the
    // matching box.
    const bool ownBox = progressW_ == p_.width && progressH_ == p_.height;
    const double bx = ownBox ? 0 : pad, by = ownBox ? 0 : pad;
    const double share = p_.percent / 100;
    const std::string& d = p_.direction;
    if (d == "Left" || d == "Right") {
        // The anchor sits on the edge the bar grows from. With the defaults and a value of 25,
        // "Left" holds x at 2 and scales 196 to 49 wide; "Right" holds x at 198 and grows
        // leftwards.
        anchorAt(part, bx, by, progressW_, progressH_, d == "Left" ? 0 : 1, 0.5);
        part.xScale = share;
        part.yScale = 1;
    } else if (d == "Top" || d == "Bottom") {
        anchorAt(part, bx, by, progressW_, progressH_, 0.5, d == "Top" ? 0 : 1);
        part.xScale = 1;
        part.yScale = share;
    }
}

// The percent is of the maximum, not of the range from minimum to maximum: 40 with a maximum of
// 250 asks for 100, which setValue may still clamp.
void ProgressLine::setValuePercent(std::optional<double> percent) {
    if (!live() || !percent) return;
    setValue(p_.valueMax * *percent / 100);
}

void ProgressLine::eventValueChangeListener(double value) {
    if (!live()) return;
    auto event = T{{"target", Value(std::static_pointer_cast<ProgressLine>(shared_from_this()))},
                   {"value", value}};
    // The flags are worked out again from the argument, since this method can also be called
    // directly.
    p_.isMax = value >= p_.valueMax;
    p_.isMin = value <= p_.valueMin;
    // The minimum is tested first, so it names the phase when both limits match. Between the
    // limits the event has no phase.
    if (p_.isMin)
        event.ptr()->set(Key("phase"), "Min");
    else if (p_.isMax)
        event.ptr()->set(Key("phase"), "Max");
    if (p_.valueChangeListener.isFunction()) p_.valueChangeListener(event);
}

double snapPercent(double percent) {
    // Also lets NaN and negative percents through unchanged.
    if (!(percent > 10)) return percent;
    const double ten = std::floor(percent / 10) * 10;
    const double r = percent - ten;
    // With 40 as the ten, 42 gives 40, 47 gives 45 and 48 gives 50. A fraction counts too: 47.5 is
    // still below 8 and gives 45.
    if (r >= 8) return ten + 10;
    if (r <= 2) return ten;
    return ten + 5;
}

bool ProgressLine::touch(const platform::TouchEvent& event) {
    if (!live() || !p_.isClick || !group_ || group_->isRemoved()) return false;
    if (p_.touchListener.isFunction()) {
        // The strong pointer keeps the line in existence while the listener runs, even if the
        // listener removes it.
        auto self = std::static_pointer_cast<ProgressLine>(shared_from_this());
        const Value answer = p_.touchListener(T{{"target", Value(self)},
                                                {"phase", platform::toString(event.phase)},
                                                {"x", event.x},
                                                {"y", event.y}});
        // Only an exact true claims the touch and leaves the value alone; other truthy answers let
        // it go on.
        if (answer == Value(true)) return true;
        if (!live()) return false;
    }
    // The touch in the line's own coordinates, through its parents.
    const platform::Point local = group_->contentToLocal(event.x, event.y);
    const std::string& d = p_.direction;
    double offset = 0, size = 0;
    if (d == "Left") offset = local.x, size = p_.width;
    else if (d == "Right") offset = p_.width - local.x, size = p_.width;
    else if (d == "Top") offset = local.y, size = p_.height;
    else if (d == "Bottom") offset = p_.height - local.y, size = p_.height;
    // Measured from the edge the bar grows from: "Right" at width 200 and local x 50 gives an
    // offset of 150, so 75 percent. A touch outside the box can fall below 0 or above 100 and is
    // clamped in setValue. An unknown direction leaves size at 0, and the test avoids dividing by
    // it.
    const double percent = size > 0 ? std::floor(offset / size * 100) : 0;
    setValuePercent(snapPercent(percent));
    return false;
}

void ProgressLine::eventTimerListener() {
    if (!live()) return;
    // One tick is pending at a time, so value changes in between do not postpone it. An amount of
    // 0 or a period that is not positive means no tick.
    if (p_.isTimerTicking || p_.timerTickAddValue == 0 || !(p_.timerMillisecond > 0)) return;
    p_.isTimerTicking = true;
    timer_.cancel();
    auto weak = weakSelf();
    timer_ = platform::performWithDelay(p_.timerMillisecond, [weak](const platform::TimerEvent&) {
        auto self = weak.lock();
        if (!self || !self->live()) return;
        auto& p = self->p_;
        // Cleared before setValue below, which arms the next tick; with the flag still set the
        // chain would end after one step.
        p.isTimerTicking = false;
        // Ends the chain at the limit it is moving towards. From 95 with a step of 10 and a
        // maximum of 100, one tick clamps to 100 and the next stops here; a later setValue arms it
        // again.
        if ((p.value <= p.valueMin && p.timerTickAddValue < 0) ||
            (p.value >= p.valueMax && p.timerTickAddValue > 0))
            return;
        self->setValue(p.value + p.timerTickAddValue);
    });
}

// The timer is cancelled before the group goes, so no tick follows. Resetting the parameters also
// releases the listeners held in them.
void ProgressLine::onRemove() {
    timer_.cancel();
    timer_ = {};
    if (group_) group_->removeSelf();
    p_ = {};
    Object::onRemove();
}

std::shared_ptr<ProgressLine> create(const Value& params) {
    return ProgressLine::create(params);
}

// A missing or non-finite size counts as 0 and a negative one is raised to 0, so the group still
// holds a rectangle, though an empty one.
std::shared_ptr<platform::Group> fGetDefaultObjectProgressMask(const Value& params) {
    auto g = platform::newGroup();
    const double w = numberOf(params["width"]).value_or(0);
    const double h = numberOf(params["height"]).value_or(0);
    auto r = platform::newRect(0, 0, std::max(0.0, w), std::max(0.0, h), g.get());
    r->anchorX = r->anchorY = 0;
    return g;
}

}  // namespace stage::customprogressline
