/*
 * Answers the game's HTTP requests on the loopback address. start loads the catalogue, opens the
 * store, binds the port and runs the listener on its own thread. The handlers it registers lead to
 * serve, which reads the fields, keeps a log record and passes the request on to the test
 * controls, the API calls or the site's files. API calls run one at a time under db_mutex, each
 * inside a store transaction that also keeps replies for repeated requests. stop wakes delayed
 * requests, joins the listener and only then closes the store.
 */
#include "server/game_server.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <sstream>
#include <thread>

#include "server/calls.h"
#include "server/connections.h"
#include "server/png.h"

namespace server {

namespace {

// Kept above kMaxBody so that the POST reader in start meets its own limit first: a body between
// the two is drained and gets the server's own 413 reply, not the library's.
constexpr size_t kPayloadHardLimit = 8 * kMaxBody;
constexpr size_t kEnvironmentMax = 8 * 1024;
constexpr size_t kErrorMessageMax = 64 * 1024;

enum Method { kGet, kPost, kOther };

// How much of a POST body arrived.
enum class Body { kWhole, kIncomplete, kTooLarge };

// One API call. serve_api reads these flags, so a new call needs only a row in kCalls and a
// function.
struct CallDef {
    // What follows "/api/", compared exactly, trailing slash included.
    const char* path;
    // Used in the log, as a fault target and as part of the key of kept replies, so two calls that
    // change accounts must not share one.
    const char* name;
    Method method;
    // The call needs an app_token that belongs to an account, otherwise it is refused with 401
    // before it runs.
    bool token;
    // On success the account is saved and the reply is kept, so the same body sent again gets that
    // reply instead of a second run.
    bool changes;
    // Null sends the request to Impl::apperror, which needs the log record as well as the fields.
    Reply (*run)(Call&);
};

// Two rows share the name "personalRank", so a fault aimed at that name hits whichever is called
// first; aim at the path to pick one. Neither changes the account, so no kept replies can mix.
const CallDef kCalls[] = {
    {"signup/", "signup", kPost, false, false, call_signup},
    {"userinfo/", "userInfo", kPost, true, false, call_userinfo},
    {"gamestart/", "gamestart", kPost, true, true, call_gamestart},
    {"gameend/", "gameend", kPost, true, true, call_gameend},
    {"inventory/chest", "chestitem", kPost, true, true, call_chest_item},
    {"inventory/trash", "itemthrow", kPost, true, true, call_item_throw},
    {"shop/trade/", "trade", kPost, true, true, call_trade},
    {"rank/group/", "groupRank", kPost, true, false, call_group_rank},
    {"rank/personal/", "personalRank", kPost, true, false, call_personal_rank},
    {"rank/group/detail/", "personalRank", kPost, true, false, call_group_detail},
    {"message/getheart/", "receiveHeart", kPost, true, true, call_receive_heart},
    {"message/getheartall/", "receiveHeartAll", kPost, true, true, call_receive_heart_all},
    {"message/sendheart/", "sendHeart", kPost, true, true, call_send_heart},
    {"message/list/", "messageList", kPost, true, false, call_message_list},
    {"facebook/inviteMessage/", "inviteMessage", kPost, true, true, call_invite},
    {"facebook/postMessage/", "post", kPost, true, true, call_post},
    {"setpushtoken/", "registPushToken", kPost, true, true, call_push_token},
    {"apperrorlog", "apperror", kPost, false, false, nullptr},
    {"gamedata2/", "gamedata", kGet, false, false, call_gamedata},
};

const char* kJson = "application/json; charset=utf-8";

// The result is used to look up texts, so a missing or different language falls back to English.
std::string language(const Fields& fields) {
    auto it = fields.find("ui_language");
    if (it != fields.end() && (it->second == "en" || it->second == "ko" || it->second == "ja"))
        return it->second;
    return "en";
}

std::string content_type(const std::string& path) {
    auto ends = [&](const char* ext) {
        std::string e = ext;
        // The size test comes first because the subtraction would wrap for a path shorter than the
        // extension. Case counts: "a.PNG" is sent as a plain byte stream.
        return path.size() >= e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0;
    };
    if (ends(".png")) return "image/png";
    if (ends(".wav")) return "audio/wav";
    if (ends(".mp3")) return "audio/mpeg";
    if (ends(".json")) return kJson;
    return "application/octet-stream";
}

int port_of(const sockaddr_storage& ss) {
    if (ss.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(ss).sin_port);
    if (ss.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(ss).sin6_port);
    // No real port is negative, so a socket of another family, such as a Unix one, cannot match in
    // cut_connection.
    return -1;
}

// httplib hides the connection's socket; find it by its two ports and cut it, so the client
// sees the connection close without any reply.
void cut_connection(int server_port, int remote_port) {
    // Descriptors 0 to 2 are the standard streams. The cap keeps the scan short where the system
    // allows a huge number of open files.
    long max_fd = std::min<long>(sysconf(_SC_OPEN_MAX), 65536);
    for (int fd = 3; fd < max_fd; ++fd) {
        sockaddr_storage peer{}, local{};
        socklen_t plen = sizeof peer, llen = sizeof local;
        // Fails for closed descriptors, plain files and the listening socket, which has no peer;
        // those are passed over.
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &plen) != 0) continue;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &llen) != 0) continue;
        // Both ports must fit, each on its own side. For a client on port 50123 and a server on
        // 8080, the server's socket has peer 50123 and local 8080; the client's own socket, if it
        // lives in this process, has them the other way round and is left alone. The socket is
        // shut down but not closed, because the descriptor still belongs to the library.
        if (port_of(peer) == remote_port && port_of(local) == server_port) {
            ::shutdown(fd, SHUT_RDWR);
            return;
        }
    }
}

