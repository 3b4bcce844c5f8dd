/*
 * Hands queued notifications to the listener once per frame, keeping the latest registration
 * token.
 */
#include "platform/push.h"

namespace platform {

Push::Push(FrameHooks& hooks) : hooks_(hooks) {
    hook_ = hooks_.addFrameHook(FramePhase::Network, [this] { deliver(); });
}

Push::~Push() {
    hooks_.removeFrameHook(hook_);
}

void Push::deliver() {
    for (std::size_t n = queue_.size(); n > 0 && !queue_.empty(); --n) {
        NotificationEvent e = std::move(queue_.front());
        queue_.pop_front();
        if (e.type == "remoteRegistration") token_ = e.token;
        if (listener_) {
            // A copy is called, since the listener may replace listener_ while it is running.
            NotificationListener listener = listener_;
            listener(e);
        }
    }
}

}  // namespace platform
