/*
 * Gives each network test its own game server, scratch directory, HTTP transport and recorders,
 * with helpers to drive them. SetUp starts the server, builds the transport and then points the
 * client's global state at both; TearDown takes this apart in an order that leaves no global
 * holding a pointer into a dead fixture. A test arms faults on the server, calls the client and
 * then runs frames with pump or settle, because requests leave the queue during a frame and not
 * inside the call. Results are read from the vectors filled by recorder, from the open alerts and
 * from the server's own log.
 */
#pragma once
// The game-server client against the real local server on a loopback port: a headless
// runtime on the virtual clock, libcurl completions pumped frame by frame, alerts and quits
// recorded.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../fixtures.h"
#include "foundation/addedlog.h"
#include "foundation/addednetwork.h"
#include "foundation/sceneglobals.h"
#include "platform/alert.h"
#include "platform/curlhttp.h"
#include "platform/files.h"
#include "platform/system.h"
#include "server/game_server.h"

namespace ntest {

using json = nlohmann::json;
namespace network = foundation::network;

// A copy of an event, kept after the listener returns. recorder stores -1 as the code when the
// event has none, and item stays empty unless the event carries a json value under that name.
struct Heard {
    std::string name, phase, message;
    int code = 0;
    json data;
    std::optional<json> item;
};

// The use count comes before the delay: "delay", 4, 300 holds four replies for 300 ms each. The
// default is a single use.
inline server::Fault makeFault(std::string target, std::string kind, int count = 1,
                               int64_t delayMs = 0, int code = 400, std::string message = "",
                               json data = nullptr) {
    server::Fault f;
    f.target = std::move(target);
    f.kind = std::move(kind);
    f.count = count;
    f.delay_ms = delayMs;
    f.code = code;
    f.message = std::move(message);
    f.data = std::move(data);
    return f;
}

class NetworkTest : public ::testing::Test {
  public:
    // Declared first because the initialiser of files reads its runtime, and members are built in
    // declaration order.
    ftest::DocumentsFixture docs;
    std::filesystem::path serverDir = [] {
        // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer
        // to a literal.
        char tmpl[] = "/tmp/varoz-network-test-XXXXXX";
        return std::filesystem::path(mkdtemp(tmpl));
    }();
    std::unique_ptr<server::GameServer> server;
    platform::Files files{[this] {
        auto& rt = docs.harness.rt();
        platform::Folders f;
        f.documents = rt.baseDirectory(platform::BaseDir::Documents);
        f.caches = rt.baseDirectory(platform::BaseDir::Caches);
        f.temporary = rt.baseDirectory(platform::BaseDir::Temporary);
        f.resource = rt.baseDirectory(platform::BaseDir::Resource);
        return f;
    }()};
    std::unique_ptr<platform::CurlHttp> http;
    platform::System system;
    std::vector<std::string> opened;
    std::vector<std::string> debugLines;
    int quits = 0;

    // The order matters: base() needs a started server for its port, and install takes the raw
    // pointer of an http that must already exist.
    void SetUp() override {
        startServer();
        http = std::make_unique<platform::CurlHttp>(docs.harness.rt(), files);
        system.setUrlOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        // Process-wide settings, fixed here because tests compare these values with the fields the
        // server logs.
        auto& c = foundation::config();
        c.APP_BUILD = "1.2.1";
        c.APP_FLAG = "0001";
        c.IS_SIMULATOR = false;
        network::reset();
        network::setRewardWeaponGenerator(nullptr);
        foundation::sceneGlobals().USING_FACEBOOK = false;
        install();
        network::changeDomain(base() + "/", base() + "/", "121/");
        foundation::setQuitHandler([this] { ++quits; });
        foundation::setDebugSink([this](std::string_view line) { debugLines.emplace_back(line); });
    }

    // The client lets go of its services before http is destroyed, since they hold a raw pointer
    // to it. The quit handler and debug sink capture this fixture, so they are cleared too. The
    // server stops before the directory with its database and log is removed.
    void TearDown() override {
        network::reset();
        network::setServices({});
        http.reset();
        foundation::setQuitHandler(nullptr);
        foundation::setDebugSink(nullptr);
        // Some tests have already stopped the server, so stop has to accept a second call.
        if (server) server->stop();
        std::error_code ec;
        std::filesystem::remove_all(serverDir, ec);
    }

    // Overwrites http and system but keeps the rest of the argument, so a test can call it again
    // to change, say, only the request limits.
    virtual void install(network::Services s = {}) {
        s.http = http.get();
        s.system = &system;
        network::setServices(std::move(s));
    }

    void startServer() {
        server = std::make_unique<server::GameServer>(
            server::Options{VAROZ_SERVER_DATA_DIR, (serverDir / "server.sqlite").string(), 0, true,
                            (serverDir / "requests.jsonl").string()});
        ASSERT_TRUE(server->start()) << server->error();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(server->port()); }

    platform::Alerts& alerts() { return platform::Alerts::of(docs.harness.rt()); }
    std::vector<platform::AlertInfo> openAlerts() { return alerts().openAlerts(); }

    // Runs frames until `done` holds, at most `frames` frames and `ms` of real time.
    bool pump(const std::function<bool()>& done, int frames = 2000, int ms = 15000) {
        // The limit is in real time because the server and sockets do not follow the harness's
        // virtual clock.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (int i = 0; i < frames && std::chrono::steady_clock::now() < deadline; ++i) {
            if (done()) return true;
            http->wait(5);
            docs.harness.step();
        }
        // The last frame may have fulfilled the condition after the loop's own check.
        return done();
    }
    // Enough frames for anything in flight to settle when nothing is awaited.
    void settle(int frames = 30) {
        for (int i = 0; i < frames; ++i) {
            http->wait(2);
            docs.harness.step();
        }
    }

    // Presses "Retry" on every transport alert until `done` holds; a drop switch set for two
    // uses costs two alerts.
    bool retryUntil(const std::function<bool()>& done) {
        // Buttons count from 1, and Retry is the first. An alert with a single OK button is left
        // alone, so a refusal by the server is not answered by accident.
        return pump([&] {
            auto open = openAlerts();
            if (!open.empty() && open.back().buttons.size() == 2) alerts().answer(1);
            return done();
        });
    }

    // A listener that keeps every event it hears.
    foundation::Delegate recorder(std::vector<Heard>& into) {
        // Holds the vector by reference, so the vector must outlive every request that uses the
        // listener.
        return [&into](foundation::NotifyEvent& e) {
            Heard h{e.name, e.phase, e.message, e.code.value_or(-1), e.data, std::nullopt};
            if (auto* item = e.get<json>("item")) h.item = *item;
            into.push_back(h);
        };
    }

    // The server's log entries for a call name.
    std::vector<json> logOf(const std::string& call) const {
        std::vector<json> out;
        for (const auto& e : server->log())
            if (e.value("call", "") == call) out.push_back(e);
        return out;
    }

    void fault(server::Fault f) { server->faults().add(std::move(f)); }
    template <class... A>
    void fault(std::string target, std::string kind, A&&... args) {
        fault(makeFault(std::move(target), std::move(kind), std::forward<A>(args)...));
    }

    // A guest sign-in against the server; the token is then held.
    void signIn() {
        std::vector<Heard> heard;
        network::signup("n/a", "n/a", recorder(heard));
        // The listener refers to the local vector, so the reply has to be in before this function
        // returns.
        ASSERT_TRUE(pump([&] { return !heard.empty(); }));
        ASSERT_EQ(heard[0].code, 200) << heard[0].message;
        ASSERT_TRUE(network::hasToken());
    }
};

}  // namespace ntest
