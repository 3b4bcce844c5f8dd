/*
 * Draws modal alerts and a busy spinner in the runtime's overlay. A button tap, the back key, a
 * script rule or a direct call all end in close, which takes the alert off the screen and queues
 * its answer; the frame hook then hands queued answers to their listeners. The open alerts form a
 * stack whose newest member sits above a single shared veil and takes the input. The spinner's
 * blocker lies beneath the alerts, so they can still be answered while it is on.
 */
#include "platform/alert.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace platform {

namespace {

// Far beyond any window's margins: the veil and the blocker cover the whole window.
constexpr double kCover = 4000;
constexpr double kPad = 14;
constexpr double kButtonHeight = 34;
constexpr double kGap = 8;

// Weak entries, so the table does not prolong an instance's life. Once the runtime drops its hook
// the entry expires, and a later runtime at the same address gets a new instance.
std::map<Runtime*, std::weak_ptr<Alerts>>& registry() {
    static std::map<Runtime*, std::weak_ptr<Alerts>> r;
    return r;
}

// Placed by its centre, so it reaches 2000 units each way: x from -1760 to 2240, y from -1840 to
// 2160.
std::shared_ptr<Rect> cover(Group& parent) {
    auto r = newRect(240, 160, kCover, kCover, &parent);
    return r;
}

}  // namespace

Alerts& Alerts::of(Runtime& rt) {
    auto& r = registry();
    if (auto it = r.find(&rt); it != r.end()) {
        if (auto alive = it->second.lock()) return *alive;
    }
    auto alerts = std::make_shared<Alerts>(rt);
    // The runtime keeps them alive through their frame hook and drops them with its hooks.
    alerts->hook_ = rt.addFrameHook(FramePhase::Input, [alerts] { alerts->onFrame(); });
    r[&rt] = alerts;
    return *alerts;
}

// Back is claimed only while an alert is open, and other keys pass through. Closing without an
// event makes the listener hear "cancelled" with index 0.
Alerts::Alerts(Runtime& rt) : rt_(rt) {
    keyFilter_ = rt_.addKeyFilter([this](const KeyEvent& k) {
        if (open_.empty() || k.keyName != "back") return false;
        // The release dismisses; the game hears neither half of the press.
        if (k.phase == KeyPhase::Up) close(open_.back().info.id, nullptr);
        return true;
    });
}

AlertId Alerts::showAlert(const std::string& title, const std::string& message,
                          const std::vector<std::string>& buttons, AlertListener listener) {
    Open alert;
    alert.info = {nextId_++, title, message, buttons};
    alert.listener = std::move(listener);
    // Built before it joins the stack, so the depth counts only the alerts already open: the first
    // gets 0 and no shift.
    build(alert, open_.size());
    open_.push_back(std::move(alert));
    // What the scene's fingers were doing is over.
    rt_.cancelTouches();
    restack();
    return open_.back().info.id;
}

