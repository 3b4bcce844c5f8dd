#pragma once
// The older screens (help pages, older orb picker, older item shop) speak an earlier event
// shape: `title` names the sender and `status` what happened. This adapter carries that shape
// onto the rest of the game: their reports onto NotifyEvent, their dialog requests onto PopUp
// and PopUp's answers back. Nothing in the game opens these screens; the host below does, for
// tests and, in the simulator environment, for developers by the `dev_screen` setting.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/addedvalidation.h"
#include "play/sceneobject.h"

namespace platform {
class Settings;
}

namespace equipment {

struct OlderEvent {
    std::string title;
    std::string status;
    std::weak_ptr<foundation::EventTarget> target;
    nlohmann::json data;
    // The older extra fields: a dialog's price, the orb equipped when the picker opened, and
    // in a dialog's answer the dialog's kind.
    std::optional<nlohmann::json> price;
    std::optional<std::string> oldElemental;
    std::optional<std::string> name;
};

class OlderDelegate {
  public:
    virtual ~OlderDelegate() = default;
    virtual void notifyOlder(OlderEvent& event) = 0;
};

// `title` → `name`, `status` → `phase`, `target`, `data`; the extra fields go into `extra` as
// "price" (JSON), "oldElemental" and "dialog" (texts).
foundation::NotifyEvent toNotifyEvent(const OlderEvent& event);

struct OlderDialogRequest {
    std::weak_ptr<OlderDelegate> delegate;
    std::string title;               // the dialog's kind
    std::optional<std::string> msg;  // already localized
    std::optional<std::string> status;
};
// Opens PopUp with the request's kind and message. Its answers {"popup", phase, target,
// price} reach the requester as {title "popup", name = the kind, status = the phase, target,
// price}; once the requester is gone they reach nobody.
void openOlderDialog(OlderDialogRequest request);

// The delegate of the three older screens: opens them, answers their reports and hands their
// purchases to the scene manager's pending trades, so that the next sync sends them.
class OlderScreenHost : public OlderDelegate, public std::enable_shared_from_this<OlderScreenHost> {
  public:
    static std::shared_ptr<OlderScreenHost> create();
    ~OlderScreenHost() override;

    // "help", "elemental" or "shop"; anything else opens nothing. The screen opened, or null.
    std::shared_ptr<play::SceneObject> open(const std::string& screen);
    // The screen of that name while the host holds it (a picker that removed itself is still
    // held until the next opening).
    std::shared_ptr<play::SceneObject> screen(const std::string& name) const;
    // Removes every screen it holds.
    void closeAll();

    void notifyOlder(OlderEvent& event) override;
    // Hears each report of its screens, mapped, before the host answers it (tests, debugging).
    void setObserver(std::function<void(const foundation::NotifyEvent&)> observer) { observer_ = std::move(observer); }

  private:
    OlderScreenHost() = default;
    void answer(const foundation::NotifyEvent& e);
    void removeScreen(const std::string& name);

    std::shared_ptr<play::SceneObject> help_, elemental_, shop_;
    // A picker's list goes once: after "select" or "cancel" its reports are ignored.
    std::weak_ptr<foundation::EventTarget> closedPicker_;
    std::function<void(const foundation::NotifyEvent&)> observer_;
};

// The screens a developer may open by `dev_screen`.
bool isDevScreen(const std::string& name);
// In the simulator environment with `dev_screen` set, opens that screen once over the lobby:
// a frame listener waits until the manager has signed in, the menu bar is up and no battle
// runs, then opens it through a host and removes itself. Otherwise nothing. A second call
// replaces the first.
void installDevScreen(const platform::Settings& settings);
// The host of the developer road, once it has opened its screen.
std::shared_ptr<OlderScreenHost> devScreenHost();
// Removes the listener and the host with its screen (before the runtime goes).
void resetDevScreen();

}  // namespace equipment
