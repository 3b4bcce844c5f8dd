#pragma once
// Whether the game server's host can be reached. A desktop has no cellular network: the
// host is probed with a connect-only transfer every 5 s of game clock, and listeners hear
// the first result and then every change, from the frame loop.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/framehooks.h"
#include "platform/http.h"

namespace platform {

struct ReachabilityEvent {
    std::string address;  // "host:port"
    bool isReachable = false;
    bool isReachableViaWiFi = false;
    bool isReachableViaCellular = false;
};

using ReachabilityListener = std::function<void(const ReachabilityEvent&)>;

inline constexpr std::int64_t kReachabilityIntervalMs = 5000;
inline constexpr std::int64_t kReachabilityProbeTimeoutMs = 2000;

class Reachability {
  public:
    Reachability(Http& http, FrameHooks& hooks, const Clock& clock, std::string host, int port);
    ~Reachability();
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    void setListener(ReachabilityListener listener) { listener_ = std::move(listener); }
    bool canReportChanges() const { return true; }
    // The last result; nothing before the first probe ends.
    std::optional<bool> isReachable() const { return reachable_; }
    // Probes finished so far.
    int probeCount() const { return probes_; }

  private:
    void tick();

    Http& http_;
    FrameHooks& hooks_;
    const Clock& clock_;
    std::string host_;
    int port_;
    FrameHookId hook_ = 0;
    ReachabilityListener listener_;
    std::optional<bool> reachable_;
    std::optional<std::int64_t> lastStart_;
    bool probing_ = false;
    int probes_ = 0;
    // Probe answers that arrive after this object is gone find the flag cleared.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace platform
