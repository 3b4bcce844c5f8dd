// varoz-server: the local game server on 127.0.0.1.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "server/game_server.h"

namespace {

void usage() {
    std::cerr << "usage: varoz-server [--port N] [--port-file FILE] [--data DIR] [--resources DIR] [--db FILE]\n"
                 "                    [--log FILE] [--test-control] [--clock-offset-ms N]\n";
}

// Uses $XDG_STATE_HOME when it is set and not empty, else .local/state under $HOME, else the same
// path under the current directory.
std::string default_db() {
    const char* state = std::getenv("XDG_STATE_HOME");
    std::filesystem::path base;
    if (state && *state) {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home && *home ? home : ".") / ".local" / "state";
    }
    return (base / "varoz-server" / "server.sqlite").string();
}

// std::stoll stops at the first character it cannot use, so comparing the count with the length
// refuses "80x", though out already holds 80 by then. Empty or out-of-range text makes it throw,
// which becomes false. Negative numbers pass, so callers check the range.
bool whole(const std::string& s, long long& out) {
    try {
        size_t used = 0;
        out = std::stoll(s, &used);
        return used == s.size();
    } catch (...) {
        return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    server::Options opt;
    opt.data_dir = VAROZ_SERVER_DATA_DIR;
    opt.db_path = default_db();
    std::string port_file;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Moves i onto the value it takes, so the loop does not read that argument again as an
        // option. False when the option comes last.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        long long n = 0;
        // A bad value fails the whole condition: with "--port 70000" a is still "--port", so no
        // later branch matches and the run ends in usage with exit code 2.
        if (a == "--port" && value(v) && whole(v, n) && n >= 0 && n <= 65535) {
            opt.port = static_cast<int>(n);
        } else if (a == "--port-file" && value(v)) {
            port_file = v;
        } else if (a == "--data" && value(v)) {
            opt.data_dir = v;
        } else if (a == "--resources" && value(v)) {
            opt.resource_dir = v;
        } else if (a == "--db" && value(v)) {
            opt.db_path = v;
        } else if (a == "--log" && value(v)) {
            opt.log_path = v;
        } else if (a == "--test-control") {
            opt.test_control = true;
        } else if (a == "--clock-offset-ms" && value(v) && whole(v, n)) {
            opt.clock_offset_ms = n;
        } else {
            usage();
            return 2;
        }
    }
    // ":memory:" is SQLite's in-memory database and needs no folder. For a file, a failed
    // create_directories lands in ec instead of throwing, and startup carries on.
    if (opt.db_path != ":memory:") {
        std::error_code ec;
        std::filesystem::path parent = std::filesystem::path(opt.db_path).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    }

    // Block the stop signals before any thread starts, so only sigwait below sees them. A shell
    // starts background jobs with SIGINT ignored, and an ignored signal never reaches sigwait.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // New threads inherit this mask, so it has to be set before the server is constructed and
    // started.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    server::GameServer srv(opt);
    if (!srv.start()) {
        std::cerr << "varoz-server: " << srv.error() << "\n";
        return 1;
    }
    // std::endl flushes, so a parent process reading the pipe gets the port at once.
    if (opt.port == 0) std::cout << srv.port() << std::endl;
    if (!port_file.empty()) {
        std::ofstream f(port_file);
        f << srv.port() << "\n";
    }
    std::cerr << "varoz-server: listening on 127.0.0.1:" << srv.port() << "\n";
    int sig = 0;
    // The main thread sleeps here until a signal arrives. stop() then runs as ordinary code, free
    // of the limits on signal handlers.
    sigwait(&signals, &sig);
    srv.stop();
    return 0;
}