std::string read_file(const std::filesystem::path& path, bool& ok) {
    std::ifstream f(path, std::ios::binary);
    // Tells whether the file could be opened, so an empty file gives an empty string with ok true.
    ok = static_cast<bool>(f);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

}  // namespace

void FaultSwitches::add(Fault f) {
    std::lock_guard lock(mutex_);
    // A fault therefore fires at least once, even if added with a count of 0.
    if (f.count < 1) f.count = 1;
    faults_.push_back(std::move(f));
}

void FaultSwitches::clear() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

// Uses up one count of the oldest fault whose target is among the names. A fault with count 2 is
// returned twice and is gone after the second time. The names are the different spellings of one
// request, so a test may aim at any of them.
std::optional<Fault> FaultSwitches::take(const std::vector<std::string>& names) {
    std::lock_guard lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        // Left for take_no_token, which looks at the kind alone and ignores the target.
        if (it->kind == "no_token") continue;
        if (std::find(names.begin(), names.end(), it->target) == names.end()) continue;
        // Copied before the erase below, which destroys the entry.
        Fault f = *it;
        if (--it->count <= 0) faults_.erase(it);
        return f;
    }
    return std::nullopt;
}

size_t FaultSwitches::pending() const {
    std::lock_guard lock(mutex_);
    // Counts faults, not the times they will still fire: one fault with count 3 gives 1.
    return faults_.size();
}

bool FaultSwitches::take_no_token() {
    std::lock_guard lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->kind != "no_token") continue;
        if (--it->count <= 0) faults_.erase(it);
        return true;
    }
    return false;
}

// All state of the server. Handlers run on several worker threads at once, so what they share is
// atomic, has its own mutex here, or is left unchanged while the server listens.
struct GameServer::Impl {
    Options opt;
    Catalogue cat;
    Store store;
    GuardedServer svr;
    std::thread thread;
    int port = 0;
    std::string error;
    std::mutex db_mutex;  // one request at a time touches the database
    // Milliseconds added to the system clock by now(). Atomic because a test may set it while
    // requests read it.
    std::atomic<int64_t> clock_offset{0};
    std::atomic<int> in_flight{0};
    RequestLog log;
    FaultSwitches faults;
    // Guards the three dates below, which replace the catalogue's own in version_info while they
    // are set.
    std::mutex version_mutex;
    std::optional<std::string> request_date, resource_date, facebook_date;
    // Guards stopping, which wait() watches through stop_cv.
    std::mutex stop_mutex;
    std::condition_variable stop_cv;
    bool stopping = false;
    // Read and written by start and stop alone, without a lock, so those two must not be called at
    // the same time.
    bool running = false;

    int64_t now() const {
        using namespace std::chrono;
        // Milliseconds since 1970, shifted for tests: an offset of 86400000 puts the game one day
        // ahead. Delays made by wait() do not follow the offset.
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() +
               clock_offset.load();
    }

