// Fault switches, the request log and hostile input.
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "server/server_fixture.h"

namespace server_test {
namespace {

// Drives a running server through the shared fixture and checks three things against each other:
// the reply the client sees, the gold left on the account and the entries in the request log.
// Fault switches are armed directly on the server or through its control calls, and the next
// matching request uses one up, so arming must come before the request it should hit. Signing up
// through token_for is itself a logged request, which is why log counts are one higher than the
// calls a test makes. Later tests send malformed input and move the server's clock and version
// dates.
class FaultsTest : public ServerTest {};

TEST_F(FaultsTest, DelayOutlastsAShortClientTimeout) {
    std::string token = token_for("slow");
    // The 2000 ms hold is four times the 500 ms this client waits, so curl gives up first and
    // there is no reply to inspect, just the curl result.
    server_->faults().add({"userinfo/", "delay", 1, 2000});
    Response r = request("POST", "/api/userinfo/", encode(common({{"app_token", token}})), 500);
    EXPECT_EQ(r.curl, CURLE_OPERATION_TIMEDOUT);
    // The switch is used up and other requests were never held.
    EXPECT_EQ(call("userinfo/", token).code(), 200);
}

TEST_F(FaultsTest, ADelayedRequestHoldsNoOther) {
    std::string token = token_for("patient");
    // A minute is far longer than the test needs, so the held request cannot end by itself and
    // slow_done stays false until the server is stopped.
    server_->faults().add({"userInfo", "delay", 1, 60000});
    // Atomic because the client thread writes it while the test thread polls it.
    std::atomic<bool> slow_done{false};
    std::thread slow([&] {
        request("POST", "/api/userinfo/", encode(common({{"app_token", token}})));
        slow_done = true;
    });
    // Wait until the slow request is in hand, then others must still be served.
    while (server_->faults().pending() > 0 && !slow_done) std::this_thread::yield();
    Response trade = call("shop/trade/", token, {{"data", "[]"}});
    Response version = request("GET", "/version");
    // Checked before stop(), so it proves that both replies came back while the first request was
    // still held.
    EXPECT_FALSE(slow_done.load());
    EXPECT_EQ(trade.code(), 200);
    EXPECT_EQ(version.code(), 200);
    server_->stop();  // wakes the delayed request, which then finishes
    // The join must follow stop(); in the other order it would sit out the whole delay.
    slow.join();
    auto log = server_->log();
    // The four are the signup, the trade, the version request and, last, the delayed call.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log.back()["call"], "userInfo");  // logged when it ends
    EXPECT_EQ(log.back()["fault"], "delay");
    // Entry 1 is the trade: itself plus the held request makes 2.
    EXPECT_EQ(log[1]["in_flight"], 2);
}

TEST_F(FaultsTest, DropLosesTheReplyButNotTheChange) {
    std::string token = token_for("dropped");
    ASSERT_EQ(control("fault", {{"target", "trade"}, {"kind", "drop"}}).code(), 200);
    // Encoded once and sent twice, so the second post matches the first byte for byte and counts
    // as the same exchange.
    std::string body = encode(
        common({{"app_token", token}, {"data", R"([{"action":"buy","code":"PROP_VAROZ_LV"}])"}}));
    Response lost = request("POST", "/api/shop/trade/", body);
    EXPECT_NE(lost.curl, CURLE_OK);
    // Status 0 means that no HTTP status line arrived at all.
    EXPECT_EQ(lost.status, 0);
    // The game's retry resends the same exchange and gets the reply it missed, charged once.
    Response retry = request("POST", "/api/shop/trade/", body);
    ASSERT_EQ(retry.code(), 200) << retry.body;
    // 3000 at signup less 200 for one level is 2800; a second charge would show 2600.
    EXPECT_EQ(retry.data()["userinfo"]["gold"], 2800);
    // The retry's reply is a kept one, so the stored balance is read separately.
    EXPECT_EQ(user(token)["gold"], 2800);

    // With no count given the switch covers one request: the first GET fails and the second is
    // served.
    server_->faults().add({"version", "drop"});
    EXPECT_NE(request("GET", "/version").curl, CURLE_OK);
    EXPECT_EQ(request("GET", "/version").code(), 200);
}

TEST_F(FaultsTest, CodeSwitchesApplyNothing) {
    std::string token = token_for("coded");
    struct Case {
        int code;
        json data;
    } cases[] = {
        {300, nullptr}, {301, "https://example.com/notice"}, {401, nullptr}, {400, nullptr}};
    // Each pass arms one switch and spends it on one trade, so no switch is left over for the next
    // case or for the balance check at the end.
    for (const auto& c : cases) {
        ASSERT_EQ(control("fault", {{"target", "shop/trade/"},
                                    {"kind", "code"},
                                    {"code", c.code},
                                    {"message", "set"},
                                    {"data", c.data}})
                      .code(),
                  200);
        Response r =
            call("shop/trade/", token, {{"data", R"([{"action":"buy","code":"PROP_VAROZ_LV"}])"}});
        // The HTTP status stays 200; the switched code travels in the JSON reply.
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.code(), c.code);
        EXPECT_EQ(r.reply["message"], "set");
        EXPECT_EQ(r.data(), c.data);
    }
    // Four purchases at 200 would have left 2200, so the untouched 3000 shows that none was
    // applied.
    EXPECT_EQ(user(token)["gold"], 3000);
}

TEST_F(FaultsTest, NoTokenSwitch) {
    // No target is given, and the switch still acts on the signup that follows.
    ASSERT_EQ(control("fault", {{"kind", "no_token"}}).code(), 200);
    Response r = signup("tokenless");
    EXPECT_EQ(r.code(), 200);
    EXPECT_FALSE(r.data().contains("app_token"));
    // The rest of the record is still there, so the token alone is held back; the second signup
    // gets it again.
    EXPECT_TRUE(r.data().contains("gold"));
    EXPECT_TRUE(signup("tokenless").data().contains("app_token"));
}

TEST_F(FaultsTest, TheLogHidesSecrets) {
    std::string token = token_for("logged", "local:99");
    ASSERT_EQ(call("shop/trade/", token, {{"data", R"([{"action":"buy","code":"PROP_VAROZ_LV"}])"}})
                  .code(),
              200);
    auto log = server_->log();
    ASSERT_EQ(log.size(), 2u);
    const json& sign = log[0];
    const json& trade = log[1];
    EXPECT_EQ(sign["call"], "signup");
    EXPECT_EQ(sign["fields"]["facebook_token"], "<redacted>");
    EXPECT_EQ(sign["fields"]["facebook_expiration"], "<redacted>");
    EXPECT_EQ(sign["fields"]["device_token"], "<redacted>");
    EXPECT_EQ(sign["fields"]["network_type"], "cellualr");
    EXPECT_EQ(trade["fields"]["app_token"], "<redacted>");
    EXPECT_EQ(trade["fields"]["data"][0]["code"], "PROP_VAROZ_LV");  // table values decoded
    EXPECT_TRUE(trade["fid"].is_number_integer());
    // The signup entry carries the id of the account it created, so both entries can be tied to
    // one player.
    EXPECT_EQ(sign["fid"], trade["fid"]);
    for (const char* f : {"seq", "t", "method", "path", "call", "fields", "fid", "code",
                          "in_flight", "fault", "replay", "rate_limited"})
        EXPECT_TRUE(trade.contains(f)) << f;
    EXPECT_EQ(trade["code"], 200);
    // The count includes the request being logged, so it is at least 1.
    EXPECT_GE(trade["in_flight"].get<int>(), 1);

    std::ifstream f(log_path());
    std::stringstream ss;
    ss << f.rdbuf();
    std::string file = ss.str();
    // The file holds one line per entry, so two entries give two newlines.
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 2);
    // Searching for the values themselves also catches a secret that slipped out under some other
    // field name.
    EXPECT_EQ(file.find(token), std::string::npos);
    EXPECT_EQ(file.find("push-secret"), std::string::npos);
    EXPECT_EQ(file.find("local:99"), std::string::npos);

