/*
 * Lets the player keep a won box's content or sell the box for gold, and books the decision over
 * the network. init() replaces any open choice and shows the views, with a zombie between the
 * panels that wobbles through a chain of timers and transitions. A release locks the buttons and
 * leads to sell() or take(); both send the game-end request, raise notices for newly opened stages
 * and report to the delegate. Failed requests unlock the buttons for another try. Replies hold the
 * choice weakly, so the stage notices are raised even if it has closed by then.
 */
#include "play/reward.h"

#include "foundation/addeddisplay.h"
#include "foundation/addedformat.h"
#include "foundation/addednetwork.h"
#include "foundation/datamanager.h"
#include "foundation/gamedata.h"
#include "foundation/preference.h"
#include "foundation/random.h"
#include "foundation/soundmanager.h"
#include "platform/alert.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "play/scenechecks.h"

namespace play::reward {

namespace {

using foundation::Anchor;
using foundation::TempPreference;
using foundation::ViewSpec;
using nlohmann::json;

std::shared_ptr<Choice>& open() {
    static std::shared_ptr<Choice> c;
    return c;
}

constexpr double kPanelY = 170;
// The panels are centred on 125 and 355; at 152 points wide they cover 49 to 201 and 279 to 431.
constexpr double kLeftX = 240 - 115, kRightX = 240 + 115;

// A catalogue image path the loaders may read, or "" (draws nothing).
std::string cataloguePath(const json& resource, const char* state) {
    // Each level of the JSON is checked before it is read, so a missing or wrongly typed entry
    // yields no image instead of an exception.
    if (!resource.is_object() || !resource.contains("normal")) return "";
    const json& normal = resource["normal"];
    if (!normal.is_object() || !normal.contains(state) || !normal[state].is_string()) return "";
    std::string path = normal[state].get<std::string>();
    // The path comes from catalogue data, so anything but a plain relative path is dropped.
    return platform::isPlainRelativePath(path) ? path : "";
}

// Images are given by their centre, whereas the buttons in show() are converted to a top-left
// corner.
ViewSpec image(std::string name, std::string path, double x, double y, double w, double h) {
    return foundation::imageSpec(std::move(name), std::move(path), x, y, w, h, Anchor::Center);
}

ViewSpec text(std::string name, std::string string, double x, double y, double size) {
    ViewSpec s;
    s.type = "text";
    s.name = std::move(name);
    s.string = std::move(string);
    s.x = x;
    s.y = y;
    s.size = size;
    s.align = Anchor::Center;
    s.color = {255, 195, 80};
    return s;
}

// Which of the stage keys the "game" section holds now.
std::vector<bool> stagesOpen(int last) {
    std::vector<bool> open;
    // Index 0 stands for stage 2, so a last of 6 gives five flags, for keys ending 02 to 06. The
    // fixed "0" prefix suits single-digit stages.
    for (int i = 2; i <= last; ++i)
        open.push_back(
            TempPreference.get("game", "STAGE_ZOMBIEHILL_0" + std::to_string(i)).has_value());
    return open;
}

// The lobby announces every stage that the reply has just opened.
void raiseNotices(const std::vector<bool>& before) {
    // Recovers the same last stage from the list's length: five flags give 5 + 1 = 6, so both
    // lists line up index by index.
    const auto now = stagesOpen(static_cast<int>(before.size()) + 1);
    for (std::size_t i = 0; i < before.size(); ++i)
        if (now[i] && !before[i])
            TempPreference.set("notify_open", "STAGE_ZOMBIEHILL_0" + std::to_string(i + 2), true);
}

}  // namespace

std::string goldText(const std::string& boxCode) {
    auto item = foundation::itemByCode(boxCode);
    // A box code the catalogue does not know shows "0" rather than leaving the label blank.
    // Otherwise the label is a quarter of the price: 2000 shows 500.
    if (!item) return "0";
    return foundation::comma_value(foundation::numberText(item->price / 4));
}

Choice::Choice(foundation::Delegate delegate, std::string boxCode)
    : delegate_(std::move(delegate)), boxCode_(std::move(boxCode)) {}

std::shared_ptr<platform::Group> Choice::viewGroup() const {
    return vm_ ? vm_->group() : nullptr;
}

void Choice::show() {
    // Views are built once; a repeated call must not start a second wobble chain beside the
    // running one.
    if (removed_ || vm_) return;
    const auto box = foundation::itemByCode(boxCode_);
    // Without a catalogue item the empty object makes both reward image paths empty, and the
    // screen still opens.
    const json resource = box ? box->resource : json::object();
    std::weak_ptr<Choice> weak = std::static_pointer_cast<Choice>(self());
    auto onButton = [weak](const foundation::ButtonEvent& e) {
        if (e.phase != "release") return;
        auto choice = weak.lock();
        // value() throws on JSON that is not an object, so such an event is dropped first. A
        // missing name becomes "", which onRelease ignores.
        if (!choice || !e.evt.is_object()) return;
        choice->onRelease(e.evt.value("name", ""));
    };

    std::vector<ViewSpec> list;
    ViewSpec mask;
    mask.type = "rect";
    mask.name = "mask";
    mask.w = 480;
    mask.h = 320;
    mask.color = {0, 0, 0};
    mask.alpha = 0.98;
    mask.touchEvent = [](const platform::TouchEvent&) { return true; };
    mask.tapEvent = [](const platform::TapEvent&) { return true; };
    list.push_back(std::move(mask));
    list.push_back(image("title",
                         foundation::convertLanguage("resource/image/img_select_reward_title"), 240,
                         38, 219, 41));
    list.push_back(
        image("leftPanel", "resource/image/bg_select_reward.png", kLeftX, kPanelY, 152, 158));
    list.push_back(
        image("rightPanel", "resource/image/bg_select_reward.png", kRightX, kPanelY, 152, 158));
    list.push_back(
        image("shadow", "resource/image/img_select_reward_shadow.png", 240, 262, 112, 20));
    list.push_back(
        image("zombie", "resource/image/img_select_reward_zombie.png", 240, 172, 121, 167));
    auto button = [&](const char* name, std::string none, std::string over, double cx, double cy,
                      double w, double h) {
        ViewSpec s;
        s.type = "button";
        s.name = name;
        s.none = std::move(none);
        s.over = std::move(over);
        // Turns the centre into the top-left corner: the reward button at 125 with width 93 starts
        // at 78.5.
        s.x = cx - w / 2;
        s.y = cy - h / 2;
        s.w = w;
        s.h = h;
        s.onEvent = onButton;
        return s;
    };
    list.push_back(button("reward", cataloguePath(resource, "none"),
                          cataloguePath(resource, "over"), kLeftX, kPanelY - 12, 93, 63));
    list.push_back(button("sell", "resource/image/img_gold_stack_none.png",
                          "resource/image/img_gold_stack_over.png", kRightX, kPanelY - 12, 60, 60));
    list.push_back(text("box", box && box->name ? *box->name : "", kLeftX, kPanelY + 45, 13));
    list.push_back(text("gold", goldText(boxCode_), kRightX, kPanelY + 45, 18));
    vm_ = foundation::ViewManager.create(list);
    vm_->group()->name = "rewardChoice";
    // A box the catalogue draws nothing for still takes its tap on the button's box.
    for (const char* name : {"reward", "sell"}) {
        auto b = vm_->button(name);
        if (!b || !b->button()) continue;
        const auto& p = b->params();
        auto area = platform::newRect(0, 0, p.w, p.h, b->button().get());
        area->anchorX = area->anchorY = 0;
        area->x = area->y = 0;
        area->alpha = 0.01;
        area->name = std::string(name) + "_area";
        // Placed behind the button's own images, so the nearly invisible rectangle does not cover
        // them.
        area->toBack();
    }
    target_ = static_cast<int>(foundation::randomInt(5, 10));
    wobble();
}

// Starts one step: a 50 ms pause, then a 25 ms turn whose completion calls turned(), which starts
// the next. One timer or transition is pending at a time, so remove() can stop the chain by
// cancelling both handles.
void Choice::wobble() {
    std::weak_ptr<Choice> weak = std::static_pointer_cast<Choice>(self());
    zombieTimer_ = platform::performWithDelay(50, [weak](const platform::TimerEvent&) {
        auto choice = weak.lock();
        if (!choice || choice->removed_ || !choice->vm_) return;
        auto zombie = choice->vm_->object("zombie");
        if (!zombie) return;
        platform::TransitionParams p;
        p.rotation = choice->nextLeft_ ? -0.3 : 0.3;
        p.time = 25;
        p.onComplete = [weak] {
            if (auto c = weak.lock()) c->turned();
        };
        // Flipped as soon as the turn is set up, so turned() already sees the direction of the
        // next turn.
        choice->nextLeft_ = !choice->nextLeft_;
        choice->turn_ = zombie->runtime().transitionTo(zombie, std::move(p));
    });
}

void Choice::turned() {
    if (removed_ || !vm_) return;
    if (++steps_ >= target_) {
        // After a run of steps the facing follows the direction due next. Directions alternate, so
        // an odd run since the last check mirrors the zombie and an even run leaves it facing as
        // before.
        if (auto zombie = vm_->object("zombie")) zombie->xScale = nextLeft_ ? -1 : 1;
        steps_ = 0;
        target_ = static_cast<int>(foundation::randomInt(5, 10));
    }
    wobble();
}

void Choice::onRelease(const std::string& button) {
    if (removed_ || !isClick_) return;
    // Unknown names are turned away before the lock is set, otherwise they would leave both
    // buttons dead.
    if (button != "sell" && button != "reward") return;
    // Locked before any request goes out, so a second tap cannot book the same game twice.
    isClick_ = false;
    if (button == "sell") {
        sell();
    } else {
        take();
    }
}

void Choice::sell() {
    platform::setActivityIndicator(true);
    // Taken before the request, because the comparison needs the stages as they were before the
    // reply changed them.
    const auto before = stagesOpen(6);
    std::weak_ptr<Choice> weak = std::static_pointer_cast<Choice>(self());
    foundation::network::gameend(
        [weak, before](foundation::NotifyEvent& e) {
            // The indicator and the notices come before the check on the choice: they concern the
            // whole game and must be settled even when the screen is gone.
            platform::setActivityIndicator(false);
            raiseNotices(before);
            auto choice = weak.lock();
            if (!choice || choice->removed_) return;
            // A reply without a code counts as failed.
            if (e.code.value_or(400) != 200) {
                // Removing the choice now would lose the battle's report: the board's OK sends
                // nothing while a box is won. The choice stays for another try.
                choice->isClick_ = true;
                return;
            }
            if (auto* checks = sceneChecks(choice->delegate_)) checks->checkRankup(e.data);
            foundation::makeSound().play("get_gold.wav");
            // Reported before remove(), which clears the delegate. If the receiver closes the
            // choice itself, the remove() below returns at once.
            choice->report("sell");
            choice->remove();
        },
        boxCode_);
}

void Choice::take() {
    std::weak_ptr<Choice> weak = std::static_pointer_cast<Choice>(self());
    // The inventory check calls this with its answer, possibly after the choice has closed, hence
    // the weak pointer and the copied box code.
    auto go = [weak, boxCode = boxCode_](bool room) {
        auto choice = weak.lock();
        if (!choice || choice->removed_) return;
        if (!room) {
            // With no room nothing has been sent, so the buttons are released and the player can
            // still sell.
            choice->isClick_ = true;
            return;
        }
        platform::setActivityIndicator(true);
        const auto before = stagesOpen(4);
        foundation::network::gameend(
            [weak, before](foundation::NotifyEvent& e) {
                platform::setActivityIndicator(false);
                raiseNotices(before);
                auto c = weak.lock();
                if (!c || c->removed_) return;
                if (e.code.value_or(400) != 200) {
                    c->isClick_ = true;
                    return;
                }
                // Runs before the item is examined, so a rank-up in the reply is passed on even
                // when the weapon cannot be shown.
                if (auto* checks = sceneChecks(c->delegate_)) checks->checkRankup(e.data);
                const json* item = e.get<json>("item");
                if (!item || !item->is_object() || !foundation::DataManager::getWeaponInfo(*item)) {
                    // The report is booked: offering the choice again would send it twice.
                    // The weapon reaches the inventory with the next account record.
                    c->remove();
                    return;
                }
                // Unlike a sale, this leaves the choice open with its buttons locked; the receiver
                // gets the item and box code and decides when to close it.
                c->report("reward", {{"boxItem", *item}, {"boxCode", c->boxCode_}});
            },
            boxCode, true);
    };
    if (auto* checks = sceneChecks(delegate_)) {
        checks->checkInven(go);
    } else {
        // Without scene checks there is no inventory test, and the request goes out directly.
        go(true);
    }
}

void Choice::report(const std::string& phase, json data) {
    foundation::NotifyEvent e;
    e.name = "reward";
    e.phase = phase;
    e.target = self();
    // A report without data, such as the one for a sale, leaves the event's data untouched.
    if (!data.is_null()) e.data = std::move(data);
    // Copied because the receiver may close the choice during the report, which clears the member.
    const foundation::Delegate delegate = delegate_;
    foundation::notify(delegate, e);
}

void Choice::remove() {
    if (removed_) return;
    removed_ = true;
    isClick_ = false;
    // The timer and the turn are stopped before the views go, since both work on the zombie in
    // them.
    zombieTimer_.cancel();
    turn_.cancel();
    if (vm_) foundation::ViewManager.remove(vm_);
    vm_.reset();
    delegate_ = nullptr;
    // Keeps the object alive until the function ends, even if the slot held its last reference.
    auto keep = open();
    if (keep.get() == this) open().reset();
}

std::shared_ptr<Choice> init(foundation::Delegate delegate, const std::string& boxCode) {
    if (auto old = open()) old->remove();
    auto choice = std::make_shared<Choice>(std::move(delegate), boxCode);
    // Stored before show(), so current() finds the choice while its views are built.
    open() = choice;
    choice->show();
    return choice;
}

std::shared_ptr<Choice> current() {
    return open();
}

void show() {
    if (auto c = open()) c->show();
}

void remove() {
    if (auto c = open()) c->remove();
}

}  // namespace play::reward
