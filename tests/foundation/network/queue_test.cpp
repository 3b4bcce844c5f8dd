// Queues, transport failures, reply decoding and the form encoding, against the local server.
#include <fstream>

#include "foundation/preference.h"
#include "network_fixture.h"

namespace ntest {
namespace {

using foundation::TempPreference;

class QueueTest : public NetworkTest {};

TEST_F(QueueTest, FiveRequestsKeepFourOpenAndTheFifthFollowsTheFirstReply) {
    signIn();
    // Four uses for five calls: the first four replies are held back so that the full queue can be
    // observed, and the fifth is answered without delay.
    fault("userInfo", "delay", 4, 300);
    std::vector<Heard> heard;
    // Sampled inside the listener, because the queue's length at that moment cannot be recovered
    // after pump returns.
    std::vector<std::size_t> waitingWhenHeard;
    for (int i = 0; i < 5; ++i)
        network::userInfo([&](foundation::NotifyEvent& e) {
            heard.push_back({e.name, e.phase, e.message, e.code.value_or(-1), e.data, {}});
            waitingWhenHeard.push_back(network::RequestQueue().waiting());
        });
    EXPECT_EQ(http->inFlight(), 0u);  // nothing goes out inside the calls
    // A single frame moves requests from the queue to the transport: of five, four open and one
    // waits.
    docs.harness.step();
    EXPECT_EQ(http->inFlight(), 4u);
    EXPECT_EQ(network::RequestQueue().open(), 4);
    EXPECT_EQ(network::RequestQueue().waiting(), 1u);

    ASSERT_TRUE(pump([&] { return heard.size() == 5; }));
    // Extra frames give a duplicate reply the chance to show up before the count is checked again.
    settle();
    EXPECT_EQ(heard.size(), 5u);  // each once
    // The fifth had left the queue before the first listener ran.
    EXPECT_EQ(waitingWhenHeard.front(), 0u);
    auto log = logOf("userInfo");
    ASSERT_EQ(log.size(), 5u);
    // The highest in_flight count the server logged shows the limit from the other end of the
    // connection, independent of the client's own counters.
    int most = 0;
    for (const auto& e : log) most = std::max(most, e["in_flight"].get<int>());
    EXPECT_EQ(most, 4);
}

// Requests and downloads have separate limits of four. With a shared limit the transport would
// hold four exchanges here and not 4 + 4 = 8.
TEST_F(QueueTest, FourRequestsAndFourDownloadsAreOpenTogether) {
    signIn();
    const std::string chime = "data/gamedata/121/resource/sound/server_chime.wav";
    fault("userInfo", "delay", 4, 300);
    // The fault target for a static file is its path without the leading slash, which is added
    // back when the download address is built.
    fault(chime, "delay", 4, 300);
    int replies = 0, downloads = 0;
    for (int i = 0; i < 4; ++i) {
        network::userInfo([&](foundation::NotifyEvent&) { ++replies; });
        network::file(
            base() + "/" + chime,
            [&](const network::DownloadEvent& e) { downloads += e.code == 200; },
            "chime" + std::to_string(i) + ".wav", std::nullopt, true);
    }
    docs.harness.step();
    EXPECT_EQ(network::RequestQueue().open(), 4);
    EXPECT_EQ(network::DownloadQueue().open(), 4);
    EXPECT_EQ(http->inFlight(), 8u);
    ASSERT_TRUE(pump([&] { return replies == 4 && downloads == 4; }));
}

TEST_F(QueueTest, CancelledWhileQueuedIsNeverIssued) {
    signIn();
    // Four delayed calls take up every open place, so the two calls after them are certain to be
    // still queued when one is cancelled.
    fault("userInfo", "delay", 4, 200);
    std::vector<Heard> heard;
    for (int i = 0; i < 4; ++i) network::userInfo(recorder(heard));
    auto skipped = network::registPushToken(recorder(heard), "skipped-token");
    auto next = network::messageList(recorder(heard));
    skipped->cancel();
    EXPECT_TRUE(skipped->isCancel());
    // Four userInfo replies and one messageList make five; the cancelled call adds none. The
    // settle that follows would let an unwanted sixth arrive.
    ASSERT_TRUE(pump([&] { return heard.size() == 5; }));
    settle();
    EXPECT_TRUE(logOf("registPushToken").empty());
    EXPECT_EQ(logOf("messageList").size(), 1u);
    ASSERT_EQ(heard.size(), 5u);
    EXPECT_EQ(std::count_if(heard.begin(), heard.end(),
                            [](const Heard& h) { return h.phase == "messagelist"; }),
              1);
}

TEST_F(QueueTest, CancelledWhileOpenDropsTheReplyButNotItsTransportAlert) {
    signIn();
    // A marker: if the cancelled reply were still processed, the record in it would replace this
    // name.
    TempPreference.set("info", "user_name", "before");
    fault("userInfo", "delay", 1, 200);
    std::vector<Heard> heard;
    auto open = network::userInfo(recorder(heard));
    docs.harness.step();
    ASSERT_EQ(network::RequestQueue().open(), 1);
    open->cancel();
    // The listener stays silent after a cancel, so the server's log is the only sign that the
    // request was really handled.
    ASSERT_TRUE(pump([&] { return logOf("userInfo").size() == 1; }));
    settle();
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(TempPreference.get("info", "user_name", ""), "before");
    EXPECT_EQ(network::RequestQueue().open(), 0);

    // Two uses, so the first retry is cut off as well and retryUntil has to answer a second alert
    // before the reply gets through.
    fault("userInfo", "drop", 2);
    auto dropped = network::userInfo(recorder(heard));
    docs.harness.step();
    dropped->cancel();
    ASSERT_TRUE(pump([&] { return !openAlerts().empty(); }));
    EXPECT_EQ(openAlerts()[0].buttons, (std::vector<std::string>{"Retry", "Exit"}));
    // The retry runs under a handle nobody holds, so its reply reaches the listener.
    ASSERT_TRUE(retryUntil([&] { return heard.size() == 1; }));
    EXPECT_EQ(heard[0].code, 200);
}

// One way to break the transport: arrange arms the fault on the running test, and text is the
// alert message the player should then see.
struct TransportCase {
    const char* what;
    std::function<void(NetworkTest&)> arrange;
    const char* text;
};

TEST_F(QueueTest, TransportFailuresOfferRetryAndExit) {
    signIn();
    network::Services limits;
    // The 400 ms limit runs out well before the 3000 ms delay. That delay is armed for one use
    // only, so the retry is answered in time.
    limits.requestLimits.timeoutMs = 400;
    // Installing again replaces the services set up by SetUp; install fills in the transport and
    // system pointers itself.
    install(limits);
    const std::vector<TransportCase> cases = {
        {"reply slower than the timeout",
         [](NetworkTest& t) { t.fault("userInfo", "delay", 1, 3000); },
         "the request timeout, please check the state of the network."},
        {"connection killed mid-reply", [](NetworkTest& t) { t.fault("userInfo", "drop", 2); },
         "Oops, something went wrong. Please try again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange(*this);
        std::vector<Heard> heard;
        network::userInfo(recorder(heard));
        ASSERT_TRUE(pump([&] { return !openAlerts().empty(); }));
        auto a = openAlerts().back();
        EXPECT_EQ(a.title, "Network error");
        EXPECT_EQ(a.message, c.text);
        EXPECT_EQ(a.buttons, (std::vector<std::string>{"Retry", "Exit"}));
        // Frames keep running with the alert unanswered, so a listener called too early would be
        // caught here.
        settle(10);
        EXPECT_TRUE(heard.empty());  // a transport failure never reaches the listener
        ASSERT_TRUE(retryUntil([&] { return heard.size() == 1; }));
        settle();
        EXPECT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].code, 200);
        // No alert may be left for the next case, whose wait ends as soon as any alert is open.
        EXPECT_TRUE(openAlerts().empty());
    }
}

TEST_F(QueueTest, EveryDroppedReplyAsksThePlayerAndEverySendArrivesOnce) {
    signIn();
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        fault("userInfo", "drop", 1);
        // The log grows across all runs, so each run counts from its own starting point.
        const size_t before = logOf("userInfo").size();
        std::vector<Heard> heard;
        network::userInfo(recorder(heard));
        ASSERT_TRUE(pump([&] { return !openAlerts().empty(); }));
        EXPECT_EQ(openAlerts().back().buttons, (std::vector<std::string>{"Retry", "Exit"}));
        // The server logs a dropped request once it has cut the connection.
        ASSERT_TRUE(pump([&] { return logOf("userInfo").size() > before; }));
        settle();
        // One entry and no more while the alert is up: nothing, libcurl included, has sent the
        // request again before the player answered.
        EXPECT_EQ(logOf("userInfo").size(), before + 1);
        alerts().answer(1);
        ASSERT_TRUE(pump([&] { return heard.size() == 1; }));
        settle();
        EXPECT_EQ(heard[0].code, 200);
        // The dropped send and the one retry make two entries per run.
        EXPECT_EQ(logOf("userInfo").size(), before + 2);
        EXPECT_TRUE(openAlerts().empty());
    }
}

