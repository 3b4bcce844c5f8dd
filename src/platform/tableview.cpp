/*
 * Scrolls a column of rows by drag and fling, and keeps display objects only for rows near the
 * visible part. Touches reach onTouch, which moves the content through moveBy while dragging and
 * leaves a velocity at the lift; onFrame then carries the fling on through the same moveBy. Each
 * offset change passes through setOffset to updateRendered, which drops and makes rows. Listeners
 * run in the middle of these steps and may change the rows or remove the view, so the code holds a
 * shared pointer to itself and tests group_ again after calls that can reach them. A null group_
 * marks a removed view.
 */
#include "platform/tableview.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime.h"

namespace platform {
namespace {

// A touch becomes a drag once it has moved this far from where it began.
constexpr double kDragSlop = 10;
// The lift speed is measured over the moves of this last stretch of the drag.
constexpr std::int64_t kVelocityWindowMs = 100;
// A fling slower than this (points per ms) has stopped.
constexpr double kStopVelocity = 0.005;
constexpr double kScrollBarWidth = 3;

}  // namespace

std::shared_ptr<TableView> TableView::create(TableViewParams params) {
    std::shared_ptr<TableView> v(new TableView(std::move(params)));
    // Runs after the shared_ptr exists because build() calls weak_from_this(), which would give an
    // empty pointer inside the constructor.
    v->build();
    return v;
}

TableView::~TableView() { remove(); }

void TableView::build() {
    builtAt_ = mstime();
    group_ = newGroup(params_.parent);
    group_->name = "tableview";
    group_->x = params_.left;
    group_->y = params_.top;
    background_ = newRect(0, 0, params_.width, params_.height, group_.get());
    background_->anchorX = background_->anchorY = 0;
    background_->name = "tableview_background";
    // Without a colour the background is clear but still takes the touches between rows.
    background_->fill = params_.background.value_or(Color{0, 0, 0, 0});
    content_ = newGroup(group_.get());
    content_->name = "tableview_content";
    if (!params_.hideScrollBar) {
        scrollBar_ = newRect(params_.width - kScrollBarWidth, 0, kScrollBarWidth, 0, group_.get());
        scrollBar_->anchorX = scrollBar_->anchorY = 0;
        scrollBar_->fill = Color{255, 255, 255, 110};
        scrollBar_->isVisible = false;
        scrollBar_->name = "tableview_scrollbar";
    }
    if (!params_.mask.empty()) {
        // When the mask cannot be made, the view stays unmasked and works as usual.
        if (auto m = newMask(params_.mask, BaseDir::Resource)) {
            group_->setMask(m);
            // The mask's window is centred on the view.
            group_->maskX = params_.width / 2;
            group_->maskY = params_.height / 2;
        }
    }
    // The listeners hold the view weakly. The view owns the group that stores two of them, so a
    // strong capture would form a cycle and the destructor would never run.
    std::weak_ptr<TableView> weak = weak_from_this();
    group_->addTouchListener([weak](const TouchEvent& e) {
        auto self = weak.lock();
        return self ? self->onTouch(e) : false;
    });
    group_->addTapListener([weak](const TapEvent& e) {
        auto self = weak.lock();
        return self ? self->onTap(e) : false;
    });
    // This listener belongs to the runtime, not to the group, so remove() has to unregister it by
    // its id.
    frameListener_ = group_->runtime().addEnterFrameListener([weak](const EnterFrameEvent& e) {
        if (auto self = weak.lock()) self->onFrame(e);
    });
}

void TableView::remove() {
    // Makes a second call harmless: the destructor calls remove() again after an explicit removal.
    if (!group_) return;
    auto& rt = group_->runtime();
    if (frameListener_) rt.removeListener(frameListener_);
    frameListener_ = 0;
    // Gives the focus back only if this group still holds it; another object may have taken it
    // during the touch.
    if (tracking_ && rt.focus(touchId_) == group_) rt.setFocus(nullptr, touchId_);
    tracking_ = dragging_ = false;
    rows_.clear();
    rendered_.clear();
    group_->removeSelf();
    group_.reset();
    content_.reset();
    background_.reset();
    scrollBar_.reset();
}

void TableView::insertRow(TableRow row) {
    if (!group_) return;
    Row r;
    r.spec = row;
    r.top = contentHeight_;
    // Tops are running sums: heights 40, 40 and 60 give tops 0, 40 and 80 and a content height of
    // 140. A negative height adds nothing, so tops never decrease, which the binary searches over
    // rows_ depend on.
    contentHeight_ += std::max(0.0, row.height);
    rows_.push_back(std::move(r));
    // The content may now leave a limit it stood at.
    if (offset_ > minOffset() && offset_ < 0) atLimit_ = Limit::None;
    // Handles a Bottom limit reported at offset 0, which happens while the content is shorter than
    // the view and both limits are 0. The test above covers only offsets below 0.
    if (atLimit_ == Limit::Bottom && offset_ > minOffset()) atLimit_ = Limit::None;
    updateRendered();
}

void TableView::deleteAllRows() {
    if (!group_) return;
    // Walks a copy, since unrender() erases from rendered_.
    for (int k : std::vector<int>(rendered_)) unrender(k);
    rendered_.clear();
    rows_.clear();
    contentHeight_ = 0;
    velocity_ = 0;
    pressedRow_ = -1;
    atLimit_ = Limit::None;
    setOffset(0);
    showScrollBar(false);
}

void TableView::reloadRow(int index) {
    const int k = index - 1;
    if (!group_ || k < 0 || k >= rowCount() || !rows_[k].holder) return;
    unrender(k);
    render(k);
}

std::shared_ptr<Group> TableView::rowGroup(int index) const {
    const int k = index - 1;
    if (k < 0 || k >= rowCount()) return nullptr;
    return rows_[k].holder ? rows_[k].content : nullptr;
}

int TableView::renderedCount() const { return static_cast<int>(rendered_.size()); }

// The lowest offset allowed: a 300 high view over 1000 of content gives -700. Content of 200 gives
// 0, so a list that fits does not scroll.
double TableView::minOffset() const { return std::min(0.0, params_.height - contentHeight_); }

void TableView::setOffset(double offset) {
    offset_ = offset;
    if (content_) content_->y = offset_;
    // Strictly between the limits the mark is cleared, so the next arrival at either end is
    // reported again.
    if (offset_ < 0 && offset_ > minOffset()) atLimit_ = Limit::None;
    updateRendered();
}

void TableView::scrollTo(double offset) { setOffset(std::clamp(offset, minOffset(), 0.0)); }

bool TableView::moveBy(double delta) {
    if (delta == 0) return true;
    const double lo = minOffset();
    const double wanted = offset_ + delta;
    const double next = std::clamp(wanted, lo, 0.0);
    // The offset is set before the limit is reported, so the listener sees the final position.
    // With a low limit of -700, moving by -20 from -690 stops at -700, reports "bottom" and
    // returns false.
    setOffset(next);
    if (delta < 0 && next <= lo) {
        emitLimit(Limit::Bottom);
        return false;
    }
    if (delta > 0 && next >= 0) {
        emitLimit(Limit::Top);
        return false;
    }
    return true;
}

void TableView::emitLimit(Limit which) {
    if (atLimit_ == which) return;
    // Set before the listener runs, so that a move made inside it cannot report the same limit
    // again. Pushing on against a limit gives no further events either.
    atLimit_ = which;
    if (!params_.onScroll) return;
    auto keep = shared_from_this();
    auto fn = params_.onScroll;
    fn({this, "limitReached", which == Limit::Top ? "top" : "bottom"});
}

int TableView::rowAt(double cx, double cy) const {
    if (!content_) return -1;
    const Point p = content_->contentToLocal(cx, cy);
    if (p.x < 0 || p.x > params_.width || p.y < 0 || p.y >= contentHeight_) return -1;
    // Finds the first row that starts below the point; the row before it is the candidate. With
    // tops 0, 40 and 80, y = 40 finds the third row and so picks the second: a shared edge belongs
    // to the lower row.
    auto it = std::upper_bound(rows_.begin(), rows_.end(), p.y,
                               [](double y, const Row& r) { return y < r.top; });
    if (it == rows_.begin()) return -1;
    const int k = static_cast<int>(it - rows_.begin()) - 1;
    return p.y < rows_[k].top + rows_[k].spec.height ? k : -1;
}

void TableView::updateRendered() {
    if (!group_) return;
    // A render listener that inserts rows or scrolls comes back here during a pass. It only asks
    // for another pass, so passes never nest and rendered_ is not changed by two loops at once.
    if (updating_) {
        updateAgain_ = true;
        return;
    }
    updating_ = true;
    auto keep = shared_from_this();
    do {
        updateAgain_ = false;
        const double h = params_.height;
        // The window reaches one view height beyond the visible part on both sides. With h = 300
        // and offset -500, rows touching 200 to 1100 are kept while 500 to 800 is visible.
        const double from = -offset_ - h, to = -offset_ + 2 * h;
        auto first = std::upper_bound(rows_.begin(), rows_.end(), from,
                                      [](double y, const Row& r) { return y < r.top; });
        // Steps back one row, because a row that starts above the window may still reach into it.
        int lo = std::max(0, static_cast<int>(first - rows_.begin()) - 1);
        while (lo < rowCount() && rows_[lo].top + rows_[lo].spec.height <= from) ++lo;
        auto last = std::lower_bound(rows_.begin(), rows_.end(), to,
                                     [](const Row& r, double y) { return r.top < y; });
        const int hi = static_cast<int>(last - rows_.begin());  // exclusive
        for (int k : std::vector<int>(rendered_))
            if (k < lo || k >= hi) unrender(k);
        // Stops as soon as a listener removes the view or asks for another pass, since lo and hi
        // may no longer fit the rows.
        for (int k = lo; k < hi && group_ && !updateAgain_; ++k)
            if (k < rowCount() && !rows_[k].holder) render(k);
    } while (updateAgain_ && group_);
    updating_ = false;
}

void TableView::render(int k) {
    Row& r = rows_[k];
    r.holder = newGroup(content_.get());
    r.holder->y = r.top;
    r.back = newRect(0, 0, params_.width, r.spec.height, r.holder.get());
    r.back->anchorX = r.back->anchorY = 0;
    // Uses the pressed colour when a row is rendered again under the finger, as reloadRow() can
    // do.
    r.back->fill = (k == pressedRow_) ? r.spec.pressed : r.spec.rest;
    r.content = newGroup(r.holder.get());
    // Recorded before the listener runs, so a nested call already finds this row as rendered.
    rendered_.push_back(k);
    if (!params_.onRowRender) return;
    auto content = r.content;
    const double height = r.spec.height;
    auto fn = params_.onRowRender;
    // The listener may insert, delete or reload rows: `r` may be gone after it.
    fn({this, k + 1, content, params_.width, height});
}

void TableView::unrender(int k) {
    std::erase(rendered_, k);
    if (k >= rowCount()) return;
    Row& r = rows_[k];
    if (r.holder) r.holder->removeSelf();
    r.holder.reset();
    r.back.reset();
    r.content.reset();
}

void TableView::setPressed(int k, bool pressed) {
    if (k < 0 || k >= rowCount()) return;
    Row& r = rows_[k];
    if (r.back) r.back->fill = pressed ? r.spec.pressed : r.spec.rest;
}

void TableView::emitTouch(const std::string& phase, int k) {
    if (!params_.onRowTouch || k < 0 || k >= rowCount()) return;
    auto keep = shared_from_this();
    auto fn = params_.onRowTouch;
    fn({this, phase, k + 1, rowGroup(k + 1)});
}

void TableView::showScrollBar(bool moving) {
    if (!scrollBar_) return;
    const double h = params_.height;
    if (!moving || contentHeight_ <= h || h <= 0) {
        scrollBar_->isVisible = false;
        return;
    }
    // The bar's share of the view equals the view's share of the content, but at least 8. A view
    // of 300 over 1200 gives 75; at offset -450 of a range of 900, t is 0.5 and the bar stands at
    // 112.5.
    const double barH = std::max(8.0, h * h / contentHeight_);
    const double range = contentHeight_ - h;
    const double t = range > 0 ? std::clamp(-offset_ / range, 0.0, 1.0) : 0;
    scrollBar_->setHeight(barH);
    scrollBar_->y = t * (h - barH);
    scrollBar_->isVisible = true;
    scrollBar_->toFront();
}

bool TableView::onTouch(const TouchEvent& e) {
    if (!group_ || !group_->isOnStage()) return false;
    auto keep = shared_from_this();
    auto& rt = group_->runtime();
    if (e.phase == TouchPhase::Began) {
        if (tracking_) return true;  // one finger scrolls at a time
        // A child that took the touch (a button) keeps it: no scroll, no row event.
        if (auto f = rt.focus(e.id); f && f != group_) return false;
        tracking_ = true;
        dragging_ = false;
        touchId_ = e.id;
        startY_ = lastY_ = e.y;
        // The drag is computed from this offset and startY_, not from the previous move.
        startOffset_ = offset_;
        velocity_ = 0;  // a touch catches a fling
        samples_.assign(1, {e.time, e.y});
        rt.setFocus(group_, e.id);
        pressedRow_ = rowAt(e.x, e.y);
        if (pressedRow_ >= 0) {
            setPressed(pressedRow_, true);
            emitTouch("press", pressedRow_);
        }
        return true;
    }
    if (!tracking_ || e.id != touchId_) return false;
    if (e.phase == TouchPhase::Moved) {
        // Distance counts in both directions and must exceed the slop: a move of (6, 8) is exactly
        // 10 and still a press.
        if (!dragging_ && std::hypot(e.x - e.xStart, e.y - e.yStart) > kDragSlop) {
            dragging_ = true;
            if (pressedRow_ >= 0) {
                const int k = pressedRow_;
                // Cleared before the event, so the end of this touch reports no second "cancelled"
                // or "release" for the row.
                pressedRow_ = -1;
                setPressed(k, false);
                emitTouch("cancelled", k);
                if (!group_) return true;
            }
        }
        // The target is absolute: start offset -100, start y 200 and finger at 170 give -130. A
        // pull past a limit is clamped, and the finger must come back that far before the content
        // moves again.
        if (dragging_) {
            // The content follows the finger from where the touch began.
            moveBy(startOffset_ + (e.y - startY_) - offset_);
            showScrollBar(true);
        }
        lastY_ = e.y;
        samples_.push_back({e.time, e.y});
        // The sample just added has age 0 and stays, so the front is the oldest one within the
        // window.
        std::erase_if(samples_, [&](const Sample& s) { return e.time - s.t > kVelocityWindowMs; });
        return true;
    }
    // Ended or cancelled.
    tracking_ = false;
    if (rt.focus(e.id) == group_) rt.setFocus(nullptr, e.id);
    lastEndTime_ = e.time;
    lastEndX_ = e.x;
    lastEndY_ = e.y;
    const int k = pressedRow_;
    pressedRow_ = -1;
    if (dragging_) {
        dragging_ = false;
        velocity_ = 0;
        if (!samples_.empty()) {
            const Sample& s = samples_.front();
            // Time runs up to the lift, so holding still before letting go lowers the speed. From
            // y 300 to y 260 in 80 ms gives -0.5 points per ms.
            const double dt = static_cast<double>(e.time - s.t);
            if (dt > 0) velocity_ = (e.y - s.y) / dt;
        }
        // A negative maximum counts as 0, which also keeps the lower bound of std::clamp from
        // exceeding the upper one.
        const double cap = std::max(0.0, params_.maxVelocity);
        velocity_ = std::clamp(velocity_, -cap, cap);
        if (std::abs(velocity_) < kStopVelocity) {
            velocity_ = 0;
            showScrollBar(false);
        }
        return true;
    }
    if (k >= 0) {
        setPressed(k, false);
        // Only a finger lifted over the row it pressed makes a "release"; ending elsewhere or a
        // cancelled touch makes "cancelled".
        const bool on = e.phase == TouchPhase::Ended && rowAt(e.x, e.y) == k;
        emitTouch(on ? "release" : "cancelled", k);
    }
    return true;
}

bool TableView::onTap(const TapEvent& e) {
    if (!group_ || !group_->isOnStage()) return false;
    // The tap the platform makes of a touch that just ended here was that touch's release.
    if (e.time == lastEndTime_ && std::abs(e.x - lastEndX_) <= kDragSlop &&
        std::abs(e.y - lastEndY_) <= kDragSlop)
        return true;
    if (tracking_ && dragging_) return true;
    // A touch that ended before this list existed (the dialog button that opened it) was no
    // tap on a row.
    if (e.time <= builtAt_) return false;
    // Only taps not matched to a touch end of this view get here. They are consumed even when they
    // hit no row.
    const int k = rowAt(e.x, e.y);
    if (k >= 0) emitTouch("tap", k);
    return true;
}

void TableView::onFrame(const EnterFrameEvent&) {
    if (!group_ || velocity_ == 0 || tracking_) return;
    auto keep = shared_from_this();
    const bool free = moveBy(velocity_ * kFrameMs);
    if (!group_) return;
    // Decays once per frame: at friction 0.972 a fling of 1 falls below the stop speed after 187
    // frames. If a listener called deleteAllRows(), velocity_ is already 0 and stays 0.
    velocity_ *= params_.friction;
    if (!free || std::abs(velocity_) < kStopVelocity) velocity_ = 0;
    showScrollBar(velocity_ != 0);
}

}  // namespace platform
