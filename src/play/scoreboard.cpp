/*
 * Shows the battle's stored results over a mask that takes the touches, and turns OK into a
 * "score" event for the delegate. `init` removes the open board before it stores and shows the new
 * one; the values are read once while the views are built, so later store changes do not appear.
 * An accepted OK either reports at once or first sends the game's report and waits for the answer.
 * `acceptsOk_` shuts out a second tap meanwhile, and `removed_` makes late taps and answers
 * harmless to a closed board.
 */
#include "play/scoreboard.h"

#include <cmath>
#include <cstdio>

#include "foundation/addeddisplay.h"
#include "foundation/addedformat.h"
#include "foundation/addedlocalization.h"
#include "foundation/addednetwork.h"
#include "foundation/addedstring.h"
#include "foundation/preference.h"
#include "foundation/sceneglobals.h"
#include "foundation/soundmanager.h"
#include "platform/alert.h"
#include "play/scenechecks.h"

namespace play::scoreboard {

namespace {

using foundation::Anchor;
using foundation::TempPreference;
using foundation::ViewSpec;

// Returned by reference, so callers can replace or reset the one shared slot.
std::shared_ptr<Board>& open() {
    static std::shared_ptr<Board> b;
    return b;
}

// Returning true marks the event as handled, which keeps it from the views under the mask.
bool swallow(const auto&) {
    return true;
}

ViewSpec text(std::string name, std::string string, double x, double y, Anchor align, double size,
              std::vector<int> color) {
    ViewSpec s;
    s.type = "text";
    s.name = std::move(name);
    s.string = std::move(string);
    s.x = x;
    s.y = y;
    s.align = align;
    s.size = size;
    s.color = std::move(color);
    return s;
}

ViewSpec image(std::string name, std::string path, double x, double y, double w, double h) {
    return foundation::imageSpec(std::move(name), std::move(path), x, y, w, h, Anchor::Center);
}

ViewSpec panel(std::string name, double y, double h) {
    ViewSpec s;
    s.type = "roundRect";
    s.name = std::move(name);
    s.x = 240;
    s.y = y;
    s.w = 220;
    s.h = h;
    s.align = Anchor::Center;
    s.color = {0, 0, 0};
    s.alpha = 0.6;
    return s;
}

}  // namespace

std::string valueText(const std::string& key) {
    auto stored = TempPreference.get("game", key);
    // A value that does not read as a number never reaches the digit grouping.
    if (!stored || !foundation::readNumber(*stored)) return "0";
    return foundation::comma_value(*stored);
}

std::string timeText(const std::string& stored) {
    auto ms = foundation::readNumber(stored);
    // An infinite value must stop here, since converting it to int below would be undefined.
    if (!ms || !std::isfinite(*ms) || *ms < 0) return "0:00";
    const double seconds = std::floor(*ms / 1000);
    const double minutes = std::floor(seconds / 60);
    // Part seconds are dropped and minutes do not roll over into hours: 125999 ms is 125 s, so
    // "2:05", and 3600000 ms gives "60:00".
    const int rest = static_cast<int>(seconds - minutes * 60);
    char buf[8];
    std::snprintf(buf, sizeof buf, ":%02d", rest);
    return foundation::numberText(minutes) + buf;
}

Board::Board(foundation::Delegate delegate) : delegate_(std::move(delegate)) {}

std::shared_ptr<platform::Group> Board::viewGroup() const {
    return vm_ ? vm_->group() : nullptr;
}

void Board::show() {
    // A second call while the views exist changes nothing, so the elements are not built twice.
    if (removed_ || vm_) return;
    std::vector<ViewSpec> list;
    ViewSpec mask;
    mask.type = "rect";
    mask.name = "mask";
    mask.w = 480;
    mask.h = 320;
    mask.color = {0, 0, 0};
    mask.alpha = 0.8;
    mask.touchEvent = swallow<platform::TouchEvent>;
    mask.tapEvent = swallow<platform::TapEvent>;
    list.push_back(std::move(mask));
    list.push_back(image("board", "resource/image/bg_finished.png", 240, 160, 300, 320));
    list.push_back(image("title", foundation::convertLanguage("resource/image/img_title_ending"),
                         240, 42, 114, 37));
    list.push_back(panel("totalPanel", 88, 30));
    // The six rows below the total stand 20 apart from 30 under it.
    list.push_back(panel("rowPanel", 168, 120));
    ViewSpec badge =
        image("best", foundation::convertLanguage("resource/image/img_best_score_78x62"), 345, 60,
              78, 62);
    list.push_back(std::move(badge));
    ViewSpec ok;
    ok.type = "button";
    ok.name = "ok";
    ok.none = foundation::convertLanguage("resource/image/btn_ok_109x40");
    ok.over = foundation::convertLanguage("resource/image/btn_ok_over_109x40");
    // This x is the left edge: 240 - 54.5 = 185.5 centres the 109 wide button on the screen.
    ok.x = 240 - 109.0 / 2;
    ok.y = 252;
    ok.w = 109;
    ok.h = 40;
    // The board owns its views and they own this callback, so a strong pointer here would keep
    // both alive forever. `self()` also needs the board to be in a shared_ptr already, which is
    // why the constructor does not build the views.
    std::weak_ptr<Board> weak = std::static_pointer_cast<Board>(self());
    ok.onEvent = [weak](const foundation::ButtonEvent& e) {
        if (e.phase != "release") return;
        if (auto board = weak.lock()) board->onOk();
    };
    list.push_back(std::move(ok));
    double y = 88;
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const Row& row = kRows[i];
        const bool total = i == 0;
        const std::string value = std::string(row.key) == "play_time"
                                      ? timeText(TempPreference.get("game", row.key).value_or(""))
                                      : valueText(row.key);
        list.push_back(
            text(std::string(row.key) + "_label", foundation::lc(row.label), 190, y, Anchor::Center,
                 total ? 16 : 13,
                 total ? std::vector<int>{255, 255, 255} : std::vector<int>{255, 209, 120}));
        list.push_back(text(std::string(row.key) + "_value", value, 250, y, Anchor::CenterLeft,
                            total ? 16 : 15,
                            total ? std::vector<int>{255, 0, 0} : std::vector<int>{255, 255, 255}));
        // The total stands at 88 and the other rows at 118, 138 and so on to 218, which centres
        // them on the row panel at 168.
        y += total ? 30 : 20;
    }
    vm_ = foundation::ViewManager.create(list);
    vm_->group()->name = "scoreboard";
    // Nothing in the game tells a best score yet, so the badge stays hidden.
    if (auto best = vm_->object("best")) best->isVisible = false;
}