    void wait(int64_t ms) {
        std::unique_lock lock(stop_mutex);
        // Ends early when the server stops. The condition is checked before sleeping and after
        // each wake-up, so a stop that came first is not missed and a stray wake-up does not cut
        // the delay short.
        stop_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping; });
    }

    std::string message(const std::string& lang, const std::string& key,
                        const std::map<std::string, std::string>& params = {}) const {
        return cat.text(lang, key, params);
    }

    static void send_json(httplib::Response& res, int status, const json& body) {
        res.status = status;
        res.set_content(dump(body), kJson);
    }

    // The code in the body is separate from the HTTP status: a refused API call is sent with
    // status 200 and, say, code 400, so callers choose both.
    static json envelope(int code, const json& data, const std::string& message) {
        return {{"code", code}, {"data", data}, {"message", message}};
    }

    json version_info() {
        std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
        // Held until the reply is built, so that a date set by a test cannot change halfway. The
        // mutex is not recursive: a caller must not hold it already.
        std::lock_guard lock(version_mutex);
        json facebook = cat.facebook();
        if (facebook_date) facebook["date"] = *facebook_date;
        json list = cat.resource_list();
        return {
            {"request", {{"date", request_date.value_or(cat.catalogue_digest())}, {"url", url}}},
            {"resource",
             {{"date", resource_date.value_or(cat.resource_digest())},
              {"url", url},
              {"list", list}}},
            {"build", cat.build()},
            {"facebook", facebook}};
    }

    void serve(const httplib::Request& req, httplib::Response& res, Body body = Body::kWhole);
    void serve_site(const std::string& method, const std::string& path, const Fields& fields,
                    int remote_port, httplib::Response& res, json& record);
    void serve_api(Method method, const std::string& sub, const std::string& body,
                   const Fields& fields, const httplib::Request& req, httplib::Response& res,
                   json& record);
    void serve_test(const std::string& method, const std::string& path, const std::string& body,
                    httplib::Response& res);
    Reply apperror(const Fields& fields, json& record, int64_t t);
};

// Handles one request from arrival to log record. Test controls leave early and are not logged;
// every other path that returns normally calls finish once.
void GameServer::Impl::serve(const httplib::Request& req, httplib::Response& res, Body body) {
    // Counts the request for as long as serve runs. The destructor lowers the count on every way
    // out, exceptions included. arrival is the count on entry with this request included: with two
    // already running it is 3.
    struct InFlight {
        std::atomic<int>& n;
        int arrival;
        explicit InFlight(std::atomic<int>& c) : n(c), arrival(++c) {}
        ~InFlight() { --n; }
    } guard(in_flight);

    std::string target = req.target;
    size_t q = target.find('?');
    std::string raw_path = target.substr(0, q);
    std::string query = q == std::string::npos ? "" : target.substr(q + 1);
    // Compared before decoding, so only the literal prefix reaches the test controls; a
    // percent-encoded spelling goes on as an ordinary path.
    bool control = raw_path.rfind("/_test/", 0) == 0;

    // Nothing of a cut, stalled or oversized body is applied, and no reply is kept for it: the
    // game's Retry then sends the whole body as the first and only one.
    auto refuse_body = [&] {
        // The status tells the two cases apart while the code in the body is 400 for both. The
        // status is also what the log records.
        int status = body == Body::kTooLarge ? 413 : 400;
        send_json(res, status, envelope(400, nullptr, message("en", "server_invalid_request")));
        return status;
    };
    if (control && body != Body::kWhole) {
        refuse_body();
        return;
    }
    if (control) {
        if (!opt.test_control) {
            send_json(res, 404, envelope(400, nullptr, message("en", "server_not_found")));
            return;
        }
        serve_test(req.method, raw_path, req.body, res);
        return;
    }

    // The sequence number and time are taken on arrival but the record is added at the end, so a
    // slow request can appear in the log after later ones with higher numbers.
    json record = {{"seq", log.next_seq()}, {"t", now()},      {"method", req.method},
                   {"path", raw_path},      {"call", ""},      {"fields", json::object()},
                   {"fid", nullptr},        {"code", 0},       {"in_flight", guard.arrival},
                   {"fault", nullptr},      {"replay", false}, {"rate_limited", false}};
    auto finish = [&](int code) {
        record["code"] = code;
        log.add(record);
    };

    if (body != Body::kWhole) {
        finish(refuse_body());
        return;
    }
    // Looks at the path as it was sent, before the decoding below.
    if (unsafe_request_path(raw_path)) {
        send_json(res, 404, envelope(400, nullptr, message("en", "server_not_found")));
        finish(404);
        return;
    }
    std::string path = form_decode(raw_path, false);

    Fields fields;
    bool is_post = req.method == "POST";
    // A POST takes its fields from the body and every other method from the query. The query's
    // length is limited for a POST too, although it is not parsed.
    if ((is_post && req.body.size() > kMaxBody) || query.size() > kMaxBody ||
        !parse_form(is_post ? req.body : query, fields)) {
        send_json(res, 200, envelope(400, nullptr, message("en", "server_invalid_request")));
        finish(400);
        return;
    }
    // Only the log gets the redacted copy; the handlers below receive the original fields, since
    // they need the token to find the account.
    record["fields"] = redact_fields(fields);

    if (path.rfind("/api/", 0) == 0) {
        Method m = req.method == "GET" ? kGet : is_post ? kPost : kOther;
        // Strips the five characters of "/api/", so "/api/gamestart/" is looked up as
        // "gamestart/".
        serve_api(m, path.substr(5), req.body, fields, req, res, record);
    } else {
        serve_site(req.method, path, fields, req.remote_port, res, record);
    }
    finish(record["code"].get<int>());
}

