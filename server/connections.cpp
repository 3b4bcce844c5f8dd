/*
 * Runs HTTP connections on a pool of worker threads without letting a quiet keep-alive connection
 * hold one. An accepted socket goes to serve_connection, which answers requests through a
 * DeadlineStream and parks the socket when no further bytes are waiting. The pool's watcher thread
 * polls the parked sockets and queues serve_connection again when one becomes ready, or closes it
 * once idle too long. A socket has one owner at a time, and that owner must close it or pass it
 * on. The listening socket doubles as the stop flag: waits give up once it is INVALID_SOCKET.
 */
#include "server/connections.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace server {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kWriteTimeout = std::chrono::seconds(5);
// How long a worker waits for a new connection's first byte before parking it.
constexpr auto kFirstByteWait = std::chrono::milliseconds(10);
// Waits are cut into slices this long so that a stopping server is noticed at once.
constexpr int kSliceMs = 50;
constexpr int kRequestsPerConnection = 1000;
constexpr int kListenQueue = 1024;

// Per thread, because a request is handled entirely on the worker that resets this before it and
// reads it after.
thread_local bool t_close_after_reply = false;

void close_socket(int sock) {
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
}

// Waits for `events` until `until`; false when the time is up or the server stops. Hang-ups and
// errors count as ready: the read or write that follows reports them.
bool wait_for(int sock, short events, Clock::time_point until,
              const std::atomic<socket_t>& listener) {
    for (;;) {
        if (listener == INVALID_SOCKET) return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        // With 120 ms left the polls last 50, 50 and 20 ms. A time already past gives 0, so there
        // is still one poll, which makes a zero wait a plain check for waiting data.
        int ms = static_cast<int>(std::clamp<int64_t>(left.count(), 0, kSliceMs));
        pollfd p{sock, events, 0};
        int r = ::poll(&p, 1, ms);
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) return false;
        if (r == 0 && Clock::now() >= until) return false;
    }
}

// On failure, or for a family other than IPv4 and IPv6, the address is left empty and the port 0.
void address_of(int sock, bool peer, std::string& ip, int& port) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    int rc = peer ? ::getpeername(sock, reinterpret_cast<sockaddr*>(&ss), &len)
                  : ::getsockname(sock, reinterpret_cast<sockaddr*>(&ss), &len);
    ip.clear();
    port = 0;
    if (rc != 0) return;
    char buf[INET6_ADDRSTRLEN] = {};
    if (ss.ss_family == AF_INET) {
        auto& a = reinterpret_cast<const sockaddr_in&>(ss);
        ::inet_ntop(AF_INET, &a.sin_addr, buf, sizeof buf);
        port = ntohs(a.sin_port);
    } else if (ss.ss_family == AF_INET6) {
        auto& a = reinterpret_cast<const sockaddr_in6&>(ss);
        ::inet_ntop(AF_INET6, &a.sin6_addr, buf, sizeof buf);
        port = ntohs(a.sin6_port);
    }
    ip = buf;
}

// A socket stream whose reads all end at the request's deadline.
class DeadlineStream final : public httplib::Stream {
  public:
    DeadlineStream(int sock, const std::atomic<socket_t>& listener)
        : sock_(sock), listener_(listener) {}

    // The deadline is a fixed moment, not a per-read allowance, so a client sending one byte at a
    // time gains no extra time.
    void arm(Clock::time_point deadline) { deadline_ = deadline; }
    // Stays set once a read has timed out, met an error or reached the end of the stream; nothing
    // clears it.
    bool failed() const { return failed_; }
    bool buffered() const { return off_ < size_; }

    bool is_readable() const override {
        return buffered() || wait_for(sock_, POLLIN, deadline_, listener_);
    }
    bool is_writable() const override {
        return wait_for(sock_, POLLOUT, Clock::now() + kWriteTimeout, listener_);
    }

