/*
 * Probes the host from the frame loop, one probe at a time, and tells the listener when the result
 * differs from the last.
 */
#include "platform/reachability.h"

namespace platform {

Reachability::Reachability(Http& http, FrameHooks& hooks, const Clock& clock, std::string host,
                           int port)
    : http_(http), hooks_(hooks), clock_(clock), host_(std::move(host)), port_(port) {
    hook_ = hooks_.addFrameHook(FramePhase::Network, [this] { tick(); });
}

Reachability::~Reachability() {
    *alive_ = false;
    hooks_.removeFrameHook(hook_);
}

void Reachability::tick() {
    if (probing_) return;
    std::int64_t now = clock_.mstime();
    // Measured from start to start: a probe begun at 0 that ends at 2000 is followed by one at
    // 5000, not 7000.
    if (lastStart_ && now - *lastStart_ < kReachabilityIntervalMs) return;
    lastStart_ = now;
    probing_ = true;
    std::weak_ptr<bool> alive = alive_;
    http_.probe(host_, port_, kReachabilityProbeTimeoutMs, [this, alive](bool reachable) {
        auto flag = alive.lock();
        if (!flag || !*flag) return;
        probing_ = false;
        ++probes_;
        // Before the first result reachable_ is empty and equals neither value, so even false is
        // reported.
        if (reachable_ == reachable) return;
        reachable_ = reachable;
        if (!listener_) return;
        ReachabilityEvent e;
        e.address = host_ + ":" + std::to_string(port_);
        e.isReachable = reachable;
        e.isReachableViaWiFi = reachable;
        e.isReachableViaCellular = false;
        listener_(e);
    });
}

}  // namespace platform