// Answers everything outside the API without touching the store, so it takes no database lock and
// goes on while an API call runs. It leaves its result in record["code"] for serve to log.
void GameServer::Impl::serve_site(const std::string& method, const std::string& path,
                                  const Fields& fields, int remote_port, httplib::Response& res,
                                  json& record) {
    const std::string lang = language(fields);
    std::string name = path.size() > 1 ? path.substr(1) : path;
    // Both spellings are offered, so a fault for "version" or "/version" hits the same request.
    if (auto f = faults.take({name, path})) {
        record["fault"] = f->kind;
        if (f->kind == "delay") {
            // A delay only postpones the normal answer that follows; the other kinds handled here
            // replace it.
            wait(f->delay_ms);
        } else if (f->kind == "drop") {
            record["code"] = 0;
            cut_connection(port, remote_port);
            return;
        } else if (f->kind == "code") {
            send_json(res, 200, envelope(f->code, f->data, f->message));
            record["code"] = f->code;
            return;
        } else if (f->kind == "body") {
            res.status = f->code;
            res.set_content(f->message, "text/plain");
            record["code"] = f->code;
            return;
        }
    }
    auto not_found = [&] {
        send_json(res, 404, envelope(400, nullptr, message(lang, "server_not_found")));
        record["code"] = 404;
    };
    auto wrong_method = [&] {
        send_json(res, 405, envelope(400, nullptr, message(lang, "server_method")));
        record["code"] = 405;
    };
    if (path == "/version") {
        record["call"] = "version";
        if (method != "GET") return wrong_method();
        send_json(res, 200, envelope(200, version_info(), ""));
        record["code"] = 200;
        return;
    }
    const std::string data_prefix = "/data/gamedata/" + cat.build_folder() + "/";
    if (path.rfind(data_prefix, 0) == 0) {
        std::string rest = path.substr(data_prefix.size());
        // The texts and code files come first, so a resource with one of these names could not be
        // reached.
        if (rest == "language") {
            record["call"] = "localization";
            if (method != "GET") return wrong_method();
            send_json(res, 200, cat.text_table());
            record["code"] = 200;
            return;
        }
        if (rest.rfind("code/", 0) == 0) {
            record["call"] = "code";
            if (method != "GET") return wrong_method();
            const json* file = cat.code_file(rest.substr(5));
            if (!file) return not_found();
            send_json(res, 200, *file);
            record["code"] = 200;
            return;
        }
        record["call"] = "resource";
        if (method != "GET" && method != "POST") return wrong_method();
        auto file = cat.resource_file(rest);
        if (!file) return not_found();
        bool ok = false;
        // The file is read on each request, so one that can no longer be opened gives 404.
        std::string bytes = read_file(*file, ok);
        if (!ok) return not_found();
        res.status = 200;
        res.set_content(bytes, content_type(rest).c_str());
        record["code"] = 200;
        return;
    }
    if (path.rfind("/picture/", 0) == 0) {
        record["call"] = "picture";
        std::string file = path.substr(9);
        const std::string ext = ".png";
        // Refuses a bare ".png" and keeps the subtractions from wrapping on shorter names.
        if (file.size() <= ext.size() || file.compare(file.size() - 4, 4, ext) != 0)
            return not_found();
        std::string id = file.substr(0, file.size() - 4);
        bool valid = !id.empty() && id.size() <= 64;
        for (char c : id)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') valid = false;
        // An id is 1 to 64 letters, digits, "_" or "-". The picture is made from the id alone,
        // without asking the store whether such an account exists.
        if (!valid) return not_found();
        if (method != "GET") return wrong_method();
        res.status = 200;
        res.set_content(picture_png(id), "image/png");
        record["code"] = 200;
        return;
    }
    not_found();
}