// Lays the alert out from top to bottom, with y as the running height. The handlers capture the id
// and not the alert, because the alert is moved into the vector afterwards and may move again as
// that grows.
void Alerts::build(Open& alert, std::size_t depth) {
    const AlertId id = alert.info.id;
    auto g = std::make_shared<Group>(rt_);
    rt_.overlay().insert(g);
    alert.group = g;
    const double width = kMaxWidth;
    const double inner = width - 2 * kPad;

    // The height of 10 is a placeholder until the content is measured. The box is made first so
    // that text and buttons draw over it.
    auto box = newRoundedRect(0, 0, width, 10, 10, g.get());
    box->fill = {36, 38, 46, 245};
    box->strokeWidth = 1;
    box->stroke = {120, 124, 140, 255};
    box->addTouchListener([](const TouchEvent&) { return true; });
    box->addTapListener([](const TapEvent&) { return true; });

    double y = kPad;
    auto title = newText({.text = alert.info.title,
                          .width = inner,
                          .font = "bold",
                          .fontSize = 15,
                          .align = TextAlign::Center,
                          .parent = g.get()});
    title->anchorX = title->anchorY = 0;
    title->x = kPad;
    title->y = y;
    y += title->height() + 6;
    if (!alert.info.message.empty()) {
        auto msg = newText({.text = alert.info.message,
                            .width = inner,
                            .font = "system",
                            .fontSize = 13,
                            .align = TextAlign::Center,
                            .parent = g.get()});
        msg->anchorX = msg->anchorY = 0;
        msg->x = kPad;
        msg->y = y;
        msg->setTextColor(220, 222, 230);
        y += msg->height();
    }
    y += 12;

    const auto& labels = alert.info.buttons;
    const std::size_t n = labels.size();
    bool row = n > 0 && n <= 3;
    // Three buttons share the inner width less two gaps, (inner - 16) / 3 each. Without buttons
    // the guard avoids both a wrapped n - 1 and a division by zero.
    const double rowWidth = n ? (inner - kGap * static_cast<double>(n - 1)) / n : inner;
    for (const auto& label : labels) {
        if (!row) break;
        const TextLayout l = rt_.textMeasurer().layout(label, Font{"bold", 13}, 0);
        // One label that would leave less than 4 units at either side turns the whole set into a
        // column of full-width buttons.
        if (l.width > rowWidth - 8) row = false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const double bw = row ? rowWidth : inner;
        const double bx = row ? kPad + static_cast<double>(i) * (rowWidth + kGap) : kPad;
        const double by = row ? y : y + static_cast<double>(i) * (kButtonHeight + kGap);
        auto button =
            newRoundedRect(bx + bw / 2, by + kButtonHeight / 2, bw, kButtonHeight, 6, g.get());
        button->fill = {64, 104, 196, 255};
        button->name = "alert button " + labels[i];
        // Listeners count buttons from 1, as do answer and the script's presses.
        const int index = static_cast<int>(i) + 1;
        button->addTapListener([this, id, index](const TapEvent&) {
            const AlertEvent ev{"clicked", index};
            close(id, &ev);
            return true;
        });
        auto label = newText({.text = labels[i],
                              .x = bx + bw / 2,
                              .y = by + kButtonHeight / 2,
                              .width = 0,
                              .font = "bold",
                              .fontSize = 13,
                              .align = TextAlign::Center,
                              .parent = g.get()});
        (void)label;
    }
    if (n > 0) {
        // A column has no gap after its last button: four buttons take 4 * 42 - 8 = 160.
        y += row ? kButtonHeight : static_cast<double>(n) * (kButtonHeight + kGap) - kGap;
    }
    y += kPad;
    // With its anchors at zero the box starts at the group's origin, so placing the group half a
    // width and half a height before 240, 160 centres it.
    box->setSize(width, y);
    box->anchorX = box->anchorY = 0;
    box->x = 0;
    box->y = 0;
    // Centred on the content, each newer alert a little lower and to the right.
    const double shift = kCascade * static_cast<double>(depth);
    g->x = 240 - width / 2 + shift;
    g->y = 160 - y / 2 + shift;
    g->name = "alert";
}

// Has to run after each change to the stack. The veil is made on first use and afterwards only
// hidden or shown.
void Alerts::restack() {
    if (!veil_) {
        veil_ = cover(rt_.overlay());
        veil_->fill = {0, 0, 0, 128};
        veil_->name = "alert veil";
        veil_->addTouchListener([](const TouchEvent&) { return true; });
        veil_->addTapListener([](const TapEvent&) { return true; });
    }
    veil_->isVisible = !open_.empty();
    if (open_.empty()) return;
    // One veil, right under the newest alert: the others sit beneath it and take no input.
    veil_->toFront();
    // Must follow the veil's move, or the veil would lie over this alert and swallow its taps.
    open_.back().group->toFront();
}

// Each way out of an alert passes here. The listener is queued, not called, so it runs from the
// frame hook and not inside a tap or key handler. An id that is no longer open does nothing, which
// makes a second tap on a button harmless.
void Alerts::close(AlertId id, const AlertEvent* event) {
    auto it =
        std::find_if(open_.begin(), open_.end(), [&](const Open& o) { return o.info.id == id; });
    if (it == open_.end()) return;
    it->group->removeSelf();
    if (it->listener) {
        answers_.push_back({std::move(it->listener), event ? *event : AlertEvent{"cancelled", 0}});
    }
    // Erased before restacking, which reads the last entry as the newest alert.
    open_.erase(it);
    restack();
}

void Alerts::cancelAlert(AlertId id) {
    auto it =
        std::find_if(open_.begin(), open_.end(), [&](const Open& o) { return o.info.id == id; });
    if (it == open_.end()) return;
    // Without a listener close queues nothing, so the caller hears no answer. One already queued
    // by an earlier close is still delivered.
    it->listener = nullptr;
    close(id, nullptr);
}

std::vector<AlertInfo> Alerts::openAlerts() const {
    std::vector<AlertInfo> out;
    for (const auto& o : open_) out.push_back(o.info);
    return out;
}

