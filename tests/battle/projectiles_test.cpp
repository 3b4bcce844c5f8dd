// The bosses' projectiles on their schedules, tested by the real world against the heroine.
#include <gtest/gtest.h>

#include "battle/battleevent.h"
#include "battle/bulletaxe.h"
#include "battle/bulletearthquake.h"
#include "battle/bulletpowerwave.h"
#include "battle/bulletshockwave.h"
#include "battle/bulletsmoke.h"
#include "battle/bulletspore.h"
#include "heroinefixture.h"

namespace battle {
namespace {

// Makes a projectile, starts it and keeps a timed list of what it reports. The recorder stands
// between projectile and world: a "hit" passed on lets the world test the heroine, and a touch
// comes back to the same list as "collision".
class ProjectilesTest : public HeroineFixture {
  protected:
    void SetUp() override { startClass("gunner"); }

    struct Heard {
        std::string phase;
        std::int64_t at;
    };
    // The makers' delegate: "new", "hit" and "exit" go on to the world.
    foundation::Delegate recorder() {
        return foundation::Delegate([this](foundation::NotifyEvent& e) {
            if (e.name != "actor") return;
            // Noted before the world is told, so whatever the world sets off in answer lands
            // behind it; this is what makes the order "hit", "collision" reliable. Times are
            // counted from the launch.
            heard.push_back({e.phase, harness.now() - t0});
            if (e.phase == "new" || e.phase == "hit" || e.phase == "exit")
                if (world) world->notify(e);
        });
    }
    // Builds the record of an enemy bullet flying from (sx, sy) to (dx, dy) with the player group
    // as its candidates. An empty `time` leaves the duration to the projectile.
    ProjectileParams params(double sx, double sy, double dx, double dy,
                            std::optional<double> time) {
        ProjectileParams p;
        p.world = world;
        p.delegate = recorder();
        p.position = ProjectilePosition{{sx, sy}, {dx, dy}};
        p.time = time;
        p.model = StatBlock{{"attack", 20}};
        ActorState s;
        s.type = "bullet";
        s.camp = "enemy";
        s.collisionType = "y";
        p.state = s;
        p.collision = ProjectileCollision::of(world->playerGroup());
        return p;
    }
    template <class T>
    std::shared_ptr<T> launch(const ProjectileParams& p) {
        // The list and the start time are set before the projectile is made, so events sent while
        // it is being made count for this launch. A projectile still alive from an earlier launch
        // writes to the same list, with its times counted from the new start.
        heard.clear();
        t0 = harness.now();
        auto made = BossProjectile::make<T>(p);
        if (made) made->action(ActionEvent{});
        return made;
    }
    std::vector<std::int64_t> times(const std::string& phase) const {
        std::vector<std::int64_t> out;
        for (const auto& h : heard)
            if (h.phase == phase) out.push_back(h.at);
        return out;
    }
    std::vector<std::string> phases() const {
        std::vector<std::string> out;
        for (const auto& h : heard)
            if (h.phase != "new") out.push_back(h.phase);
        return out;
    }
    std::vector<Heard> heard;
    std::int64_t t0 = 0;
};

// An event is on time when it comes on the first frame at or after its moment.
::testing::AssertionResult onTime(std::int64_t at, double ideal) {
    // The window is one frame wide, as a frame at 60 per second lasts about 16.7 ms: an event due
    // at 700 may come from 700 up to just before 717.
    if (at >= ideal && at < ideal + 17) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << at << " for " << ideal;
}

TEST_F(ProjectilesTest, ScheduledKindsReportHitsAndExitOnTime) {
    struct Case {
        const char* kind;
        std::function<void()> go;
        std::vector<double> hits;
        double exit;
        std::vector<std::string> order;
    };
    // The given time means something different for each kind. The earthquake strikes at its end
    // and lingers 500 ms, the power wave strikes and leaves at once, the shockwave strikes at
    // launch, and the smoke strikes at both ends. The spore flies on for a third of its time and
    // path: from 455 to 90 in 800 ms, then to about -31.7 at 1066. That is off the screen, so it
    // reports no second hit.
    const std::vector<Case> cases = {
        {"earthquake",
         [&] { launch<BulletEarthquake>(params(400, 200, 60, 100, 1200)); },
         {1200},
         1700,
         {"hit", "collision", "exit", "exit"}},
        {"power wave",
         [&] { launch<BulletPowerWave>(params(400, 100, 60, 100, 700)); },
         {700},
         700,
         {"hit", "collision", "exit", "exit"}},
        {"shockwave",
         [&] { launch<BulletShockWave>(params(200, 100, 200, 100, 500)); },
         {0},
         500,
         {"hit", "collision", "exit", "exit"}},
        {"smoke",
         [&] { launch<BulletSmoke>(params(200, 100, 150, 100, 1000)); },
         {0, 1000},
         1000,
         {"hit", "collision", "hit", "collision", "exit", "exit"}},
        {"spore",
         [&] { launch<BulletSpore>(params(455, 100, 90, 100, 800)); },
         {800},
         1066,
         {"hit", "collision", "exit", "exit"}},
    };
    for (const auto& c : cases) {
        c.go();
        // Longer than the latest exit at 1700 ms, so each projectile is gone before the next
        // launch clears the list.
        harness.advance(2500);
        SCOPED_TRACE(c.kind);
        const auto hits = times("hit");
        ASSERT_EQ(hits.size(), c.hits.size());
        for (std::size_t i = 0; i < hits.size(); ++i) EXPECT_TRUE(onTime(hits[i], c.hits[i]));
        const auto exits = times("exit");
        // A projectile that runs its course is heard leaving twice, whereas one taken away with
        // `remove` is heard once, as the pause test shows. The first exit is the one that is
        // timed.
        ASSERT_EQ(exits.size(), 2u);
        EXPECT_TRUE(onTime(exits[0], c.exit));
        EXPECT_EQ(phases(), c.order);
        EXPECT_TRUE(world->enemyBulletGroup().empty());
    }
}

TEST_F(ProjectilesTest, AxeLandsInItsOwnTimeSpinsAndLeavesAfterItsLanding) {
    auto axe = launch<BulletAxe>(params(400, 100, 100, 110, 900));
    ASSERT_TRUE(axe);
    auto mark = axe->sprite("alarm");
    ASSERT_TRUE(mark);
    // The warning mark stands beside the target, not on it: (100, 110) moved by -20 and +25 gives
    // (80, 135).
    EXPECT_EQ(mark->group()->x, 80);
    EXPECT_EQ(mark->group()->y, 135);
    harness.advance(3500);
    const auto hits = times("hit");
    ASSERT_EQ(hits.size(), 1u);
    // The 900 ms passed in play no part. The axe lands within 300 to 600 ms by its own choice, and
    // 617 allows one more frame.
    EXPECT_GE(hits[0], 300);
    EXPECT_LT(hits[0], 617);
    EXPECT_EQ(times("collision").size(), 1u);
    ASSERT_EQ(times("exit").size(), 2u);
    // The landing animation (4 frames at double speed) and then 2000 ms.
    EXPECT_GT(times("exit")[0] - hits[0], 2000 + 75);
    EXPECT_LT(times("exit")[0] - hits[0], 2000 + 600);
    EXPECT_FALSE(axe->alive());
}

TEST_F(ProjectilesTest, AxeSpinsTwoToThreeTurnsBackwards) {
    auto axe = launch<BulletAxe>(params(400, 100, 100, 110, 900));
    auto flying = axe->sprite("bullet");
    double lowest = 0;
    // The flying sprite is hidden once the axe has landed, which ends the loop before the landing
    // picture can affect the result. Backward turns are negative, so the lowest rotation lies
    // between -720 for two turns and -1080 for three.
    for (int i = 0; i < 40 && axe->alive() && flying->group()->isVisible; ++i) {
        harness.step();
        lowest = std::min(lowest, flying->group()->rotation);
    }
    EXPECT_LE(lowest, -720);
    EXPECT_GE(lowest, -1080);
}

TEST_F(ProjectilesTest, SporeHeadingRightReportsWhileOnTheScreen) {
    launch<BulletSpore>(params(100, 100, 300, 100, 600));
    harness.advance(1500);
    // Arrival at 300, then on to 366.7 over 200 ms: reports at 600 and 800.
    const auto hits = times("hit");
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_TRUE(onTime(hits[0], 600));
    EXPECT_TRUE(onTime(hits[1], 800));
}

TEST_F(ProjectilesTest, EarthquakeLeavesCrashesShockwavesAndPuffs) {
    auto quake = launch<BulletEarthquake>(params(400, 200, 60, 100, 1200));
    ASSERT_TRUE(quake);
    std::size_t most = 0;
    // Sixty steps are about one second, so the quake due at 1200 ms is still on its way and its
    // group can be read. The highest count is kept because pieces may come and go between steps.
    for (int i = 0; i < 60; ++i) {
        harness.step();
        most = std::max(most, quake->group->numChildren());
    }
    EXPECT_GT(most, 0u);
    bool crash = false;
    for (std::size_t i = 0; i < quake->group->numChildren(); ++i)
        crash = crash || quake->group->child(i)->name == "ground_crash";
    EXPECT_TRUE(crash);
    harness.advance(2000);
    EXPECT_FALSE(quake->alive());
}

TEST_F(ProjectilesTest, SmokeIsTintedAndHiddenProjectilesAreNeverTouched) {
    auto p = params(200, 100, 150, 100, 1000);
    p.color = platform::Color{100, 180, 20, 255};
    auto smoke = launch<BulletSmoke>(p);
    harness.advance(100);
    auto cloud = smoke->sprite("bullet");
    ASSERT_TRUE(cloud && cloud->sprite());
    EXPECT_EQ(cloud->sprite()->tint.g, 180);
    // Removed here because its second hit at 1000 ms would otherwise fall into the lists of the
    // launches below.
    smoke->remove();

    // Far above her, a "y" test misses; hidden, nothing is touched at all.
    auto high = launch<BulletPowerWave>(params(300, -200, 300, -200, 100));
    harness.advance(200);
    EXPECT_TRUE(times("collision").empty());
    auto hidden = launch<BulletShockWave>(params(60, 100, 60, 100, 300));
    // The shockwave strikes at launch, so one touch is there before any frame has passed.
    EXPECT_EQ(times("collision").size(), 1u);
    hidden->sprite("bullet")->group()->isVisible = false;
    foundation::NotifyEvent again = makeEvent("actor", "hit", hidden);
    // The hit is sent straight to the world, past the recorder, while the picture is hidden. The
    // same shot touched her a moment ago, so a count that stays at 1 can be put down to the
    // hiding.
    world->notify(again);
    EXPECT_EQ(times("collision").size(), 1u);
}

TEST_F(ProjectilesTest, PauseStopsFiledProjectilesAndRemovalSilencesThem) {
    launch<BulletPowerWave>(params(400, 100, 60, 100, 700));
    harness.advance(300);
    world->pause();
    harness.advance(1000);
    EXPECT_TRUE(times("hit").empty());
    world->resume();
    harness.advance(500);
    ASSERT_EQ(times("hit").size(), 1u);
    // The harness clock runs on during the pause: 300 ms of flight, 1000 ms of standing still and
    // the remaining 400 ms make 1700.
    EXPECT_TRUE(onTime(times("hit")[0], 1700));

    auto spore = launch<BulletSpore>(params(455, 100, 90, 100, 800));
    harness.advance(200);
    spore->remove();
    harness.advance(2000);
    // The hit due at 800 ms must not come after the removal at 200; the exit is all that is heard.
    EXPECT_EQ(phases(), std::vector<std::string>{"exit"});
}

// Position, state, candidates and time are all left out. The wave then stands at 0, touches
// nobody, and still ends within 1200 ms, so missing data does not leave it in the world for good.
TEST_F(ProjectilesTest, WithoutARecordThePathAndCandidatesAreEmpty) {
    ProjectileParams p;
    p.world = world;
    p.delegate = recorder();
    auto wave = launch<BulletShockWave>(p);
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->sprite("bullet")->group()->x, 0);
    EXPECT_TRUE(times("collision").empty());
    harness.advance(1200);
    EXPECT_FALSE(wave->alive());
}

}  // namespace
}  // namespace battle
