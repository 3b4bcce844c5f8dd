#pragma once
// The social network: login with the game's application id and permissions, logout and the
// "apprequests" invitation dialog. The listener given to login hears every later event of
// the run (a later login replaces it); events come from the frame loop, never from inside a
// call, and are dropped while no listener is set. Tokens are never logged.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/framehooks.h"

namespace platform {

struct SocialEvent {
    std::string type;   // "session" or "dialog"
    std::string phase;  // sessions: "login", "loginFailed", "loginCancelled" or "logout"
    std::string token;
    std::optional<std::int64_t> expiration;  // epoch seconds
    bool isError = false;
    bool didComplete = false;
    std::string response;
};

using SocialListener = std::function<void(const SocialEvent&)>;
using DialogParams = std::map<std::string, std::string>;

class SocialProvider {
  public:
    explicit SocialProvider(FrameHooks& hooks);
    virtual ~SocialProvider();
    SocialProvider(const SocialProvider&) = delete;
    SocialProvider& operator=(const SocialProvider&) = delete;

    void login(const std::string& appId, const std::vector<std::string>& permissions,
               SocialListener listener);
    void logout();
    // "apprequests" with {"to": comma-separated ids, "message": text}.
    void showDialog(const std::string& action, const DialogParams& params);

    // Events not yet delivered.
    std::size_t pending() const { return queue_.size(); }

  protected:
    // Queues an event for the next frame's network phase.
    void post(SocialEvent event);

    virtual void onLogin(const std::string& appId, const std::vector<std::string>& permissions) = 0;
    virtual void onLogout() = 0;
    virtual void onDialog(const std::string& action, const DialogParams& params) = 0;

  private:
    void deliver();

    FrameHooks& hooks_;
    FrameHookId hook_ = 0;
    SocialListener listener_;
    std::deque<SocialEvent> queue_;
};

// Invited ids from the "to" field: split at ",", empty pieces skipped.
std::vector<std::string> splitInvitedIds(const std::string& to);

}  // namespace platform
