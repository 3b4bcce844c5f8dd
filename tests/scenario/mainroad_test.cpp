// The main road end to end: launches of the game in their own processes on one data home,
// against the local game server, checked on their reports and on the server's request log.
#include <signal.h>
#include <algorithm>

#include <fstream>
#include <optional>

#include "mainroad_fixture.h"

namespace {

using namespace mainroadtest;

// Gives the step names in the order the launch reported them. A launch that printed no JSON object
// gives an empty list, so the comparison in the caller fails with a readable difference instead of
// indexing a null report.
std::vector<std::string> stepNames(const Launch& l) {
    std::vector<std::string> out;
    if (l.report.is_object())
        for (const auto& s : l.report["steps"]) out.push_back(s.value("step", ""));
    return out;
}

// Reads a logged request field as text. An absent field and one that is not a string both give "",
// so a check that must tell absent from empty uses contains() on the fields instead.
std::string fieldOf(const json& entry, const std::string& name) {
    const auto& f = entry["fields"];
    return f.contains(name) && f[name].is_string() ? f[name].get<std::string>() : "";
}

// An ASSERT leaves just the function it stands in, so after a failure here the calling test still
// runs on. The program exits with 0 exactly when its error list is empty, so the last two checks
// should agree unless the process ended in another way.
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
                                                 "boxopen", "mainscene", "home", "boxopen"}));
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
    // The five level-ups use up the 3,000 gold seen in the lobby and bring the level to 6. The
    // trade request checked further down must carry the same five purchases.
    const json levels = MainRoadTest::step(first, "levelups");
    EXPECT_EQ(levels["level"], "6");
    EXPECT_EQ(levels["gold"], "0");

    const json start = MainRoadTest::step(first, "battle_start");
    // Either track is accepted, so this check does not depend on which of the two the game picks.
    EXPECT_TRUE(start["track"] == "battleground_8.mp3" || start["track"] == "battleground_9.mp3")
        << start;
    const json battle = MainRoadTest::step(first, "battle");
    EXPECT_EQ(battle["banner"], "stageclear");
    // This king depends on the seed: launch("first") passes no --seed, so the program's default of
    // 2 applies. Another default there can bring one of the other kings and fail this line.
    EXPECT_EQ(battle["king_code"], "MST_BOSS_ZOMBIE");
    EXPECT_GE(battle["king_entered_at"].get<int>(), 0);
    EXPECT_GT(battle["king_death_at"].get<int>(), battle["king_entered_at"].get<int>());
    EXPECT_EQ(battle["alive_after_king"], 0);
    EXPECT_GT(battle["skill_holds"].get<int>(), 0);  // the full gauge was held for the skill
    // The waves began in order.
    std::int64_t previous = -1;
    // Each entry holds the wave's number and the time it began. Numbers must run 1, 2, 3 without a
    // gap and times must rise strictly; starting previous at -1 lets the first wave begin at time
    // 0.
    int expectWave = 1;
    for (const auto& w : battle["waves"]) {
        EXPECT_EQ(w[0], expectWave++);
        EXPECT_GT(w[1].get<std::int64_t>(), previous);
        previous = w[1].get<std::int64_t>();
    }
    EXPECT_EQ(MainRoadTest::step(first, "board")["track"], "finish.wav");
    EXPECT_TRUE(MainRoadTest::step(first, "boxopen")["weapon"]);

    // The stores are read once, after the road has ended, while each step holds what was seen when
    // it was passed. Values from here are therefore the final ones of the launch.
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
    // Downloads may take several requests, so neighbouring repeats of resource or code shrink to
    // one: resource, resource, code, code becomes resource, code. Pictures are dropped before that
    // comparison, so one falling between two resource requests does not split the run. A repeat of
    // another call stays visible and fails the list below.
    for (const auto& e : entries) {
        const std::string c = e.value("call", "");
        if (c == "picture") continue;  // the notices' pictures, whenever the home tab asks
        if (!order.empty() && order.back() == c && (c == "resource" || c == "code")) continue;
        order.push_back(c);
    }
    // The home tab's ranking board asks for its list once it is built; the first reward's
    // chest shows on the way back, and the player takes it.
    EXPECT_EQ(order, (std::vector<std::string>{"localization", "version", "resource", "gamedata",
                                               "code", "signup", "personalRank", "trade",
                                               "gamestart", "gameend", "chestitem"}));
    // This pass also covers the pictures and the repeats left out of the list above. An entry with
    // no status reads as 0 and fails like a refused one.
    for (const auto& e : entries) {
        const std::string c = e.value("call", "");
        EXPECT_TRUE(c == "localization" || c == "version" || c == "resource" || c == "gamedata" ||
                    c == "code" || c == "signup" || c == "personalRank" || c == "trade" ||
                    c == "gamestart" || c == "gameend" || c == "chestitem" || c == "picture")
            << e;
        EXPECT_EQ(e.value("code", 0), 200) << e;
    }
    ASSERT_EQ(MainRoadTest::ofCall(entries, "signup").size(), 1u);
    ASSERT_EQ(MainRoadTest::ofCall(entries, "gameend").size(), 1u);
    const json trade = MainRoadTest::ofCall(entries, "trade").at(0);
    // The null default lets a trade without data fail the array check with the whole request
    // printed, instead of throwing.
    const json data = trade["fields"].value("data", json());
    ASSERT_TRUE(data.is_array()) << trade;
    EXPECT_EQ(data.size(), 5u);
    for (const auto& d : data)
        EXPECT_EQ(d, (json{{"action", "buy"}, {"code", "PROP_VAROZ_LV"}})) << trade;
    // The requests under /api/ that follow the sign-up must all name one account. The first of
    // them sets the reference fid and the later ones are held against it; the sign-up entry just
    // opens the check and is skipped itself.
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
    // The result sent to the server is compared with what the game kept locally. The "?" default
    // matters: fieldOf gives "" for a missing field, so a value missing on both sides still fails
    // instead of matching.
    const json end = MainRoadTest::ofCall(entries, "gameend").at(0);
    EXPECT_EQ(fieldOf(end, "score"), game.value("score_total", "?"));
    EXPECT_EQ(fieldOf(end, "gold"), game.value("gain_gold", "?"));
    EXPECT_EQ(fieldOf(end, "reward"), "GAMBLE_BOX_2");
    EXPECT_TRUE(end["fields"].value("reward_item", json()).is_object()) << end;
}

