/*
 * Runs the curl client against a local server on another thread and checks what its listeners
 * receive. A transfer is started on the test's thread, moves on while the test pumps frames of the
 * loop, and ends in one event delivered by the loop, never from inside the starting call. An HTTP
 * status such as 404 is an ordinary answer, while timeouts, broken transfers and refused redirects
 * are errors with codes of their own. Teardown has to close the client and release held handlers
 * before it stops the server. The null client is held to the same timing.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "platform/curlhttp.h"
#include "platform/nullhttp.h"
#include "platform/services_fixtures.h"
#include "platform/services_loop.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using platform::testing::TempDir;
using platform::testing::TestLoop;

// A port nothing listens on: bound once by the kernel's choice, then closed.
int closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, which asks the kernel to choose a free one.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    // The port is stored in network byte order.
    return ntohs(addr.sin_port);
}

// stop() before the accept loop runs would be lost and leave the loop running for ever.
void waitUntilRunning(httplib::Server& server) {
    // The limit keeps a server that never comes up from hanging the whole test run.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server.is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
}

// What the server saw of one request, copied because the request itself is gone once it is
// answered.
struct Recorded {
    std::string method, path, body, contentType, contentLength;
    bool hasExpect = false;
    bool hasAccept = false;
};

class HttpTest : public ::testing::Test {
  protected:
    TempDir dir;
    // Puts the data folders below the temporary folder by hand, so this fixture does not depend on
    // the environment.
    Folders folders = [this] {
        auto f = defaultFolders(dir.path() / "resource");
        f.root = dir.path() / "varoz";
        f.documents = f.root / "documents";
        f.caches = f.root / "caches";
        f.temporary = f.root / "tmp";
        return f;
    }();
    Files files{folders};
    TestLoop loop;
    // Held by pointer so that TearDown can destroy it ahead of the server. The reference below is
    // for the tests' use and must not be touched after that.
    std::unique_ptr<CurlHttp> client = std::make_unique<CurlHttp>(loop, files);
    CurlHttp& http = *client;

    httplib::Server server;
    int port = 0;
    std::thread serverThread;
    // Guards release and the server's additions to seen, which come from its own threads.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::vector<Recorded> seen;
    std::atomic<int> hits{0};
    std::atomic<int> expects{0};

    void SetUp() override { ASSERT_TRUE(files.start()); }

    void startServer() {
        server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
            // Counted before routing, so even a request no handler matches shows up. Unhandled
            // lets the normal routing go on.
            ++hits;
            if (req.has_header("Expect")) ++expects;
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // After the handler, so the body has been read; before the response goes out.
        server.set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) {
            std::lock_guard lock(mutex);
            seen.push_back({req.method, req.path, req.body, req.get_header_value("Content-Type"),
                            req.get_header_value("Content-Length"), req.has_header("Expect"),
                            req.has_header("Accept")});
        });
        // Allows 64 MiB, far above the largest body posted here.
        server.set_payload_max_length(64u << 20);
        // Binding comes before the thread starts, so the port is known to url() and clients can
        // already connect.
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        serverThread = std::thread([this] { server.listen_after_bind(); });
        waitUntilRunning(server);
    }

    void TearDown() override {
        // Closes the client's kept-alive connections, which the server would wait out.
        client.reset();
        {
            std::lock_guard lock(mutex);
            // Has to come before stop() and join(), which would otherwise wait for a held handler
            // to run into its own limit.
            release = true;
        }
        released.notify_all();
        server.stop();
        // Not every test starts the server, and a thread that never ran cannot be joined.
        if (serverThread.joinable()) serverThread.join();
    }

    // Blocks a handler until the test ends (bounded, so a broken test cannot hang).
    void holdUntilReleased() {
        std::unique_lock lock(mutex);
        // Testing the flag as well means a release that came before the wait is not missed.
        released.wait_for(lock, std::chrono::seconds(10), [this] { return release; });
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }

    // Starts a transfer through `start` and pumps frames until its one event arrives.
    HttpEvent run(const std::function<void(HttpListener)>& start) {
        std::vector<HttpEvent> events;
        start([&](const HttpEvent& e) { events.push_back(e); });
        // Between frames the client waits up to 20 ms for network activity, so the loop does not
        // spin.
        EXPECT_TRUE(loop.pumpUntil([&] { return !events.empty(); }, [&] { http.wait(20); }));
        // Two frames more, so that a second event for the same transfer would be caught by the
        // count below.
        loop.step();
        loop.step();
        EXPECT_EQ(events.size(), 1u);
        // Gives an empty event after a failed wait, so the caller's checks fail without reading
        // past the end.
        return events.empty() ? HttpEvent{} : events.front();
    }
    HttpEvent get(const std::string& u, HttpOptions options = {}) {
        return run([&](HttpListener l) { http.request(u, "GET", std::move(l), options); });
    }

    std::vector<std::string> leftovers() const {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(folders.caches)) {
            if (isLeftoverTemporary(e.path().filename().string())) out.push_back(e.path());
        }
        return out;
    }
};

TEST_F(HttpTest, GetCompletesInALaterFrameOnTheLoopThread) {
    server.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("world", "text/plain");
    });
    startServer();
    std::vector<HttpEvent> events;
    std::thread::id deliveredOn;
    http.request(url("/hello?x=1"), "GET", [&](const HttpEvent& e) {
        events.push_back(e);
        deliveredOn = std::this_thread::get_id();
    });
    // Even a quick answer may not reach the listener before request() has returned.
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(http.inFlight(), 1u);
    ASSERT_TRUE(loop.pumpUntil([&] { return !events.empty(); }, [&] { http.wait(20); }));
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
    EXPECT_FALSE(events[0].isError);
    EXPECT_EQ(events[0].status, 200);
    EXPECT_EQ(events[0].response, "world");
    // The event carries the url as it was asked for, query included.
    EXPECT_EQ(events[0].url, url("/hello?x=1"));
    EXPECT_EQ(http.inFlight(), 0u);
    // curl adds an Accept header by itself, so the client has to switch it off.
    EXPECT_FALSE(seen[0].hasAccept);
}

TEST_F(HttpTest, PostSendsTheFormBodyAsGiven) {
    server.Post("/created", [](const httplib::Request&, httplib::Response& res) {
        res.status = 201;
        res.set_content("made", "text/plain");
    });
    server.Post("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("nope", "text/plain");
    });
    startServer();
    HttpOptions options;
    // Already percent-encoded. It must arrive byte for byte, without a second round of encoding.
    options.body = "a=1&b=%E3%81%82";
    auto created =
        run([&](HttpListener l) { http.request(url("/created"), "POST", std::move(l), options); });
    EXPECT_FALSE(created.isError);
    EXPECT_EQ(created.status, 201);
    EXPECT_EQ(created.response, "made");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].body, "a=1&b=%E3%81%82");
    EXPECT_EQ(seen[0].contentType, "application/x-www-form-urlencoded");
    EXPECT_FALSE(seen[0].hasExpect);

    options.body = "a=2";
    auto missing =
        run([&](HttpListener l) { http.request(url("/missing"), "POST", std::move(l), options); });
    // A 404 is a completed transfer: the status and body are passed on and isError stays false.
    EXPECT_FALSE(missing.isError);
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.response, "nope");

    // Large enough that curl would otherwise ask for 100-continue and wait for it.
    options.body = std::string(std::size_t{1} << 20 | 1, 'x');
    auto large =
        run([&](HttpListener l) { http.request(url("/created"), "POST", std::move(l), options); });
    EXPECT_FALSE(large.isError);
    // Counted over all three posts.
    EXPECT_EQ(expects, 0);
}

TEST_F(HttpTest, FourTransfersRunAtOnce) {
    std::atomic<int> open{0};
    server.Get("/wait", [&](const httplib::Request&, httplib::Response& res) {
        ++open;
        std::unique_lock lock(mutex);
        // Each handler waits for four to be open at once. A client that ran fewer in parallel
        // would leave them waiting for 5 seconds and then get "alone".
        released.wait_for(lock, std::chrono::seconds(5), [&] { return open >= 4 || release; });
        // The fourth arrival finds the condition met and wakes the three before it.
        released.notify_all();
        res.set_content(open >= 4 ? "all" : "alone", "text/plain");
    });
    startServer();
    std::vector<HttpEvent> events;
    for (int i = 0; i < 4; ++i) {
        http.request(url("/wait"), "GET", [&](const HttpEvent& e) { events.push_back(e); });
    }
    ASSERT_TRUE(loop.pumpUntil([&] { return events.size() == 4; }, [&] { http.wait(20); }));
    for (const auto& e : events) {
        EXPECT_EQ(e.status, 200);
        EXPECT_EQ(e.response, "all");
    }
}

TEST_F(HttpTest, TransportFailuresMapToTheGamesCodes) {
    server.Get("/silent",
               [&](const httplib::Request&, httplib::Response& res) { holdUntilReleased(); });
    server.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
        // Promises 1000 bytes, sends 500 and then breaks off, so the client sees a body that is
        // too short.
        res.set_content_provider(1000, "application/octet-stream",
                                 [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     if (offset > 0) return false;
                                     sink.write(std::string(500, 'c').data(), 500);
                                     return true;
                                 });
    });
    // Sends its length ahead, so the cap of 1024 can be applied before the body is read.
    server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(2048, 'b'), "text/plain");
    });
    // Chunked, so no length is known ahead and the cap has to be applied to the bytes as they
    // arrive: four pieces of 512 pass 1024 on the third.
    server.Get("/bigchunked", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain",
                                         [](std::size_t offset, httplib::DataSink& sink) {
                                             if (offset >= 2048) {
                                                 sink.done();
                                             } else {
                                                 sink.write(std::string(512, 'b').data(), 512);
                                             }
                                             return true;
                                         });
    });
    // A server must not be able to lead the client to a local file.
    server.Get("/tofile", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("file:///etc/passwd");
    });
    server.Get("/loop",
               [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    // /hop/n takes n redirects to land, which lets the tests find the exact limit.
    server.Get(R"(/hop/(\d))", [](const httplib::Request& req, httplib::Response& res) {
        int n = std::stoi(req.matches[1]);
        if (n == 0) {
            res.set_content("landed", "text/plain");
        } else {
            res.set_redirect("/hop/" + std::to_string(n - 1));
        }
    });
    startServer();

    // Five redirects are followed. Six, in the table below, are one too many.
    auto hops = get(url("/hop/5"));
    EXPECT_EQ(hops.status, 200);
    EXPECT_EQ(hops.response, "landed");

    HttpOptions quick;
    // Far shorter than the 10 seconds the handler may hold, so the client's timeout is what ends
    // it.
    quick.timeoutMs = 300;
    auto timedOut = get(url("/silent"), quick);
    EXPECT_TRUE(timedOut.isError);
    EXPECT_EQ(timedOut.status, kStatusTimedOut);

    auto offline = get("http://127.0.0.1:" + std::to_string(closedPort()) + "/x?token=secret");
    EXPECT_TRUE(offline.isError);
    EXPECT_EQ(offline.status, kStatusOffline);
    // The error text may not repeat the query, which can hold a token.
    EXPECT_EQ(offline.response.find("secret"), std::string::npos);

    HttpOptions capped;
    capped.maxBytes = 1024;
    struct Case {
        std::string url;
        HttpOptions options;
    };
    // Different causes, one code: a body cut short, two over the cap, a scheme that is not
    // accepted, a redirect to such a scheme and too many redirects.
    for (const auto& c : std::vector<Case>{{url("/cut"), {}},
                                           {url("/big"), capped},
                                           {url("/bigchunked"), capped},
                                           {"ftp://127.0.0.1/x", {}},
                                           {url("/tofile"), {}},
                                           {url("/hop/6"), {}},
                                           {url("/loop"), {}}}) {
        auto e = get(c.url, c.options);
        EXPECT_TRUE(e.isError) << c.url;
        EXPECT_EQ(e.status, kStatusFailed) << c.url;
        EXPECT_FALSE(e.response.empty());
    }
    // An unsupported method is reported through the listener like other failures and is not
    // thrown.
    auto unsupported = run([&](HttpListener l) { http.request(url("/big"), "PUT", std::move(l)); });
    EXPECT_EQ(unsupported.status, kStatusFailed);
}

// A key and a certificate signed with that same key, so no authority vouches for it.
struct SelfSigned {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    SelfSigned() {
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), 0);
        // Valid for an hour from now, so that expiry is not what gets it refused.
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Naming itself as issuer is what makes it self-signed.
        X509_set_issuer_name(cert, name);
        // Signing comes last, because the signature covers the fields set above.
        X509_sign(cert, key, EVP_sha256());
    }
    ~SelfSigned() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

TEST_F(HttpTest, SelfSignedCertificateIsRefused) {
    // Declared before the server so that the key and certificate outlive it.
    SelfSigned identity;
    httplib::SSLServer tls(identity.cert, identity.key);
    ASSERT_TRUE(tls.is_valid());
    std::atomic<int> served{0};
    tls.Get("/x", [&](const httplib::Request&, httplib::Response& res) {
        ++served;
        res.set_content("secret", "text/plain");
    });
    int tlsPort = tls.bind_to_any_port("127.0.0.1");
    std::thread t([&] { tls.listen_after_bind(); });
    waitUntilRunning(tls);
    auto e = get("https://127.0.0.1:" + std::to_string(tlsPort) + "/x");
    // The thread must be joined before it goes out of scope, or the program would be terminated.
    tls.stop();
    t.join();
    EXPECT_TRUE(e.isError);
    EXPECT_EQ(e.status, kStatusFailed);
    // The handler never ran, so the client gave up before it sent a request.
    EXPECT_EQ(served, 0);
}

TEST_F(HttpTest, DownloadsLandWhole) {
    // The length is given because the data starts and ends with a zero byte: 2 + 7 + 2 = 11.
    const std::string bytes("\x00\x01payload\xff\x00", 11);
    server.Get("/x.bin", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(bytes, "application/octet-stream");
    });
    server.Get("/y.bin", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("gone", "text/plain");
    });
    server.Get("/z.bin", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(1000, "application/octet-stream",
                                 [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     if (offset > 0) return false;
                                     sink.write(std::string(500, 'z').data(), 500);
                                     return true;
                                 });
    });
    server.Post("/post.bin", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("posted", "application/octet-stream");
    });
    startServer();
    auto download = [&](const std::string& path, const std::string& name,
                        std::string_view method = "GET") {
        return run([&](HttpListener l) {
            http.download(url(path), method, std::move(l), {}, name, BaseDir::Caches);
        });
    };

    // The folder d does not exist yet, so the download has to make it.
    auto ok = download("/x.bin", "d/x.bin");
    EXPECT_FALSE(ok.isError);
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.fileName, "d/x.bin");
    EXPECT_EQ(ok.base, BaseDir::Caches);
    EXPECT_EQ(files.readFile(BaseDir::Caches, "d/x.bin"), bytes);

    // Content that a failed download must leave alone.
    ASSERT_TRUE(files.writeFile(BaseDir::Caches, "d/y.bin", "old bytes"));
    auto missing = download("/y.bin", "d/y.bin");
    EXPECT_FALSE(missing.isError);
    EXPECT_EQ(missing.status, 404);
    // The body of an error answer goes into the event and not into the file, and no file name is
    // set.
    EXPECT_EQ(missing.response, "gone");
    EXPECT_FALSE(missing.fileName);
    EXPECT_EQ(files.readFile(BaseDir::Caches, "d/y.bin"), "old bytes");

    auto cut = download("/z.bin", "d/z.bin");
    EXPECT_TRUE(cut.isError);
    EXPECT_EQ(cut.status, kStatusFailed);
    // Half the body arrived, yet nothing may appear under the final name.
    EXPECT_FALSE(files.exists(BaseDir::Caches, "d/z.bin"));

    auto posted = download("/post.bin", "p/post.bin", "POST");
    EXPECT_EQ(posted.status, 200);
    EXPECT_EQ(files.readFile(BaseDir::Caches, "p/post.bin"), "posted");
    // A POST without a body still has to state its length.
    EXPECT_EQ(seen.back().contentLength, "0");
    // Holds after success, an error status and a broken transfer alike.
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(HttpTest, RefusedDownloadNamesSendNothing) {
    startServer();
    for (std::string name : {"../x", "/etc/x", "a//b", ""}) {
        std::vector<HttpEvent> events;
        http.download(
            url("/x.bin"), "GET", [&](const HttpEvent& e) { events.push_back(e); }, {}, name,
            BaseDir::Caches);
        // The refusal is known at once but still waits for the next frame, so callers see the same
        // order as with real transfers.
        EXPECT_TRUE(events.empty());
        loop.step();
        ASSERT_EQ(events.size(), 1u) << name;
        // A refused name is not a transport error: isError is false and status 0, so the text is
        // what tells the caller.
        EXPECT_FALSE(events[0].isError);
        EXPECT_EQ(events[0].status, 0);
        EXPECT_EQ(events[0].response, "invalid file name");
    }
    std::vector<HttpEvent> events;
    http.download(
        url("/x.bin"), "GET", [&](const HttpEvent& e) { events.push_back(e); }, {}, "x.bin",
        BaseDir::Resource);
    // The name is fine here. It is the resource folder that takes no downloads.
    loop.step();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].response, "invalid file name");
    // Requests are counted before routing, so zero means that none was sent.
    EXPECT_EQ(hits, 0);
    EXPECT_FALSE(fs::exists(dir.path() / "x"));
}

TEST_F(HttpTest, ListenersStartingTransfersAndShutdownWithTransfersRunning) {
    server.Get("/silent",
               [&](const httplib::Request&, httplib::Response&) { holdUntilReleased(); });
    startServer();
    std::vector<int> order;
    // An immediate failure started from inside a listener arrives in a later frame.
    http.download(
        url("/x"), "GET",
        [&](const HttpEvent&) {
            order.push_back(1);
            http.download(
                url("/x"), "GET", [&](const HttpEvent&) { order.push_back(2); }, {}, "..",
                BaseDir::Caches);
        },
        {}, "..", BaseDir::Caches);
    loop.step();
    // The listener has already started the second download, but its event belongs to the next
    // frame. Delivering it in this one could keep a frame from ending if a listener kept retrying.
    EXPECT_EQ(order, std::vector<int>{1});
    loop.step();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));

    bool called = false;
    {
        // A client of its own, destroyed at the end of the block while the server still holds its
        // transfer.
        CurlHttp second(loop, files);
        second.download(
            url("/silent"), "GET", [&](const HttpEvent&) { called = true; }, {}, "s/silent.bin",
            BaseDir::Caches);
        // A few rounds give the transfer time to get under way before the client goes.
        for (int i = 0; i < 5; ++i) {
            second.wait(10);
            loop.step();
        }
    }
    // Anything the destroyed client had left in the loop would be delivered now.
    loop.step();
    EXPECT_FALSE(called);
    // Destroying the client must also clear away the unfinished download's temporary.
    EXPECT_TRUE(leftovers().empty());
}

TEST(NullHttp, EveryTransferEndsOfflineNextFrame) {
    TestLoop loop;
    NullHttp http(loop);
    std::vector<HttpEvent> events;
    std::vector<bool> probes;
    http.request("http://127.0.0.1/x", "GET", [&](const HttpEvent& e) { events.push_back(e); });
    http.download(
        "http://127.0.0.1/y", "GET", [&](const HttpEvent& e) { events.push_back(e); }, {}, "y",
        BaseDir::Caches);
    http.probe("127.0.0.1", 80, 2000, [&](bool r) { probes.push_back(r); });
    // The null client has its answer at once, yet holds it back until the next frame as the real
    // one does.
    EXPECT_TRUE(events.empty());
    loop.step();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].isError);
    EXPECT_EQ(events[0].status, kStatusOffline);
    EXPECT_EQ(events[1].url, "http://127.0.0.1/y");
    // A probe answers with a plain false and adds no event to the two above.
    EXPECT_EQ(probes, std::vector<bool>{false});
}

}  // namespace
}  // namespace platform
