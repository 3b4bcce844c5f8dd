/*
 * Shows a screen-sized background with a centred picture in one display group, which show builds
 * when init makes the tab and remove takes down; a null group_ means nothing is shown.
 */
#include "lobby/achievement.h"

#include <utility>

#include "foundation/addeddisplay.h"
#include "lobby/screens.h"
#include "platform/runtime.h"

namespace lobby::achievement {

std::shared_ptr<Achievement> init(foundation::Delegate delegate) {
    auto tab = std::make_shared<Achievement>();
    tab->delegate = std::move(delegate);
    tab->show();
    return tab;
}

void Achievement::show() {
    if (group_) return;
    auto& rt = platform::Runtime::current();
    const double w = rt.contentWidth(), h = rt.contentHeight();
    group_ = platform::newGroup();
    group_->name = "achievement";
    if (auto bg = foundation::imageResize("resource/image/bg3.png", 0, 0, w, h, group_.get()))
        bg->name = "bg";
    constexpr double kW = 240, kH = 120;
    // Centred by halving the space left over: a content width of 480 gives x = (480 - 240) / 2 =
    // 120.
    if (auto soon =
            foundation::imageResize(foundation::convertLanguage("resource/image/img_coming_soon"),
                                    (w - kW) / 2, (h - kH) / 2, kW, kH, group_.get()))
        soon->name = "coming_soon";
    group_->toBack();
}

void Achievement::remove() {
    if (!group_) return;
    // Clears group_ before the group is removed, so a remove called meanwhile returns at once.
    std::exchange(group_, nullptr)->removeSelf();
    delegate = nullptr;
}

void registerScreen() {
    lobby::registerScreen("achievement", [](const ScreenParams& p) { return init(p.delegate); });
}

}  // namespace lobby::achievement
