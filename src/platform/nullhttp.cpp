/*
 * Fails each transfer and probe without touching the network. Calls only queue a closure holding
 * the listener, and deliver() runs the closures in order in the network phase of a frame, so no
 * listener runs inside the call that made the request. A download is treated as a plain request
 * and writes no file.
 */
#include "platform/nullhttp.h"

namespace platform {

NullHttp::NullHttp(FrameHooks& hooks) : hooks_(hooks) {
    hook_ = hooks_.addFrameHook(FramePhase::Network, [this] { deliver(); });
}

NullHttp::~NullHttp() {
    hooks_.removeFrameHook(hook_);
}

void NullHttp::request(const std::string& url, std::string_view, HttpListener listener,
                       HttpOptions) {
    queue_.push_back([url, listener = std::move(listener)] {
        if (listener) listener(HttpEvent{true, kStatusOffline, "offline", url, {}, {}});
    });
}

void NullHttp::download(const std::string& url, std::string_view method, HttpListener listener,
                        HttpOptions options, const std::string&, BaseDir) {
    request(url, method, std::move(listener), std::move(options));
}

void NullHttp::probe(const std::string&, int, std::int64_t, ProbeListener listener) {
    queue_.push_back([listener = std::move(listener)] {
        if (listener) listener(false);
    });
}

void NullHttp::deliver() {
    // Only what was queued before this frame: a listener's new request waits for the next.
    for (std::size_t n = queue_.size(); n > 0 && !queue_.empty(); --n) {
        // Taken off the queue before it runs, so inFlight() no longer counts it when its listener
        // asks.
        auto fn = std::move(queue_.front());
        queue_.pop_front();
        fn();
    }
}

}  // namespace platform