// Besides the report and the log, this compares the home tab with the account in the server's
// database. The account starts with 5 hearts and one game costs one, which leaves 4.
TEST_F(MainRoad, FirstLaunchFromAnEmptyStore) {
    const Launch first = launch("first");
    checkFirstLaunch(first, log());
    const auto a = account();
    const json again = step(first, "lobby_again");
    EXPECT_EQ(again["home"]["txtGold"], commas(a.gold));
    EXPECT_EQ(again["home"]["txtHeart"], std::to_string(a.heart));
    EXPECT_EQ(a.heart, 4);
}

TEST_F(MainRoad, SecondLaunchSignsInByItselfAndTheGameOverLeadsBack) {
    ASSERT_EQ(launch("first").status, 0);
    // The log keeps growing over the launches of a test, so its length is noted here and the
    // checks below see just what the second launch sent.
    const std::size_t mark = server->log().size();
    const Launch second = launch("second");
    expectClean(second);
    const auto entries = log(mark);
    const auto steps = stepNames(second);
    EXPECT_EQ(steps,
              (std::vector<std::string>{"auto_login", "lobby", "start_screen", "loading",
                                        "battle_start", "battle", "board", "lobby_again", "end"}));
    // Nothing but pictures is left out here, so the list also proves that no resource, gamedata or
    // code request was made: the second launch works from what the first one stored.
    std::vector<std::string> order;
    for (const auto& c : calls(entries))
        if (c != "picture") order.push_back(c);
    EXPECT_EQ(order, (std::vector<std::string>{"localization", "version", "signup", "personalRank",
                                               "gamestart", "gameend"}));
    EXPECT_EQ(step(second, "battle")["banner"], "gameover");
    // The stage was tapped twice within a frame: one game start.
    EXPECT_EQ(ofCall(entries, "gamestart").size(), 1u);
    const auto ends = ofCall(entries, "gameend");
    ASSERT_EQ(ends.size(), 1u);
    // contains() is used because fieldOf would give "" for an empty reward as well as for none,
    // and after a game over the field must not be there at all.
    EXPECT_FALSE(ends[0]["fields"].contains("reward")) << ends[0];
    const auto a = account();
    EXPECT_EQ(a.heart, 3);
    const json again = step(second, "lobby_again");
    EXPECT_EQ(again["home"]["txtHeart"], std::to_string(a.heart));
    EXPECT_EQ(again["home"]["txtGold"], commas(a.gold));
    EXPECT_EQ(step(second, "lobby")["home"]["txtHeart"], "4");
}