void Alerts::answer(int index) {
    if (open_.empty()) return;
    const auto& top = open_.back();
    // Counted from 1, so 0 and anything past the last button are ignored and the alert stays open.
    if (index < 1 || index > static_cast<int>(top.info.buttons.size())) return;
    const AlertEvent ev{"clicked", index};
    close(top.info.id, &ev);
}

void Alerts::dismiss() {
    if (!open_.empty()) close(open_.back().info.id, nullptr);
}

void Alerts::onFrame() {
    // Answers given since the last frame, then the script's answers for the next one.
    std::vector<Answer> batch;
    // Swapped out first: a listener may open or close alerts, and answers queued meanwhile land in
    // the emptied list and wait for the next frame.
    batch.swap(answers_);
    for (auto& a : batch) {
        rt_.guarded("alert listener", [&] { a.listener(a.event); });
    }
    if (script_.empty()) return;
    // A copy, since close erases from the stack during the walk. The newest alert is handled
    // first.
    const auto snapshot = openAlerts();
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        for (const AlertRule& rule : script_) {
            if (it->title.find(rule.titleContains) == std::string::npos ||
                it->message.find(rule.messageContains) == std::string::npos) {
                continue;
            }
            if (rule.press.empty()) {
                close(it->id, nullptr);
            } else {
                auto b = std::find(it->buttons.begin(), it->buttons.end(), rule.press);
                // A rule whose label is not on this alert gives way to the next rule. If none
                // applies, the alert stays open.
                if (b == it->buttons.end()) continue;
                const AlertEvent ev{"clicked", static_cast<int>(b - it->buttons.begin()) + 1};
                close(it->id, &ev);
            }
            break;
        }
    }
}

// A plain switch, not a count: after two calls with true, one with false hides it.
void Alerts::setActivityIndicator(bool on) {
    if (!indicator_) {
        indicator_ = std::make_shared<Group>(rt_);
        rt_.overlay().insert(0, indicator_);
        indicator_->name = "activity indicator";
        auto blocker = cover(*indicator_);
        blocker->isVisible = false;
        // Hidden shapes need this flag to go on receiving touches.
        blocker->isHitTestable = true;
        // Swallows the touches that began under the blocker, through to their end. A touch that
        // began earlier is not in the list, so its later phases pass on and the gesture can
        // finish.
        blocker->addTouchListener([this](const TouchEvent& e) {
            auto it = std::find(swallowed_.begin(), swallowed_.end(), e.id);
            if (e.phase == TouchPhase::Began) {
                if (it == swallowed_.end()) swallowed_.push_back(e.id);
                return true;
            }
            if (it == swallowed_.end()) return false;
            if (e.phase == TouchPhase::Ended || e.phase == TouchPhase::Cancelled) {
                swallowed_.erase(it);
            }
            return true;
        });
        blocker->addTapListener([](const TapEvent&) { return true; });
        spinner_ = std::make_shared<Group>(rt_);
        indicator_->insert(spinner_);
        spinner_->x = 240;
        spinner_->y = 160;
        for (int i = 0; i < 12; ++i) {
            auto spoke = newRoundedRect(0, 0, 3, 9, 1.5, spinner_.get());
            // Spoke 0 points up at (0, -14) and spoke 3, at 90 degrees, lies at (14, 0). Opacity
            // climbs from 0.25 to 1 around the ring.
            const double angle = i * 30.0;
            spoke->rotation = angle;
            spoke->x = 14 * std::sin(angle * 3.14159265358979 / 180);
            spoke->y = -14 * std::cos(angle * 3.14159265358979 / 180);
            spoke->fill = {255, 255, 255, 255};
            spoke->alpha = 0.25 + 0.75 * i / 11.0;
        }
    }
    indicatorOn_ = on;
    indicator_->isVisible = on;
    // The stored handle shows that the listener is running, so a repeated call with true adds no
    // second one.
    if (on && !spinTick_) {
        // Turned by the frame clock, so a paused battle does not stop it.
        spinTick_ = rt_.addEnterFrameListener([this](const EnterFrameEvent& e) {
            // Integer division gives one 30-degree step every five frames: frame 37 gives 7, or
            // 210 degrees, and a full turn takes 60 frames.
            spinner_->rotation = static_cast<double>((e.frame / 5) % 12) * 30.0;
        });
    } else if (!on && spinTick_) {
        rt_.removeListener(spinTick_);
        spinTick_ = 0;
    }
}

}  // namespace platform
