/*
 * Carries HTTP requests, file downloads and reachability probes without blocking the frame. Each
 * call builds a Transfer and either gives it to libcurl through start() or, when it cannot begin,
 * queues the failure through fail(), so listeners run from poll() and not inside the call. In the
 * network phase poll() has collect() advance libcurl and move finished transfers from running_ to
 * ready_, with the event built by finish(), and then answers listeners in queue order. A download
 * goes to a temporary file that finish() renames onto the target, so the target is replaced only
 * by a complete body.
 */
#include "platform/curlhttp.h"

#include <algorithm>
#include <chrono>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include <curl/curl.h>

namespace platform {

namespace fs = std::filesystem;

// Owns everything one transfer needs, from the libcurl handle to the half-written file. libcurl
// keeps a raw pointer to it for onData(), so it lives behind a unique_ptr: moving that between
// running_ and ready_ leaves the address unchanged.
struct CurlHttp::Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string url;
    HttpListener listener;
    ProbeListener probeListener;
    std::string body;
    std::size_t maxBytes = kRequestMaxBytes;
    // Running total over all chunks, compared with maxBytes before a chunk is accepted.
    std::size_t received = 0;
    bool tooLarge = false;
    // Downloads.
    bool isDownload = false;
    std::string fileName;
    BaseDir base = BaseDir::Caches;
    fs::path target;
    // Non-empty exactly while there is a temporary file for the destructor to delete; whoever
    // renames the file or fails to create it must clear this.
    fs::path temp;
    int fd = -1;
    bool writeFailed = false;

    // The easy handle must already be out of the multi handle here, as libcurl requires before
    // curl_easy_cleanup. Unlinking the temporary file here covers every way a download can fail or
    // be dropped.
    ~Transfer() {
        if (fd >= 0) ::close(fd);
        if (!temp.empty()) ::unlink(temp.c_str());
        if (headers) curl_slist_free_all(headers);
        if (easy) curl_easy_cleanup(easy);
    }
};

namespace {

CURLM* asMulti(void* p) {
    return static_cast<CURLM*>(p);
}

// libcurl's global setup has to come before its other calls; the once_flag keeps further CurlHttp
// objects from repeating it.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Gives 0 while no response has arrived, and also for a connect-only probe. The variable must be a
// long, since libcurl writes a long through the pointer.
long responseCode(CURL* easy) {
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

// write() may take less than it was given: if 4096 of 16384 bytes go out, the loop advances and
// tries the remaining 12288. An interrupted call is retried, and a result of 0 counts as failure
// so that the loop cannot spin.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Only fills buffers: no listener runs inside libcurl.
std::size_t onData(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<CurlHttp::Transfer*>(user);
    std::size_t n = size * count;
    // The cap is inclusive: with maxBytes 1000 and 900 received, a chunk of 100 passes and one of
    // 101 is refused. This also bounds replies that declare no length. Returning 0 for a non-empty
    // chunk makes libcurl abort with a write error, and the flag tells finish() the real cause.
    if (t.received + n > t.maxBytes) {
        t.tooLarge = true;
        return 0;
    }
    t.received += n;
    // A download's file takes only a 200 body; any other status is kept as the response.
    if (t.isDownload && responseCode(t.easy) == 200) {
        if (!writeAll(t.fd, data, n)) {
            t.writeFailed = true;
            return 0;
        }
    } else {
        t.body.append(data, n);
    }
    return n;
}

// Claiming the full size tells libcurl the data was consumed; its default would print it to
// standard output.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

// Sorts libcurl's codes into the statuses the game knows: no route to the host is offline, an
// expired limit is timed out, the rest is failed. CURLE_FILESIZE_EXCEEDED comes from a declared
// length over the cap and shares its wording with the cap enforced in onData().
std::pair<int, std::string> transportFailure(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return {kStatusOffline, "could not resolve host"};
        case CURLE_COULDNT_CONNECT:
            return {kStatusOffline, "could not connect"};
        case CURLE_OPERATION_TIMEDOUT:
            return {kStatusTimedOut, "timed out"};
        case CURLE_FILESIZE_EXCEEDED:
            return {kStatusFailed, "response too large"};
        case CURLE_UNSUPPORTED_PROTOCOL:
            return {kStatusFailed, "unsupported protocol"};
        default:
            return {kStatusFailed, curl_easy_strerror(code)};
    }
}

}  // namespace

CurlHttp::CurlHttp(FrameHooks& hooks, Files& files) : hooks_(hooks), files_(files) {
    globalInit();
    multi_ = curl_multi_init();
    // The hook captures this, so the destructor has to remove it before anything else goes away.
    hook_ = hooks_.addFrameHook(FramePhase::Network, [this] { poll(); });
}

CurlHttp::~CurlHttp() {
    hooks_.removeFrameHook(hook_);
    // libcurl wants easy handles detached before they are cleaned up, and the multi handle cleaned
    // up last. Entries in ready_ need no detaching: collect() already did it, or they were never
    // attached.
    for (auto& [easy, t] : running_) curl_multi_remove_handle(asMulti(multi_), t->easy);
    running_.clear();
    ready_.clear();
    curl_multi_cleanup(asMulti(multi_));
}

