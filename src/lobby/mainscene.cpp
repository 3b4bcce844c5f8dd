/*
 * Builds the lobby's menu bar, lets one tab at a time look chosen and tells a delegate what was
 * pressed. `init` removes the bar held in the module's static slot, stores the new one there and
 * calls `show`, which creates the views and the ear timer and ends by choosing the first tab
 * through `pressTab`. Touches and timer ticks come back through weak pointers and go on only while
 * the bar still has its group. `report` runs the delegate, which may remove the bar, so `pressTab`
 * checks for that before it touches the views again.
 */
#include "lobby/mainscene.h"

#include <utility>

#include "foundation/addeddisplay.h"
#include "foundation/sceneglobals.h"
#include "foundation/soundmanager.h"
#include "lobby/menubarlayout.h"
#include "lobby/screens.h"
#include "platform/runtime.h"

namespace lobby::mainscene {
namespace {

std::shared_ptr<MainScene>& held() {
    static std::shared_ptr<MainScene> bar;
    return bar;
}

using foundation::Anchor;
using foundation::ViewSpec;

constexpr double kStartX = 5, kStartY = 254, kStartW = 70, kStartH = 60;

ViewSpec image(std::string name, std::string path, double x, double y, double w, double h,
               Anchor align = Anchor::TopLeft) {
    return foundation::imageSpec(std::move(name), std::move(path), x, y, w, h, align);
}

}  // namespace

std::shared_ptr<MainScene> init(foundation::Delegate delegate) {
    // The copy in `old` keeps the previous bar alive while its `remove` clears the static slot.
    if (auto old = held()) old->remove();
    foundation::sceneGlobals().BACK_KEY = true;
    std::shared_ptr<MainScene> bar(new MainScene());
    bar->delegate = std::move(delegate);
    // Stored before `show`, because `show` already reports the first tab and the delegate may ask
    // for `current()` during that call.
    held() = bar;
    bar->show();
    return bar;
}

std::shared_ptr<MainScene> current() {
    auto s = held();
    return s && !s->isRemoved() ? s : nullptr;
}

void MainScene::show() {
    std::weak_ptr<MainScene> weak = std::static_pointer_cast<MainScene>(shared_from_this());
    group_ = platform::newGroup();
    group_->name = "mainscene";

    std::vector<ViewSpec> column;
    column.push_back(
        image("bg", "resource/image/bg_btn_main_menu.png", 0, 0, menubar::kColumnWidth, 320));
    for (std::size_t i = 0; i < kTabs.size(); ++i) {
        ViewSpec tab;
        tab.type = "button";
        tab.name = kTabs[i];
        tab.none = "resource/image/btn_main_menu_on.png";
        // `tabBounds` counts from 1 while `i` counts from 0: "message" has i = 3, so number 4, and
        // its box runs from 10 + 3 * 40 = 130 to 170.
        const auto box = menubar::tabBounds(static_cast<int>(i) + 1);
        tab.x = box.xMin;
        tab.y = box.yMin;
        tab.w = box.xMax - box.xMin;
        tab.h = box.yMax - box.yMin;
        const std::string name = kTabs[i];
        tab.onEvent = [weak, name](const foundation::ButtonEvent& e) {
            if (e.phase != "press") return;
            if (auto self = weak.lock(); self && !self->isRemoved()) self->pressTab(name);
        };
        column.push_back(tab);
    }
    // The labels lie over the buttons, whose picture shows behind the chosen one.
    column.push_back(image("title", foundation::convertLanguage("resource/image/btn_main_menu"), 0,
                           menubar::kTabTop, menubar::kTabWidth, menubar::kTabHeight * 6));
    ViewSpec start;
    start.type = "button";
    start.name = "start";
    start.none = "resource/image/btn_quick_start_none.png";
    start.over = "resource/image/btn_quick_start_over.png";
    start.x = kStartX;
    start.y = kStartY;
    start.w = kStartW;
    start.h = kStartH;
    start.onEvent = [weak](const foundation::ButtonEvent& e) {
        if (e.phase != "release") return;
        if (auto self = weak.lock(); self && !self->isRemoved()) self->quickStart();
    };
    column.push_back(start);
    column_ = foundation::ViewManager.create(column);
    group_->insert(column_->group());

    // The rabbit's body takes the same rectangle as the quick start button; `pressTab` shows the
    // rabbit on the home tab and the button on the others.
    rabbit_ = foundation::ViewManager.create({
        image("rabbit", "resource/image/img_btn_main_menu_rabbit.png", kStartX, kStartY, kStartW,
              kStartH),
        // The ear turns about its bottom-right corner.
        image("ear", "resource/image/img_main_menu_rabbit_ear.png", kStartX + 50, kStartY + 14, 20,
              28, Anchor::BottomRight),
    });
    group_->insert(rabbit_->group());
    if (auto ear = rabbit_->object("ear")) ear->rotation = kEarRest;

    // One swing is 250 ms out and 250 ms back, together the `kEarSwingMs` used here as the delay.
    earTimer_ = platform::performWithDelay(
        kEarSwingMs,
        [weak](const platform::TimerEvent&) {
            if (auto self = weak.lock(); self && !self->isRemoved()) self->twitchEar();
        },
        0, group_);

    // `pressTab` sets this visibility only after its report, so the button is hidden first and the
    // delegate doesn't see it over the rabbit.
    if (auto b = column_->button("start"); b && b->button()) b->button()->isVisible = false;
    pressTab(kTabs[0]);
}

void MainScene::twitchEar() {
    auto ear = rabbit_->object("ear");
    if (!ear) return;
    platform::TransitionParams out;
    out.rotation = kEarTwitch;
    out.time = kEarSwingMs / 2;
    // The way back starts 250 ms later, when the ear may be gone, so the transition holds it
    // weakly and checks it again.
    std::weak_ptr<platform::DisplayObject> weakEar = ear;
    out.onComplete = [weakEar] {
        auto e = weakEar.lock();
        if (!e || e->isRemoved()) return;
        platform::TransitionParams back;
        back.rotation = kEarRest;
        back.time = kEarSwingMs / 2;
        platform::transitionTo(e, back);
    };
    platform::transitionTo(ear, out);
}

void MainScene::report(const std::string& phase, const std::optional<std::string>& before) {
    foundation::NotifyEvent e;
    e.name = "mainscene";
    e.phase = phase;
    e.target = shared_from_this();
    if (before) e.set("before", *before);
    foundation::notify(delegate, e);
}

void MainScene::pressTab(const std::string& tab) {
    // The delegate may drop the last other reference to this bar during the report.
    auto keep = shared_from_this();
    foundation::makeSound().play("ui_button.wav");
    report(tab, before_);
    // After `remove` both view sets are null, so going on would dereference null pointers.
    if (isRemoved()) return;
    for (const char* name : kTabs)
        if (auto b = column_->button(name); b && b->button())
            b->button()->alpha = tab == name ? kChosenAlpha : kUnchosenAlpha;
    const bool home = tab == kTabs[0];
    if (rabbit_->group()) rabbit_->group()->isVisible = home;
    if (auto b = column_->button("start"); b && b->button()) b->button()->isVisible = !home;
    // Set after the report so that "before" names the earlier choice. Pressing gamble twice after
    // opening reports no "before" for home, then "home", then "gamble".
    before_ = tab;
}

void MainScene::quickStart() {
    auto keep = shared_from_this();
    foundation::makeSound().play("ui_button.wav");
    report("start", std::nullopt);
}

void MainScene::remove() {
    // `group_` doubles as the alive flag, which makes a second call harmless.
    if (!group_) return;
    earTimer_.cancel();
    foundation::ViewManager.remove(std::exchange(column_, nullptr));
    foundation::ViewManager.remove(std::exchange(rabbit_, nullptr));
    std::exchange(group_, nullptr)->removeSelf();
    delegate = nullptr;
    // The module's hold may be the last one: nothing of this object is used after it goes.
    if (held().get() == this) held().reset();
}

void registerScreen() {
    lobby::registerScreen("mainscene", [](const ScreenParams& p) { return init(p.delegate); });
}

}  // namespace lobby::mainscene