TEST_F(MainRoad, AKillInTheBattleLosesNothingStored) {
    ASSERT_EQ(launch("first").status, 0);
    const Launch killed = launch("kill");
    // launch() takes the signal from the wait status, or from an exit status above 128: 137 gives
    // 137 - 128 = 9, which is SIGKILL.
    EXPECT_EQ(killed.signal, SIGKILL) << killed.output;
    // The first launch leaves 4 hearts. The killed one had already started its game on the server,
    // so its heart is gone although the battle was never finished.
    const int heartsLeft = static_cast<int>(account().heart);
    EXPECT_EQ(heartsLeft, 3);
    const std::size_t mark = server->log().size();
    const Launch after = launch("lobby");
    expectClean(after);
    EXPECT_EQ(stepNames(after), (std::vector<std::string>{"auto_login", "lobby"}));
    const auto entries = log(mark);
    // No new download and a sign-in without a tap show that both the catalogue and the player's
    // store survived the kill.
    EXPECT_TRUE(ofCall(entries, "gamedata").empty());
    EXPECT_TRUE(ofCall(entries, "code").empty());
    EXPECT_EQ(ofCall(entries, "signup").size(), 1u);
    EXPECT_EQ(step(after, "lobby")["home"]["txtHeart"], std::to_string(heartsLeft));
}

TEST_F(MainRoad, TheSameSeedGivesTheSameGame) {
    const Launch one = launch("first");
    expectClean(one);
    // The fields are copied out before TearDown, which stops this server and deletes its folder.
    // After SetUp, log() reads from the new server, which knows nothing of the first run.
    const json endOne = ofCall(log(), "gameend").at(0)["fields"];
    // A fresh server and data home for the second run.
    TearDown();
    SetUp();
    const Launch two = launch("first");
    expectClean(two);
    const json endTwo = ofCall(log(), "gameend").at(0)["fields"];
    const json a = step(one, "battle"), b = step(two, "battle");
    EXPECT_EQ(a["kill_times"], b["kill_times"]);
    EXPECT_EQ(a["score"], b["score"]);
    EXPECT_EQ(a["waves"], b["waves"]);
    // The whole field set is compared, so anything added to this request that differs from run to
    // run, such as a time of day, would fail the test even with equal battles. The diff names the
    // fields that differ.
    EXPECT_EQ(endOne, endTwo) << json::diff(endOne, endTwo);
}

TEST_F(MainRoad, ATapOnAHiddenButtonDoesNothing) {
    // A fresh account's start screen: stage 2 is locked, its button hidden under the lock.
    const Launch l = launch("hidden");
    expectClean(l);
    EXPECT_EQ(stepNames(l),
              (std::vector<std::string>{"login", "lobby", "start_screen", "hidden_tap"}));
    const json tap = step(l, "hidden_tap");
    EXPECT_TRUE(tap["lock"]) << tap;
    EXPECT_EQ(tap["screens_opened"], 0) << tap;
    EXPECT_EQ(tap["in_flight"], 0) << tap;
    EXPECT_FALSE(tap["popup"]) << tap;
    EXPECT_FALSE(tap["stage_changed"]) << tap;
    EXPECT_TRUE(tap["back_key"]) << tap;
    EXPECT_TRUE(tap["start_screen"]) << tap;
    // The log backs up the report: a request that was sent and already answered before the report
    // was taken would show no call in flight, but would still be listed here.
    const auto entries = log();
    EXPECT_TRUE(ofCall(entries, "gamestart").empty());
    EXPECT_TRUE(ofCall(entries, "trade").empty());
}

// Flips one byte in the middle of a stored file.
void tamper(const fs::path& file) {
    // Opening for both reading and writing neither creates nor empties the file, so a wrong path
    // fails the next check instead of leaving a new file behind.
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(f) << file;
    f.seekg(0, std::ios::end);
    const auto size = static_cast<std::streamoff>(f.tellg());
    ASSERT_GT(size, 2);
    f.seekg(size / 2);
    char c = 0;
    f.read(&c, 1);
    // Reading moved the position one byte on, so it is set back to write over the same byte. A
    // file stream also needs a seek between a read and a following write.
    f.seekp(size / 2);
    // Flipping the lowest bit always changes the byte, whatever it was, and the file keeps its
    // length. A fixed replacement value could happen to equal the old one.
    c = static_cast<char>(c ^ 0x01);
    f.write(&c, 1);
}