void Board::onOk() {
    if (removed_ || !acceptsOk_) return;
    foundation::makeSound().play("ui_button.wav");
    // Cleared before anything is sent, so a quick second tap cannot send the report twice.
    acceptsOk_ = false;
    if (TempPreference.get("game", "gain_reward")) {
        // The reward choice has sent the report already.
        report(TempPreference.get("game", "rankup").value_or("").empty() ? "mainscene" : "rankup");
        return;
    }
    platform::setActivityIndicator(true);
    std::weak_ptr<Board> weak = std::static_pointer_cast<Board>(self());
    foundation::network::gameend([weak](foundation::NotifyEvent& e) {
        platform::setActivityIndicator(false);
        auto& g = foundation::sceneGlobals();
        // The cached friend and invite lists are emptied whatever the answer was and even if the
        // board is gone, so this stands before the checks below.
        g.GROUP_DATA_MY = nlohmann::json::array();
        g.GROUP_DATA_ALL = nlohmann::json::array();
        g.INVITE_DATA = nlohmann::json::array();
        auto board = weak.lock();
        if (!board || board->removed_) return;
        // An answer without a code counts as 400, a failure.
        if (e.code.value_or(400) != 200) {
            // The request layer has shown the server's message; OK may try again.
            board->acceptsOk_ = true;
            return;
        }
        bool rose = false;
        // Without checks on the delegate `rose` stays false and the lobby comes next. The check
        // runs even when Facebook is not in use; only the choice of screen depends on that.
        if (auto* checks = sceneChecks(board->delegate_)) rose = checks->checkRankup(e.data);
        board->report(rose && foundation::sceneGlobals().USING_FACEBOOK ? "rankup" : "mainscene");
    });
}

void Board::report(const std::string& phase) {
    foundation::NotifyEvent e;
    e.name = "score";
    e.phase = phase;
    e.target = self();
    // A copy, because the receiver may remove this board during the call and `remove` clears
    // `delegate_`.
    const foundation::Delegate delegate = delegate_;
    foundation::notify(delegate, e);
}

void Board::remove() {
    if (removed_) return;
    removed_ = true;
    acceptsOk_ = false;
    if (vm_) foundation::ViewManager.remove(vm_);
    vm_.reset();
    delegate_ = nullptr;
    // Held until the end of this call, which may come through the module's own pointer.
    auto keep = open();
    // A board that is not in the slot must leave the slot's board alone.
    if (keep.get() == this) open().reset();
}

std::shared_ptr<Board> init(foundation::Delegate delegate) {
    // Comes before the slot is filled, since `remove` empties it.
    if (auto old = open()) old->remove();
    auto board = std::make_shared<Board>(std::move(delegate));
    open() = board;
    board->show();
    return board;
}

std::shared_ptr<Board> current() {
    return open();
}

void show() {
    if (auto b = open()) b->show();
}

void remove() {
    if (auto b = open()) b->remove();
}

}  // namespace play::scoreboard