TEST_F(QueueTest, RetrySendsTheSameExchangeAfterWhatWasQueuedSince) {
    signIn();
    // With two uses, the resend caused by the dismissal is dropped too, and retryUntil answers the
    // alert that follows.
    fault("trade", "drop", 2);
    std::vector<Heard> heard;
    network::trade(recorder(heard), {{"buy", "PROP_VAROZ_LV", nullptr}}, "nil");
    ASSERT_TRUE(pump([&] { return !openAlerts().empty(); }));
    // Called while the trade's alert is still open. Its reply comes first, which shows that an
    // unanswered failure does not block new calls.
    network::messageList(recorder(heard));
    ASSERT_TRUE(pump([&] { return heard.size() == 1; }));
    alerts().dismiss();  // a dismissal retries
    ASSERT_TRUE(retryUntil([&] { return heard.size() == 2; }));
    settle();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].phase, "messagelist");
    EXPECT_EQ(heard[1].phase, "trade");
    auto log = server->log();
    auto trades = logOf("trade");
    ASSERT_GE(trades.size(), 2u);
    // Each attempt must carry the same method and fields as the first, so that a retry repeats the
    // trade and does not build a new one.
    for (const auto& t : trades) {
        EXPECT_EQ(t["method"], trades[0]["method"]);
        EXPECT_EQ(t["fields"], trades[0]["fields"]);
    }
    EXPECT_EQ(trades.back()["code"], 200);
    // seq orders entries across different calls, so this places the successful trade after the
    // messageList request.
    EXPECT_GT(trades.back()["seq"], logOf("messageList")[0]["seq"]);
}