    Response remote = request("GET", "/_test/log");
    ASSERT_TRUE(remote.reply.is_array());
    // Still two: the request that reads the log is not part of its own answer.
    EXPECT_EQ(remote.reply.size(), 2u);
    EXPECT_EQ(remote.body.find(token), std::string::npos);
}

TEST_F(FaultsTest, HostileInputIsRefusedAndTheServerStaysUp) {
    std::string token = token_for("hostile");
    std::string fields;
    // The 300 filler fields come before the token, so the request is complete apart from its field
    // count.
    for (int i = 0; i < 300; ++i) fields += "k" + std::to_string(i) + "=1&";
    // The brackets balance, so this is valid JSON and its depth of 100 is the reason for refusal.
    std::string deep = std::string(100, '[') + std::string(100, ']');
    struct Case {
        const char* what;
        std::string body;
        // Refusals normally arrive under HTTP 200 with the code in the JSON; the oversized body is
        // the one case here with its own status, 413.
        long status = 200;
    } cases[] = {
        {"body over 1 MiB", "app_token=" + token + "&data=" + std::string(1024 * 1024 + 10, 'a'),
         413},
        {"too many fields", fields + "app_token=" + token},
        {"too deep", "app_token=" + token + "&data=" + url_encode(deep)},
        {"wrong kind", "app_token=" + token + "&data=" + url_encode(R"({"action":"buy"})")},
        {"negative slot",
         "app_token=" + token +
             "&data=" + url_encode(R"([{"action":"buy","code":"ITEM_SHOP_BLOOD50","slot":-1}])")},
        {"not JSON", "app_token=" + token + "&data=%7B%7B"},
    };
    for (const auto& c : cases) {
        Response r = request("POST", "/api/shop/trade/", c.body);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_TRUE(r.code() == 400 || r.code() == 300) << c.what << ": " << r.body.substr(0, 200);
    }
    // Bad UTF-8 and broken escapes reach the log replaced, not raw.
    Response odd =
        request("POST", "/api/userinfo/", "app_token=" + token + "&note=%FF%FE%C3&bad=%zz");
    EXPECT_EQ(odd.code(), 200);
    json last = server_->log().back();
    // The three stray bytes FF, FE and C3 each become one U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(last["fields"]["note"], "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    // zz is not a pair of hex digits, so the escape stays as literal text.
    EXPECT_EQ(last["fields"]["bad"], "%zz");
    EXPECT_EQ(user(token)["gold"], 3000);
    EXPECT_EQ(request("GET", "/version").code(), 200);
}