// Picks the entries the log marks with a fault. A test uses it to make sure that its fault was
// really met, since otherwise the launch would pass without having been tried.
std::vector<json> withFault(const std::vector<json>& entries) {
    std::vector<json> out;
    for (const auto& e : entries)
        if (!e["fault"].is_null()) out.push_back(e);
    return out;
}

TEST_F(MainRoad, FaultsOnTheFirstRoadAreAnsweredAndNothingCountsTwice) {
    struct Case {
        const char* script;
        const char* target;
        const char* kind;
        int code;
        // Played on a second launch (a game over, whose board OK sends the result).
        bool second = false;
    };
    for (const Case c : {Case{"gamestart-drop", "gamestart", "drop", 0},
                         Case{"gameend-drop", "gameend", "drop", 0},
                         Case{"tutorial-400", "gamestart", "code", 400},
                         Case{"gameend-400", "gameend", "code", 400, true}}) {
        SCOPED_TRACE(c.script);
        // The framework has already run SetUp once, so each case first clears that or the previous
        // case's server and home, then starts with a new account and log.
        TearDown();
        SetUp();
        // The order matters: the preparing launch runs before the fault is added, or it would use
        // up the single fault itself, and before the mark is taken, or its own requests would be
        // counted below.
        if (c.second) ASSERT_EQ(launch("first").status, 0);
        const std::size_t mark = server->log().size();
        fault(c.target, c.kind, 1, c.code);
        const Launch l = launch(c.script);
        expectClean(l);
        const auto entries = log(mark);
        ASSERT_EQ(withFault(entries).size(), 1u);
        EXPECT_EQ(ofCall(entries, "signup").size(), 1u);
        int sent = 0;
        // Each comparison adds 1 or 0. The expected 2 are the request that met the fault and the
        // one sent again, both on a path such as /api/gamestart/.
        for (const auto& e : entries)
            sent += e.value("path", "") == "/api/" + std::string(c.target) + "/";
        EXPECT_EQ(sent, 2);
        EXPECT_EQ(account().heart, c.second ? 3 : 4);  // one heart spent by this launch
        EXPECT_EQ(stepNames(l).back(), "end");
        int battles = 0;
        // Sending a request again must not play the battle again, so the battle step and the score
        // board each appear once.
        for (const auto& n : stepNames(l)) battles += n == "battle";
        EXPECT_EQ(battles, 1);
        const auto ends = ofCall(entries, "gameend");
        ASSERT_FALSE(ends.empty());
        EXPECT_EQ(ends.back().value("code", 0), 200);
        const std::vector<std::string> screens = l.report["screens"];
        EXPECT_EQ(std::count(screens.begin(), screens.end(), "scoreboard"), 1);
        // Nothing bought or won is lost: the five levels stay, and the result sent again is
        // the one refused, counted once.
        const auto a = account();
        EXPECT_EQ(a.level, 6);
        EXPECT_EQ(l.report["stores"]["temp"]["shop"].value("PROP_VAROZ_LV", ""), "6");
        // In these cases the account has one game behind it, so its score is that game's. The case
        // on a second launch has an earlier game as well and is left out.
        if (!c.second) EXPECT_EQ(fieldOf(ends.back(), "score"), std::to_string(a.score));
        const std::string script = c.script;
        // The first and last gameend are the failed sending and its repeat, which must carry the
        // same result. A field missing from both gives null twice and matches, as with the reward
        // after a game over.
        if (std::string(c.target) == "gameend") {
            for (const char* field : {"score", "gold", "reward", "reward_item", "data"})
                EXPECT_EQ(ends.front()["fields"].value(field, json()),
                          ends.back()["fields"].value(field, json()))
                    << field;
        }
        if (script == "gameend-400") {
            const json refused = step(l, "refused");
            EXPECT_TRUE(refused["board"]) << refused;
            EXPECT_FALSE(refused["alerts"].empty()) << refused;
        }
        // The refused start costs no heart, so the home tab still shows 5. The road then passes
        // the tutorial a second time, but the levels already bought are not bought again, hence
        // one trade.
        if (script == "tutorial-400") {
            const json refused = step(l, "refused");
            EXPECT_FALSE(refused["alerts"].empty()) << refused;
            EXPECT_EQ(refused["home"]["txtHeart"], "5") << refused;
            EXPECT_EQ(std::count(screens.begin(), screens.end(), "tutorial"), 2);
            EXPECT_EQ(ofCall(entries, "trade").size(), 1u);
        }
    }
}

