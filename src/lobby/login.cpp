/*
 * Builds the login screen and takes one of two roads, social or guest, to a sign-in. A button
 * release or the automatic sign-in enters startRoad, which asks for the version; a 200 answer
 * leads on to the sign-in request, any other puts the buttons back. Several sign-ins can be out at
 * once: handles_ keeps them, and the first success cancels the rest and tells the delegate. The
 * spinner belongs to the road whose sign-in was sent last. Callbacks that use the screen hold it
 * weakly and check isRemoved, since views_ is null after remove and the helpers use it unchecked.
 */
#include "lobby/login.h"

#include <algorithm>

#include "foundation/addedfacebook.h"
#include "foundation/addedlocalization.h"
#include "foundation/config.h"
#include "foundation/gamedata.h"
#include "foundation/preference.h"
#include "foundation/prefix.h"
#include "foundation/sceneglobals.h"
#include "foundation/soundmanager.h"
#include "lobby/screens.h"
#include "platform/runtime.h"

namespace lobby::login {
namespace {

// Belongs to the module, not to one screen: remove leaves it as it is, and the next init sets it
// to false.
bool triggered = false;

std::shared_ptr<Login>& held() {
    static std::shared_ptr<Login> screen;
    return screen;
}

using foundation::Anchor;
using foundation::SharedPreference;
using foundation::ViewSpec;

constexpr double kBoardX = 110, kBoardY = 70, kBoardW = 260, kBoardH = 190;

ViewSpec image(std::string name, std::string path, double x, double y, double w, double h,
               Anchor align = Anchor::TopLeft) {
    return foundation::imageSpec(std::move(name), std::move(path), x, y, w, h, align);
}

// `none` and `over` are per-language pictures.
ViewSpec button(std::string name, const std::string& none, const std::string& over, double x,
                double y, double w, double h, foundation::ButtonHandler handler) {
    ViewSpec s;
    s.type = "button";
    s.name = std::move(name);
    s.none = foundation::convertLanguage(none);
    s.over = foundation::convertLanguage(over);
    s.x = x;
    s.y = y;
    s.w = w;
    s.h = h;
    s.onEvent = std::move(handler);
    return s;
}

void playButtonSound() {
    foundation::makeSound().play("ui_button.wav");
}

}  // namespace

bool isTriggered() {
    return triggered;
}
void setTriggered(bool value) {
    triggered = value;
}

std::shared_ptr<Login> init(foundation::Delegate delegate) {
    if (auto old = held()) old->remove();
    std::shared_ptr<Login> screen(new Login());
    screen->delegate = std::move(delegate);
    held() = screen;
    // The trigger is cleared before show, because show may start the automatic sign-in, which sets
    // it to true.
    triggered = false;
    screen->show();
    return screen;
}

std::shared_ptr<Login> current() {
    auto s = held();
    return s && !s->isRemoved() ? s : nullptr;
}

void Login::show() {
    std::weak_ptr<Login> weak = std::static_pointer_cast<Login>(shared_from_this());
    auto on = [weak](void (Login::*fn)()) {
        return [weak, fn](const foundation::ButtonEvent& e) {
            if (e.phase != "release") return;
            if (auto self = weak.lock(); self && !self->isRemoved()) (self.get()->*fn)();
        };
    };
    auto road = [weak](Road r) {
        return [weak, r](const foundation::ButtonEvent& e) {
            if (e.phase != "release") return;
            if (auto self = weak.lock(); self && !self->isRemoved()) self->startRoad(r);
        };
    };

    std::vector<ViewSpec> specs;
    specs.push_back(image("bg", "resource/image/bg_login.png", 0, 0, 480, 320));
    specs.push_back(
        image("board", "resource/image/img_login_board.png", kBoardX, kBoardY, kBoardW, kBoardH));
    specs.push_back(button("login", "resource/image/btn_login_facebook_none",
                           "resource/image/btn_login_facebook_over", 140, 120, 200, 44,
                           road(Road::Social)));
    specs.push_back(button("device_login", "resource/image/btn_login_guest_none",
                           "resource/image/btn_login_guest_over", 140, 172, 200, 44,
                           road(Road::Guest)));
    ViewSpec label;
    label.type = "text";
    label.name = "label";
    label.string = foundation::lc("app_facebook_login");
    label.x = 240;
    label.y = 98;
    label.align = Anchor::Center;
    label.w = kBoardW - 20;  // long texts wrap inside the board
    label.size = 12;
    label.color = {70, 40, 20};
    specs.push_back(label);
    // The arm hangs from the board's lower right corner and turns about it.
    specs.push_back(image("arm", "resource/image/img_mushroom_arm.png", kBoardX + kBoardW,
                          kBoardY + kBoardH, 70, 50, Anchor::BottomLeft));
    ViewSpec cancel;
    cancel.type = "button";
    cancel.name = "cancel";
    cancel.none = foundation::convertLanguage("resource/image/btn_cancel");
    cancel.over = foundation::convertLanguage("resource/image/btn_cancel_over");
    cancel.x = 190;
    cancel.y = 222;
    cancel.w = 99;
    cancel.h = 39;
    cancel.onEvent = on(&Login::cancelPressed);
    specs.push_back(cancel);
    ViewSpec version;
    version.type = "text";
    version.name = "version";
    version.string = "ver. " + foundation::config().APP_BUILD;
    version.x = 474;
    version.y = 316;
    version.align = Anchor::BottomRight;
    version.size = 10;
    version.color = {255, 255, 255};
    version.tapEvent = [weak](const platform::TapEvent&) {
        if (auto self = weak.lock(); self && !self->isRemoved()) self->versionTapped();
        return true;
    };
    specs.push_back(version);

    views_ = foundation::ViewManager.create(specs);
    views_->group()->name = "login";
    if (auto text = views_->as<platform::Text>("label")) text->align = platform::TextAlign::Center;
    setButtonVisible("cancel", false);

    armTimer_ = platform::performWithDelay(
        kArmSwingMs,
        [weak](const platform::TimerEvent&) {
            if (auto self = weak.lock(); self && !self->isRemoved()) self->swingArm();
        },
        0, views_->group());

    taps_ = 1;
    SharedPreference.add("launch_count", 1, 0);

    // This comes last because startRoad changes the buttons and the label, which must exist by
    // then. A stored token other than "unknown" chooses the social road, a missing one the guest
    // road.
    if (SharedPreference.get("auto_login", "false") == "true") {
        if (SharedPreference.get("facebook_token", "unknown") == "unknown") {
            foundation::sceneGlobals().USING_FACEBOOK = false;
            startRoad(Road::Guest);
        } else {
            startRoad(Road::Social);
        }
    }
}

void Login::swingArm() {
    auto arm = views_->object("arm");
    if (!arm) return;
    arm->toFront();
    platform::TransitionParams out;
    out.rotation = kArmAngle;
    // Out and back take 250 ms each, together the 500 ms of the arm timer, so one swing is done
    // when the next is due.
    out.time = kArmSwingMs / 2;
    std::weak_ptr<platform::DisplayObject> weakArm = arm;
    out.onComplete = [weakArm] {
        auto a = weakArm.lock();
        if (!a || a->isRemoved()) return;
        platform::TransitionParams back;
        back.rotation = 0;
        back.time = kArmSwingMs / 2;
        platform::transitionTo(a, back);
    };
    platform::transitionTo(arm, out);
}

void Login::setButtonVisible(const char* name, bool visible) {
    if (auto b = views_->button(name); b && b->button()) b->button()->isVisible = visible;
}

void Login::setLabel(const std::string& key) {
    if (auto label = views_->as<platform::Text>("label")) label->setText(foundation::lc(key));
}

void Login::startRoad(Road road) {
    triggered = true;
    if (road == Road::Guest) foundation::sceneGlobals().USING_FACEBOOK = false;
    playButtonSound();
    // Both buttons are hidden for the version check; versionAnswered brings them back as the road
    // and the code require.
    setButtonVisible("login", false);
    setButtonVisible("device_login", false);
    setLabel("app_resource_update");
    std::weak_ptr<Login> weak = std::static_pointer_cast<Login>(shared_from_this());
    foundation::gamedata::version([weak, road](foundation::NotifyEvent& e) {
        if (auto self = weak.lock(); self && !self->isRemoved())
            self->versionAnswered(road, e.code.value_or(400));
    });
}

void Login::versionAnswered(Road road, int code) {
    if (road == Road::Social) {
        setLabel("app_login");
        // On the social road the button returns before the sign-in is answered, so a second social
        // sign-in can start while the first is still out.
        setButtonVisible("login", true);
    } else {
        setLabel("app_login2");
    }
    if (code != 200) {
        setButtonVisible("login", true);
        setButtonVisible("device_login", true);
        return;
    }
    // A repeated sign-in replaces the spinner and restarts the two seconds before cancel appears;
    // an old timer left running would show the button too early.
    if (spinner_) spinner_->remove();
    auto social = views_->button("login");
    spinner_ = foundation::addIndicator(social ? social->button() : nullptr);
    spinnerRoad_ = road;
    cancelTimer_.cancel();
    std::weak_ptr<Login> weak = std::static_pointer_cast<Login>(shared_from_this());
    cancelTimer_ = platform::performWithDelay(
        kCancelDelayMs,
        [weak](const platform::TimerEvent&) {
            if (auto self = weak.lock(); self && !self->isRemoved())
                self->setButtonVisible("cancel", true);
        },
        1, views_->group());

    // The handle is filled in before any answer can come: replies arrive from the frame loop.
    auto slot = std::make_shared<foundation::network::Handle>();
    // The listener is made before the call that returns its handle, so the handle reaches it
    // through the shared slot.
    auto listener = [weak, road, slot](foundation::NotifyEvent& e) {
        if (auto self = weak.lock(); self && !self->isRemoved())
            self->signInAnswered(road, *slot, e);
    };
    if (road == Road::Social) {
        *slot = foundation::facebook::login(listener);
    } else {
        *slot = foundation::network::signup("n/a", "n/a", listener);
    }
    handles_.push_back(*slot);
}

void Login::signInAnswered(Road road, const foundation::network::Handle& handle,
                           const foundation::NotifyEvent& event) {
    // The answered request leaves the list first, so the success branch cancels only the others.
    std::erase(handles_, handle);
    if (signedIn_) return;
    // Say a social sign-in hangs, the player presses cancel and starts a guest one: the spinner is
    // now the guest road's, and a late social failure leaves it and the cancel button alone.
    const bool ownsSpinner = spinner_ && spinnerRoad_ == road;
    if (ownsSpinner) {
        cancelTimer_.cancel();
        setButtonVisible("cancel", false);
    }
    // Any answer, even a failure, turns on the automatic sign-in, and a guest one also sets the
    // token to "unknown", which makes that sign-in a guest one. Only a success is saved here at
    // once.
    if (road == Road::Guest) {
        SharedPreference.set("facebook_token", "unknown");
        SharedPreference.set("facebook_expiration", "unknown");
    }
    SharedPreference.set("auto_login", "true");
    if (event.code.value_or(400) == 200) {
        // Set before the others are cancelled, so an answer that comes during or after this
        // returns at the check above. The list is moved out for the loop, so such an answer cannot
        // change the vector being walked.
        signedIn_ = true;
        // Signed in: the next launch signs in by itself even if this one never exits cleanly.
        SharedPreference.save();
        for (auto& other : std::exchange(handles_, {}))
            if (other) other->cancel();
        // The delegate may remove or replace this screen while it is being told, so keep holds it
        // through the call, and isRemoved is asked before the spinner is touched.
        auto keep = shared_from_this();
        foundation::NotifyEvent e;
        e.name = "login";
        e.phase = "stauts";
        e.target = keep;
        foundation::notify(delegate, e);
        if (isRemoved()) return;
    }
    if (ownsSpinner && spinner_) {
        spinner_->remove();
        spinner_.reset();
    }
}

void Login::cancelPressed() {
    if (!spinner_) return;
    // Only the waiting display ends here. The request stays in handles_, so its late success still
    // signs the player in, and until then the guest road is open.
    spinner_->remove();
    spinner_.reset();
    setButtonVisible("device_login", true);
    setButtonVisible("cancel", false);
}

void Login::versionTapped() {
    // Counting starts at 1, so the fifth tap makes 6 and opens the alert. It then restarts from 0,
    // so the next alert takes six taps.
    if (++taps_ <= kResetTaps) return;
    taps_ = 0;
    const std::string id = SharedPreference.getEnviroment().device_id;
    foundation::systemAlert(
        "Clear Version information",
        "Delete the version information and press the OK button to exit the application.\n"
        " Your deviceID is " +
            (id.empty() ? std::string("unknown") : id),
        {"Ok", "Cancel"}, [](int index) {
            // Buttons count from 1, so 1 is Ok; any other answer leaves the store as it is. The
            // handler captures nothing of the screen and so does not depend on its still being
            // there.
            if (index != 1) return;
            SharedPreference.clear();
            foundation::quitApp();
        });
}

void Login::remove() {
    if (!views_) return;
    for (auto& h : std::exchange(handles_, {}))
        if (h) h->cancel();
    if (spinner_) {
        spinner_->remove();
        spinner_.reset();
    }
    armTimer_.cancel();
    cancelTimer_.cancel();
    // views_ is already null when the view set is taken down, so isRemoved holds for any callback
    // that runs during it.
    foundation::ViewManager.remove(std::exchange(views_, nullptr));
    delegate = nullptr;
    // The module's hold may be the last one: nothing of this object is used after it goes.
    if (held().get() == this) held().reset();
}

void registerScreen() {
    lobby::registerScreen("login", [](const ScreenParams& p) { return init(p.delegate); });
}

}  // namespace lobby::login