TEST_F(FaultsTest, ControlledClockAndVersionDates) {
    ASSERT_EQ(control("version", {{"request", "2026-12-01 00:00:00"}, {"facebook", "f2"}}).code(),
              200);
    json v = request("GET", "/version").data();
    EXPECT_EQ(v["request"]["date"], "2026-12-01 00:00:00");
    // The dates are passed through as plain text: f2 is no date and comes back unchanged.
    EXPECT_EQ(v["facebook"]["date"], "f2");
    // The resource date was not set and keeps its computed form. rfind with position 0 tests for a
    // prefix.
    EXPECT_EQ(v["resource"]["date"].get<std::string>().rfind("digest:", 0), 0u);

    std::string token = token_for("clock");
    int64_t now = user(token)["current_date_time"];
    ASSERT_EQ(control("clock", {{"offset_ms", 3600000}}).code(), 200);
    // The offset is one hour; real time also passes between the two readings, hence at least and
    // not equal.
    EXPECT_GE(user(token)["current_date_time"].get<int64_t>() - now, 3600000);
    EXPECT_EQ(control("clock", {{"offset_ms", "soon"}}).code(), 400);

    ASSERT_EQ(control("reset", json::object()).code(), 200);
    // The reset also clears the version dates set above, as the next check shows.
    EXPECT_EQ(call("userinfo/", token).code(), 401);  // accounts are gone
    EXPECT_EQ(
        request("GET", "/version").data()["request"]["date"].get<std::string>().rfind("digest:", 0),
        0u);
}

}  // namespace
}  // namespace server_test
