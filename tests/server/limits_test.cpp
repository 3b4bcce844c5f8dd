// Clients that misbehave at the socket: cut and stalled bodies, tricklers and idle connections,
// floods of large requests, and secrets sent in unexpected shapes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <sstream>
#include <thread>

#include "server/http.h"
#include "server/server_fixture.h"

namespace server_test {
namespace {

using Clock = std::chrono::steady_clock;

// Speaks HTTP over plain sockets to stop, stall or trickle a request at a chosen byte, then uses
// the fixture's normal client to see what the server did with it. Cut requests must change nothing
// and leave the same body usable for a retry, and slow connections must not hold up others.
// Further tests send large reports to bound the log's memory and disk use, and look for secrets in
// the log and the database. Times are taken on the steady clock, so a change of system time cannot
// disturb them.
int64_t ms_since(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// A client that speaks HTTP by hand, so that it can stop anywhere.
class RawClient {
  public:
    // A failed connect does not throw; callers check connected() before sending.
    explicit RawClient(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawClient() { close(); }
    // The object owns its descriptor, and a copy would close the same one twice.
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }
    bool send(std::string_view s) {
        while (!s.empty()) {
            // One call may take just part of the text, hence the loop. MSG_NOSIGNAL turns a
            // connection closed by the server into an error return; without it SIGPIPE could end
            // the whole test program.
            ssize_t n = ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            s.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        // Marks the descriptor as gone, so the destructor does nothing after an explicit close.
        fd_ = -1;
    }
    // What arrives until the server closes the connection or `ms` pass; `closed` tells which.
    // With `one_reply`, it stops as soon as one whole reply is in.
    std::string read_all(int ms, bool* closed = nullptr, bool one_reply = false) {
        std::string out;
        auto until = Clock::now() + std::chrono::milliseconds(ms);
        bool eof = false;
        while (!eof && Clock::now() < until && !(one_reply && whole_reply(out))) {
            pollfd p{fd_, POLLIN, 0};
            // Rounding down can give 0, and a deadline that has just passed a negative number,
            // which poll would take as no limit. The clamp to 1 below rules out both.
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now())
                    .count());
            // A timeout or an interrupted wait goes back to the loop condition, which decides
            // whether time is left.
            if (::poll(&p, 1, std::max(left, 1)) <= 0) continue;
            char buf[4096];
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            // 0 is an orderly close and a negative result an error such as a reset; both count as
            // closed.
            if (n <= 0) eof = true;
            if (n > 0) out.append(buf, static_cast<size_t>(n));
        }
        if (closed) *closed = eof;
        return out;
    }

  private:
    // Complete means header, blank line and the promised body. With the blank line at offset 80
    // and a length of 25, 80 + 4 + 25 = 109 bytes are needed. The 16 skips the header name with
    // its colon and space, and stoul stops at the line end. A reply without that header is never
    // seen as complete, so reading goes on until close or timeout.
    static bool whole_reply(const std::string& s) {
        size_t end = s.find("\r\n\r\n");
        size_t len = s.find("Content-Length: ");
        if (end == std::string::npos || len == std::string::npos) return false;
        return s.size() >= end + 4 + std::stoul(s.substr(len + 16));
    }

    int fd_ = -1;
    bool connected_ = false;
};

// The length is given apart from the body, so a test can promise a whole body and send half.
std::string post_head(const std::string& path, size_t length) {
    return "POST " + path +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
           "Content-Length: " +
           std::to_string(length) + "\r\n\r\n";
}

// Helpers that build a purchase body, send half of it and wait for the server to notice. Since the
// sent half already names the token and the action, a server that acted on what had arrived would
// change the account and fail the tests.
class LimitsTest : public ServerTest {
  protected:
    // The token first and padding last, so that half the body still holds a whole request.
    static std::string body_with(const std::string& token, const std::string& rest) {
        return "app_token=" + token + "&" + rest + "&" + encode(common({})) + "&pad=" +
               std::string(300, 'p');
    }
    static std::string level_up(const std::string& token) {
        return body_with(token, "data=" + url_encode(R"([{"action":"buy","code":"PROP_VAROZ_LV"}])"));
    }