// Finished but undelivered transfers still count, so this reaches 0 only when no listener is left
// waiting in either container.
std::size_t CurlHttp::inFlight() const {
    return running_.size() + ready_.size();
}

void CurlHttp::request(const std::string& url, std::string_view method, HttpListener listener,
                       HttpOptions options) {
    auto t = std::make_unique<Transfer>();
    t->url = url;
    t->listener = std::move(listener);
    t->maxBytes = options.maxBytes.value_or(kRequestMaxBytes);
    // start() dereferences timeoutMs without a check, so each caller has to fill it in first.
    if (!options.timeoutMs) options.timeoutMs = kRequestTimeoutMs;
    start(std::move(t), method, options);
}

void CurlHttp::download(const std::string& url, std::string_view method, HttpListener listener,
                        HttpOptions options, const std::string& fileName, BaseDir base) {
    auto t = std::make_unique<Transfer>();
    t->url = url;
    t->listener = std::move(listener);
    t->maxBytes = options.maxBytes.value_or(kDownloadMaxBytes);
    t->isDownload = true;
    t->fileName = fileName;
    t->base = base;
    if (!options.timeoutMs) options.timeoutMs = kDownloadTimeoutMs;
    // The resource folder and an empty name are refused before pathFor() is asked, and share the
    // "invalid file name" answer with names it gives no path for.
    auto target = base == BaseDir::Resource || fileName.empty() ? std::nullopt
                                                                : files_.pathFor(base, fileName);
    if (!target) {
        // Not a transport failure: the caller reads the missing status as its own error.
        fail(std::move(t), 0, "invalid file name", false);
        return;
    }
    t->target = *target;
    auto slash = fileName.rfind('/');
    // Only the part before the last slash is a folder: "maps/eu/a.png" needs "maps/eu", while a
    // name without a slash needs none.
    if (slash != std::string::npos && !files_.makeFolders(base, fileName.substr(0, slash))) {
        fail(std::move(t), kStatusFailed, "cannot make folder");
        return;
    }
    // The rename in finish() works only within one file system, hence a temporary file next to the
    // target.
    t->temp = temporaryBeside(t->target, "part");
    // O_EXCL refuses a name that already exists instead of writing into another file, and 0600
    // limits access to the owner.
    t->fd = ::open(t->temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (t->fd < 0) {
        // The file was not created by this transfer, so the destructor must not unlink whatever
        // has that name.
        t->temp.clear();
        fail(std::move(t), kStatusFailed, "cannot write file");
        return;
    }
    start(std::move(t), method, options);
}

void CurlHttp::probe(const std::string& host, int port, std::int64_t timeoutMs,
                     ProbeListener listener) {
    auto t = std::make_unique<Transfer>();
    bool ipv6 = host.find(':') != std::string::npos;
    t->url = "http://" + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/";
    t->probeListener = std::move(listener);
    t->maxBytes = 0;
    HttpOptions options;
    options.timeoutMs = timeoutMs;
    start(std::move(t), "PROBE", options);
}

// Queues the failure like a finished transfer, so the listener hears of it from poll(). The event
// copies the URL before the transfer is moved into the queue.
void CurlHttp::fail(std::unique_ptr<Transfer> t, int status, std::string reason, bool isError) {
    HttpEvent e{isError, status, std::move(reason), t->url, {}, {}};
    ready_.emplace_back(std::move(t), std::move(e));
}

void CurlHttp::start(std::unique_ptr<Transfer> t, std::string_view method,
                     const HttpOptions& options) {
    bool isProbe = method == "PROBE";
    if (!isProbe && method != "GET" && method != "POST") {
        fail(std::move(t), kStatusFailed, "unsupported method");
        return;
    }
    t->easy = curl_easy_init();
    if (!t->easy) {
        fail(std::move(t), kStatusFailed, "cannot start transfer");
        return;
    }
    CURL* e = t->easy;
    // libcurl reads a timeout of 0 as no limit, so zero and negative values become 1 ms.
    std::int64_t timeout = std::max<std::int64_t>(1, *options.timeoutMs);
    curl_easy_setopt(e, CURLOPT_URL, t->url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    // Keeps libcurl from using signals for its timeouts, which would affect the whole process.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout));
    // The connect phase gets the shorter of the two limits, so a short overall timeout also
    // shortens connecting.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::min(timeout, kConnectTimeoutMs)));
    if (isProbe) {
        // Stops once the connection stands, without sending a request, so any server that accepts
        // the connection counts as reachable.
        curl_easy_setopt(e, CURLOPT_CONNECT_ONLY, 1L);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, discard);
    } else {
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onData);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t->maxBytes));
        // No header beyond what HTTP needs, and no wait for a 100-continue.
        t->headers = curl_slist_append(t->headers, "Expect:");
        t->headers = curl_slist_append(t->headers, "Accept:");
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
        if (!t->isDownload) {
            // One send reaches the server once: on a reused connection that dies before the
            // reply, libcurl would send the request again by itself, unseen by the player.
            curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
            curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
        }
        if (method == "POST") {
            // A POST without a body still needs an explicit empty one, or libcurl would try to
            // read the body through its read callback.
            static const std::string kNoBody;
            const std::string& body = options.body ? *options.body : kNoBody;
            curl_easy_setopt(e, CURLOPT_POST, 1L);
            // The size must be set before COPYPOSTFIELDS, which copies that many bytes; otherwise
            // it would stop at the first zero byte. The copy lets the caller's options go out of
            // scope while the transfer runs.
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, body.c_str());
        } else {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        }
    }
    if (curl_multi_add_handle(asMulti(multi_), e) != CURLM_OK) {
        fail(std::move(t), kStatusFailed, "cannot start transfer");
        return;
    }
    // The easy handle is the key by which collect() finds the transfer again when libcurl reports
    // it done.
    running_.emplace(e, std::move(t));
}