TEST_F(MainRoad, ADroppedVersionCheckIsRetriedAndTheSignInGoesOn) {
    fault("version", "drop");
    const Launch l = launch("lobby");
    expectClean(l);
    const auto entries = log();
    int versions = 0;
    for (const auto& e : entries) versions += e.value("path", "") == "/version";
    EXPECT_EQ(versions, 2);
    EXPECT_EQ(ofCall(entries, "signup").size(), 1u);
    // The first thing closed on the way to the lobby must be an alert, so the player was told of
    // the dropped check. rfind with position 0 tests just the start of the text.
    const json closed = step(l, "lobby")["closed"];
    ASSERT_FALSE(closed.empty());
    EXPECT_EQ(closed[0].get<std::string>().rfind("alert: ", 0), 0u) << closed;
    EXPECT_EQ(step(l, "lobby")["home"]["txtHeart"], "5");
}

TEST_F(MainRoad, ASecondLaunchWithAnUnreadableGameStartStaysOnTheStartScreen) {
    ASSERT_EQ(launch("first").status, 0);
    // The answer has status 200 but a body that does not parse, so a game that judged it by the
    // status alone would go on. It must show an alert and keep the start screen, from which the
    // later try reaches the battle.
    server::Fault f;
    f.target = "gamestart";
    f.kind = "body";
    f.code = 200;
    f.message = "this is not JSON";
    server->faults().add(f);
    const Launch l = launch("not-json");
    expectClean(l);
    const json refused = step(l, "refused");
    EXPECT_FALSE(refused["alerts"].empty());
    EXPECT_TRUE(refused["start_screen"]);
    EXPECT_EQ(step(l, "battle")["banner"], "gameover");
    EXPECT_EQ(account().heart, 3);  // one heart spent
}

TEST_F(MainRoad, ATamperedStoreReadsAsAbsent) {
    ASSERT_EQ(launch("first").status, 0);
    const fs::path docs = home / "varoz" / "documents";
    {
        // A tampered weapon file reads as absent: the catalogue is downloaded again, and the
        // player signs in by himself as before.
        tamper(docs / ".items");
        // This block leaves .preference untouched, which is why the launch still signs in by
        // itself. It must come before the next block, which spoils that file on the same data
        // home.
        const std::size_t mark = server->log().size();
        const Launch l = launch("lobby");
        expectClean(l);
        EXPECT_EQ(stepNames(l), (std::vector<std::string>{"auto_login", "lobby"}));
        const auto entries = log(mark);
        EXPECT_EQ(ofCall(entries, "gamedata").size(), 1u);
        EXPECT_FALSE(ofCall(entries, "code").empty());
        EXPECT_EQ(ofCall(entries, "signup").size(), 1u);
        // The next launch finds it current again.
        const std::size_t next = server->log().size();
        expectClean(launch("lobby"));
        EXPECT_TRUE(ofCall(log(next), "gamedata").empty());
    }
    {
        // A tampered store signs in no more: the login screen waits for a tap.
        tamper(docs / ".preference");
        const std::size_t mark = server->log().size();
        const Launch l = launch("login");
        expectClean(l);
        EXPECT_EQ(stepNames(l), (std::vector<std::string>{"login", "login_waits"}));
        EXPECT_TRUE(step(l, "login_waits")["device_login"]);
        // Without a tap on the login screen no sign-up may reach the server, even though the
        // account from the first launch still exists there.
        EXPECT_TRUE(ofCall(log(mark), "signup").empty());
    }
}

TEST_F(MainRoad, TheServerLogStaysClean) {
    ASSERT_EQ(launch("first").status, 0);
    ASSERT_EQ(launch("second").status, 0);
    const auto entries = log();
    EXPECT_TRUE(ofCall(entries, "apperror").empty());
    // All entries are searched as one text, so a token would be found in whatever field it turned
    // up, not just in those the test knows by name.
    const std::string text = [&] {
        std::string all;
        for (const auto& e : entries) all += e.dump();
        return all;
    }();
    EXPECT_EQ(text.find("local:"), std::string::npos);  // no social token in the clear
    for (const auto& e : entries)
        if (e["fields"].contains("app_token")) {
            EXPECT_EQ(fieldOf(e, "app_token"), "<redacted>");
        }
}

}  // namespace
