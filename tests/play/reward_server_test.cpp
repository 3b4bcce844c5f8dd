// The stage-clear choice against the local game server: taking the box (a real weapon of the
// box's level, which the server checks and keeps) or selling it, with the replies that must
// neither lose the report nor send it twice.
#include <set>

#include "foundation/addedstring.h"
#include "foundation/datamanager.h"
#include "play/scoreboard_fixture.h"

namespace play::testing {
namespace {

constexpr const char* kBox = "GAMBLE_BOX_1";

// The choice lies over the result board and both report to the same manager. The tests compare
// three records: the requests the server logged, the manager's reports and what is still on the
// screen.
class RewardChoice : public ResultTest {
  public:
    std::shared_ptr<scoreboard::Board> board;
    std::shared_ptr<reward::Choice> choice;

    // The order matters: signing in opens the game that gameend will close, and the result and the
    // box are stored before the screens that use them are created.
    void SetUp() override {
        ResultTest::SetUp();
        signInAs(false);
        writeResult(900);
        TempPreference.set("game", "gain_reward", kBox);
        // What the manager does with the choice's reports.
        manager->onReport = [](foundation::NotifyEvent& e) {
            // Only a taken box leads on to the box screen; a sale is recorded and nothing more.
            // The target is held as a plain EventTarget, so the cast is needed to reach remove(),
            // and it gives null for a target of another kind.
            if (e.name == "reward" && e.phase == "reward") {
                if (auto* s = dynamic_cast<SceneObject*>(e.target.get())) s->remove();
                boxopen::init({{}, e.data.value("boxCode", ""), e.data.value("boxItem", json())});
            }
        };
        board = scoreboard::init(manager);
        choice = reward::init(manager, kBox);
    }
    // Refused and replayed requests are logged too, so this counts attempts and not games booked.
    std::vector<json> gameends() const { return logOf("gameend"); }
    std::vector<std::string> rewardPhases() const { return manager->phases("reward"); }
    // The road is both the name of the button to press and the phase the choice reports, "sell" or
    // "reward".
    void dropThenRetry(const std::string& road);
};

TEST_F(RewardChoice, TakingTheBoxSendsANewWeaponAndOpensTheBox) {
    press("reward");
    ASSERT_TRUE(pump([&] { return !manager->reports.empty(); }));
    // The inventory is asked once for the tap, and the request goes out only when there is room.
    EXPECT_EQ(manager->invenChecks, 1);
    ASSERT_EQ(gameends().size(), 1u);
    const json fields = gameends()[0]["fields"];
    EXPECT_EQ(fields.value("reward", ""), kBox);
    ASSERT_TRUE(fields.contains("reward_item"));
    // The log may hold the weapon as JSON text or as an object, so both forms are brought to one
    // before comparing.
    const json sent = fields["reward_item"].is_string()
                          ? json::parse(fields["reward_item"].get<std::string>())
                          : fields["reward_item"];
    // The weapon is picked on the client, so its code is looked up in the installed catalogue to
    // read the level it belongs to.
    auto sentWeapon = foundation::itemByCode(sent.value("itemCode", ""), foundation::kWeapon);
    ASSERT_TRUE(sentWeapon);
    EXPECT_EQ(foundation::readNumberValue(sentWeapon->data.value("level", json())),
              1.0);  // the box's level

    ASSERT_EQ(rewardPhases(), std::vector<std::string>{"reward"});
    const auto& r = manager->reports[0];
    EXPECT_EQ(r.target, choice);
    EXPECT_EQ(r.data["boxCode"], kBox);
    const json item = r.data["boxItem"];
    // The reported item is the server's answer: the same itemCode that was sent, and now a code of
    // its own that is not empty.
    EXPECT_EQ(item["itemCode"], sent["itemCode"]);
    EXPECT_TRUE(item["code"].is_string() && !item["code"].get<std::string>().empty());
    EXPECT_EQ(manager->rankChecks, 1);

    // The manager removed the choice and opened the box over the board.
    EXPECT_TRUE(choice->isRemoved());
    ASSERT_TRUE(boxopen::current());
    EXPECT_EQ(boxopen::current()->boxItem(), item);
    EXPECT_TRUE(h().find("scoreboard"));

    // The board's OK then goes on without a request.
    boxopen::remove();
    // The choice has already sent the game's end together with the box, so the board's OK must not
    // send it again: the count stays at 1 and the board only reports "mainscene".
    press("ok");
    frames();
    settle();
    EXPECT_EQ(gameends().size(), 1u);
    EXPECT_EQ(manager->phases("score"), std::vector<std::string>{"mainscene"});
}

TEST_F(RewardChoice, AFullInventoryOpensTheChoiceAgain) {
    // The manager now answers the inventory check with false, which ends the attempt before a
    // request is made. isClick() being true means the buttons take a tap again.
    manager->room = false;
    press("reward");
    frames();
    settle();
    EXPECT_EQ(manager->invenChecks, 1);
    EXPECT_TRUE(gameends().empty());
    EXPECT_TRUE(choice->isClick());
    EXPECT_TRUE(manager->reports.empty());
}

TEST_F(RewardChoice, ARefusedTakeOpensTheChoiceAgain) {
    fault("gameend", "code", 1, 0, 400, "no");
    // The refusal opens an alert, and the script answers it with OK so that the test isn't left
    // waiting on it.
    alerts().setScript({{"", "", "OK"}});
    press("reward");
    ASSERT_TRUE(pump([&] { return gameends().size() == 1; }));
    settle();
    EXPECT_TRUE(choice->isClick());
    EXPECT_TRUE(manager->reports.empty());
    // The fault was for one request, so the second tap reaches the real server. That makes two
    // requests but a single report.
    press("reward");
    ASSERT_TRUE(pump([&] { return !manager->reports.empty(); }));
    EXPECT_EQ(gameends().size(), 2u);
    EXPECT_EQ(rewardPhases(), std::vector<std::string>{"reward"});
}

TEST_F(RewardChoice, TwoQuickTapsOnTheBoxSendOneRequest) {
    // The held reply keeps the first request open while the second tap and the sale arrive, so
    // both meet a choice that is already busy.
    fault("gameend", "delay", 1, 300);
    press("reward", 20);
    frames(3);
    press("reward", 20);
    frames(3);
    press("sell", 20);
    ASSERT_TRUE(pump([&] { return !manager->reports.empty(); }));
    settle();
    EXPECT_EQ(gameends().size(), 1u);
    // A count of 1 shows that the second tap was stopped before the inventory check, not just
    // before the request.
    EXPECT_EQ(manager->invenChecks, 1);
}

TEST_F(RewardChoice, SellingSendsTheBoxAloneAndLeavesTheBoard) {
    press("sell");
    ASSERT_TRUE(pump([&] { return !manager->reports.empty(); }));
    ASSERT_EQ(gameends().size(), 1u);
    const json fields = gameends()[0]["fields"];
    EXPECT_EQ(fields.value("reward", ""), kBox);
    // Both roads send the box's code as "reward"; the missing reward_item is what marks a sale.
    EXPECT_FALSE(fields.contains("reward_item"));
    EXPECT_TRUE(soundStarted("get_gold.wav"));
    EXPECT_EQ(rewardPhases(), std::vector<std::string>{"sell"});
    EXPECT_TRUE(choice->isRemoved());
    EXPECT_FALSE(h().find("rewardChoice"));
    // Stage 1's box opened stage 2, which the lobby is to announce.
    EXPECT_EQ(TempPreference.get("notify_open", "STAGE_ZOMBIEHILL_02", ""), "true");

    press("ok");
    frames();
    settle();
    EXPECT_EQ(gameends().size(), 1u);
    EXPECT_EQ(manager->phases("score"), std::vector<std::string>{"mainscene"});
}

TEST_F(RewardChoice, ARefusedSaleKeepsTheChoiceOpen) {
    fault("gameend", "code", 1, 0, 400, "no");
    alerts().setScript({{"", "", "OK"}});
    press("sell");
    ASSERT_TRUE(pump([&] { return gameends().size() == 1; }));
    settle();
    EXPECT_FALSE(choice->isRemoved());
    EXPECT_TRUE(choice->isClick());
    EXPECT_TRUE(manager->reports.empty());
    // The gold sound belongs to a sale the server accepted, so a refusal has to stay silent.
    EXPECT_FALSE(soundStarted("get_gold.wav"));
    press("sell");
    ASSERT_TRUE(pump([&] { return !manager->reports.empty(); }));
    EXPECT_EQ(rewardPhases(), std::vector<std::string>{"sell"});
}

TEST_F(RewardChoice, ATakenBoxWithoutAWeaponInTheReplyIsNotOfferedAgain) {
    // The reply is a success whose body has a rank list but no weapon. The box counts as used, so
    // the choice closes without a report, while the rank check still runs on the reply.
    fault("gameend", "code", 1, 0, 200, "", json{{"oldrank", json::array()}});
    press("reward");
    ASSERT_TRUE(pump([&] { return gameends().size() == 1; }));
    settle();
    EXPECT_TRUE(manager->reports.empty());
    EXPECT_TRUE(choice->isRemoved());
    EXPECT_EQ(manager->rankChecks, 1);
    EXPECT_TRUE(h().find("scoreboard"));
    press("ok");
    frames();
    settle();
    EXPECT_EQ(gameends().size(), 1u);
    EXPECT_EQ(manager->phases("score"), std::vector<std::string>{"mainscene"});
}

// The server applies the request before cutting the reply, so the retry gets the stored reply.
void RewardChoice::dropThenRetry(const std::string& road) {
    // Two replies in a row are cut off, so the choice has to get through more than one retry
    // before it can report.
    fault("gameend", "drop", 2);
    press(road);
    ASSERT_TRUE(retryUntil([&] { return !manager->reports.empty(); }));
    settle();
    EXPECT_EQ(rewardPhases(), std::vector<std::string>{road});
    // A request the server answers from its stored reply is marked as a replay. Leaving those out
    // counts how often the game was really booked, which must be once however many attempts were
    // logged.
    int booked = 0;
    for (const auto& e : gameends())
        if (e["code"] == 200 && !e.value("replay", false)) ++booked;
    EXPECT_EQ(booked, 1);
}

TEST_F(RewardChoice, ADroppedSaleIsRetriedAndReportedOnce) {
    dropThenRetry("sell");
}

TEST_F(RewardChoice, ADroppedTakeIsRetriedAndReportedOnce) {
    dropThenRetry("reward");
}

TEST_F(RewardChoice, AnUnknownBoxStillOffersBothChoices) {
    // This choice takes the place of the one from SetUp. The box isn't in the catalogue, so there
    // is no price or name to show, yet the buttons must still work.
    choice = reward::init(manager, "GAMBLE_BOX_9");
    EXPECT_EQ(textOf("gold"), "0");
    EXPECT_EQ(textOf("box"), "");
    press("sell");
    alerts().setScript({{"", "", "OK"}});
    ASSERT_TRUE(pump([&] { return gameends().size() == 1; }));
    settle();
    // The server decides: it refuses a box the stage does not give.
    EXPECT_EQ(gameends()[0]["code"], 400);
    EXPECT_TRUE(choice->isClick());
}

TEST_F(RewardChoice, TheFigureWobblesUntilRemoved) {
    auto zombie = h().find("zombie");
    ASSERT_TRUE(zombie);
    // Each step's rotation is collected, and the set is then searched for exactly -0.3 and 0.3,
    // the two ends of the wobble. The mirrored figure is known by its negative xScale.
    std::set<double> turns;
    bool mirrored = false;
    for (int i = 0; i < 120; ++i) {
        h().step();
        turns.insert(zombie->rotation);
        mirrored = mirrored || zombie->xScale < 0;
    }
    EXPECT_TRUE(turns.count(-0.3) && turns.count(0.3));
    EXPECT_TRUE(mirrored);
    choice->remove();
    EXPECT_FALSE(choice->zombieTimer().isActive());
    EXPECT_FALSE(h().find("zombie"));
    // The test still holds the node after it has left the display tree, so a timer that went on
    // running would show as a changed rotation.
    const double rotation = zombie->rotation;
    h().advance(500);
    EXPECT_EQ(zombie->rotation, rotation);
}

}  // namespace
}  // namespace play::testing
