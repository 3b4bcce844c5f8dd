// The result board's OK against the local game server: the game's report, the road to the
// lobby or the rank-up screen, and the replies that must neither lose the report nor send it
// twice.
#include "play/scoreboard_fixture.h"

namespace play::testing {
namespace {

// The tests write a result, open the board with the recording manager as its delegate, press OK
// and then compare two records: the gameend calls in the server's log and the reports the manager
// got.
class ScoreBoard : public ResultTest {
  public:
    std::shared_ptr<scoreboard::Board> board;

    // The ASSERT ends this method alone, so a test goes on after a failed open.
    void open() {
        board = scoreboard::init(manager);
        ASSERT_TRUE(board && board->views());
    }
    // Counts requests as the server logged them, refused and replayed ones included; a test about
    // accepted ones must look at the code and replay fields as well.
    std::vector<json> gameends() const { return logOf("gameend"); }
    bool cachesEmpty() const {
        auto& g = foundation::sceneGlobals();
        return g.GROUP_DATA_MY.empty() && g.GROUP_DATA_ALL.empty() && g.INVITE_DATA.empty();
    }
};

TEST_F(ScoreBoard, AGuestsOkSendsTheReportAndLeadsToTheLobby) {
    signInAs(false);
    writeResult(4200);
    // One bought slot on top of the base one, which makes the report's items list 1 + 1 = 2 long.
    TempPreference.set("shop", "PROP_USER_ITEMSLOT", "1");
    open();
    press("ok");
    ASSERT_TRUE(pump([&] { return !manager->reports.empty(); }));
    EXPECT_TRUE(soundStarted("ui_button.wav"));
    ASSERT_EQ(gameends().size(), 1u);
    const json fields = gameends()[0]["fields"];
    EXPECT_EQ(fields.value("score", ""), "4200");
    EXPECT_EQ(fields.value("gold", ""), "35");
    // Both reward fields must be absent from the request, so an empty value would fail here too.
    EXPECT_FALSE(fields.contains("reward"));
    EXPECT_FALSE(fields.contains("reward_item"));
    // The log may hold data as JSON text or as an object already parsed; both forms end up as the
    // same object here.
    const json data = fields["data"].is_string() ? json::parse(fields["data"].get<std::string>())
                                                 : fields["data"];
    EXPECT_EQ(data["play"]["playtime"], 125);
    EXPECT_EQ(data["play"]["stage"], "STAGE_ZOMBIEHILL_01");
    ASSERT_EQ(data["items"].size(), 2u);  // 1 + PROP_USER_ITEMSLOT
    EXPECT_EQ(data["items"][0]["code"], "ITEM_SHOP_BLOOD50");
    // The list reads as the object {"kill": {"MST_ZOMBIE_01": 20}}. It is compared whole, so one
    // extra monster or key in the report fails.
    EXPECT_EQ(data["monsters"], json({{"kill", {{"MST_ZOMBIE_01", 20}}}}));
    EXPECT_EQ(gameends()[0]["code"], 200);

    ASSERT_EQ(manager->reports.size(), 1u);
    EXPECT_EQ(manager->reports[0].name, "score");
    EXPECT_EQ(manager->reports[0].phase, "mainscene");
    EXPECT_EQ(manager->reports[0].target, board);
    EXPECT_TRUE(cachesEmpty());
    EXPECT_FALSE(platform::Alerts::current().activityIndicator());

    // After the report the board takes no OK at all.
    press("ok");
    frames(20);
    settle();
    EXPECT_EQ(gameends().size(), 1u);
    EXPECT_EQ(manager->reports.size(), 1u);
}

TEST_F(ScoreBoard, ASocialScorePastAFriendLeadsToTheRankUpScreen) {
    signInAs(true);
    writeResult(40000);  // past the fixture friend at 38,842
    open();
    press("ok");
    ASSERT_TRUE(pump([&] { return !manager->reports.empty(); }));
    EXPECT_EQ(gameends().size(), 1u);
    EXPECT_EQ(manager->phases("score"), std::vector<std::string>{"rankup"});
    auto stored = TempPreference.get("game", "rankup");
    ASSERT_TRUE(stored);
    const RankUpRecord r = rankUpRecordFrom(json::parse(*stored));
    EXPECT_LT(r.rank, 20);
    EXPECT_EQ(r.score, 40000);
    EXPECT_NE(r.img.find("/picture/"), std::string::npos);
}

TEST_F(ScoreBoard, AGuestWhoseRankRoseStillGoesToTheLobby) {
    signInAs(false);
    writeResult(500);
    // The reply carries the same fid in both lists, at rank 5 before and rank 2 after: a rise,
    // which makes the board store a rank-up record.
    json rise = {
        {"oldrank", {{{"fid", 7}, {"friend_fid", 7}, {"rank", 5}}}},
        {"newrank", {{{"fid", 7}, {"friend_fid", 7}, {"rank", 2}, {"friend_name", "me"}}}}};
    fault("gameend", "code", 1, 0, 200, "", rise);
    open();
    press("ok");
    ASSERT_TRUE(pump([&] { return !manager->reports.empty(); }));
    EXPECT_EQ(gameends().size(), 1u);
    EXPECT_TRUE(TempPreference.get("game", "rankup"));
    // The record was stored just above, yet the phase is the lobby's: after a sent report the
    // record alone does not lead a guest to the rank-up screen.
    EXPECT_EQ(manager->phases("score"), std::vector<std::string>{"mainscene"});
}

// With gain_reward stored, OK goes straight to the manager and sends no gameend. The phase then
// follows the stored rankup record, even for a guest: a record gives "rankup", none gives
// "mainscene".
TEST_F(ScoreBoard, AWonBoxLeavesTheReportToTheChoice) {
    signInAs(false);
    writeResult(500);
    TempPreference.set("game", "gain_reward", "GAMBLE_BOX_1");
    for (bool stored : {true, false}) {
        manager->reports.clear();
        // The record is kept as JSON text, so it is dumped first and the text wrapped as a JSON
        // string. Null stands for no record.
        TempPreference.set(
            "game", "rankup",
            stored ? json(json(RankUpRecord{3, "", 10, "me"}).dump()) : json(nullptr));
        open();
        press("ok");
        // A few frames are enough because no reply has to arrive first.
        frames();
        ASSERT_EQ(manager->reports.size(), 1u) << stored;
        EXPECT_EQ(manager->reports[0].phase, stored ? "rankup" : "mainscene");
    }
    settle();
    EXPECT_TRUE(gameends().empty());
}

TEST_F(ScoreBoard, ARefusedReportLeavesTheBoardAndTheNextOkSendsAgain) {
    signInAs(false);
    writeResult(500);
    // The count of 1 spoils the first reply alone, so the second OK below gets the server's own
    // answer.
    fault("gameend", "code", 1, 0, 400, "try later");
    alerts().setScript({{"", "", "OK"}});
    open();
    press("ok");
    // No report will come to wait for, so the wait is for the server's log; settle() then gives
    // the board time to handle the reply.
    ASSERT_TRUE(pump([&] { return gameends().size() == 1; }));
    settle();
    EXPECT_TRUE(manager->reports.empty());
    EXPECT_TRUE(cachesEmpty());  // emptied on every reply
    EXPECT_TRUE(board->acceptsOk());
    EXPECT_TRUE(h().find("scoreboard"));

    press("ok");
    ASSERT_TRUE(pump([&] { return !manager->reports.empty(); }));
    EXPECT_EQ(gameends().size(), 2u);
    EXPECT_EQ(manager->phases("score"), std::vector<std::string>{"mainscene"});
}

TEST_F(ScoreBoard, TwoQuickOksSendOneReport) {
    signInAs(false);
    writeResult(500);
    // Holds the reply back for 300 ms, so that the second press falls while the first request is
    // still out.
    fault("gameend", "delay", 1, 300);
    open();
    press("ok", 20);
    frames(3);  // 50 ms later
    press("ok", 20);
    ASSERT_TRUE(pump([&] { return !manager->reports.empty(); }));
    settle();
    EXPECT_EQ(gameends().size(), 1u);
    EXPECT_EQ(manager->reports.size(), 1u);
}

TEST_F(ScoreBoard, ADroppedReplyIsRetriedAndReportedOnce) {
    signInAs(false);
    writeResult(500);
    fault("gameend", "drop", 2);
    open();
    press("ok");
    ASSERT_TRUE(retryUntil([&] { return !manager->reports.empty(); }));
    settle();
    EXPECT_EQ(manager->reports.size(), 1u);
    EXPECT_EQ(manager->reports[0].phase, "mainscene");
    // The server booked the first request; the retry got its stored reply.
    int booked = 0;
    // A replayed answer carries code 200 as well, so the code alone would count the retry as a
    // second booking. Entries without a replay field count as first requests.
    for (const auto& e : gameends())
        if (e["code"] == 200 && !e.value("replay", false)) ++booked;
    EXPECT_EQ(booked, 1);
}

TEST_F(ScoreBoard, AReplyThatIsNoJsonIsAFailure) {
    signInAs(false);
    writeResult(500);
    // The body cannot be parsed, so there is no code or message to read from it; the board must
    // still end up as after a refusal, open for the next OK.
    fault("gameend", "body", 1, 0, 500, "<html>oops</html>");
    alerts().setScript({{"", "", "OK"}});
    open();
    press("ok");
    ASSERT_TRUE(pump([&] { return gameends().size() == 1; }));
    settle();
    EXPECT_TRUE(manager->reports.empty());
    EXPECT_TRUE(board->acceptsOk());
}

TEST_F(ScoreBoard, ARealStageOneResultIsAccepted) {
    // The world writes whole numbers for a stage-1 battle; a fraction would be refused.
    signInAs(false);
    writeResult(1234567, 120);
    open();
    press("ok");
    ASSERT_TRUE(pump([&] { return !manager->reports.empty(); }));
    ASSERT_EQ(gameends().size(), 1u);
    // No fault is set in this test, so the 200 is the server's own verdict on the values.
    EXPECT_EQ(gameends()[0]["code"], 200);
}

TEST_F(ScoreBoard, ALateReplyDoesNothingToARemovedBoard) {
    signInAs(false);
    writeResult(500);
    fault("gameend", "delay", 1, 200);
    open();
    press("ok");
    // Lets the press take effect and the request go out before the board is removed.
    frames();
    board->remove();
    auto again = scoreboard::init(manager);
    ASSERT_TRUE(pump([&] { return gameends().size() == 1; }));
    settle();
    EXPECT_TRUE(manager->reports.empty());
    // The old board's reply must not change the new one's state either, though it does empty the
    // shared caches checked below.
    EXPECT_TRUE(again->acceptsOk());
    EXPECT_TRUE(cachesEmpty());
}

}  // namespace
}  // namespace play::testing