// Stores a crash report sent by the game. It asks for no valid token and answers ok even when it
// stores nothing. It runs inside serve_api's lock and transaction, which the store calls here rely
// on.
Reply GameServer::Impl::apperror(const Fields& fields, json& record, int64_t t) {
    auto field = [&](const char* k) {
        auto it = fields.find(k);
        return it == fields.end() ? std::string() : it->second;
    };
    json environment = parse_json(field("environment"));
    // Reports without a readable device id share this name, and so share one rate limit.
    std::string device = "unknown";
    if (environment.is_object() && environment.contains("device_id") &&
        environment["device_id"].is_string())
        device = environment["device_id"].get<std::string>();
    if (!environment.is_discarded()) redact_json(environment);
    // Stays 0 when the token is missing or belongs to no account; the report is then stored
    // without an owner.
    int64_t fid = 0;
    std::string token = field("app_token");
    if (!token.empty())
        if (auto a = store.by_token(sha256_hex(token))) fid = a->fid;
    if (fid) record["fid"] = fid;
    int64_t interval = cat.tuning().apperror_interval_seconds * 1000;
    // One report per device and interval: with an interval of 60 seconds, a report at 100000 ms is
    // dropped if the device has one since 40000 ms.
    if (store.apperror_since(device, t - interval)) {
        record["rate_limited"] = true;
        return ok();
    }
    // Kept without any token, whether or not the record decodes.
    std::string env_text =
        environment.is_discarded() ? redact_text(field("environment")) : dump(environment);
    std::string msg = redact_text(field("log_message"));
    // Redaction comes before the cut, because a token cut in half might no longer be recognised.
    // The clean-up comes after it, because a cut at a byte count can split a UTF-8 character.
    store.apperror_put(device, fid, t, utf8_sanitize(env_text.substr(0, kEnvironmentMax)),
                       utf8_sanitize(msg.substr(0, kErrorMessageMax)));
    return ok();
}

