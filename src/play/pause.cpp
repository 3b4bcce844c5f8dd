/*
 * Shows a modal screen of veil, board and two buttons, and hands the player's choice to a
 * delegate. A single shared slot holds the open screen: init closes whatever is in it, stores the
 * new screen there and has its views built. A button release goes through a weak pointer to
 * release(), which drops the views before it notifies the delegate. The slot is emptied by
 * remove() or at the end of release(), whichever comes first.
 */
#include "play/pause.h"

#include "foundation/addeddisplay.h"
#include "foundation/soundmanager.h"
#include "platform/runtime.h"

namespace play {

// The header befriends this struct, so the free show() can reach the private build().
struct PauseAccess {
    static void build(PauseScreen& s) { s.build(); }
};

namespace {

std::shared_ptr<PauseScreen>& current() {
    static std::shared_ptr<PauseScreen> s;
    return s;
}

foundation::ViewSpec button(const std::string& name, double y,
                            std::weak_ptr<PauseScreen> weak, void (*fire)(PauseScreen&,
                                                                           const std::string&)) {
    foundation::ViewSpec b;
    b.type = "button";
    b.name = name;
    // Views are placed by their left edge here: 240 - 67.5 = 172.5, so the button spans 172.5 to
    // 307.5, centred on 240.
    b.x = 240 - 135.0 / 2;
    b.y = y;
    b.w = 135;
    b.h = 45;
    b.none = foundation::convertLanguage("resource/image/btn_" + name);
    b.over = foundation::convertLanguage("resource/image/btn_" + name + "_over");
    b.onEvent = [weak, name, fire](const foundation::ButtonEvent& e) {
        if (e.phase != "release") return;
        if (auto self = weak.lock()) fire(*self, name);
    };
    return b;
}

}  // namespace

void PauseScreen::remove() {
    // The exchange empties vm_ before the manager is called, so isOpen() is already false while
    // the views are taken down.
    if (vm_) foundation::ViewManager.remove(std::exchange(vm_, nullptr));
    delegate = nullptr;
    if (current().get() == this) current().reset();
}

std::shared_ptr<platform::Group> PauseScreen::viewGroup() const {
    return vm_ ? vm_->group() : nullptr;
}

void PauseScreen::build() {
    // A repeated show() replaces the earlier views instead of stacking a second set over them.
    if (vm_) foundation::ViewManager.remove(std::exchange(vm_, nullptr));
    auto& rt = platform::Runtime::current();
    std::weak_ptr<PauseScreen> weak = std::static_pointer_cast<PauseScreen>(self());
    auto fire = [](PauseScreen& s, const std::string& name) { s.release(name); };

    std::vector<foundation::ViewSpec> specs;
    foundation::ViewSpec mask;
    mask.type = "rect";
    mask.name = "mask";
    mask.w = rt.contentWidth();
    mask.h = rt.contentHeight();
    mask.color = {0, 0, 0};
    mask.alpha = 0.9;
    // The battle's HUD lies below: nothing of it may take a touch while the screen shows.
    mask.touchEvent = [](const platform::TouchEvent&) { return true; };
    mask.tapEvent = [](const platform::TapEvent&) { return true; };
    specs.push_back(mask);

    foundation::ViewSpec board;
    board.type = "image";
    board.name = "board";
    board.img = "resource/image/bg_pause.png";
    board.x = 240 - 185.0 / 2;
    board.y = 160 - 140.0 / 2;
    board.w = 185;
    board.h = 140;
    specs.push_back(board);

    specs.push_back(button("resume", 108, weak, fire));
    specs.push_back(button("giveup", 166, weak, fire));
    vm_ = foundation::ViewManager.create(specs);
    vm_->group()->name = "pause";
    vm_->group()->toFront();
}

void PauseScreen::release(const std::string& button) {
    if (!vm_) return;
    if (auto* player = foundation::Sound()) player->play("ui_button.wav");
    // Held through the report: its receiver closes this screen while it runs.
    auto hold = std::static_pointer_cast<PauseScreen>(self());
    // remove() clears the member, and the receiver may call it during the report, so the report
    // goes through a copy.
    const foundation::Delegate to = delegate;
    // One release, one report, even if the receiver leaves the screen open.
    foundation::ViewManager.remove(std::exchange(vm_, nullptr));
    foundation::NotifyEvent event;
    event.name = "pause";
    event.phase = button;
    event.target = hold;
    foundation::notify(to, event);
    // The receiver may have opened another screen meanwhile; the slot is cleared only if it still
    // holds this one.
    if (current() == hold) current().reset();
}

namespace pause {

std::shared_ptr<PauseScreen> init(foundation::Delegate delegate) {
    if (auto open = current()) open->remove();
    auto s = std::make_shared<PauseScreen>();
    s->delegate = std::move(delegate);
    current() = s;
    show();
    return s;
}

void show() {
    if (auto s = current()) PauseAccess::build(*s);
}

void remove() {
    if (auto s = current()) s->remove();
}

std::shared_ptr<PauseScreen> screen() {
    return current();
}

}  // namespace pause
}  // namespace play
