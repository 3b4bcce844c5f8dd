// The local game server under load, on loopback: rounds of play from 50 and 200 concurrent
// clients (a new connection per request, and kept alive), other clients' requests while 20
// slow clients trickle a byte a second, and one social gameend among 10, 200 and 1,000
// accounts.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/calls.h"
#include "server/game_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using json = nlohmann::json;
namespace fs = std::filesystem;

// Owns a new directory under /tmp and deletes it with all its contents when it goes out of scope,
// so it has to outlive whatever keeps files open inside it.
struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp writes the chosen name over the six X's, so the template has to be a writable
        // array rather than a pointer to a literal.
        char tmpl[] = "/tmp/varoz-server-bench-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() {
        // The error_code overload reports a failed removal instead of throwing; an exception
        // leaving a destructor would end the program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Percent-encodes each byte outside the URL unreserved set, so an '&' or '=' inside a value cannot
// split the form body: {"a" becomes %7B%22a%22, and a space becomes %20.
std::string escape(const std::string& s) {
    std::string out;
    // Room for the percent sign, two hex digits and the terminating null.
    char buf[4];
    // The bytes are read as unsigned because isalnum is undefined for negative values, and a
    // sign-extended 0xE9 would format as FFFFFFE9 and be cut to %FF.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

// The fixed fields come first, so every further field can be joined with a plain '&'. Only values
// are escaped; keys must already be URL-safe.
std::string form(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out = "os_seed=1798389983&app_build=1.2.1&ui_language=en&platform_name=Linux"
                      "&app_flag=0001";
    for (const auto& [k, v] : fields) out += "&" + k + "=" + escape(v);
    return out;
}

// libcurl may call this several times for one reply, so it appends. Returning anything but the
// full byte count would make libcurl abort the transfer.
size_t collect(char* p, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(p, size * n);
    return size * n;
}

// One client's libcurl handle, kept alive or opening a connection per request.
class Client {
  public:
    // The curl handle keeps the address of body_ and the header list pointer, so a Client must
    // stay where it was built and not be copied.
    Client(std::string base, bool keep_alive) : base_(std::move(base)), easy_(curl_easy_init()) {
        // An empty Expect header stops libcurl from sending "Expect: 100-continue" with larger
        // posts, where waiting for the interim answer would add to the measured latency.
        headers_ = curl_slist_append(nullptr, "Expect:");
        // Many clients run in threads of one process, where libcurl must not use signals for its
        // timeouts.
        curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
        // A request that hangs ends as a transport failure after 30 seconds, so the thread running
        // it can still be joined.
        curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, 30000L);
        curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &body_);
        if (!keep_alive) {
            // The first option ignores any cached connection and the second closes the new one
            // after use; together they give one TCP connection per request.
            curl_easy_setopt(easy_, CURLOPT_FRESH_CONNECT, 1L);
            curl_easy_setopt(easy_, CURLOPT_FORBID_REUSE, 1L);
        }
    }
    ~Client() {
        curl_slist_free_all(headers_);
        curl_easy_cleanup(easy_);
    }
    // The reply's JSON (discarded on a transport failure) and how long it took.
    json post(const std::string& path, const std::string& body, int64_t* us = nullptr) {
        // collect only appends, so text left from the previous reply would spoil the next parse.
        body_.clear();
        std::string url = base_ + path;
        curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
        // libcurl does not copy the post fields; body has to stay alive until curl_easy_perform
        // returns, which the caller's reference ensures.
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        auto start = Clock::now();
        CURLcode rc = curl_easy_perform(easy_);
        // The clock stops before the reply is parsed, so the latency covers connecting and
        // transfer but not the JSON work here.
        if (us)
            *us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start)
                      .count();
        if (rc != CURLE_OK) return json(json::value_t::discarded);
        // With exceptions off, malformed JSON also comes back as a discarded value, so callers
        // need one check for both kinds of failure.
        return json::parse(body_, nullptr, false);
    }

  private:
    std::string base_;
    CURL* easy_;
    curl_slist* headers_;
    std::string body_;
};

// A started server with its own database. dir is declared before server, so it is destroyed after
// it and the files outlast the server object.
struct Running {
    TempDir dir;
    std::unique_ptr<server::GameServer> server;
    Running() {
        server = std::make_unique<server::GameServer>(server::Options{
            VAROZ_SERVER_DATA_DIR, (dir.path / "server.sqlite").string(), 0, true, ""});
        if (!server->start()) throw std::runtime_error(server->error());
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(server->port()); }
};