    // Small reads are served from a 4096-byte buffer to save system calls. If 300 bytes are
    // waiting and one is asked for, recv fetches all 300 and the next 299 come from memory.
    // Requests of 4096 bytes or more go straight to the caller's memory. The result may be shorter
    // than asked.
    ssize_t read(char* ptr, size_t size) override {
        if (buffered()) return take(ptr, size);
        if (!wait_for(sock_, POLLIN, deadline_, listener_)) {
            failed_ = true;
            return -1;
        }
        ssize_t n;
        bool into_buffer = size < sizeof buf_;
        do {
            n = into_buffer ? ::recv(sock_, buf_, sizeof buf_, 0) : ::recv(sock_, ptr, size, 0);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            failed_ = true;
            return n < 0 ? -1 : 0;
        }
        if (!into_buffer) return n;
        off_ = 0;
        size_ = static_cast<size_t>(n);
        return take(ptr, size);
    }

    // May send only part of the data and returns how much. MSG_NOSIGNAL turns a write to a closed
    // connection into an error instead of a SIGPIPE, which by default ends the process.
    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        ssize_t n;
        do {
            n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        address_of(sock_, true, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        address_of(sock_, false, ip, port);
    }
    socket_t socket() const override { return sock_; }

  private:
    ssize_t take(char* ptr, size_t size) {
        size_t n = std::min(size, size_ - off_);
        std::memcpy(ptr, buf_ + off_, n);
        off_ += n;
        return static_cast<ssize_t>(n);
    }

    int sock_;
    const std::atomic<socket_t>& listener_;
    Clock::time_point deadline_ = Clock::now();
    bool failed_ = false;
    char buf_[4096];
    size_t off_ = 0, size_ = 0;
};

}  // namespace

// Takes effect only when called on the worker thread handling the request, while it is being
// handled.
void close_after_reply() {
    t_close_after_reply = true;
}

// The workers, and the watcher thread that holds the connections waiting between requests and
// hands each back to a worker when its next request starts to arrive.
class ConnectionPool final : public httplib::TaskQueue {
  public:
    explicit ConnectionPool(GuardedServer& server)
        : server_(server), workers_(server.workers), wake_(::eventfd(0, EFD_CLOEXEC)) {
        server_.pool_ = this;
        // Started in the body, not the initialiser list: mutex_, parked_ and stopping_ are
        // declared after watcher_ and must exist before the thread uses them.
        watcher_ = std::thread([this] { watch(); });
    }
    ~ConnectionPool() override {
        server_.pool_ = nullptr;
        if (wake_ >= 0) ::close(wake_);
    }

    void enqueue(std::function<void()> fn) override { workers_.enqueue(std::move(fn)); }