// Runs one API call: finds its row, applies a test fault, then does the token check, the replay
// check, the call itself and the save under one lock and in one transaction. Once a call gets that
// far, the HTTP status is 200 even for a refusal, and the outcome is the code in the body.
void GameServer::Impl::serve_api(Method method, const std::string& sub, const std::string& body,
                                 const Fields& fields, const httplib::Request& req,
                                 httplib::Response& res, json& record) {
    const std::string lang = language(fields);
    const CallDef* def = nullptr;
    for (const auto& c : kCalls)
        if (sub == c.path) def = &c;
    if (!def) {
        send_json(res, 404, envelope(400, nullptr, message(lang, "server_not_found")));
        record["code"] = 404;
        return;
    }
    record["call"] = def->name;
    if (method != def->method) {
        send_json(res, 405, envelope(400, nullptr, message(lang, "server_method")));
        record["code"] = 405;
        return;
    }

    bool drop = false;
    if (auto f = faults.take({def->name, def->path, "api/" + std::string(def->path),
                              "/api/" + std::string(def->path)})) {
        record["fault"] = f->kind;
        if (f->kind == "delay") {
            wait(f->delay_ms);  // outside the database lock: other requests go on
        } else if (f->kind == "drop") {
            // Only noted here: the call still runs and is committed, and the connection is cut at
            // the end. The game then sees a lost reply, and its retry finds the kept one.
            drop = true;
        } else if (f->kind == "code") {
            send_json(res, 200, envelope(f->code, f->data, f->message));
            record["code"] = f->code;
            return;
        } else if (f->kind == "body") {
            res.status = f->code;
            res.set_content(f->message, "text/plain");
            record["code"] = f->code;
            return;
        }
    }

    auto answer = [&](const Reply& r) {
        json e = envelope(r.code, r.data, r.code == 200 ? "" : message(lang, r.key, r.params));
        return dump(e);
    };
    std::string reply_text;
    int code = 200;
    {
        // Held until the commit, so no other call can read the account between the load and the
        // save, and two copies of one request cannot both miss the kept reply.
        std::lock_guard lock(db_mutex);
        // The clock is read once, after any wait for the lock, so every step of the call sees the
        // same time.
        Context ctx{cat, store, now(), port};
        try {
            store.begin();
            std::optional<Account> account;
            Reply r;
            bool replayed = false;
            std::string digest;
            if (def->token) {
                auto it = fields.find("app_token");
                if (it != fields.end() && !it->second.empty())
                    account = store.by_token(sha256_hex(it->second));
                if (!account) r = refuse(401, "server_session");
            }
            if (account) record["fid"] = account->fid;
            if (r.code == 200 && account && def->changes) {
                // Taken over the raw body, so a repeat must match byte for byte; a changed field
                // or field order counts as a new request.
                digest = sha256_hex(body);
                // With replay_seconds at 600, replies kept during the last 600000 ms count.
                int64_t since = ctx.now - cat.tuning().replay_seconds * 1000;
                if (auto stored = store.replay_find(account->fid, def->name, digest, since)) {
                    // The kept text is sent back unchanged. It is parsed only to get its code for
                    // the log.
                    reply_text = *stored;
                    replayed = true;
                    json parsed = parse_json(reply_text);
                    code = parsed.is_object() ? parsed.value("code", 400) : 400;
                    record["replay"] = true;
                }
            }
            if (!replayed) {
                if (r.code == 200) {
                    if (def->run) {
                        // The call gets a pointer to the local copy and changes it in place.
                        // Nothing of that reaches the store until the save below. A call that
                        // needs no token gets null.
                        Call call{ctx, fields, account ? &*account : nullptr};
                        r = def->run(call);
                    } else {
                        r = apperror(fields, record, ctx.now);
                    }
                }
                // Tested last, so that only a successful signup uses up the fault. The account
                // exists all the same; just the reply lacks its token.
                if (r.code == 200 && std::string(def->name) == "signup" && faults.take_no_token()) {
                    r.data.erase("app_token");
                    record["fault"] = "no_token";
                }
                if (r.fid) record["fid"] = r.fid;
                code = r.code;
                reply_text = answer(r);
                if (code == 200) {
                    if (account && def->changes) store.save(*account);
                } else {
                    // Undoes what the call wrote to the store before it refused. A new transaction
                    // is opened because the commit below needs one to end.
                    store.rollback();
                    store.begin();
                }
                // Only what was applied is kept: a refusal changed nothing, so running the same
                // body again is harmless and sees the account as it is now.
                if (!digest.empty() && code == 200)
                    store.replay_put(account->fid, def->name, digest, reply_text, ctx.now);
            }
            store.commit();
        } catch (const std::exception&) {
            // Nothing of a failed call stays, its kept reply included, so the game may send it
            // again. The reply gives a general error, not the exception's text.
            store.rollback();
            code = 400;
            reply_text = answer(refuse(400, "server_error"));
        }
    }
    record["code"] = code;
    if (drop) {
        cut_connection(port, req.remote_port);
        return;
    }
    res.status = 200;
    res.set_content(reply_text, kJson);
}

