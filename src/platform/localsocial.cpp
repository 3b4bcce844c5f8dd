/*
 * Answers social requests locally by posting a SocialEvent for each, success or failure, without
 * contacting anything. Login builds a token from the device id, logout just reports itself, and
 * the one supported dialog makes up a success URL with a running request number.
 */
#include "platform/localsocial.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace platform {

LocalSocial::LocalSocial(FrameHooks& hooks, const Clock& clock, std::string deviceId)
    : SocialProvider(hooks), clock_(clock), deviceId_(std::move(deviceId)) {}

void LocalSocial::onLogin(const std::string&, const std::vector<std::string>&) {
    SocialEvent e;
    e.type = "session";
    // The local server takes "local:" and 1 to 64 letters or digits; anything else would only
    // be refused there, so it fails here.
    bool usable = !deviceId_.empty() && deviceId_.size() <= 64 &&
                  std::all_of(deviceId_.begin(), deviceId_.end(),
                              [](unsigned char c) { return std::isalnum(c) != 0; });
    if (!usable) {
        e.phase = "loginFailed";
        e.isError = true;
        e.response = "no usable device id";
    } else {
        e.phase = "login";
        e.token = "local:" + deviceId_;
        // Whole seconds: a wall clock of 1000.9 gives 1000 + 5184000 = 5185000.
        e.expiration = static_cast<std::int64_t>(std::floor(clock_.wallSeconds())) +
                       kLocalTokenLifetimeSeconds;
    }
    post(std::move(e));
}

void LocalSocial::onLogout() {
    post(SocialEvent{"session", "logout", {}, {}, false, false, {}});
}

void LocalSocial::onDialog(const std::string& action, const DialogParams& params) {
    SocialEvent e;
    e.type = "dialog";
    if (action != "apprequests") {
        e.isError = true;
        e.response = "unsupported dialog";
        post(std::move(e));
        return;
    }
    auto to = params.find("to");
    std::string response = "fbconnect://success?request=" + std::to_string(++requests_);
    if (to != params.end()) {
        auto ids = splitInvitedIds(to->second);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            response += "&to[" + std::to_string(i) + "]=" + ids[i];
        }
    }
    e.didComplete = true;
    e.response = std::move(response);
    post(std::move(e));
}

}  // namespace platform