// The game report that both the load test and BM_SocialGameEnd send. Its score and gold repeat the
// separate "score" and "gold" fields of those calls, so change them together.
const std::string kReport = json{{"play",
                                  {{"totalscore", "1200"},
                                   {"score", "1000"},
                                   {"acquiregold", "150"},
                                   {"playtime", 61},
                                   {"maxcombo", "12"},
                                   {"lastwave", "20"}}},
                                 {"items", json::array()},
                                 {"monsters", {{"kill", {{"zombiestandard", 10}}}}}}
                                .dump();

// Takes a copy because it sorts. The index is p times the count, rounded down and capped at the
// last element: 50 samples at 0.99 give 49, which is the largest one.
int64_t percentile(std::vector<int64_t> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// Every client a social account, all friends of one another; one round is the eight calls of
// a game between two lobby visits.
void BM_ServerRounds(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    const bool keep_alive = state.range(1) != 0;
    Running run;
    std::vector<std::string> tokens(clients);
    std::vector<int64_t> fids(clients);
    {
        // Sign-ups run one after another on a single connection, before any timing. The sequence
        // matters: fids[i] is worked out from i, so account i must be the i-th created.
        Client setup(run.base(), true);
        for (int i = 0; i < clients; ++i) {
            json r = setup.post("/api/signup/",
                                form({{"device_id", "bench-" + std::to_string(i)},
                                      {"device_name", "bench"},
                                      {"network_type", "wifi"},
                                      {"device_token", "push-" + std::to_string(i)},
                                      {"facebook_token", "local:social" + std::to_string(i)},
                                      {"facebook_expiration", "2099"}}));
            // Each level is tested before the next is indexed, since indexing a non-object JSON
            // value by key throws. A discarded reply already fails the first test.
            if (!r.is_object() || !r["data"].is_object() || !r["data"]["app_token"].is_string()) {
                state.SkipWithError(("signup failed: " + r.dump()).c_str());
                return;
            }
            tokens[i] = r["data"]["app_token"];
            fids[i] = 2000001 + i;  // a fresh database numbers its accounts from here
        }
    }
    // Collects latencies over all iterations: 50 clients, 8 calls and 3 iterations give 1200
    // samples for the percentiles.
    std::vector<int64_t> times;
    std::mutex times_mutex;
    int64_t requests = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        std::vector<std::thread> threads;
        std::atomic<int64_t> sent{0};
        // Each thread copies i, which changes as the loop goes on; the other captures are
        // references and hold because all threads are joined within the iteration.
        for (int i = 0; i < clients; ++i)
            threads.emplace_back([&, i] {
                Client c(run.base(), keep_alive);
                const std::string& t = tokens[i];
                // The clients form a ring, so each account is sent one heart per round: of 50
                // clients, number 49 sends to number 0.
                const std::string friend_fid = std::to_string(fids[(i + 1) % clients]);
                // calls[k] holds the fields for paths[k], so both arrays must keep the same order
                // and length.
                std::vector<std::pair<std::string, std::string>> calls[] = {
                    {{"app_token", t}},
                    {{"app_token", t}, {"data", R"([{"action":"buy","code":"PROP_VAROZ_LV"}])"}},
                    {{"app_token", t}},
                    {{"app_token", t}, {"score", "1000"}, {"gold", "150"}, {"data", kReport}},
                    {{"app_token", t}, {"friend_fid", friend_fid}},
                    {{"app_token", t}},
                    {{"app_token", t}, {"message_no", "1"}},
                    {{"app_token", t}, {"type", "first"}},
                };
                const char* paths[] = {"/api/userinfo/",      "/api/shop/trade/",
                                       "/api/gamestart/",     "/api/gameend/",
                                       "/api/message/sendheart/", "/api/message/list/",
                                       "/api/message/getheart/",  "/api/inventory/chest"};
                std::vector<int64_t> mine;
                for (size_t k = 0; k < std::size(paths); ++k) {
                    int64_t us = 0;
                    json r = c.post(paths[k], form(calls[k]), &us);
                    // A failed request counts as 60 seconds, twice the client's timeout, so
                    // failures push the percentiles up instead of dropping out.
                    mine.push_back(r.is_discarded() ? 60000000 : us);
                    ++sent;
                }
                // Each thread merges its latencies once at the end, which keeps the lock out of
                // the requests being timed.
                std::lock_guard lock(times_mutex);
                times.insert(times.end(), mine.begin(), mine.end());
            });
        for (auto& t : threads) t.join();
        // The work happens in other threads, so the iteration's time is set by hand, from before
        // the first thread starts until the last is joined.
        state.SetIterationTime(
            std::chrono::duration<double>(Clock::now() - start).count());
        requests += sent;
    }
    state.counters["requests_per_s"] =
        benchmark::Counter(static_cast<double>(requests), benchmark::Counter::kIsRate);
    state.counters["p50_ms"] = static_cast<double>(percentile(times, 0.50)) / 1000.0;
    state.counters["p99_ms"] = static_cast<double>(percentile(times, 0.99)) / 1000.0;
}
BENCHMARK(BM_ServerRounds)
    ->ArgsProduct({{50, 200}, {0, 1}})
    ->ArgNames({"clients", "keep_alive"})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Others' requests while 20 connections trickle their headers a byte a second.