// The test controls, reached only when opt.test_control is set. Each takes a JSON object and
// changes the running server directly; their requests do not appear in the log they serve.
void GameServer::Impl::serve_test(const std::string& method, const std::string& path,
                                  const std::string& body, httplib::Response& res) {
    // An empty body counts as an empty object, so controls without arguments can be called bare.
    json args = body.empty() ? json::object() : parse_json(body);
    if (!args.is_object()) {
        send_json(res, 200, envelope(400, nullptr, "body must be a JSON object"));
        return;
    }
    auto text_or_null = [&](const char* key) -> std::optional<std::string> {
        if (args.contains(key) && args[key].is_string()) return args[key].get<std::string>();
        return std::nullopt;
    };
    static const char* known[] = {"/_test/log", "/_test/fault", "/_test/clock", "/_test/version",
                                  "/_test/reset", "/_test/account"};
    // Tested before the method, so an unknown path gives 404 and a known path with the wrong
    // method gives 405.
    if (std::find(std::begin(known), std::end(known), path) == std::end(known)) {
        send_json(res, 404, envelope(400, nullptr, "unknown test control"));
        return;
    }
    if (path == "/_test/log" && method == "GET") {
        send_json(res, 200, json(log.records()));
        return;
    }
    if (method != "POST") {
        send_json(res, 405, envelope(400, nullptr, "method not allowed"));
        return;
    }
    auto text = [&](const char* key) {
        return args.contains(key) && args[key].is_string() ? args[key].get<std::string>()
                                                           : std::string();
    };
    // A value that is not a whole number or is above max gives the fallback, without an error.
    auto number = [&](const char* key, int64_t fallback, int64_t max) {
        return args.contains(key) ? whole_number(args[key], max).value_or(fallback) : fallback;
    };
    if (path == "/_test/fault") {
        Fault f;
        f.target = text("target");
        f.kind = text("kind");
        if (f.kind != "delay" && f.kind != "drop" && f.kind != "code" && f.kind != "no_token" &&
            f.kind != "body") {
            send_json(res, 200, envelope(400, nullptr, "unknown fault kind"));
            return;
        }
        f.count = static_cast<int>(number("count", 1, 1000000));
        // "ms" wins over "delay_ms", and without either the delay is 0: with ms 50 and delay_ms
        // 200 the result is 50.
        f.delay_ms = number("ms", number("delay_ms", 0, 3600000), 3600000);
        f.code = static_cast<int>(number("code", 400, 999));
        f.message = text("message");
        f.data = args.contains("data") ? args["data"] : json();
        faults.add(f);
    } else if (path == "/_test/clock") {
        if (!args.contains("offset_ms") || !args["offset_ms"].is_number_integer()) {
            send_json(res, 200, envelope(400, nullptr, "offset_ms must be a whole number"));
            return;
        }
        clock_offset = args["offset_ms"].get<int64_t>();
    } else if (path == "/_test/version") {
        std::lock_guard lock(version_mutex);
        // A date left out keeps its present override; only the reset control takes overrides away.
        if (auto d = text_or_null("request")) request_date = d;
        if (auto d = text_or_null("resource")) resource_date = d;
        if (auto d = text_or_null("facebook")) facebook_date = d;
    } else if (path == "/_test/account") {
        // Sets what a test cannot earn quickly: gold, level and bought weapon places of the
        // account of `fid`, or of the guest of `device_id`.
        std::lock_guard lock(db_mutex);
        std::optional<Account> a;
        // If "fid" is present, "device_id" is not looked at, even when the fid is unusable.
        if (args.contains("fid")) {
            if (auto fid = whole_number(args["fid"])) a = store.by_fid(*fid);
        } else if (auto device = text_or_null("device_id")) {
            a = store.by_key("guest:" + *device);
        }
        if (!a) {
            send_json(res, 200, envelope(400, nullptr, "no such account"));
            return;
        }
        if (args.contains("gold")) {
            if (!args["gold"].is_number() || args["gold"].get<double>() < 0) {
                send_json(res, 200, envelope(400, nullptr, "gold must be a number, not below 0"));
                return;
            }
            a->gold = args["gold"].get<double>();
        }
        // A missing or out-of-range level or places keeps the account's present value, whereas bad
        // gold has already refused the whole request before anything was saved.
        a->level = number("level", a->level, Catalogue::kMaxLevel);
        a->places = number("places", a->places, 1000);
        store.begin();
        store.save(*a);
        store.commit();
    } else if (path == "/_test/reset") {
        faults.clear();
        clock_offset = 0;
        log.clear();
        {
            // Released before db_mutex is taken, so the two are not held together here and no lock
            // order has to be kept.
            std::lock_guard lock(version_mutex);
            request_date.reset(), resource_date.reset(), facebook_date.reset();
        }
        std::lock_guard lock(db_mutex);
        store.reset();
    } else {
        send_json(res, 404, envelope(400, nullptr, "unknown test control"));
        return;
    }
    send_json(res, 200, envelope(200, json::object(), ""));
}

GameServer::GameServer(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->opt = std::move(options);
    // Copied to the atomic that now() reads, so later changes do not touch the options. Files and
    // ports wait for start.
    impl_->clock_offset = impl_->opt.clock_offset_ms;
}

GameServer::~GameServer() {
    // Must finish before impl_ goes away, because the listener thread and the handlers hold
    // references to it.
    stop();
}

const std::string& GameServer::error() const {
    return impl_->error;
}
int GameServer::port() const {
    return impl_->port;
}
std::vector<nlohmann::json> GameServer::log() const {
    return impl_->log.records();
}
FaultSwitches& GameServer::faults() {
    return impl_->faults;
}
void GameServer::set_clock_offset(int64_t ms) {
    impl_->clock_offset = ms;
}

