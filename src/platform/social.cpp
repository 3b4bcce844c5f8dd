/*
 * Queues social network events and hands them to the current listener from a frame hook, which is
 * removed with the object because it captures this. Login, logout and dialog calls go straight to
 * the virtual functions, which can answer through post.
 */
#include "platform/social.h"

namespace platform {

SocialProvider::SocialProvider(FrameHooks& hooks) : hooks_(hooks) {
    hook_ = hooks_.addFrameHook(FramePhase::Network, [this] { deliver(); });
}

SocialProvider::~SocialProvider() {
    hooks_.removeFrameHook(hook_);
}

void SocialProvider::login(const std::string& appId, const std::vector<std::string>& permissions,
                           SocialListener listener) {
    listener_ = std::move(listener);
    onLogin(appId, permissions);
}

void SocialProvider::logout() {
    onLogout();
}

void SocialProvider::showDialog(const std::string& action, const DialogParams& params) {
    onDialog(action, params);
}

void SocialProvider::post(SocialEvent event) {
    queue_.push_back(std::move(event));
}

void SocialProvider::deliver() {
    // The count is taken first, so events posted by a listener during delivery wait for the next
    // frame.
    for (std::size_t n = queue_.size(); n > 0 && !queue_.empty(); --n) {
        SocialEvent e = std::move(queue_.front());
        queue_.pop_front();
        if (!listener_) continue;
        // A copy, so a listener that logs in again (replacing itself) stays alive meanwhile.
        SocialListener listener = listener_;
        listener(e);
    }
}

std::vector<std::string> splitInvitedIds(const std::string& to) {
    std::vector<std::string> ids;
    std::size_t start = 0;
    // "a,,b," gives "a" and "b"; the final step moves start past the size, which ends the loop.
    while (start <= to.size()) {
        std::size_t end = to.find(',', start);
        if (end == std::string::npos) end = to.size();
        if (end > start) ids.push_back(to.substr(start, end - start));
        start = end + 1;
    }
    return ids;
}

}  // namespace platform
