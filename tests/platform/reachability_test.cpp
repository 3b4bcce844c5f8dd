/*
 * Checks that reachability is probed at a fixed interval of loop time and reported for the first
 * result and then only on a change. One test connects through curl to a real loopback socket that
 * is closed midway, the other uses the null HTTP backend. Time moves by advancing the test loop,
 * so the intervals are not waited out.
 */
#include "platform/reachability.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/curlhttp.h"
#include "platform/nullhttp.h"
#include "platform/services_fixtures.h"
#include "platform/services_loop.h"

namespace platform {
namespace {

using platform::testing::TestLoop;

// A listening socket on an ephemeral loopback port; connections wait in its backlog.
class Listener {
  public:
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so the port is 0 and bind picks a free one, which getsockname reads back below.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 16);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~Listener() { close(); }
    // Resets the descriptor so that the destructor does not close it again after a test has closed
    // the server early.
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(Reachability, ReportsFirstResultThenChangesOnly) {
    platform::testing::TempDir dir;
    Files files(defaultFolders(dir.path() / "resource"));
    TestLoop loop;
    CurlHttp http(loop, files);
    Listener server;
    Reachability reach(http, loop, loop, "127.0.0.1", server.port());
    std::vector<ReachabilityEvent> events;
    reach.setListener([&](const ReachabilityEvent& e) { events.push_back(e); });
    EXPECT_TRUE(reach.canReportChanges());
    // Pumps the loop until n probes are counted in total, letting curl work on its sockets in
    // between.
    auto waitForProbes = [&](int n) {
        return loop.pumpUntil([&] { return reach.probeCount() >= n; }, [&] { http.wait(20); });
    };

    ASSERT_TRUE(waitForProbes(1));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].isReachable);
    EXPECT_TRUE(events[0].isReachableViaWiFi);
    EXPECT_FALSE(events[0].isReachableViaCellular);
    EXPECT_EQ(events[0].address, "127.0.0.1:" + std::to_string(server.port()));

    // No new probe before 5 s of game clock.
    loop.advance(kReachabilityIntervalMs - 200);
    EXPECT_EQ(reach.probeCount(), 1);
    loop.advance(200);
    ASSERT_TRUE(waitForProbes(2));
    // The second probe ran but found the same state, so no event was added.
    EXPECT_EQ(events.size(), 1u);

    // With nobody listening on the port, the next connection fails and the state changes.
    server.close();
    loop.advance(kReachabilityIntervalMs);
    ASSERT_TRUE(waitForProbes(3));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_FALSE(events[1].isReachable);
    EXPECT_FALSE(events[1].isReachableViaWiFi);

    loop.advance(kReachabilityIntervalMs);
    ASSERT_TRUE(waitForProbes(4));
    EXPECT_EQ(events.size(), 2u);
}

TEST(Reachability, OfflineUnderNullHttpAndSilentAfterDestruction) {
    TestLoop loop;
    NullHttp http(loop);
    // Outlives the inner scope, so events arriving after destruction would still be counted.
    std::vector<ReachabilityEvent> events;
    {
        Reachability reach(http, loop, loop, "example.org", 80);
        reach.setListener([&](const ReachabilityEvent& e) { events.push_back(e); });
        loop.step();  // starts the probe
        loop.step();  // answers it
        ASSERT_EQ(events.size(), 1u);
        EXPECT_FALSE(events[0].isReachable);
        // Makes the next probe due just before the object goes away; the steps after the scope
        // must not reach the listener.
        loop.advance(kReachabilityIntervalMs);
    }
    loop.step();
    loop.step();
    EXPECT_EQ(events.size(), 1u);
}

}  // namespace
}  // namespace platform