// Three delayed userInfo calls and one messageList fill the four places, and post waits. The drop
// frees a place, yet the counts stay at three open and one waiting until the alert is answered.
// Then all 3 + 1 + 1 = 5 replies arrive.
TEST_F(QueueTest, AFailureStartsNothingThatWaitsUntilItIsAnswered) {
    signIn();
    fault("userInfo", "delay", 3, 400);
    fault("messageList", "drop", 2);
    std::vector<Heard> heard;
    for (int i = 0; i < 3; ++i) network::userInfo(recorder(heard));
    network::messageList(recorder(heard));
    network::post(recorder(heard));
    ASSERT_TRUE(pump([&] { return !openAlerts().empty(); }));
    EXPECT_EQ(network::RequestQueue().waiting(), 1u);
    EXPECT_EQ(network::RequestQueue().open(), 3);
    ASSERT_TRUE(retryUntil([&] { return heard.size() == 5; }));
}

TEST_F(QueueTest, RefusedConnectionAndExit) {
    signIn();
    // Stopped after the sign-in, so the next connection is refused outright, which has a different
    // message from a timeout or a cut reply.
    server->stop();
    std::vector<Heard> heard;
    network::userInfo(recorder(heard));
    ASSERT_TRUE(pump([&] { return !openAlerts().empty(); }));
    EXPECT_EQ(openAlerts()[0].message, "the internet connection appears to be offline.");
    auto preference = docs.path(".preference");
    // Removed first, so that finding the file again proves that choosing Exit wrote the
    // preferences before quitting.
    std::filesystem::remove(preference);
    // Button 2 is Exit.
    alerts().answer(2);
    settle(3);
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(std::filesystem::exists(preference));
    EXPECT_TRUE(heard.empty());
}

TEST_F(QueueTest, TransportTitlesFollowTheLanguage) {
    server->stop();
    // Only the title is translated; the button labels are expected in English for both languages.
    for (auto [lang, title] : {std::pair{"ko", "네트워크 오류"}, {"ja", "ネットワークエラー"}}) {
        foundation::SharedPreference.set("language", lang);
        network::messageList(nullptr);
        ASSERT_TRUE(pump([&] { return !openAlerts().empty(); }));
        EXPECT_EQ(openAlerts()[0].title, title);
        EXPECT_EQ(openAlerts()[0].buttons, (std::vector<std::string>{"Retry", "Exit"}));
        network::reset();
        // An alert left open here would be read as the next language's, because the check looks at
        // the first open one.
        alerts().answer(1);
        settle(3);
    }
    // The language is a shared setting, so it is put back to the value other tests expect in
    // ui_language.
    foundation::SharedPreference.set("language", "en");
}

