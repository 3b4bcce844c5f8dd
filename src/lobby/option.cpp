/*
 * Shows the settings tab: three on/off switches, the language, the tutorial and the logout. `show`
 * places all the views once and sets them from the scene globals and the current language. Each
 * button's release arrives in `released` under the button's name; it changes the live flag, the
 * picture and the stored preference as needed, then reports a phase to the delegate. Tutorial and
 * logout are only reported, so acting on them is up to the delegate. A non-null `views_` marks the
 * tab as alive, and the button handlers check it through a weak pointer.
 */
#include "lobby/option.h"

#include <utility>
#include <vector>

#include "foundation/addeddisplay.h"
#include "foundation/addednetwork.h"
#include "foundation/preference.h"
#include "foundation/sceneglobals.h"
#include "foundation/soundmanager.h"
#include "lobby/screens.h"
#include "platform/alert.h"

namespace lobby::option {
namespace {

using foundation::Anchor;
using foundation::SharedPreference;
using foundation::ViewSpec;

constexpr double kBoardX = 100, kBoardY = 20;
constexpr double kSwitchX = 340, kSwitchW = 70, kSwitchH = 30;
// Paired by index with `kRows`, so both must keep the same order and length.
constexpr double kRowY[] = {58, 103, 148};  // music, effects, push
constexpr double kLanguageY = 193;

// One line of the switch table. `row` is also part of the view names: "Bgm" stands for the buttons
// "btnBgmOn" and "btnBgmOff". The member pointer lets the same loop read and flip a different
// global for each row.
struct SwitchRow {
    const char* row;  // "Bgm", "Effect", "Push"
    const char* key;  // the store key
    bool foundation::SceneGlobals::*flag;
};
constexpr SwitchRow kRows[] = {
    {"Bgm", "SOUND_BGM", &foundation::SceneGlobals::SOUND_BGM},
    {"Effect", "SOUND_EFFECT", &foundation::SceneGlobals::SOUND_EFFECT},
    {"Push", "PUSH_NOTIFICATION", &foundation::SceneGlobals::PUSH_NOTIFICATION},
};

const char* languagePicture(const std::string& lang) {
    if (lang == "ko") return "resource/image/btn_language_korean.png";
    if (lang == "ja") return "resource/image/btn_language_japanese.png";
    return "resource/image/btn_language_english.png";
}

const char* storedSwitch(bool on) {
    // The store gets the words as text, not a boolean.
    return on ? "true" : "false";
}

}  // namespace

std::string shownLanguage() {
    const std::string lang = foundation::currentLanguage();
    for (const char* l : kLanguages)
        if (lang == l) return lang;
    // A language outside `kLanguages` is shown as English, matching the fallback in
    // `languagePicture`.
    return "en";
}

std::shared_ptr<Option> init(foundation::Delegate delegate) {
    auto tab = std::make_shared<Option>();
    tab->delegate = std::move(delegate);
    // Called after construction because `show` needs `shared_from_this`.
    tab->show();
    return tab;
}

std::shared_ptr<platform::Group> Option::viewGroup() const {
    return views_ ? views_->group() : nullptr;
}

void Option::show() {
    if (views_) return;
    std::weak_ptr<Option> weak = std::static_pointer_cast<Option>(shared_from_this());
    auto button = [weak](std::string name, std::string none, std::string over, double x, double y,
                         double w, double h) {
        ViewSpec s;
        s.type = "button";
        // Copied, not moved, because the handler below captures the same name.
        s.name = name;
        s.none = std::move(none);
        s.over = std::move(over);
        s.x = x;
        s.y = y;
        s.w = w;
        s.h = h;
        s.onEvent = [weak, name](const foundation::ButtonEvent& e) {
            if (e.phase != "release") return;
            // `views_` is null once the tab is removed, and `released` uses it without a check of
            // its own.
            if (auto self = weak.lock(); self && self->views_) self->released(name);
        };
        return s;
    };
    auto image = [](std::string name, std::string path, double x, double y, double w, double h) {
        return foundation::imageSpec(std::move(name), std::move(path), x, y, w, h);
    };
    auto label = [](std::string name, std::string text, double x, double y) {
        ViewSpec s;
        s.type = "text";
        s.name = std::move(name);
        s.string = std::move(text);
        s.x = x;
        s.y = y;
        s.align = Anchor::Center;
        s.font = "default";
        s.size = 10;
        s.color = {90, 60, 40};
        return s;
    };

    std::vector<ViewSpec> specs;
    specs.push_back(image("bg", "resource/image/bg_main.png", 0, 0, 480, 320));
    specs.push_back(image("board", foundation::convertLanguage("resource/image/bg_option"), kBoardX,
                          kBoardY, 360, 250));
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const std::string row = kRows[i].row;
        // On and Off share one rectangle, and `showSwitch` leaves one of them visible. For i = 1
        // that makes "btnEffectOn" and "btnEffectOff", both at y = 103.
        specs.push_back(button("btn" + row + "On", "resource/image/btn_on.png",
                               "resource/image/btn_on_over.png", kSwitchX, kRowY[i], kSwitchW,
                               kSwitchH));
        specs.push_back(button("btn" + row + "Off", "resource/image/btn_off.png",
                               "resource/image/btn_off_over.png", kSwitchX, kRowY[i], kSwitchW,
                               kSwitchH));
    }
    // The language buttons are stacked on one spot too; the loop at the end of `show` hides those
    // that don't match the shown language.
    for (const char* lang : kLanguages)
        specs.push_back(button(lang, languagePicture(lang), "", kSwitchX - 10, kLanguageY, 90, 30));
    specs.push_back(
        button("btnTutorial", foundation::convertLanguage("resource/image/btn_tutorial"),
               foundation::convertLanguage("resource/image/btn_tutorial_over"), 155, 232, 110, 36));
    specs.push_back(button("btnLogout", foundation::convertLanguage("resource/image/btn_logout"),
                           foundation::convertLanguage("resource/image/btn_logout_over"), 295, 232,
                           110, 36));
    specs.push_back(label("terms", "Terms of service", 220, 286));
    specs.push_back(label("privacy", "Privacy Policy", 350, 286));
    views_ = foundation::ViewManager.create(specs);
    views_->group()->name = "option";

