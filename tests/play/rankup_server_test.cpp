// The rank-up screen with its picture from the local game server: the texts and their places,
// the blinking highlight, the buttons' reports, and a picture that comes too late.
#include "play/scoreboard_fixture.h"

namespace play::testing {
namespace {

class RankUp : public ResultTest {
  public:
    std::string img() const { return base() + "/picture/tester.png"; }
    // The default record has a one-digit rank and a score long enough to need two separators:
    // 1234567 is shown as 1,234,567.
    RankUpRecord record(int rank = 7) const { return {rank, img(), 1234567, "Varoz"}; }
    std::shared_ptr<rankup::RankUpScreen> open(RankUpRecord r) {
        return rankup::create(manager, std::move(r));
    }
    // These are the picture requests the server has logged, so they count what was really asked
    // for, even when the screen no longer wants the reply.
    std::vector<json> pictures() const { return logOf("picture"); }
};

TEST_F(RankUp, ShowsThePlaceNameScoreAndPicture) {
    auto screen = open(record());
    EXPECT_EQ(textOf("rankText"), "7");
    EXPECT_EQ(textOf("name"), "Varoz");
    EXPECT_EQ(textOf("score"), "1,234,567");
    auto name = screen->text("name");
    EXPECT_EQ(name->boxWidth(), 80);
    EXPECT_EQ(name->boxHeight(), 50);
    ASSERT_TRUE(pump([&] { return screen->picture() != nullptr; }));
    // Settling before the count gives a second, unwanted request time to show up in the log.
    settle();
    EXPECT_EQ(pictures().size(), 1u);
    // A square of 25 centred on (155, 194) spans 142.5 to 167.5 across and 181.5 to 206.5 down.
    // Checking size and centre apart keeps the test free of the picture's anchor.
    auto b = screen->picture()->contentBounds();
    EXPECT_DOUBLE_EQ(b.width(), 25);
    EXPECT_DOUBLE_EQ(b.height(), 25);
    EXPECT_DOUBLE_EQ((b.xMin + b.xMax) / 2, 155);
    EXPECT_DOUBLE_EQ((b.yMin + b.yMax) / 2, 194);
    EXPECT_TRUE(screen->picture()->isOnStage());
}

TEST_F(RankUp, TheRankIsPlacedByItsLength) {
    struct Case {
        int rank;
        double x, y;
    } cases[] = {{7, 235, 129}, {12, 227, 130}, {99, 227, 130}};
    for (const auto& c : cases) {
        auto screen = open({c.rank, "", 10, "me"});
        auto t = screen->text("rankText");
        EXPECT_EQ(t->text(), std::to_string(c.rank));
        EXPECT_EQ(t->x, c.x) << c.rank;
        EXPECT_EQ(t->y, c.y) << c.rank;
        EXPECT_EQ(t->boxWidth(), 50);
    }
}

TEST_F(RankUp, TheHighlightsAlternateUntilRemoved) {
    auto screen = open(record());
    auto one = screen->highLight(1), two = screen->highLight(2);
    ASSERT_TRUE(one && two);
    EXPECT_TRUE(one->isVisible);
    EXPECT_FALSE(two->isVisible);
    // The first change has happened by 260 ms and the second by 510 ms. The extra 10 ms keeps both
    // checks off the moment of the change itself.
    h().advance(260);
    EXPECT_FALSE(one->isVisible);
    EXPECT_TRUE(two->isVisible);
    h().advance(250);
    EXPECT_TRUE(one->isVisible);
    EXPECT_FALSE(two->isVisible);
    // Removal has to stop the timer as well as take the screen down; the first highlight then
    // stays as it was when the screen went.
    screen->remove();
    EXPECT_FALSE(screen->effectTimer().isActive());
    h().advance(1000);
    EXPECT_TRUE(one->isVisible);
}

TEST_F(RankUp, ButtonsReportWithTheClickSound) {
    auto screen = open(record());
    for (const char* name : {"timeline", "ok"}) {
        press(name);
        // The frames deliver each tap before the next one is made, so the phases below come in the
        // order of the presses.
        frames();
    }
    EXPECT_TRUE(soundStarted("ui_button.wav"));
    EXPECT_EQ(manager->phases("rankup"), (std::vector<std::string>{"timeline", "ok"}));
    for (const auto& r : manager->reports) EXPECT_EQ(r.target, screen);
}

TEST_F(RankUp, APictureLaterThanOkIsNeverShown) {
    fault("picture/tester.png", "delay", 1, 300);
    auto screen = open(record());
    // Two frames let the picture request go out before OK is pressed; its reply is still held back
    // by the fault.
    frames(2);
    press("ok");
    frames();
    ASSERT_EQ(manager->phases("rankup"), std::vector<std::string>{"ok"});
    screen->remove();  // what the manager does on "ok"
    ASSERT_TRUE(pump([&] { return pictures().size() == 1; }));
    // The log entry only proves that the server handled the request. The client needs these
    // further turns to receive the reply, or the checks below would pass merely because it had not
    // arrived yet.
    settle(60);
    EXPECT_FALSE(screen->picture());
    EXPECT_FALSE(h().find("picture"));
    // Nothing of the late picture stays in the display tree.
    for (const auto& image : h().findAll(platform::NodeType::Image))
        EXPECT_EQ(image->name.find("tester"), std::string::npos);
}

TEST_F(RankUp, AnAddressThatIsNoWebAddressAsksForNothing) {
    // The cases are no address at all, a local file, another scheme and a bare file name. The log
    // is read once after the loop, so it covers all four.
    for (const char* address : {"", "file:///etc/passwd", "ftp://127.0.0.1/x.png", "picture.png"}) {
        auto screen = open({3, address, 10, "me"});
        settle(5);
        EXPECT_FALSE(screen->picture()) << address;
    }
    EXPECT_TRUE(pictures().empty());
    EXPECT_TRUE(openAlerts().empty());
}

TEST_F(RankUp, TheEmptyRecordShowsEmptyTexts) {
    // A JSON string is not an object, so it holds no fields to read. The missing rank and score
    // must come out as empty texts, not as 0.
    auto screen = open(rankUpRecordFrom(json("garbage")));
    EXPECT_EQ(textOf("rankText"), "");
    EXPECT_EQ(textOf("name"), "");
    EXPECT_EQ(textOf("score"), "");
    settle(5);
    EXPECT_TRUE(pictures().empty());
}

TEST_F(RankUp, AFreshCachedPictureAnswersInsideTheCall) {
    auto first = open(record());
    // The first download has to finish before the second opening, or there would be no cached file
    // to answer from.
    ASSERT_TRUE(pump([&] { return first->picture() != nullptr; }));
    // The second opening finds the file in the cache and shows it at once.
    auto second = open(record(3));
    EXPECT_TRUE(first->isRemoved());
    // The second wait gets a limit of only 5, too little to lean on a slow download. Opening the
    // second screen also removes the first, so a single picture node is left.
    ASSERT_TRUE(pump([&] { return second->picture() != nullptr; }, 5));
    EXPECT_EQ(h().findAll("picture").size(), 1u);
}

}  // namespace
}  // namespace play::testing
