// The main road end to end: launches of the game in their own processes on one data home,
// against the local game server, checked on their reports and on the server's request log.
#include <algorithm>
#include <fstream>

#include "mainroad_fixture.h"

namespace {

using namespace mainroadtest;

std::vector<std::string> stepNames(const Launch& l) {
    std::vector<std::string> out;
    if (l.report.is_object())
        for (const auto& s : l.report["steps"]) out.push_back(s.value("step", ""));
    return out;
}

std::string fieldOf(const json& entry, const std::string& name) {
    const auto& f = entry["fields"];
    return f.contains(name) && f[name].is_string() ? f[name].get<std::string>() : "";
}

void expectClean(const Launch& l) {
    ASSERT_TRUE(l.report.is_object()) << l.output;
    EXPECT_EQ(l.report["errors"], json::array()) << l.output;
    EXPECT_EQ(l.status, 0) << l.output;
}

class MainRoad : public MainRoadTest {};

// Checks of the first launch's report and its log; `from` is where its log begins.
void checkFirstLaunch(const Launch& first, const std::vector<json>& entries) {
    expectClean(first);
    const auto& r = first.report;
    const std::vector<std::string> screens = r["screens"];
    EXPECT_EQ(screens, (std::vector<std::string>{"intro", "login", "mainscene", "home", "start",
                                                 "tutorial", "loading", "scoreboard", "reward",
                                                 "boxopen", "mainscene", "home"}));
    EXPECT_EQ(stepNames(first),
              (std::vector<std::string>{"login", "lobby", "start_screen", "levelups",
                                        "tutorial_done", "loading", "battle_start", "battle",
                                        "board", "boxopen", "lobby_again", "end"}));
    const json login = MainRoadTest::step(first, "login");
    EXPECT_TRUE(login["device_login"]);
    EXPECT_TRUE(login["login"]);
    EXPECT_EQ(login["in_flight"], 0);

    const json lobby = MainRoadTest::step(first, "lobby");
    EXPECT_EQ(lobby["home"]["txtGold"], "3,000");
    EXPECT_EQ(lobby["home"]["txtHeart"], "5");
    EXPECT_EQ(lobby["track"], "uibackground.mp3");
    const json levels = MainRoadTest::step(first, "levelups");
    EXPECT_EQ(levels["level"], "6");
    EXPECT_EQ(levels["gold"], "0");

    const json start = MainRoadTest::step(first, "battle_start");
    EXPECT_TRUE(start["track"] == "battleground_8.mp3" || start["track"] == "battleground_9.mp3")
        << start;
    const json battle = MainRoadTest::step(first, "battle");
    EXPECT_EQ(battle["banner"], "stageclear");
    EXPECT_EQ(battle["king_code"], "MST_BOSS_ZOMBIE");
    EXPECT_GE(battle["king_entered_at"].get<int>(), 0);
    EXPECT_GT(battle["king_death_at"].get<int>(), battle["king_entered_at"].get<int>());
    EXPECT_EQ(battle["alive_after_king"], 0);
    // The waves began in order.
    std::int64_t previous = -1;
    int expectWave = 1;
    for (const auto& w : battle["waves"]) {
        EXPECT_EQ(w[0], expectWave++);
        EXPECT_GT(w[1].get<std::int64_t>(), previous);
        previous = w[1].get<std::int64_t>();
    }
    EXPECT_EQ(MainRoadTest::step(first, "board")["track"], "finish.wav");
    EXPECT_TRUE(MainRoadTest::step(first, "boxopen")["weapon"]);

    const json game = r["stores"]["temp"]["game"];
    const json again = MainRoadTest::step(first, "lobby_again");
    EXPECT_EQ(again["track"], "uibackground.mp3");
    EXPECT_TRUE(again["back_key"]);
    EXPECT_FALSE(again["battle_left"]);
    EXPECT_FALSE(again["board_left"]);
    EXPECT_EQ(game["gain_reward"], "GAMBLE_BOX_2");  // the stage's second reward code
    EXPECT_EQ(game["bestscore"], game["score_total"]);

    // The log, by call, in order.
    std::vector<std::string> order;
    for (const auto& e : entries) {
        const std::string c = e.value("call", "");
        if (c == "picture") continue;  // the notices' pictures, whenever the home tab asks
        if (!order.empty() && order.back() == c && (c == "resource" || c == "code")) continue;
        order.push_back(c);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"localization", "version", "resource", "gamedata",
                                               "code", "signup", "trade", "gamestart",
                                               "gameend"}));
    for (const auto& e : entries) {
        const std::string c = e.value("call", "");
        EXPECT_TRUE(c == "localization" || c == "version" || c == "resource" || c == "gamedata" ||
                    c == "code" || c == "signup" || c == "trade" || c == "gamestart" ||
                    c == "gameend" || c == "picture")
            << e;
        EXPECT_EQ(e.value("code", 0), 200) << e;
    }
    ASSERT_EQ(MainRoadTest::ofCall(entries, "signup").size(), 1u);
    ASSERT_EQ(MainRoadTest::ofCall(entries, "gameend").size(), 1u);
    const json trade = MainRoadTest::ofCall(entries, "trade").at(0);
    const json data = trade["fields"].value("data", json());
    ASSERT_TRUE(data.is_array()) << trade;
    EXPECT_EQ(data.size(), 5u);
    for (const auto& d : data)
        EXPECT_EQ(d, (json{{"action", "buy"}, {"code", "PROP_VAROZ_LV"}})) << trade;
    bool afterSignup = false;
    std::optional<std::int64_t> fid;
    for (const auto& e : entries) {
        if (e.value("call", "") == "signup") {
            afterSignup = true;
            continue;
        }
        if (!afterSignup || e.value("path", "").rfind("/api/", 0) != 0) continue;
        ASSERT_TRUE(e["fid"].is_number_integer()) << e;
        if (!fid) fid = e["fid"].get<std::int64_t>();
        EXPECT_EQ(e["fid"].get<std::int64_t>(), *fid) << e;
        EXPECT_EQ(fieldOf(e, "app_token"), "<redacted>") << e;
        EXPECT_EQ(fieldOf(e, "app_build"), "1.2.1") << e;
    }
    const json end = MainRoadTest::ofCall(entries, "gameend").at(0);
    EXPECT_EQ(fieldOf(end, "score"), game.value("score_total", "?"));
    EXPECT_EQ(fieldOf(end, "gold"), game.value("gain_gold", "?"));
    EXPECT_EQ(fieldOf(end, "reward"), "GAMBLE_BOX_2");
    EXPECT_TRUE(end["fields"].value("reward_item", json()).is_object()) << end;
}



TEST_F(MainRoad, FirstLaunchFromAnEmptyStore) {
    const Launch first = launch("first");
    checkFirstLaunch(first, log());
    const auto a = account();
    const json again = step(first, "lobby_again");
    EXPECT_EQ(again["home"]["txtGold"], commas(a.gold));
    EXPECT_EQ(again["home"]["txtHeart"], std::to_string(a.heart));
    EXPECT_EQ(a.heart, 4);
}

}  // namespace
