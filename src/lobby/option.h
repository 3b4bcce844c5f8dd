#pragma once
// The options tab: switches for music, sound effects and push notifications, a language button
// that cycles English, Korean and Japanese, logout, the tutorial replay and two fixed labels.
// Every release takes effect and is stored at once, then reported as {name "option", phase}:
// "sound" for a music button, the button's name for the effect and push buttons, the language
// shown for the language button, "logout" and "tutorial". Each `init` makes a new tab.
#include <array>
#include <memory>
#include <string>

#include "foundation/addedvalidation.h"
#include "foundation/viewmanager.h"
#include "play/sceneobject.h"

namespace lobby::option {

// The cycle order.
inline constexpr std::array<const char*, 3> kLanguages = {"en", "ko", "ja"};
// The language whose button shows: the stored one, else the device's; "en" for any other.
std::string shownLanguage();

class Option : public play::SceneObject, public foundation::EventTarget {
  public:
    void show();
    void remove() override;
    std::shared_ptr<platform::Group> viewGroup() const override;

    // "bg", "board", the six switch buttons ("btnBgmOn" ... "btnPushOff"), the language
    // buttons "en", "ko" and "ja", "btnTutorial", "btnLogout", "terms" and "privacy".
    const std::shared_ptr<foundation::ViewSet>& views() const { return views_; }

  private:
    void released(const std::string& button);
    void showSwitch(const char* row, bool on);
    void report(const std::string& phase);

    std::shared_ptr<foundation::ViewSet> views_;
};

std::shared_ptr<Option> init(foundation::Delegate delegate);
// Files the tab under "option" in the screen registry.
void registerScreen();

}  // namespace lobby::option