// ---- replies ----

struct ReplyCase {
    const char* what;
    // A fault with an empty kind means that none is armed and the server answers normally.
    server::Fault fault;
    int code;
    json data;
    std::string message;
    std::string title;  // "" for no alert
    std::string alertText;
};

TEST_F(QueueTest, RepliesDecodeIntoCodeDataAndMessage) {
    signIn();
    // Stands in for both data and message when the body is not a JSON object, whether it is plain
    // text, a list or 5000 nested brackets.
    const std::string invalid = "Is the type of response that is not valid.";
    const std::string notice = base() + "/x";
    // A missing or unusable code counts as 400, but the other fields survive:
    // {"data":1,"message":"m"} gives code 400, data 1 and message "m". The text "200" is read as
    // the number 200, and a message that is not text becomes empty. The 401 case comes last
    // because its OK quits.
    const std::vector<ReplyCase> cases = {
        {"success", server::Fault{}, 200, nullptr, "", "", ""},
        {"not JSON", makeFault("trade", "body", 1, 0, 200, "hello"), 400, invalid, invalid,
         "Network error", invalid},
        {"no code", makeFault("trade", "body", 1, 0, 200, R"({"data":1,"message":"m"})"), 400, 1,
         "m", "Network error", "m"},
        {"a list", makeFault("trade", "body", 1, 0, 200, "[1,2]"), 400, invalid, invalid,
         "Network error", invalid},
        {"code as a table",
         makeFault("trade", "body", 1, 0, 200, R"({"code":{"a":1},"message":"t"})"), 400, nullptr,
         "t", "Network error", "t"},
        {"numeric text code", makeFault("trade", "body", 1, 0, 200, R"({"code":"200","data":5})"),
         200, 5, "", "", ""},
        {"message not text", makeFault("trade", "body", 1, 0, 200, R"({"code":400,"message":[1]})"),
         400, nullptr, "", "Network error", ""},
        {"deep nesting",
         makeFault("trade", "body", 1, 0, 200, std::string(5000, '[') + std::string(5000, ']')),
         400, invalid, invalid, "Network error", invalid},
        {"refused trade", makeFault("trade", "code", 1, 0, 300, "no"), 300, nullptr, "no",
         "Network error", "no"},
        {"session duplicate", makeFault("trade", "code", 1, 0, 401, "dup"), 401, nullptr, "dup",
         "Session duplicate. Application will terminate", "dup"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.fault.kind.empty()) fault(c.fault);
        std::vector<Heard> heard;
        network::trade(recorder(heard), {}, "nil");
        ASSERT_TRUE(pump([&] { return !heard.empty(); }));
        EXPECT_EQ(heard[0].code, c.code);
        // For the plain success the data and message are the server's own and are not compared;
        // the case with "200" as text does carry data, so it is checked.
        if (c.code != 200 || !c.data.is_null()) {
            EXPECT_EQ(heard[0].data, c.data);
            EXPECT_EQ(heard[0].message, c.message);
        }
        auto shown = openAlerts();
        if (c.title.empty()) {
            EXPECT_TRUE(shown.empty());
        } else {
            // The listener ran while the alert is still up.
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].title, c.title);
            EXPECT_EQ(shown[0].message, c.alertText);
            EXPECT_EQ(shown[0].buttons, (std::vector<std::string>{"OK"}));
            // Answered before the next case, which expects either no alert or exactly one.
            alerts().answer(1);
            settle(2);
        }
    }
    // A count of exactly one also shows that OK on the other alerts did not quit.
    EXPECT_EQ(quits, 1);  // after the 401's OK
}

