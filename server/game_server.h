#pragma once
// The local game server: the peer the game and its tests talk to on 127.0.0.1.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace server {

struct Options {
    std::string data_dir;
    std::string db_path;  // ":memory:" keeps nothing after stop()
    int port = 9000;      // 0 picks a free port; port() tells which
    bool test_control = false;
    std::string log_path;  // JSON lines; empty keeps the log in memory only
    int64_t clock_offset_ms = 0;
    // Headers and body of a request must arrive within this time; a slower one is refused.
    int64_t request_deadline_ms = 5000;
    // A further folder of resource/ files to offer for download (the build's download-only art).
    std::string resource_dir{};
};

// A switch that makes the next requests to one call or site path misbehave.
struct Fault {
    std::string target;  // a call ("userInfo"), its path ("userinfo/") or a site path ("version")
    std::string kind;    // "delay", "drop", "code", "no_token" or "body"
    int count = 1;
    int64_t delay_ms = 0;
    int code = 400;       // "body": the HTTP status
    std::string message;  // "body": the whole reply, sent as it is
    nlohmann::json data;  // null: the reply has no data
};

class FaultSwitches {
  public:
    void add(Fault f);
    void clear();
    // Takes one use of the first switch that names any of `names`.
    std::optional<Fault> take(const std::vector<std::string>& names);
    // no_token switches apply to signup whatever their target.
    bool take_no_token();
    // Switches not yet used up.
    size_t pending() const;

  private:
    mutable std::mutex mutex_;
    std::vector<Fault> faults_;
};

class GameServer {
  public:
    explicit GameServer(Options options);
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Checks the data, opens the database and starts listening; false with error() on failure.
    bool start();
    const std::string& error() const;
    int port() const;
    void stop();

    std::vector<nlohmann::json> log() const;
    FaultSwitches& faults();
    void set_clock_offset(int64_t ms);

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace server
