#pragma once
// Push notifications and the icon badge. Linux has no push service, so no event comes by
// itself; tests inject them, and they reach the listener from the next frame.
#include <deque>
#include <functional>
#include <string>

#include "platform/framehooks.h"

namespace platform {

struct NotificationEvent {
    std::string type;  // "remoteRegistration", or another kind the game ignores
    std::string token;
};

using NotificationListener = std::function<void(const NotificationEvent&)>;

class Push {
  public:
    explicit Push(FrameHooks& hooks);
    ~Push();
    Push(const Push&) = delete;
    Push& operator=(const Push&) = delete;

    void setNotificationListener(NotificationListener listener) { listener_ = std::move(listener); }
    void setBadge(int n) { badge_ = n; }
    int badge() const { return badge_; }
    // The token of this run's registration, "" when none came.
    const std::string& registrationToken() const { return token_; }

    // Delivered from the next frame's network phase.
    void inject(NotificationEvent event) { queue_.push_back(std::move(event)); }

  private:
    void deliver();

    FrameHooks& hooks_;
    FrameHookId hook_ = 0;
    NotificationListener listener_;
    std::deque<NotificationEvent> queue_;
    int badge_ = 0;
    std::string token_;
};

}  // namespace platform