// The address travels as the data of a 301 reply. It may be opened only once OK is pressed, and
// only the http address is; ftp and file addresses still show the notice but open nothing.
TEST_F(QueueTest, ANoticeOpensOnlyWebAddresses) {
    signIn();
    for (auto [address, opens] : {std::pair<std::string, bool>{base() + "/x", true},
                                  {"ftp://127.0.0.1/x", false},
                                  {"file:///etc/passwd", false}}) {
        SCOPED_TRACE(address);
        opened.clear();
        fault("trade", "code", 1, 0, 301, "see", address);
        std::vector<Heard> heard;
        network::trade(recorder(heard), {}, "nil");
        ASSERT_TRUE(pump([&] { return !heard.empty(); }));
        EXPECT_EQ(heard[0].code, 301);
        ASSERT_EQ(openAlerts().size(), 1u);
        EXPECT_EQ(openAlerts()[0].title, "Notification");
        EXPECT_EQ(openAlerts()[0].message, "see");
        // Nothing may open while the notice is still waiting for its answer.
        EXPECT_TRUE(opened.empty());
        alerts().answer(1);
        settle(2);
        EXPECT_EQ(opened, opens ? std::vector<std::string>{address} : std::vector<std::string>{});
    }
}

// ---- encoding ----

TEST(FormEncoding, ValuesEncodedKeysNot) {
    // A space becomes a plus sign, and an ampersand is escaped so that it cannot start a new
    // field.
    EXPECT_EQ(network::formEncode({{"v", "a b&c"}}), "v=a+b%26c");
    EXPECT_EQ(network::formEncode({{"k y", "1"}}), "k y=1");
    // A nested table is first written as JSON text, {"a":1}, and then encoded like any other
    // value.
    EXPECT_EQ(network::formEncode({{"t", {{"a", 1}}}}), "t=%7B%22a%22%3A1%7D");
    // Null fields are left out, fields come out in key order, and even the dot in 0.1 is escaped.
    EXPECT_EQ(network::formEncode({{"n", 0.1}, {"b", false}, {"z", nullptr}}), "b=false&n=0%2E1");
    EXPECT_EQ(network::formEncode(nullptr), "");
}

// Sends a POST before sign-in and a GET after it, so with the sign-in itself the log holds three
// entries: 0 is the POST, 1 the signup and 2 the GET.
TEST_F(QueueTest, EveryRequestCarriesTheCommonFields) {
    bool done = false;
    // os_seed and app_build clash on purpose with common fields, and the client's values must win
    // over the caller's.
    network::send_request(
        base() + "/api/userinfo/", [&](const platform::HttpEvent&) { done = true; },
        {{"os_seed", "mine"}, {"app_build", "9"}, {"x", "a b&c"}, {"t", {{"k", 1}}}}, "POST");
    ASSERT_TRUE(pump([&] { return done; }));
    signIn();
    done = false;
    // The address already has a query, so the common fields must be added to it without losing
    // locale.
    network::send_request(
        base() + "/version?locale=kr", [&](const platform::HttpEvent&) { done = true; }, nullptr);
    ASSERT_TRUE(pump([&] { return done; }));
    auto log = server->log();
    ASSERT_EQ(log.size(), 3u);
    const json& post = log[0]["fields"];
    EXPECT_EQ(log[0]["method"], "POST");
    EXPECT_EQ(post["os_seed"], "1700000000");  // the device clock, not the caller's
    EXPECT_EQ(post["app_build"], "1.2.1");
    EXPECT_EQ(post["ui_language"], "en");
    EXPECT_EQ(post["platform_name"], "unknown");
    EXPECT_EQ(post["app_flag"], "0001");
    EXPECT_EQ(post["x"], "a b&c");
    // The table went out as JSON text and is a table again in the server's log.
    EXPECT_EQ(post["t"], json({{"k", 1}}));
    EXPECT_FALSE(post.contains("app_token"));  // before sign-in
    const json& get = log[2]["fields"];
    EXPECT_EQ(log[2]["method"], "GET");
    EXPECT_EQ(get["locale"], "kr");
    EXPECT_EQ(get["app_build"], "1.2.1");
    EXPECT_TRUE(logOf("signup")[0]["fields"].contains("os_seed"));
}

// Each call breaks a single rule: a scheme other than http, no listener, fields given as a list,
// and a method that is not supported. The final sum shows that the checks run before anything is
// queued.
TEST_F(QueueTest, BrokenPreconditionsAreProgrammingErrors) {
    auto noop = [](const platform::HttpEvent&) {};
    EXPECT_THROW(network::send_request("ftp://x/", noop), std::logic_error);
    EXPECT_THROW(network::send_request(base(), nullptr), std::logic_error);
    EXPECT_THROW(network::send_request(base(), noop, json::array()), std::logic_error);
    EXPECT_THROW(network::send_request(base(), noop, nullptr, "PUT"), std::logic_error);
    EXPECT_EQ(network::RequestQueue().waiting() + network::RequestQueue().open(), 0u);
}

}  // namespace
}  // namespace ntest
