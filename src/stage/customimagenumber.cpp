/*
 * Draws a whole number as a group of digit sprites and can roll it to another value one unit at a
 * time. showValue draws at once; showAnimationPush sets a target and enters step, which each
 * finished slide calls again until the value reaches it. number_ is the resting picture inside
 * group_, while animation_ is a separate group for the outgoing and incoming copies. Both paths
 * work on the state in v_, and where work follows a listener call, live() is tested again because
 * the listener may have removed the widget.
 */
#include "stage/customimagenumber.h"

#include <cmath>

#include "foundation/addeddisplay.h"
#include "platform/runtime.h"
#include "stage/sheetfile.h"
#include "stage/tablebuilder.h"

namespace stage::customimagenumber {

namespace {

// The length of one slide, and of one wait when there is nothing to slide. Rolling from 5 to 8
// takes three steps, about 120 ms.
constexpr double kStepMs = 40;
constexpr double kImmediateMs = 50;

// Keeps NaN and infinity out of the settings, since they would pass through floor and reach the
// integer casts.
std::optional<double> finite(const Value& v) {
    auto n = v.toNumber();
    if (!n || !std::isfinite(*n)) return std::nullopt;
    return n;
}

double now() {
    auto* rt = platform::Runtime::currentOrNull();
    return rt ? static_cast<double>(rt->mstime()) : 0;
}

std::string digitsOf(std::int64_t n) {
    // The sign is dropped, so -12 is drawn as 12. A '-' would come out as frame -2 in draw.
    return std::to_string(n < 0 ? -n : n);
}

// Shows the digits of the copy that differ from the digit at the same place, counted from
// the right, of the other value; the others are hidden.
void markChangedDigits(platform::Group& copy, const std::string& own, const std::string& other) {
    const auto& images = copy.children();
    for (std::size_t i = 0; i < images.size() && i < own.size(); ++i) {
        // For 129 against 130 the leading 1 is hidden and the other two digits show. For 10
        // against 9 the 1 has no counterpart, so both digits show. This relies on one child per
        // digit, in reading order.
        const std::size_t fromRight = own.size() - 1 - i;
        const bool counterpart = fromRight < other.size();
        const bool same = counterpart && other[other.size() - 1 - fromRight] == own[i];
        images[i]->isVisible = !same;
    }
}

}  // namespace

std::shared_ptr<ImageNumber> create(const Value& params) {
    return ImageNumber::create(params);
}

std::shared_ptr<ImageNumber> ImageNumber::create(const Value& params) {
    std::shared_ptr<ImageNumber> w(new ImageNumber());
    State& s = w->v_;
    if (const auto& t = params.table()) {
        t->forEach([&](const Key& k, const Value& v) {
            // Nil and false both count as not given, so the default stays.
            if (k.isInteger() || v.isNil() || v == Value(false)) return;
            const std::string& key = k.text();
            auto num = [&](double& field) {
                if (auto n = finite(v)) field = *n;
            };
            if (key == "x") num(s.x);
            else if (key == "y") num(s.y);
            else if (key == "width") num(s.width);
            else if (key == "height") num(s.height);
            else if (key == "aNumberWidth") num(s.aNumberWidth);
            else if (key == "aNumberHeight") num(s.aNumberHeight);
            else if (key == "gravity" && v.isText()) s.gravity = v.text();
            else if (key == "value") num(s.value);
            else if (key == "valueMin") num(s.valueMin);
            else if (key == "valueMax") num(s.valueMax);
            else if (key == "fileNumberSheet" && v.isText()) s.fileNumberSheet = v.text();
        });
    }
    s.value = std::floor(s.value);
    // Equal ends mean that no roll is pending.
    s.valueFrom = s.valueTo = s.value;
    w->group_ = platform::newGroup();
    w->group_->x = s.x;
    w->group_->y = s.y;
    // If the sheet does not load, sheet_ stays null: the widget keeps its value but draws no
    // digits.
    if (!s.fileNumberSheet.empty()) {
        if (auto file = loadSheetFile(s.fileNumberSheet)) {
            w->sheet_ = file->sheet;
            w->frames_ = file->frames.frames;
        }
    }
    // Not inserted into group_, so step has to place it in screen coordinates and onRemove has to
    // remove it separately.
    w->animation_ = platform::newGroup();
    w->animation_->isVisible = false;
    // Comes last because it inserts the number into group_ and switches the visibility of
    // animation_.
    w->showValue(s.value);
    return w;
}

std::weak_ptr<ImageNumber> ImageNumber::weakSelf() {
    return std::static_pointer_cast<ImageNumber>(shared_from_this());
}

Value ImageNumber::selfValue() {
    return Value(std::static_pointer_cast<ImageNumber>(shared_from_this()));
}

std::shared_ptr<platform::Group> ImageNumber::draw(std::int64_t value) {
    if (!sheet_) return nullptr;
    auto group = platform::newGroup();
    // These two lay the digits side by side; other gravities stack them downwards.
    const bool row = v_.gravity == "Left" || v_.gravity == "Right";
    const bool fixed = v_.aNumberWidth != 0 || v_.aNumberHeight != 0;
    for (char c : digitsOf(value)) {
        // Frames count from 1, so '0' is frame 1 and '7' is frame 8; the lookup in frames_ takes
        // one off again.
        const int frame = c - '0' + 1;
        // A short frame list draws nothing for a digit without its frame.
        if (frame > static_cast<int>(sheet_->frameCount()) ||
            frame > static_cast<int>(frames_.size()))
            continue;
        const platform::SheetFrame& f = frames_[static_cast<std::size_t>(frame - 1)];
        platform::SpriteSequence seq;
        seq.name = "digit";
        seq.frames = {frame};
        auto image = platform::newSprite(sheet_, {seq});
        if (!image) continue;
        // With the anchor at the top left, x and y are the digit's near edges and can be set
        // straight from the space already used.
        image->anchorX = image->anchorY = 0;
        const double w = fixed ? v_.aNumberWidth : f.boxWidth();
        const double h = fixed ? v_.aNumberHeight : f.boxHeight();
        // A sprite 20 wide that should be 10 gets scale 0.5. The test avoids dividing by a zero
        // size.
        if (image->width() > 0) image->xScale = w / image->width();
        if (image->height() > 0) image->yScale = h / image->height();
        // The group's size so far is the next offset: digits 10 wide land at 0, 10 and 20.
        const double at = row ? group->width() : group->height();
        image->x = row ? at : 0;
        image->y = row ? 0 : at;
        group->insert(image);
    }
    return group;
}

std::shared_ptr<platform::Group> ImageNumber::createNumberSheetImage(double value) {
    if (!live() || !sheet_ || !std::isfinite(value)) return nullptr;
    value = std::floor(value);
    if (value <= v_.valueMin) value = v_.valueMin;
    auto group = draw(static_cast<std::int64_t>(value));
    // Stored only when a picture was made, after rounding down and raising to valueMin.
    if (group) v_.value = value;
    return group;
}

void ImageNumber::createNumberImage(const Value& params) {
    if (!live()) return;
    if (auto x = finite(params["x"])) v_.x = *x;
    if (auto y = finite(params["y"])) v_.y = *y;
    if (number_) number_->removeSelf();
    number_.reset();
    const Value given = params["value"];
    // No value redraws the current one. A value that is not a number becomes NaN, which is refused
    // below, and since the old picture is already gone nothing is left drawn.
    const double value = given.isNil() ? v_.value : given.toNumber().value_or(NAN);
    auto group = createNumberSheetImage(value);
    if (!group) return;
    // These two grow away from the origin: a Right number 30 wide sits at x -30, so its right edge
    // stays put as digits are added.
    if (v_.gravity == "Bottom") {
        group->x = 0;
        group->y = -group->height();
    } else if (v_.gravity == "Right") {
        group->x = -group->width();
        group->y = 0;
    }
    // Index 0 puts the number ahead of the decorations already in the group.
    group_->insert(0, group);
    number_ = group;
}

void ImageNumber::showValue(std::optional<double> value) {
    if (!live()) return;
    // A call without a value shows the minimum.
    double n = value.value_or(v_.valueMin);
    if (!std::isfinite(n)) {
        // Not a number: nothing is drawn.
        if (number_) number_->removeSelf();
        number_.reset();
        return;
    }
    n = std::floor(n);
    v_.isMax = n >= v_.valueMax;
    if (v_.isMax) n = v_.valueMax;
    v_.value = n;
    createNumberImage(T{{"value", n}});
    if (!live()) return;
    // The minimum counts as empty: with valueMin 0 a value of 0 hides the widget and its
    // decorations.
    if (n <= v_.valueMin)
        doHide(0);
    else
        doShow(0);
}

void ImageNumber::report(const Value& listener, double value, const char* phase) {
    if (listener.isFunction())
        listener(T{{"target", selfValue()}, {"value", value}, {"phase", phase}});
}

void ImageNumber::showAnimationPush(double value, Value listener) {
    if (!live() || !std::isfinite(value)) return;
    value = std::floor(value);
    // Too low is ignored but too high is capped: with limits 0 and 99 a push of -1 does nothing
    // and one of 150 rolls to 99.
    if (value < v_.valueMin) return;
    v_.isMax = value >= v_.valueMax;
    if (v_.isMax) value = v_.valueMax;
    // Already there, so it is redrawn in place and the listener hears nothing.
    if (value == v_.value) {
        v_.isUsingAnimation = false;
        showValue(value);
        return;
    }
    report(listener, v_.value, "start");
    if (!live()) return;
    // The listener of the push that started the roll hears its changes and its finish.
    if (!v_.isUsingAnimation) rollListener_ = listener;
    v_.valueFrom = v_.value;
    // A push during a roll only changes the target and the direction, since step returns while a
    // slide is active. A roll at 6 towards 10 that is pushed to 4 finishes its slide and then
    // counts down.
    v_.valueTo = value;
    v_.timerTickAddValue = value > v_.value ? 1 : -1;
    step();
}

// Ends a roll without reporting it. The slides are cancelled first so that their completion cannot
// call step again, and a fresh hidden group takes the old one's place so that animation_ is not
// null for later steps.
void ImageNumber::clearAnimation() {
    slide_.cancel();
    slideIn_.cancel();
    slide_ = slideIn_ = {};
    if (animation_) animation_->removeSelf();
    animation_ = platform::newGroup();
    animation_->isVisible = false;
    from_.reset();
    to_.reset();
    v_.isUsingAnimation = false;
}

// Each run draws the value reached, compares it with the target and, if they differ, moves one
// unit and starts the next slide. From 3 to 5 there are three runs: change 4, change 5, finish.
// The slide test keeps a second push from starting a parallel chain.
void ImageNumber::step() {
    if (!live() || slide_.isActive()) return;
    doShow(0);
    createNumberImage();
    updateAroundObject();
    if (!live()) return;
    if (v_.value == v_.valueTo) {
        clearAnimation();
        // Taken out before the report, so a listener that pushes again from "finish" installs a
        // new roll listener that is not wiped afterwards.
        const Value listener = rollListener_;
        rollListener_ = Value();
        report(listener, v_.value, "finish");
        return;
    }
    v_.isUsingAnimation = true;
    animation_->isVisible = true;
    const double oldValue = v_.value;
    const double newValue = oldValue + v_.timerTickAddValue;
    // Moves ahead of the picture: during the slide number_ still holds the old value, and the next
    // run draws this one.
    v_.value = newValue;
    v_.timerMillisecond = kStepMs;
    report(rollListener_, newValue, "change");
    // The listener may have removed the widget or called resetValue, which clears the flag; either
    // way the roll stops here.
    if (!live() || !v_.isUsingAnimation) return;

    const auto newWhole = static_cast<std::int64_t>(newValue);
    // The copy that just arrived becomes the one that leaves, so only the new value has to be
    // drawn.
    if (from_ && to_) {
        // The previous incoming copy goes out now.
        from_->removeSelf();
        from_ = to_;
        fromValue_ = toValue_;
        to_ = draw(newWhole);
        toValue_ = newWhole;
        if (to_) animation_->insert(to_);
    } else {
        animation_->removeSelf();
        animation_ = platform::newGroup();
        from_ = draw(static_cast<std::int64_t>(oldValue));
        fromValue_ = static_cast<std::int64_t>(oldValue);
        to_ = draw(newWhole);
        toValue_ = newWhole;
        if (from_) animation_->insert(from_);
        if (to_) animation_->insert(to_);
    }
    // Placed from the widget's position on the screen, through its parents.
    const platform::Point origin = group_->localToContent(0, 0);
    animation_->x = origin.x + (number_ ? number_->x : 0);
    animation_->y = origin.y + (number_ ? number_->y : 0);
    if (!from_ || !to_) {
        // Nothing to slide (no sheet): the count still goes on at the step time.
        auto weak = weakSelf();
        slide_ = {};
        platform::performWithDelay(kStepMs, [weak](const platform::TimerEvent&) {
            if (auto self = weak.lock()) self->step();
        });
        return;
    }
    markChangedDigits(*from_, digitsOf(fromValue_), digitsOf(toValue_));
    markChangedDigits(*to_, digitsOf(toValue_), digitsOf(fromValue_));

    const bool up = v_.timerTickAddValue > 0;
    const bool row = v_.gravity == "Left" || v_.gravity == "Right";
    // The slide covers the full size of the number. In a row 20 high a rising count moves the old
    // copy from 0 to -20 and the new one from 20 to 0; a falling count runs the other way. Stacked
    // digits slide sideways instead.
    const double h = number_ ? number_->height() : to_->height();
    const double w = number_ ? number_->width() : to_->width();
    from_->x = from_->y = 0;
    from_->alpha = 1;
    platform::TransitionParams out, in;
    out.time = in.time = kStepMs;
    if (row)
        out.y = up ? -h : h;
    else
        out.x = up ? w : -w;
    // Rising, the old copy fades out fully under an opaque new one; falling, the old ends and the
    // new begins at half.
    out.alpha = up ? 0 : 0.5;
    to_->x = row ? 0 : (up ? -w : w);
    to_->y = row ? (up ? h : -h) : 0;
    to_->alpha = up ? 1 : 0.5;
    in.x = 0;
    in.y = 0;
    in.alpha = 1;
    auto weak = weakSelf();
    out.onComplete = [weak] {
        auto self = weak.lock();
        if (!self || !self->live()) return;
        // Must be cleared before step, which would return at once if the handle still counted as
        // active.
        self->slide_ = {};
        self->step();
    };
    // Only the outgoing slide has a completion step, so each pair of slides leads to a single next
    // step.
    slideIn_ = platform::transitionTo(to_, std::move(in));
    slide_ = platform::transitionTo(from_, std::move(out));
}

// Sets the state back without redrawing, so the old picture stays until the next draw. The roll's
// listener is dropped without hearing a finish.
void ImageNumber::resetValue() {
    if (!live()) return;
    v_.value = v_.valueFrom = v_.valueTo = v_.valueMin;
    clearAnimation();
    rollListener_ = Value();
}

Decoration* ImageNumber::side(const std::string& name) {
    if (name == "Top") return &v_.objectTop;
    if (name == "Right") return &v_.objectRight;
    if (name == "Bottom") return &v_.objectBottom;
    // Other names fall through to the left side, so the result is not null.
    return &v_.objectLeft;
}

void ImageNumber::place(Decoration& d, const std::string& sideName) {
    if (!d.object) return;
    // The box to line up with: the drawn number when there is one, else the configured position
    // and size.
    double bx = v_.x, by = v_.y, bw = v_.width, bh = v_.height;
    if (number_) {
        bx = number_->x;
        by = number_->y;
        bw = number_->width();
        bh = number_->height();
    }
    auto& o = *d.object;
    // Without this flag a group's anchor would not shift its children, and the alignment below
    // would have no effect on it.
    if (auto* g = dynamic_cast<platform::Group*>(&o)) g->anchorChildren = true;
    if (sideName == "Top") {
        o.anchorX = 0.5, o.anchorY = 1;
        o.x = bx + bw / 2 + d.paddingX, o.y = by + d.paddingY;
    } else if (sideName == "Right") {
        o.anchorX = 0, o.anchorY = 0.5;
        // The anchor is the edge that faces the number. For a number at 0, 0 that is 30 wide and
        // 20 high, a padding of 4 puts the object's left middle at 34, 10.
        o.x = bx + bw + d.paddingX, o.y = by + bh / 2 + d.paddingY;
    } else if (sideName == "Bottom") {
        o.anchorX = 0.5, o.anchorY = 0;
        o.x = bx + bw / 2 + d.paddingX, o.y = by + bh + d.paddingY;
    } else {
        o.anchorX = 1, o.anchorY = 0.5;
        o.x = bx + d.paddingX, o.y = by + bh / 2 + d.paddingY;
    }
}

void ImageNumber::createAroundImage(const Value& params) {
    if (!live()) return;
    const Value given = params["object"];
    std::shared_ptr<platform::DisplayObject> object = displayOf(given);
    if (!object && given.isText()) {
        auto w = finite(params["width"]), h = finite(params["height"]);
        // The size is used only when both numbers are given; otherwise the image keeps its own.
        object = w && h ? platform::newImage(given.text(), platform::BaseDir::Resource, *w, *h)
                        : platform::newImage(given.text(), platform::BaseDir::Resource);
    }
    if (!object || object->isRemoved()) return;
    const Value direction = params["direction"];
    // Falls back to the gravity, and a side that is not recognised becomes Left.
    std::string sideName = direction.isText() ? direction.text() : v_.gravity;
    if (sideName != "Top" && sideName != "Right" && sideName != "Bottom") sideName = "Left";
    Decoration* d = side(sideName);
    // The side's earlier object is replaced, but passing the same object again only updates its
    // padding and must not delete it.
    if (d->object && d->object != object) d->object->removeSelf();
    d->object = object;
    d->paddingX = finite(params["paddingX"]).value_or(0);
    d->paddingY = finite(params["paddingY"]).value_or(0);
    // Moving with the number is the default; only an explicit false turns it off.
    d->isMove = !(params["isMove"] == Value(false));
    group_->insert(object);
    place(*d, sideName);
    doHide(0);
}

void ImageNumber::updateAroundObject() {
    if (!live()) return;
    if (!number_) {
        doHide(0);
        return;
    }
    for (const char* name : {"Top", "Right", "Bottom", "Left"}) {
        Decoration* d = side(name);
        if (!d->object) continue;
        if (d->isMove) place(*d, name);
        return;
    }
}

void ImageNumber::apply(bool show) {
    for (const auto& o : {std::static_pointer_cast<platform::DisplayObject>(number_),
                          v_.objectTop.object, v_.objectRight.object, v_.objectBottom.object,
                          v_.objectLeft.object,
                          std::static_pointer_cast<platform::DisplayObject>(animation_),
                          std::static_pointer_cast<platform::DisplayObject>(from_),
                          std::static_pointer_cast<platform::DisplayObject>(to_)})
        if (o) o->isVisible = show;
    v_.isVisible = show;
}

void ImageNumber::doShow(double delay) {
    if (!live()) return;
    v_.timerTimeShow = now() + delay;
    auto act = [this] {
        // A later request of the same kind is still to come.
        if (std::floor(v_.timerTimeShow) > now()) return;
        apply(true);
    };
    if (delay <= kImmediateMs) {
        act();
        return;
    }
    auto weak = weakSelf();
    timerShow_ = platform::performWithDelay(delay, [weak, act](const platform::TimerEvent&) {
        // act holds a bare this, so the widget is locked first and stays alive for the call.
        auto self = weak.lock();
        if (self && self->live()) act();
    });
}

void ImageNumber::doHide(double delay) {
    if (!live()) return;
    v_.timerTimeHide = now() + delay;
    auto act = [this] {
        if (std::floor(v_.timerTimeHide) > now()) return;
        // A roll keeps the widget visible, so a hide that falls due during one is dropped. Show
        // and hide have separate due times and do not cancel each other.
        if (v_.isUsingAnimation) return;
        apply(false);
    };
    if (delay <= kImmediateMs) {
        act();
        return;
    }
    auto weak = weakSelf();
    timerHide_ = platform::performWithDelay(delay, [weak, act](const platform::TimerEvent&) {
        auto self = weak.lock();
        if (self && self->live()) act();
    });
}

void ImageNumber::onRemove() {
    // Slides and timers stop before the groups go, so no callback finds a half-removed widget.
    // Removing group_ takes the number and the decorations with it, and the resets then release
    // the remaining references.
    slide_.cancel();
    slideIn_.cancel();
    timerShow_.cancel();
    timerHide_.cancel();
    if (animation_) animation_->removeSelf();
    if (group_) group_->removeSelf();
    animation_.reset();
    from_.reset();
    to_.reset();
    number_.reset();
    rollListener_ = Value();
    v_.objectTop = v_.objectRight = v_.objectBottom = v_.objectLeft = {};
    Object::onRemove();
}

}  // namespace stage::customimagenumber