void BM_ServerBesideSlowClients(benchmark::State& state) {
    Running run;
    std::vector<int> slow;
    for (int i = 0; i < 20; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(run.server->port()));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) slow.push_back(fd);
    }
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    // Sends one byte to every slow connection, then sleeps up to a second with the lock released.
    // Once the header text runs out, the index stays on its last character, a space, so the blank
    // line that ends the headers never comes and the requests stay incomplete.
    std::thread trickle([&] {
        const std::string head = "POST /api/userinfo/ HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: ";
        std::unique_lock lock(m);
        for (size_t i = 0; !done; ++i) {
            // MSG_NOSIGNAL turns a send to a connection the server has closed into an error
            // return; otherwise SIGPIPE could end the benchmark.
            for (int fd : slow) ::send(fd, &head[std::min(i, head.size() - 1)], 1, MSG_NOSIGNAL);
            cv.wait_for(lock, std::chrono::seconds(1), [&] { return done; });
        }
    });
    // Gives the trickle thread time to send its first bytes before other requests start.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Without keep-alive, each measured request needs a connection of its own beside the slow
    // ones.
    Client c(run.base(), false);
    json r = c.post("/api/signup/", form({{"device_id", "beside"}, {"facebook_token", "n/a"}}));
    const std::string token = r["data"]["app_token"];
    std::vector<int64_t> times;
    for (auto _ : state) {
        int64_t us = 0;
        json reply = c.post("/api/userinfo/", form({{"app_token", token}}), &us);
        times.push_back(reply.is_discarded() ? 60000000 : us);
    }
    {
        // Setting done under the mutex keeps the wake-up from falling between the thread's check
        // and its sleep, which would delay the join by up to a second.
        std::lock_guard lock(m);
        done = true;
    }
    cv.notify_all();
    // The thread must be finished before the descriptors are closed, or it could write to closed
    // or reused ones.
    trickle.join();
    for (int fd : slow) ::close(fd);
    state.counters["p99_ms"] = static_cast<double>(percentile(times, 0.99)) / 1000.0;
}
BENCHMARK(BM_ServerBesideSlowClients)->Iterations(50)->Unit(benchmark::kMillisecond);

// One social gameend, as the server runs it under its database lock, among `accounts` accounts
// of which `social` are social (friends of one another, the player among them).
void BM_SocialGameEnd(benchmark::State& state) {
    TempDir dir;
    server::Catalogue cat;
    server::Store store;
    std::string error;
    if (!cat.load(VAROZ_SERVER_DATA_DIR, error) ||
        !store.open((dir.path / "server.sqlite").string(), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    int64_t player = 0;
    // One transaction spans the whole fill, so up to 1000 accounts are not committed one by one.
    store.begin();
    for (int64_t i = 0; i < state.range(0); ++i) {
        server::Account a;
        // The last state.range(1) accounts are social: with 200 and 10, indexes 190 to 199. player
        // ends as the last account created, so it is among them.
        a.kind = i >= state.range(0) - state.range(1) ? "social" : "guest";
        a.login_key = "local:bench-" + std::to_string(i);
        a.name = std::to_string(i);
        a.played = i % 2 == 0;
        server::record_score(a, 100 * i, now);
        for (int w = 0; w < 5; ++w) a.weapons["W" + std::to_string(w)] = {{"code", "weapon"}};
        store.create(a);
        player = a.fid;
    }
    store.commit();
    server::Fields fields = {{"score", "1000"}, {"gold", "150"}, {"data", kReport}};
    for (auto _ : state) {
        // Every iteration ends in a rollback, so the save is part of the measured work but each
        // game end meets the same database.
        store.begin();
        server::Context ctx{cat, store, now, 9000};
        // The account is read anew each time, so the previous call's changes in memory do not
        // carry over. game_open is set by hand because no gamestart runs here.
        auto a = store.by_fid(player);
        a->game_open = true;
        server::Call call{ctx, fields, &*a};
        server::Reply r = server::call_gameend(call);
        if (r.code != 200) state.SkipWithError("gameend was refused");
        store.save(*a);
        store.rollback();
        benchmark::DoNotOptimize(r);
    }
}
// The first three rows grow the accounts while the social ones stay at 10; the last grows the
// social ones to 1000, which separates the two costs.
BENCHMARK(BM_SocialGameEnd)
    ->Args({10, 10})
    ->Args({200, 10})
    ->Args({1000, 10})
    ->Args({1000, 1000})
    ->ArgNames({"accounts", "social"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
