// Sub-mission banners on a composed stage: kills counted by the common enemy delegate, gold
// and score in the store, payment to the recording score counter, all on the virtual clock.
#include <algorithm>
#include <string>
#include <vector>

#include "foundation/preference.h"
#include "stage/enemy/enemyfixture.h"
#include "stage/missionmanager.h"

namespace stage::missionmanager {
namespace {

// Plays sub-mission banners on a composed stage and checks what they show, when they move and what
// they pay. A test opens a banner with doShowSubMission, then feeds its goal by killing spawned
// enemies, which raises the death counts, or by writing score or gold to the store. The banner
// notices such changes only as harness.advance moves the virtual clock, so the waits add up the
// banner's phases. Payments are read from the recording counter. Score and gold live in a store
// that outlasts the fixture, so they are set to null on both sides of a test.
class MissionManager : public testing::EnemyStageTest {
  protected:
    MissionManager() {
        using battle::kit::SheetFolder;
        folder.add("resource/sprite/ui_icon_head",
                   SheetFolder::names("ui_icon_head", {{"standardnormal", 3}, {"mushroomnormal", 3},
                                                       {"rabbitgold", 3}, {"skull", 3}}));
        harness.addImage("resource/image/ic_gold.png", platform::BaseDir::Resource, 30, 30);
        harness.addImage("resource/image/warning1.png", platform::BaseDir::Resource, 79, 67);
        foundation::TempPreference.set("game", "score", nullptr);
        foundation::TempPreference.set("game", "acquiregold", nullptr);
    }
    // A score left behind would shift the start of the next test's score or gold goal.
    ~MissionManager() override {
        foundation::TempPreference.set("game", "score", nullptr);
        foundation::TempPreference.set("game", "acquiregold", nullptr);
    }
    Value standard(double x = 20) {
        return factory->spawnStandard(T{{"spawnPosition", T{{"xUnit", x}, {"yUnit", 10}}}, {"feature", L{"normal"}}, {"indemnity", T{}}});
    }
    Value mushroom(double x = 24) {
        return factory->spawnMushroom(T{{"spawnPosition", T{{"xUnit", x}, {"yUnit", 12}}}, {"feature", L{"normal"}}, {"indemnity", T{}}});
    }
    // A missing text turns into a string that matches no expected count, so the comparison fails
    // with a readable message.
    static std::string textOf(const std::shared_ptr<platform::Text>& t) { return t ? t->text() : "<none>"; }
    // A record that was never made counts as ended too. EXPECT_TRUE(ended(...)) therefore accepts
    // a timer that has not started, while EXPECT_FALSE proves that one exists and runs.
    static bool ended(const std::shared_ptr<ActionRecord>& r) { return !r || r->ended(); }
};

TEST_F(MissionManager, AKillGoalCountsKillsOfItsKindsSinceTheBuild) {
    deathGroup()->set(Key("standard_normal"), 7);
    deathGroup()->set(Key("mushroom_normal"), 5);
    // Rabbits are not in the banner's "what" list, so these 40 must stay out of the start count: 7
    // + 5 = 12, and the goal of 5 puts the end at 17.
    deathGroup()->set(Key("rabbit_normal"), 40);
    auto b = doShowSubMission(T{{"what", L{"standard_normal", "mushroom_normal"}},
                                {"how", T{{"kill", 5}}},
                                {"why", T{{"money", 300}}}});
    EXPECT_EQ(b->goal(), SubMissionBanner::Goal::Kill);
    EXPECT_EQ(b->countStart(), 12);
    EXPECT_EQ(b->countMax(), 17);
    std::vector<std::string> shown{textOf(b->nowText())};
    EXPECT_EQ(textOf(b->maxText()), "5");
    for (int i = 0; i < 5; ++i) {
        // Alternates the kinds, three standard and two mushroom, so the goal is met only if both
        // feed the same count.
        kill(i % 2 ? mushroom() : standard(), 220);
        shown.push_back(textOf(b->nowText()));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
    EXPECT_TRUE(ended(b->updateTimer()));
    // On success the reward leaves the banner's own group for the flight to the middle of the
    // screen.
    EXPECT_NE(b->rewardGroup()->parent(), b->displayGroup().get());
    // The reward comes on top of whatever the kills dropped.
    const auto dropped = counter->golds.size();
    harness.advance(1200);
    ASSERT_EQ(counter->golds.size(), dropped + 1);
    EXPECT_EQ(counter->golds.back(), 300);
    EXPECT_FALSE(b->live());
}

// 125000 ms is 125 s, or 2 minutes and 5 seconds; the seconds are not padded, hence "2 : 5".
TEST_F(MissionManager, TheTimeShowsInSecondsOrMinutesAndSeconds) {
    auto short_ = doShowSubMission(T{{"how", T{{"score", 100}}}, {"when", T{{"time", 45000}}}});
    auto long_ = doShowSubMission(T{{"how", T{{"score", 100}}}, {"when", T{{"time", 125000}}}});
    EXPECT_EQ(textOf(short_->timeText()), "45 sec");
    EXPECT_EQ(textOf(long_->timeText()), "2 : 5");
    harness.advance(1200);  // entering and holding: the limit has not started
    EXPECT_EQ(textOf(short_->timeText()), "45 sec");
    EXPECT_TRUE(ended(short_->continuousTimer()));
    harness.advance(300);
    EXPECT_FALSE(ended(short_->continuousTimer()));
    harness.advance(9500);  // some 9700 ms into the limits
    // 45000 - 9700 leaves 35300 ms, shown as 35; the long limit has 115300 ms left, which is 1
    // minute and 55 seconds.
    EXPECT_EQ(textOf(short_->timeText()), "35 sec");
    EXPECT_EQ(textOf(long_->timeText()), "1 : 55");
}

TEST_F(MissionManager, HeadIconsStandTwoToARowAndPicturesKeepTheirCell) {
    // The 7 is no kind name. It gets no view, so four entries give three.
    auto b = doShowSubMission(T{{"what", L{"standard_normal", "rabbit_gold", 7, "skull"}}, {"how", T{{"kill", 3}}}});
    const auto& views = b->views();
    ASSERT_EQ(views->size(), 3u);
    auto at = [&](const char* kind) {
        auto view = viewOf(views->get(kind));
        EXPECT_TRUE(view && view->sprite()) << kind;
        auto* s = view->sprite();
        EXPECT_EQ(s->parent(), b->goalGroup().get()) << kind;
        return std::pair{s->x, s->y};
    };
    // Cells are 30 wide and 30 high and fill row by row: the first at (0, 0), the second at (30,
    // 0), the third at (0, 30).
    EXPECT_EQ(at("standard_normal"), (std::pair{0.0, 0.0}));
    EXPECT_EQ(at("rabbit_gold"), (std::pair{30.0, 0.0}));
    // The number is skipped: the skull takes the next cell, on the second row.
    EXPECT_EQ(at("skull"), (std::pair{0.0, 30.0}));
    EXPECT_EQ(viewOf(views->get("skull"))->sprite()->sequence(), "skull");
    b->remove();
    EXPECT_FALSE(viewOf(views->get("skull")));
}

TEST_F(MissionManager, TheBannerEntersShrinksAndStartsItsLimitOnTime) {
    auto b = doShowSubMission(T{{"what", L{"money"}}, {"how", T{{"money", 50}}}, {"when", T{{"time", 5000}}}});
    auto& g = *b->displayGroup();
    EXPECT_EQ(g.parent(), displayAs<platform::Group>(display["ui"]).get());
    EXPECT_EQ(g.y, 160);
    EXPECT_FALSE(b->warningImage()->isVisible);
    // The entrance is over within 260 ms, the banner then holds at scale 1.2 for about a second,
    // and the shrink to the top takes up to another 260 ms. The limit starts only after that, some
    // 1300 ms after the banner was made.
    harness.advance(260);
    EXPECT_NEAR(g.x, 240, 1e-9);
    EXPECT_NEAR(g.xScale, 1.2, 1e-9);
    harness.advance(1000);
    EXPECT_NEAR(g.xScale, 1.2, 1e-9);
    harness.advance(260);
    EXPECT_NEAR(g.x, 150, 1e-9);
    EXPECT_NEAR(g.y, 30, 1e-9);
    EXPECT_NEAR(g.xScale, 0.5, 1e-9);
    EXPECT_NEAR(b->warningImage()->x, 150, 1e-9);
    EXPECT_FALSE(ended(b->continuousTimer()));
    // The sign blinks every 200 ms.
    const bool before = b->warningImage()->isVisible;
    // One whole blink period passes, so exactly one change lies in between, whatever the phase was
    // at the first look.
    harness.advance(200);
    EXPECT_NE(b->warningImage()->isVisible, before);
}

TEST_F(MissionManager, SuccessFliesTheRewardThenPaysBothAndRemovesTheBanner) {
    auto b = doShowSubMission(T{{"what", L{"Score"}}, {"how", T{{"score", 1000}}},
                                {"why", T{{"money", 40}, {"score", 500}}}});
    // The money reward is the one shown.
    ASSERT_GE(b->rewardGroup()->numChildren(), 1u);
    EXPECT_EQ(b->rewardGroup()->child(0)->type(), platform::NodeType::Image);
    harness.advance(400);
    foundation::TempPreference.add("game", "score", 1000);
    // Gives the banner's update time to read the new score and send the reward off.
    harness.advance(200);
    auto flight = b->rewardGroup()->parent();
    ASSERT_NE(flight, b->displayGroup().get());
    ASSERT_TRUE(flight);
    // The flight has three parts: up to 260 ms to the middle at full size, a hold of about 500 ms,
    // and a last leg of up to 260 ms. Payment comes at its end, so the counter is still empty
    // after the hold.
    harness.advance(260);
    EXPECT_NEAR(flight->x, 240, 1e-9);
    EXPECT_NEAR(flight->y, 80, 1e-9);
    EXPECT_NEAR(flight->xScale, 1, 1e-9);
    harness.advance(500);
    EXPECT_TRUE(counter->golds.empty());
    harness.advance(260);
    EXPECT_EQ(counter->golds, (std::vector<double>{40}));
    EXPECT_EQ(counter->scores, (std::vector<double>{500}));
    EXPECT_FALSE(b->live());
    EXPECT_TRUE(b->displayGroup()->isRemoved());
}

TEST_F(MissionManager, TimeOverLeavesUnpaidAndKeepsTheHiddenBanner) {
    auto b = doShowSubMission(T{{"what", L{"standard_normal"}}, {"how", T{{"kill", 3}}},
                                {"why", T{{"money", 99}}}, {"when", T{{"time", 2000}}}});
    // About 1300 ms of entering plus the 2000 ms limit ends near 3300, so 3200 is just before the
    // end and 100 more is just past it.
    harness.advance(3200);
    auto& g = *b->displayGroup();
    const double top = g.y;
    EXPECT_FALSE(b->isTimeover());
    harness.advance(100);
    EXPECT_TRUE(b->isTimeover());
    harness.advance(1000);
    EXPECT_NEAR(g.y, top - SubMissionBanner::kWidth, 1);
    EXPECT_NEAR(g.alpha, 0, 1e-9);
    EXPECT_FALSE(g.isVisible);
    EXPECT_TRUE(b->warningImage()->isRemoved());
    // Three kills would meet the goal, but a banner whose time is over no longer counts: its text
    // stays at 0.
    kill(standard(), 400);
    kill(standard(), 400);
    kill(standard(), 400);
    // Looks for the reward of 99 alone, since the kills may drop gold of their own.
    EXPECT_EQ(std::count(counter->golds.begin(), counter->golds.end(), 99.0), 0);
    EXPECT_TRUE(b->live());
    EXPECT_EQ(textOf(b->nowText()), "0");
}

TEST_F(MissionManager, AStagePauseDuringTheLeaveEndsOneWidthUp) {
    auto b = doShowSubMission(T{{"how", T{{"kill", 3}}}, {"when", T{{"time", 1000}}}});
    harness.advance(2200);
    const double start = b->displayGroup()->y;
    harness.advance(100);
    ASSERT_TRUE(b->isTimeover());
    harness.advance(400);
    stageManager().pause();
    harness.advance(3000);
    stageManager().resume();
    harness.advance(1000);
    // The pause falls inside the leave. The end may be off by up to 4, where an undisturbed leave
    // is held to 1.
    EXPECT_NEAR(b->displayGroup()->y, start - SubMissionBanner::kWidth, 4);
    EXPECT_LT(b->displayGroup()->y, start - SubMissionBanner::kWidth + 4);
    // Tells one width from two: a leave that began again on resume would end far higher.
    EXPECT_GT(b->displayGroup()->y, start - 2 * SubMissionBanner::kWidth + 4);
}

TEST_F(MissionManager, OddParametersMeanNoGoalNoLimitAndNoCount) {
    // Without a death table a kill goal has nothing to count, yet the time limit must still run
    // out.
    stageManager().v->path({"entity", "enemy"}).table()->set(Key("deathGroup"), Value());
    auto noDeaths = doShowSubMission(T{{"what", L{"standard_normal"}}, {"how", T{{"kill", 1}}},
                                       {"when", T{{"time", 1000}}}});
    kill(standard(), 400);
    EXPECT_EQ(textOf(noDeaths->nowText()), "0");
    harness.advance(3000);
    EXPECT_TRUE(noDeaths->isTimeover());

    // Each value has the wrong type. None may throw; the banner falls back to no goal, no time
    // display and a maximum of 0.
    auto odd = doShowSubMission(T{{"what", "not a list"}, {"how", T{{"kill", "many"}}},
                                  {"when", T{{"time", "soon"}}}});
    EXPECT_EQ(odd->goal(), SubMissionBanner::Goal::None);
    EXPECT_FALSE(odd->timeGroup());
    EXPECT_EQ(textOf(odd->maxText()), "0");
    auto empty = doShowSubMission(Value());
    harness.advance(5000);
    EXPECT_TRUE(empty->live());
    EXPECT_TRUE(odd->live());
    EXPECT_FALSE(odd->isTimeover());
}

TEST_F(MissionManager, TheMoneyGoalReadsTheStoreAndDataReachesTheBannerByItsPath) {
    foundation::TempPreference.set("game", "acquiregold", 120);
    // Mission data names the function by this path, so the test calls it the same way and judges
    // by the payment alone.
    const Value show = functionfactory::findFunction(L{"mission", "doShowSubMission"});
    ASSERT_TRUE(show.isFunction());
    show(T{{"how", T{{"money", 30}}}, {"why", T{{"score", 7}}}});
    harness.advance(400);
    // Stored as text on purpose: "150" must count as a number, 30 above the 120 at the start.
    foundation::TempPreference.set("game", "acquiregold", "150");
    harness.advance(200 + 1100);
    EXPECT_EQ(counter->scores, (std::vector<double>{7}));
}

}  // namespace
}  // namespace stage::missionmanager