HttpEvent CurlHttp::finish(Transfer& t, int curlCode) {
    auto code = static_cast<CURLcode>(curlCode);
    HttpEvent ev;
    ev.url = t.url;
    if (code != CURLE_OK) {
        auto [status, reason] = transportFailure(code);
        // An abort from onData() reaches here as a generic write error, so the flags replace its
        // text with the actual reason.
        if (t.tooLarge) reason = "response too large";
        if (t.writeFailed) reason = "cannot write file";
        ev.isError = true;
        ev.status = status;
        ev.response = std::move(reason);
        return ev;
    }
    ev.status = static_cast<int>(responseCode(t.easy));
    // Any HTTP status, 404 included, is an answer and not an error; only transport and file
    // failures set isError.
    if (!t.isDownload || ev.status != 200) {
        ev.response = std::move(t.body);
        return ev;
    }
    // The data is flushed before the rename, so a crash cannot leave the target name on unwritten
    // content. close() stands first in its condition so that it runs even after a failed fsync,
    // and fd is reset to keep the destructor from closing it twice.
    bool ok = ::fsync(t.fd) == 0;
    ok = ::close(t.fd) == 0 && ok;
    t.fd = -1;
    if (ok && ::rename(t.temp.c_str(), t.target.c_str()) == 0) {
        t.temp.clear();
        // Syncing the folder makes the rename itself durable; a failure here does not undo the
        // download.
        if (int dir = ::open(t.target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        ev.fileName = t.fileName;
        ev.base = t.base;
        return ev;
    }
    // temp is still set on this path, so the Transfer's destructor removes the file.
    ev.isError = true;
    ev.status = kStatusFailed;
    ev.response = "cannot write file";
    return ev;
}

void CurlHttp::collect() {
    CURLM* multi = asMulti(multi_);
    if (!running_.empty()) {
        int stillRunning = 0;
        curl_multi_perform(multi, &stillRunning);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            // Both values are copied out first because curl_multi_remove_handle invalidates the
            // message.
            CURL* easy = msg->easy_handle;
            CURLcode result = msg->data.result;
            curl_multi_remove_handle(multi, easy);
            auto it = running_.find(easy);
            if (it == running_.end()) continue;
            std::unique_ptr<Transfer> t = std::move(it->second);
            running_.erase(it);
            // finish() needs the transfer alive and may rename its file, so it runs before
            // ownership passes to the queue.
            HttpEvent ev = finish(*t, result);
            ready_.emplace_back(std::move(t), std::move(ev));
        }
    }
}

void CurlHttp::poll() {
    collect();
    // What was ready when delivery began; a listener's own new transfer waits for a later
    // frame. Each entry leaves the queue before its listener runs, so a throwing listener
    // loses no other completion.
    for (std::size_t n = ready_.size(); n > 0 && !ready_.empty(); --n) {
        auto [t, ev] = std::move(ready_.front());
        ready_.pop_front();
        if (t->probeListener) {
            // The listener is moved out so that the Transfer, with its handle and files, is gone
            // before the listener runs.
            auto listener = std::move(t->probeListener);
            bool reachable = !ev.isError;
            t.reset();
            listener(reachable);
        } else if (t->listener) {
            auto listener = std::move(t->listener);
            t.reset();
            listener(ev);
        }
    }
}

void CurlHttp::wait(int maxMs) {
    // Results that are ready need only delivery, so sleeping would just delay them.
    if (!ready_.empty()) return;
    int numfds = 0;
    curl_multi_poll(asMulti(multi_), nullptr, 0, maxMs, &numfds);
}

bool CurlHttp::waitForAll(int maxMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    for (;;) {
        // Collecting before the deadline is checked gives the transfers one run even when maxMs is
        // 0.
        collect();
        if (running_.empty()) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) return false;
        int numfds = 0;
        // Each sleep lasts at most 50 ms: with 120 ms left it waits up to 50, then collects and
        // measures the remaining time again.
        curl_multi_poll(asMulti(multi_), nullptr, 0, static_cast<int>(std::min<long long>(left, 50)),
                        &numfds);
    }
}

}  // namespace platform