    // Waits for the server to log `count` entries (a cut request is logged once it is refused).
    void await_log(size_t count) {
        auto start = Clock::now();
        // Polls every 5 ms for up to five seconds, because a client that has hung up gets no reply
        // to wait for.
        while (server_->log().size() < count && ms_since(start) < 5000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_GE(server_->log().size(), count);
    }

    // Promises the full length, sends half and closes, so the server meets the end of the stream
    // in the middle of the body.
    void send_cut(const std::string& path, const std::string& body) {
        RawClient c(server_->port());
        ASSERT_TRUE(c.connected());
        ASSERT_TRUE(c.send(post_head(path, body.size()) + body.substr(0, body.size() / 2)));
        c.close();
    }
};

TEST_F(LimitsTest, ACutBodyAppliesNothingAndItsRetryAppliesOnce) {
    std::string token = token_for("cut");
    int hearts = user(token)["heart"];
    struct Case {
        const char* path;
        std::string body;
    } cases[] = {
        {"/api/shop/trade/", level_up(token)},
        {"/api/gamestart/", body_with(token, "stage=")},
    };
    for (const auto& c : cases) {
        // The count is taken before the cut request, so that waiting for one more entry finds that
        // request and not an earlier one.
        size_t before = server_->log().size();
        send_cut(c.path, c.body);
        await_log(before + 1);
        json refused = server_->log().back();
        EXPECT_EQ(refused["code"], 400) << c.path;
        // The refused entry shows no fields: nothing from the half body was parsed into the log.
        EXPECT_EQ(refused["fields"], json::object()) << c.path;
        // The game's Retry sends the whole body; a second Retry finds the kept reply.
        Response whole = request("POST", c.path, c.body);
        EXPECT_EQ(whole.code(), 200) << c.path << ": " << whole.body;
        // The text of both replies must be identical, since the second is the kept one.
        EXPECT_EQ(request("POST", c.path, c.body).body, whole.body) << c.path;
    }
    json now = user(token);
    // Three sends per case, one cut and two whole, cost one charge: 3000 - 200 = 2800, and one
    // heart.
    EXPECT_EQ(now["gold"], 2800);
    EXPECT_EQ(now["heart"], hearts - 1);
}

// Runs the same server with a 300 ms limit per request, so that deadline tests finish quickly.
// Other options stay as in the base fixture.
class DeadlineTest : public LimitsTest {
  protected:
    server::Options options() const override {
        server::Options o = LimitsTest::options();
        o.request_deadline_ms = 300;
        return o;
    }
};

TEST_F(DeadlineTest, AStalledBodyIsRefusedAtTheDeadline) {
    std::string token = token_for("stall");
    std::string body = level_up(token);
    RawClient c(server_->port());
    ASSERT_TRUE(c.connected());
    auto start = Clock::now();
    // Half the body goes out and the connection stays open, so the server sees silence and not an
    // end of stream.
    ASSERT_TRUE(c.send(post_head("/api/shop/trade/", body.size()) + body.substr(0, body.size() / 2)));
    bool closed = false;
    std::string reply = c.read_all(3000, &closed);
    // An instant refusal would also produce a 400; the lower bound shows that the server waited.
    // It sits 50 ms under the deadline to allow for timer differences.
    EXPECT_GE(ms_since(start), 250);
    // The connection was closed by the server, so read_all did not just run out its three seconds.
    EXPECT_TRUE(closed);
    // Here the HTTP status is 400 as well, unlike refusals by the game's rules, which come under
    // HTTP 200.
    EXPECT_EQ(reply.rfind("HTTP/1.1 400", 0), 0u) << reply;
    EXPECT_NE(reply.find("\"code\":400"), std::string::npos) << reply;
    EXPECT_EQ(user(token)["gold"], 3000);

    // The same body sent whole is accepted, so the refused attempt was not kept as its answer.
    EXPECT_EQ(request("POST", "/api/shop/trade/", body).code(), 200);
    EXPECT_EQ(user(token)["gold"], 2800);
}

TEST_F(DeadlineTest, HeadersTrickledPastTheDeadlineAreCutOff) {
    RawClient c(server_->port());
    ASSERT_TRUE(c.connected());
    const std::string head = "GET /version HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: ";
    auto start = Clock::now();
    bool closed = false;
    // A byte every 50 ms never trips a per-read timeout; the request's deadline ends it.
    for (size_t i = 0; !closed && ms_since(start) < 3000; ++i) {
        // Once the prepared text is used up, x extends the value of the last header, so the header
        // block never ends. A failed send also means that the server has closed.
        if (!c.send(std::string(1, i < head.size() ? head[i] : 'x'))) break;
        // Serves as the 50 ms pause and as the check for a close.
        c.read_all(50, &closed);
    }
    // The loop would run for 3000 ms by itself, so ending before 2000 shows that the server cut it
    // off.
    EXPECT_LT(ms_since(start), 2000);
    EXPECT_EQ(request("GET", "/version").code(), 200);
}

TEST_F(LimitsTest, SlowAndIdleConnectionsStarveNoOne) {
    // 20 tricklers at a byte a second, 20 connections that never speak and 16 kept alive idle
    // after one request: more than the old pool of 16 workers could hold.
    std::vector<std::unique_ptr<RawClient>> slow, silent, kept;
    for (int i = 0; i < 20; ++i) {
        slow.push_back(std::make_unique<RawClient>(server_->port()));
        silent.push_back(std::make_unique<RawClient>(server_->port()));
    }
    for (int i = 0; i < 16; ++i) {
        kept.push_back(std::make_unique<RawClient>(server_->port()));
        ASSERT_TRUE(kept.back()->send("GET /version HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        // The server keeps this connection open, so reading stops after one whole reply; waiting
        // for a close would cost the full two seconds each time.
        EXPECT_EQ(kept.back()->read_all(2000, nullptr, true).rfind("HTTP/1.1 200", 0), 0u);
    }
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread trickle([&] {
        const std::string head = "POST /api/userinfo/ HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        std::unique_lock lock(m);
        for (size_t i = 0; !done; ++i) {
            // The result is ignored: the server may drop a trickler at its deadline, and the
            // others must go on.
            for (auto& c : slow) c->send(std::string(1, head[i % head.size()]));
            // Waits a second between bytes but wakes at once when done is set, so the join below
            // is quick.
            cv.wait_for(lock, std::chrono::seconds(1), [&] { return done; });
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the tricklers are in hand

    std::string token = token_for("busy");
    std::vector<int64_t> times;
    std::mutex times_mutex;
    std::vector<std::thread> clients;
    for (int t = 0; t < 5; ++t)
        clients.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                auto start = Clock::now();
                Response r = call("userinfo/", token);
                // A failed call counts as 1000000 ms, so it breaks the limit below and cannot pass
                // as a fast one.
                int64_t ms = r.code() == 200 ? ms_since(start) : 1000000;
                std::lock_guard lock(times_mutex);
                times.push_back(ms);
            }
        });
    // The clients finish before done is set, so the tricklers run throughout the measurement.
    for (auto& c : clients) c.join();
    {
        std::lock_guard lock(m);
        // Set under the mutex, so the change cannot fall between the trickler's check and its wait
        // and be missed.
        done = true;
    }
    cv.notify_all();
    trickle.join();
    ASSERT_EQ(times.size(), 50u);
    std::sort(times.begin(), times.end());
    // By nearest rank the 99th percentile of 50 is ceil(49.5) = 50, the last sorted value at index
    // 49. One slow request is therefore enough to fail.
    EXPECT_LT(times[49], 1000) << "p99 of 50 requests";
}

// Reads the second number in the Linux file statm, the resident pages, and multiplies by the page
// size. It covers the whole test process, which includes the server under test.
long resident_bytes() {
    std::ifstream f("/proc/self/statm");
    long pages = 0, resident = 0;
    f >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

TEST_F(LimitsTest, AFloodOfLargeReportsLeavesTheLogSmall) {
    std::string token = token_for("flood");
    auto report = [&](int i, size_t stack_size) {
        // Seven device ids take turns, so the warm-up reports do not all come from one device.
        json env = {{"device_id", "flood-" + std::to_string(i % 7)}};
        return encode({{"app_token", token},
                       {"environment", env.dump()},
                       {"log_message", std::string(stack_size, 'm')}});
    };
    // The message alone is 1024000 bytes; with the other fields it must still fit the limit, or
    // the flood would be refused for size and never reach the log.
    ASSERT_LE(report(0, 1000 * 1024).size(), server::kMaxBody);
    // Every worker's first large request costs it some memory once; that is not growth.
    for (int i = 0; i < 80; ++i)
        ASSERT_EQ(request("POST", "/api/apperrorlog", report(i, 300 * 1024)).code(), 200);
    // Built before the first memory reading, so its own megabyte is not counted as growth.
    const std::string large = report(0, 1000 * 1024);
    long rss = resident_bytes();
    auto file = std::filesystem::file_size(log_path());
    for (int i = 0; i < 200; ++i) ASSERT_EQ(request("POST", "/api/apperrorlog", large).code(), 200);
    // The 200 requests carry about 205 MB in total, against 8 MiB of allowed memory growth.
    EXPECT_LT(resident_bytes() - rss, 8L << 20);
    // 2 MiB over 200 entries leaves about 10 KB for each line in the file.
    EXPECT_LT(std::filesystem::file_size(log_path()) - file, 2u << 20);

    Response remote = request("GET", "/_test/log");
    ASSERT_TRUE(remote.reply.is_array());
    json last = remote.reply.back();
    // Numbering starts at 1 and nothing has been dropped yet, so the last number equals the count:
    // one signup, 80 warm-up and 200 large requests make 281.
    EXPECT_EQ(last["seq"], static_cast<int64_t>(remote.reply.size()));
    const std::string message = last["fields"]["log_message"];
    EXPECT_LT(message.size(), 4096u);
    // 1000 * 1024 = 1024000: the shortened text still tells how long the message was.
    EXPECT_NE(message.find("<cut from 1024000 bytes>"), std::string::npos);
}

TEST(RequestLogTest, KeepsTheLatestEntriesOnly) {
    server::RequestLog log;
    // The 5000 paths of 9000 characters come to 45 MB, so both the number of entries and their
    // length need a bound.
    for (int i = 0; i < 5000; ++i) log.add({{"seq", log.next_seq()}, {"path", std::string(9000, 'x')}});
    auto records = log.records();
    ASSERT_LT(records.size(), 5000u);
    EXPECT_GE(records.size(), 1000u);
    EXPECT_EQ(records.back()["seq"], 5000);
    // The kept entries are the unbroken tail: with 1000 kept, the first would be 4001.
    EXPECT_EQ(records.front()["seq"], 5001 - static_cast<int64_t>(records.size()));
    // The cut applies to the path as well, not just to the fields of a request.
    EXPECT_LT(records.back()["path"].get<std::string>().size(), 4096u);
}

TEST(RedactTest, SecretsInAnySpellingAreHidden) {
    // The spellings cover JSON that breaks off, mixed case with a space before the colon, an
    // escaped underscore and escaped quotes. The last two must stay as they are: a bare token is
    // not a known name, and device_token without a value hides nothing.
    struct Case {
        const char* text;
        const char* shown;
    } cases[] = {
        {R"({"device_token":"abc123","x":1)", R"({"device_token":"<redacted>","x":1)"},
        {R"({"inner":{"App_Token" : "abc123"}, "z")", R"({"inner":{"App_Token" : "<redacted>"}, "z")"},
        {"app%5Ftoken=abc123&next=1", "app%5Ftoken=<redacted>&next=1"},
        {R"({\"facebook_token\":\"abc123\"})", R"({\"facebook_token\":\"<redacted>\"})"},
        {"token=abc123 device_token", "token=abc123 device_token"},
        {"plain text", "plain text"},
    };
    // Compares the whole text, so anything changed beside the secret value fails too.
    for (const auto& c : cases) EXPECT_EQ(server::redact_text(c.text), c.shown) << c.text;

    // Secrets can sit in a field's name as well as its value, and deep inside nested JSON.
    server::Fields fields = {{"app%5Ftoken", "abc123"},
                             {R"({"app_token":"abc123"})", ""},
                             {"environment", R"([{"a":{"b":{"device_token":"abc123"}}}])"},
                             {"note", "nothing"}};
    json shown = server::redact_fields(fields);
    // Searching the full dump covers keys and values alike.
    EXPECT_EQ(shown.dump().find("abc123"), std::string::npos) << shown.dump();
    EXPECT_EQ(shown["note"], "nothing");
}

// A file that cannot be opened gives an empty string, so an absent journal adds nothing to the
// search.
std::string read_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TEST_F(LimitsTest, TokensInOddShapesReachNeitherLogNorDatabase) {
    std::string token = token_for("odd");
    const std::string push = "push-secret-undecodable";
    // The escaped name is not accepted as app_token, so the call has no login and gets 401; its
    // token must still stay out of the log. The JSON body on the next line is treated alike.
    EXPECT_EQ(request("POST", "/api/userinfo/", "app%5Ftoken=" + token).code(), 401);
    EXPECT_EQ(request("POST", "/api/userinfo/", R"({"app_token":")" + token + "\"}").code(), 401);
    // The missing braces make this unparseable, so redaction has to work on the raw text and
    // cannot go by field names.
    std::string broken = R"({"device_id":"odd","device_token":")" + push +
                         R"(","session":{"app_token":")" + token + "\"";  // no closing brace
    EXPECT_EQ(request("POST", "/api/apperrorlog",
                      encode({{"environment", broken},
                              {"log_message", "failed with app_token=" + token}}))
                  .code(),
              200);

    server_->stop();  // the database and its journal are complete on disk
    std::string log = json(server_->log()).dump() + read_bytes(log_path());
    // Recent writes may still be in the write-ahead journal and not in the main file, so both are
    // searched.
    std::string db = read_bytes(db_path()) + read_bytes(db_path() + "-wal");
    // Without this check the searches below would also pass if the report had never been stored.
    EXPECT_NE(db.find(R"("device_token":"<redacted>")"), std::string::npos);  // it was stored
    for (const std::string& secret : {token, push}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
        EXPECT_EQ(db.find(secret), std::string::npos) << secret;
    }
}

}  // namespace
}  // namespace server_test