    const auto& g = foundation::sceneGlobals();
    // The switches start from the live flags in the scene globals, not from the store.
    for (const auto& r : kRows) showSwitch(r.row, g.*r.flag);
    const std::string lang = shownLanguage();
    for (const char* l : kLanguages)
        if (auto b = views_->button(l); b && b->button()) b->button()->isVisible = lang == l;
}

void Option::showSwitch(const char* row, bool on) {
    const std::string r = row;
    // The visible button shows the present state, so touching the "On" picture turns the switch
    // off.
    if (auto b = views_->button("btn" + r + "On"); b && b->button()) b->button()->isVisible = on;
    if (auto b = views_->button("btn" + r + "Off"); b && b->button()) b->button()->isVisible = !on;
}

void Option::released(const std::string& name) {
    // The delegate may drop the tab during the report, so a reference is held until this method
    // ends.
    auto keep = shared_from_this();
    foundation::makeSound().play("ui_button.wav");
    auto& g = foundation::sceneGlobals();
    // Unless replaced below, the phase is the button's own name: the effects switch reports
    // "btnEffectOn" or "btnEffectOff", while the music switch reports "sound" either way.
    std::string phase = name;
    for (const auto& r : kRows) {
        const std::string row = r.row;
        if (name != "btn" + row + "On" && name != "btn" + row + "Off") continue;
        // The new state comes from the flag, not from the button's name: with the music on,
        // releasing "btnBgmOn" makes `on` false, shows "btnBgmOff" and stores "false".
        const bool on = !(g.*r.flag);
        g.*r.flag = on;
        showSwitch(r.row, on);
        SharedPreference.set(r.key, storedSwitch(on));
        if (row == "Bgm") phase = "sound";
        if (row == "Push") {
            // Push delivers a token only while it is on; none delivered in this run sends "".
            const std::string token =
                on ? SharedPreference.getEnviroment().device_token.value_or("") : "";
            // Switched on before the request, so that even an immediate reply switches it off
            // afterwards.
            platform::setActivityIndicator(true);
            // The callback captures nothing of the tab, so the indicator also goes off if the tab
            // is removed before the reply.
            foundation::network::registPushToken(
                [](foundation::NotifyEvent&) { platform::setActivityIndicator(false); }, token);
        }
    }
    for (std::size_t i = 0; i < kLanguages.size(); ++i) {
        if (name != kLanguages[i]) continue;
        // Each touch moves one language on, and the remainder wraps the last one round to the
        // first: with three entries, i = 2 gives (2 + 1) % 3 = 0.
        const char* next = kLanguages[(i + 1) % kLanguages.size()];
        if (auto b = views_->button(name); b && b->button()) b->button()->isVisible = false;
        if (auto b = views_->button(next); b && b->button()) b->button()->isVisible = true;
        // Only the stored choice and the language button change here; pictures already made
        // through `convertLanguage` are not rebuilt.
        SharedPreference.set("language", next);
    }
    if (name == "btnLogout") phase = "logout";
    if (name == "btnTutorial") phase = "tutorial";
    // Comes last, so the delegate finds flags, views and store up to date and may remove the tab,
    // as no view is touched afterwards.
    report(phase);
}

void Option::report(const std::string& phase) {
    foundation::NotifyEvent e;
    e.name = "option";
    e.phase = phase;
    e.target = shared_from_this();
    foundation::notify(delegate, e);
}

void Option::remove() {
    if (!views_) return;
    // The member is emptied before the views are taken down, so a handler that runs meanwhile
    // already sees the tab as removed.
    foundation::ViewManager.remove(std::exchange(views_, nullptr));
    delegate = nullptr;
}

void registerScreen() {
    lobby::registerScreen("option", [](const ScreenParams& p) { return init(p.delegate); });
}

}  // namespace lobby::option
