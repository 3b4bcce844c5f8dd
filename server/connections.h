#pragma once
// The HTTP server under the game server. httplib alone keeps one worker per connection for the
// connection's whole life and times out only single reads, so a client that trickles a byte a
// second, or that keeps an idle connection open, holds a worker for as long as it likes. Here
// every request has one deadline for its headers and body together, and a connection that waits
// between requests is parked with a watcher thread instead of a worker.
#include <httplib.h>

#include <chrono>
#include <cstddef>

namespace server {

class ConnectionPool;

// Called by a handler: the connection closes once the current reply is sent (its request was
// refused part-way, so what follows on the connection is not a request).
void close_after_reply();

class GuardedServer : public httplib::Server {
  public:
    GuardedServer();

    // Headers and body of one request must arrive within this time of its first byte.
    std::chrono::milliseconds request_deadline{5000};
    // A parked connection that sends nothing for this long is closed.
    std::chrono::milliseconds idle_timeout{5000};
    size_t workers = 64;
    size_t max_parked = 1024;

    // As httplib's, with a listen queue that holds a burst of new connections: the library's
    // queue of 5 drops the rest, and their clients wait a second or more to try again.
    bool bind_to_port(const std::string& host, int port);
    int bind_to_any_port(const std::string& host);

    // Serves the requests waiting on one connection, then parks or closes it.
    void serve_connection(int sock);

  private:
    void widen_listen_queue();
    bool process_and_close_socket(socket_t sock) override;

    ConnectionPool* pool_ = nullptr;  // set while the server listens
    friend class ConnectionPool;

// Called by a handler: the connection closes once the current reply is sent (its request was
// refused part-way, so what follows on the connection is not a request).
void close_after_reply();
};

}  // namespace server
