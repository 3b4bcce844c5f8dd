#pragma once
// The login screen: a social and a guest button over the title board, each road running the
// version check and then the sign-in at the game server; automatic sign-in after an earlier
// answer, a cancel button for a sign-in that hangs, and a hidden reset of the persistent store
// behind the version text. It reports {name "login", phase "stauts"} once a sign-in succeeded.
// One login screen exists at a time; a new `init` replaces it. The module's trigger tells the
// back key and the suspend rule whether sign-in has begun.
#include <memory>
#include <utility>
#include <vector>

#include "foundation/addeddisplay.h"
#include "foundation/addednetwork.h"
#include "foundation/addedvalidation.h"
#include "foundation/viewmanager.h"
#include "platform/timer.h"
#include "play/sceneobject.h"

namespace lobby::login {

// False at load; true once a sign-in was started (a button tapped or an automatic sign-in).
bool isTriggered();
void setTriggered(bool triggered);

inline constexpr double kArmSwingMs = 500;
inline constexpr double kArmAngle = 10;
inline constexpr double kCancelDelayMs = 2000;
// Taps on the version text (counted from 1 at opening) beyond which the reset alert opens.
inline constexpr int kResetTaps = 5;

enum class Road { Social, Guest };

class Login : public play::SceneObject, public foundation::EventTarget {
  public:
    void remove() override;
    bool isRemoved() const { return !views_; }

    // The built elements: "bg", "board", "label", "login", "device_login", "arm", "cancel",
    // "version"; null once removed.
    const std::shared_ptr<foundation::ViewSet>& views() const { return views_; }
    const std::shared_ptr<foundation::SpinnerIndicator>& spinner() const { return spinner_; }
    int tapCount() const { return taps_; }

  private:
    friend std::shared_ptr<Login> init(foundation::Delegate delegate);
    void show();
    void swingArm();
    void startRoad(Road road);
    void versionAnswered(Road road, int code);
    void signInAnswered(Road road, const foundation::network::Handle& handle,
                        const foundation::NotifyEvent& event);
    void cancelPressed();
    void versionTapped();
    void setButtonVisible(const char* name, bool visible);
    void setLabel(const std::string& key);

    std::shared_ptr<foundation::ViewSet> views_;
    std::shared_ptr<foundation::SpinnerIndicator> spinner_;
    // Which road put the spinner up: only that road's answer takes it down.
    Road spinnerRoad_ = Road::Social;
    platform::TimerHandle armTimer_, cancelTimer_;
    int taps_ = 1;
    // Every sign-in still out; a late answer must not switch the account, so the first one
    // that succeeds cancels the others, and remove cancels them all.
    std::vector<foundation::network::Handle> handles_;
    bool signedIn_ = false;
};

std::shared_ptr<Login> init(foundation::Delegate delegate);
// The login screen shown now, or null.
std::shared_ptr<Login> current();
// Files the login screen under "login" in the screen registry.
void registerScreen();

}  // namespace lobby::login
