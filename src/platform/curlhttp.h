#pragma once
// HTTP on libcurl's multi interface. Each frame's network phase runs the transfers once and
// delivers what finished, in libcurl's order; libcurl's callbacks only fill buffers. Every
// transfer starts at once (queues are the game's business), with TLS verification on, http
// and https only (redirects too, at most 5), a timeout and a size cap.
#include <deque>
#include <map>
#include <memory>

#include "platform/files.h"
#include "platform/framehooks.h"
#include "platform/http.h"

namespace platform {

class CurlHttp : public Http {
  public:
    // Destroy it before `hooks`; transfers still running then are dropped unanswered.
    CurlHttp(FrameHooks& hooks, Files& files);
    ~CurlHttp() override;
    CurlHttp(const CurlHttp&) = delete;
    CurlHttp& operator=(const CurlHttp&) = delete;

    void request(const std::string& url, std::string_view method, HttpListener listener,
                 HttpOptions options = {}) override;
    void download(const std::string& url, std::string_view method, HttpListener listener,
                  HttpOptions options, const std::string& fileName, BaseDir base) override;
    void probe(const std::string& host, int port, std::int64_t timeoutMs,
               ProbeListener listener) override;
    std::size_t inFlight() const override;

    // Blocks up to `maxMs` until a transfer has something to do; for idle loops and tests.
    void wait(int maxMs);
    // Runs the transfers without delivering anything until every one has finished (they are
    // delivered by the next frame) or `maxMs` have passed; true when none runs any more. Runs
    // on a virtual clock wait here, so that no game time depends on how long a reply took.
    bool waitForAll(int maxMs);

    struct Transfer;

  private:
    void start(std::unique_ptr<Transfer> transfer, std::string_view method,
               const HttpOptions& options);
    void fail(std::unique_ptr<Transfer> transfer, int status, std::string reason,
              bool isError = true);
    void poll();
    // Moves finished transfers from running to ready, delivering nothing.
    void collect();
    HttpEvent finish(Transfer& t, int curlCode);

    FrameHooks& hooks_;
    Files& files_;
    FrameHookId hook_ = 0;
    void* multi_ = nullptr;
    std::map<void*, std::unique_ptr<Transfer>> running_;
    // Finished transfers waiting for their listener, in completion order.
    std::deque<std::pair<std::unique_ptr<Transfer>, HttpEvent>> ready_;
};

}  // namespace platform
