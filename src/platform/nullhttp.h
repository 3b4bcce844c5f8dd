#pragma once
// HTTP for headless game tests that run without a server: every transfer ends on the next
// frame as offline, and every probe as unreachable.
#include <deque>

#include "platform/framehooks.h"
#include "platform/http.h"

namespace platform {

class NullHttp : public Http {
  public:
    explicit NullHttp(FrameHooks& hooks);
    ~NullHttp() override;
    NullHttp(const NullHttp&) = delete;
    NullHttp& operator=(const NullHttp&) = delete;

    void request(const std::string& url, std::string_view method, HttpListener listener,
                 HttpOptions options = {}) override;
    void download(const std::string& url, std::string_view method, HttpListener listener,
                  HttpOptions options, const std::string& fileName, BaseDir base) override;
    void probe(const std::string& host, int port, std::int64_t timeoutMs,
               ProbeListener listener) override;
    std::size_t inFlight() const override { return queue_.size(); }

  private:
    void deliver();

    FrameHooks& hooks_;
    FrameHookId hook_ = 0;
    std::deque<std::function<void()>> queue_;
};

}  // namespace platform