    // The order matters. The watcher is joined before the workers stop because it queues jobs for
    // them. After that, stopping_ keeps park from adding entries, so parked_ can be emptied
    // without the lock.
    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        signal();
        if (watcher_.joinable()) watcher_.join();
        for (const Parked& p : parked_) close_socket(p.sock);
        parked_.clear();
        workers_.shutdown();
    }

    // Takes over the socket. It is closed here if the pool is stopping or max_parked is reached;
    // otherwise the watcher is woken to include it in its next poll.
    void park(int sock) {
        {
            std::lock_guard lock(mutex_);
            if (!stopping_ && parked_.size() < server_.max_parked) {
                parked_.push_back({sock, Clock::now()});
                sock = -1;
            }
        }
        if (sock >= 0) {
            close_socket(sock);
            return;
        }
        signal();
    }

  private:
    struct Parked {
        int sock;
        Clock::time_point since;
    };

    void signal() {
        uint64_t one = 1;
        if (wake_ >= 0 && ::write(wake_, &one, sizeof one) < 0) {
            // A full counter already wakes the watcher.
        }
    }

    void watch() {
        std::vector<pollfd> fds;
        for (;;) {
            size_t count;
            {
                std::lock_guard lock(mutex_);
                if (stopping_) return;
                // Only this thread removes entries, so the first `count` stay put during poll.
                count = parked_.size();
                // Slot 0 is the wake descriptor, so parked_[i] is found at fds[i + 1].
                fds.assign(1, pollfd{wake_, POLLIN, 0});
                for (const Parked& p : parked_) fds.push_back({p.sock, POLLIN, 0});
            }
            ::poll(fds.data(), fds.size(), 100);
            if (fds[0].revents) {
                uint64_t n;
                // Resets the counter; left non-zero, it would make every later poll return at
                // once.
                if (::read(wake_, &n, sizeof n) < 0) {
                    // Nothing to drain.
                }
            }
            std::vector<int> ready, expired;
            {
                std::lock_guard lock(mutex_);
                if (stopping_) return;
                auto now = Clock::now();
                size_t keep = 0;
                for (size_t i = 0; i < parked_.size(); ++i) {
                    const Parked& p = parked_[i];
                    // Entries parked during the poll have no slot in fds: with count 2, a third
                    // entry at i = 2 would read past the end. They are only checked for age.
                    // Hang-ups also count as ready, and the worker's read then finds them.
                    if (i < count && fds[i + 1].revents) {
                        ready.push_back(p.sock);
                    } else if (now - p.since >= server_.idle_timeout) {
                        expired.push_back(p.sock);
                    } else {
                        parked_[keep++] = p;
                    }
                }
                parked_.resize(keep);
            }
            // These sockets have left parked_, so this thread alone owns them and the lock is not
            // needed.
            for (int sock : expired) close_socket(sock);
            for (int sock : ready)
                workers_.enqueue([this, sock] { server_.serve_connection(sock); });
        }
    }

    GuardedServer& server_;
    httplib::ThreadPool workers_;
    int wake_;
    std::thread watcher_;
    std::mutex mutex_;
    std::vector<Parked> parked_;
    bool stopping_ = false;
};

GuardedServer::GuardedServer() {
    // The library calls this when it starts listening and owns the returned pool.
    new_task_queue = [this] { return new ConnectionPool(*this); };
}

// Calling listen again on a listening socket just changes its queue length.
void GuardedServer::widen_listen_queue() {
    ::listen(svr_sock_, kListenQueue);
}

bool GuardedServer::bind_to_port(const std::string& host, int port) {
    if (!Server::bind_to_port(host, port)) return false;
    widen_listen_queue();
    return true;
}

int GuardedServer::bind_to_any_port(const std::string& host) {
    int port = Server::bind_to_any_port(host);
    if (port > 0) widen_listen_queue();
    return port;
}

// By the return the socket is closed or parked, so the caller must not touch it.
bool GuardedServer::process_and_close_socket(socket_t sock) {
    serve_connection(sock);
    return true;
}

void GuardedServer::serve_connection(int sock) {
    // A reply goes out as its head and then its body; without this the body would wait for the
    // client's delayed acknowledgement of the head.
    int one = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    DeadlineStream stream(sock, svr_sock_);
    for (int served = 0; served < kRequestsPerConnection; ++served) {
        // Buffered bytes belong to the next request and would be lost with the stream, so parking
        // is allowed only when the buffer is empty.
        if (!stream.buffered()) {
            // Later requests get no grace: unless bytes are already there, the worker is freed at
            // once.
            auto wait = served == 0 ? kFirstByteWait : std::chrono::milliseconds(0);
            if (!wait_for(sock, POLLIN, Clock::now() + wait, svr_sock_)) {
                if (svr_sock_ == INVALID_SOCKET || !pool_) break;
                pool_->park(sock);
                return;
            }
        }
        stream.arm(Clock::now() + request_deadline);
        bool closed = false;
        t_close_after_reply = false;
        // The second argument is true on the last permitted request, so that the reply announces
        // the close.
        bool ok = process_request(stream, served + 1 == kRequestsPerConnection, closed, nullptr);
        // After a failed read the connection may sit in the middle of a request: close it.
        if (!ok || closed || stream.failed() || t_close_after_reply) break;
    }
    close_socket(sock);
}

}  // namespace server
