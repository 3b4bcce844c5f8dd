#pragma once
// The main road's launches: the local game server in process on a loopback port with a fresh
// database and its request log, one empty data home per test, and the launch program run in its
// own process on that home, as a player's restarts are.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/game_server.h"
#include "server/store.h"

namespace mainroadtest {

namespace fs = std::filesystem;
using nlohmann::json;

// Every launch of a test reports this device.
inline constexpr const char* kDeviceId = "0123456789abcdef0123456789abcdef";

struct Launch {
    int status = -1;      // exit status, or -1 when it did not exit by itself
    int signal = 0;       // the signal that ended it, if any
    json report;          // its JSON report (null when it printed none)
    std::string output;   // everything it printed
};

class MainRoadTest : public ::testing::Test {
  public:
    fs::path base, home;
    std::unique_ptr<server::GameServer> server;

    void SetUp() override {
        char pattern[] = "/tmp/varoz-mainroad-XXXXXX";
        base = mkdtemp(pattern);
        home = base / "home";
        fs::create_directories(home);
        server::Options o;
        o.data_dir = VAROZ_SERVER_DATA_DIR;
        o.db_path = (base / "server.sqlite").string();
        o.port = 0;
        o.test_control = true;
        o.log_path = (base / "requests.jsonl").string();
        o.resource_dir = VAROZ_DOWNLOAD_RESOURCES;
        server = std::make_unique<server::GameServer>(o);
        ASSERT_TRUE(server->start()) << server->error();
    }
    void TearDown() override {
        if (server) server->stop();
        std::error_code ec;
        fs::remove_all(base, ec);
    }

    // Runs one launch on the test's data home.
    Launch launch(const std::string& script, const std::string& args = "") {
        const std::string port = std::to_string(server->port());
        const std::string command =
            "env -u LC_ALL -u LC_MESSAGES LANG=en_US.UTF-8 XDG_DATA_HOME='" + home.string() +
            "' VAROZ_DEVICE_ID=" + kDeviceId + " VAROZ_ENVIRONMENT=device" +
            " VAROZ_SERVER_LIVE=http://127.0.0.1:" + port + " VAROZ_API_PORT=" + port + " '" +
            MAINROAD_PROGRAM + "' " + script + " " + args + " 2>&1";
        Launch out;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return out;
        std::array<char, 4096> buf;
        while (std::size_t n = fread(buf.data(), 1, buf.size(), pipe))
            out.output.append(buf.data(), n);
        const int status = pclose(pipe);
        if (WIFEXITED(status)) {
            out.status = WEXITSTATUS(status);
            // `env` passes a signal on as 128 + its number.
            if (out.status > 128) out.signal = out.status - 128;
        } else if (WIFSIGNALED(status)) {
            out.signal = WTERMSIG(status);
        }
        const auto at = out.output.rfind("\n{");
        const std::string line =
            at == std::string::npos ? out.output : out.output.substr(at + 1);
        if (!line.empty() && line.front() == '{') out.report = json::parse(line, nullptr, false);
        return out;
    }

    // The log's entries from `from` on.
    std::vector<json> log(std::size_t from = 0) const {
        auto all = server->log();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
    }
    static std::vector<json> ofCall(const std::vector<json>& entries, const std::string& call) {
        std::vector<json> out;
        for (const auto& e : entries)
            if (e.value("call", "") == call) out.push_back(e);
        return out;
    }
    static std::vector<std::string> calls(const std::vector<json>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries) out.push_back(e.value("call", ""));
        return out;
    }
    void fault(const std::string& target, const std::string& kind, int count = 1, int code = 400,
               const std::string& message = "") {
        server::Fault f;
        f.target = target;
        f.kind = kind;
        f.count = count;
        f.code = code;
        f.message = message;
        server->faults().add(std::move(f));
    }
    // The one account the server keeps (read from its database beside it).
    server::Account account() const {
        server::Store store;
        std::string error;
        EXPECT_TRUE(store.open((base / "server.sqlite").string(), error)) << error;
        auto all = store.all_accounts();
        store.close();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? server::Account{} : all.front();
    }
    // A whole number with thousands commas, as the home tab writes gold.
    static std::string commas(double value) {
        std::string digits = std::to_string(static_cast<long long>(value));
        for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, ",");
        return digits;
    }
    // A step of a launch's report by name (the first), or null.
    static json step(const Launch& l, const std::string& name) {
        if (!l.report.is_object()) return nullptr;
        for (const auto& s : l.report["steps"])
            if (s.value("step", "") == name) return s["data"];
        return nullptr;
    }
};

}  // namespace mainroadtest
