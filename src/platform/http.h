#pragma once
// HTTP for the game: GET and POST with form bodies, downloads into a base folder, and the
// connect-only probe behind reachability. Completions arrive in a later frame's network
// phase on the game thread, never inside the call that started them, and every transfer
// completes exactly once (transfers still running at shutdown are dropped).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/basedir.h"

namespace platform {

// Transport failures, as the game's alerts tell them apart.
inline constexpr int kStatusOffline = -1009;  // could not resolve or connect
inline constexpr int kStatusTimedOut = -1001;
inline constexpr int kStatusFailed = -1;  // TLS, empty or cut reply, size cap, refused scheme

struct HttpEvent {
    bool isError = false;  // a transport failure; an HTTP error status is no transport failure
    int status = 0;
    std::string response;  // the body for every status, or a short reason on a failure
    std::string url;
    // On a successful download.
    std::optional<std::string> fileName;
    std::optional<BaseDir> base;
};

struct HttpOptions {
    // Sent with POST as given, with the form content type; none sends Content-Length 0.
    std::optional<std::string> body;
    std::optional<std::int64_t> timeoutMs;  // 30 s for requests, 120 s for downloads
    std::optional<std::size_t> maxBytes;    // 8 MiB for requests, 64 MiB for downloads
};

using HttpListener = std::function<void(const HttpEvent&)>;
using ProbeListener = std::function<void(bool reachable)>;

inline constexpr std::int64_t kConnectTimeoutMs = 10'000;
inline constexpr std::int64_t kRequestTimeoutMs = 30'000;
inline constexpr std::int64_t kDownloadTimeoutMs = 120'000;
inline constexpr std::size_t kRequestMaxBytes = 8u << 20;
inline constexpr std::size_t kDownloadMaxBytes = 64u << 20;

class Http {
  public:
    virtual ~Http() = default;
    // `method` is "GET" or "POST".
    virtual void request(const std::string& url, std::string_view method, HttpListener listener,
                         HttpOptions options = {}) = 0;
    // The body goes to `fileName` under `base` only on status 200 with a complete body; a
    // refused name or the resource base sends nothing and completes with status 0,
    // "invalid file name".
    virtual void download(const std::string& url, std::string_view method, HttpListener listener,
                          HttpOptions options, const std::string& fileName, BaseDir base) = 0;
    // Whether a TCP connection to host:port opens within the time.
    virtual void probe(const std::string& host, int port, std::int64_t timeoutMs,
                       ProbeListener listener) = 0;
    // Transfers started and not yet delivered.
    virtual std::size_t inFlight() const = 0;
};

}  // namespace platform