// Returns true at once if already running; on failure returns false with the reason in error().
// The port is bound last, so no client can connect before the catalogue and the store are ready.
bool GameServer::start() {
    Impl& s = *impl_;
    if (s.running) return true;
    // Each worker thread has its own heap; a fixed threshold sends the megabyte buffers of large
    // requests straight back to the system instead of leaving them in every worker's heap.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    if (!s.cat.load(s.opt.data_dir, s.error, s.opt.resource_dir)) return false;
    if (!s.store.open(s.opt.db_path, s.error)) return false;
    if (!s.opt.log_path.empty()) {
        if (!std::ofstream(s.opt.log_path, std::ios::app)) {
            s.error = "cannot write the log file " + s.opt.log_path;
            return false;
        }
        s.log.open_file(s.opt.log_path);
    }

    // At least 1 ms, whatever the options say.
    s.svr.request_deadline = std::chrono::milliseconds(std::max<int64_t>(1, s.opt.request_deadline_ms));
    s.svr.set_payload_max_length(kPayloadHardLimit);
    auto handler = [&s](const httplib::Request& req, httplib::Response& res) { s.serve(req, res); };
    // One pattern takes every path, as serve does the routing. The other methods are registered
    // too, so that they get the server's own JSON refusal and a log record.
    s.svr.Get(".*", handler);
    // POST bodies are read here rather than by the library, which answers 413 to any form body
    // over 8 KiB: crash reports and long trade lists are larger.
    s.svr.Post(".*", [&s](const httplib::Request& req, httplib::Response& res,
                          const httplib::ContentReader& read) {
        // The request is const and its body has not been read yet, so a copy is filled and handed
        // to serve.
        httplib::Request full = req;
        bool has_length = req.has_header("Content-Length");
        uint64_t declared = has_length ? req.get_header_value<uint64_t>("Content-Length") : 0;
        // A length declared above the limit is known before the first byte, so none of that body
        // is stored. Without a Content-Length, as with a chunked body, only the running total in
        // the reader decides.
        bool over = has_length && declared > kMaxBody;
        bool whole = read([&](const char* data, size_t len) {
            if (over || full.body.size() + len > kMaxBody) {
                // Drained rather than cut off, so that the refusal reaches the client.
                over = true;
                full.body.clear();
                return true;
            }
            full.body.append(data, len);
            return true;
        });
        Body body = Body::kWhole;
        if (over) {
            body = Body::kTooLarge;
        } else if (!whole || (has_length && full.body.size() != declared)) {
            body = Body::kIncomplete;
        }
        if (body != Body::kWhole) {
            full.body.clear();
            // The header tells the client, and close_after_reply makes the server do it. Otherwise
            // leftover bytes of this body could be read as the next request.
            res.set_header("Connection", "close");
            close_after_reply();
        }
        s.serve(full, res, body);
    });
    s.svr.Put(".*", handler);
    s.svr.Delete(".*", handler);
    s.svr.Patch(".*", handler);
    s.svr.Options(".*", handler);
    s.svr.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // Replies from serve already have a body and stay as they are; this fills only the empty
        // ones the library makes itself.
        if (res.body.empty()) res.set_content(dump(Impl::envelope(400, nullptr, "")), kJson);
    });
    // For exceptions that leave serve. Standard exceptions inside an API call's transaction are
    // caught in serve_api, which has to roll back first.
    s.svr.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            res.status = 200;
            res.set_content(dump(Impl::envelope(400, nullptr, "server_error")), kJson);
        });

    if (s.opt.port == 0) {
        // The system picks a free port. s.port must be set before the listener thread starts,
        // because version_info and cut_connection read it without a lock.
        s.port = s.svr.bind_to_any_port("127.0.0.1");
        if (s.port <= 0) {
            s.error = "cannot bind 127.0.0.1 to a free port";
            return false;
        }
    } else {
        if (!s.svr.bind_to_port("127.0.0.1", s.opt.port)) {
            s.error = "cannot bind 127.0.0.1:" + std::to_string(s.opt.port) + " (is it in use?)";
            return false;
        }
        s.port = s.opt.port;
    }
    {
        std::lock_guard lock(s.stop_mutex);
        // Cleared for a start after a stop; otherwise each delay fault would end at once.
        s.stopping = false;
    }
    s.thread = std::thread([&s] { s.svr.listen_after_bind(); });
    // Polls every millisecond, for about 5 seconds at most, until the listener runs.
    for (int i = 0; i < 5000 && !s.svr.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    s.running = true;
    return true;
}

// The order matters. Delayed requests are woken first, since a delay can last an hour and its
// worker would hold up the join. The store is closed after the join, when the listener has ended
// and no handler needs it any more.
void GameServer::stop() {
    Impl& s = *impl_;
    if (!s.running) return;
    {
        std::lock_guard lock(s.stop_mutex);
        s.stopping = true;
    }
    s.stop_cv.notify_all();
    s.svr.stop();
    if (s.thread.joinable()) s.thread.join();
    s.store.close();
    s.running = false;
}

}  // namespace server
