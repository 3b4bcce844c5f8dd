// The wave enemies' tables on the composed stage: what each kind does at its visits, and the
// binding rules (one copy per enemy, ranges drawn once).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "aitablefixture.h"
#include "stage/impact.h"

namespace stage::kit {
namespace {

using DefaultAiWave = AiTableTest;

// Every `stepMs` until `ms` have passed: `each()` after each step.
template <class F>
void every(StageComposer& c, double stepMs, double ms, F each) {
    for (double t = 0; t < ms; t += stepMs) {
        c.advance(stepMs);
        each();
    }
}

TEST_F(DefaultAiWave, AStandardZombieWalksUntilItsFrontPointMeetsHersThenStrikes) {
    auto z = enemy("standard", 30, 5, "standardAction",
                   T{{"actionDuration", 1000}, {"moveDistance", 4}, {"initative", 2}, {"feature", "normal"}});
    ASSERT_TRUE(z);
    const double start = heroineHealth();
    const double hers =
        actionfactory::support::frontPoint(*actionfactory::support::viewOfEntity(Value(composer.heroine()))).x;
    double lastColumn = column(z), frontAtStrike = std::nan("");
    // Until her first loss (20 s at most; two more strikes would end the stage).
    for (int i = 0; i < 400 && heroineHealth() == start; ++i) {
        composer.advance(50);
        // A follow step never covers more than its moveDistance.
        EXPECT_LE(lastColumn - column(z), 4 + 1e-9);
        lastColumn = column(z);
        if (std::isnan(frontAtStrike) && !callsOf(z, "shoot").empty())
            frontAtStrike = actionfactory::support::frontPoint(*actionfactory::support::viewOfEntity(Value(z))).x;
    }
    const auto strikes = callsOf(z, "shoot");
    ASSERT_EQ(strikes.size(), 1u);
    EXPECT_EQ(strikes.front().what, "standardImpact");
    // It strikes once it touches her, within a step of meeting her front point, and never
    // walks through her.
    EXPECT_GE(frontAtStrike, hers - 1e-6);
    EXPECT_LE(frontAtStrike, hers + 4);
    EXPECT_EQ(start - heroineHealth(), 20);
    // The next strike comes two waits later: the walk alternates a move and a strike.
    composer.advance(2100);
    const auto again = callsOf(z, "shoot");
    ASSERT_EQ(again.size(), 2u);
    EXPECT_NEAR(again[1].at - again[0].at, 2000, 20);
}

TEST_F(DefaultAiWave, TheStrikeLandsSixHundredMillisecondsAfterTheCall) {
    // Already touching her: the first visit moves (not needed), the second strikes.
    auto z = enemy("standard", 7, 5, "standardAction",
                   T{{"actionDuration", 1000}, {"moveDistance", 0}, {"initative", 2}, {"feature", "normal"}});
    ASSERT_TRUE(z);
    const double start = heroineHealth();
    for (int i = 0; i < 300 && heroineHealth() == start; ++i) composer.frame();
    const auto strikes = callsOf(z, "shoot");
    ASSERT_EQ(strikes.size(), 1u);
    const double after = static_cast<double>(harness.now()) - strikes.front().at;
    EXPECT_GE(after, 500);
    EXPECT_LE(after, 700);
    EXPECT_EQ(start - heroineHealth(), 20);
}

// Rushes of a zombie that cannot walk (moveDistance 0): only a rush moves it.
struct RushCase {
    const char* feature;
    double column;
    double moveBackAtMs;  // < 0: never; else it is put at column 30 then
    double firstRushFromMs, firstRushToMs;  // < 0: no rush in 20 s
};

class StandardRush : public AiTableTest, public ::testing::WithParamInterface<RushCase> {};

TEST_P(StandardRush, OnlyAnEliteRushesFromColumnFifteenAtMostOncePerFiveSeconds) {
    const auto& c = GetParam();
    auto z = enemy("standard", c.column, 5, "standardAction",
                   T{{"actionDuration", 1000}, {"moveDistance", 0}, {"initative", 2}, {"feature", c.feature}});
    ASSERT_TRUE(z);
    std::vector<double> rushes;
    double last = column(z);
    bool movedBack = false;
    every(composer, 50, 20000, [&] {
        if (!movedBack && c.moveBackAtMs >= 0 && harness.now() >= c.moveBackAtMs) {
            z->moveUnitTo(T{{"x", 30}, {"y", 5}});
            movedBack = true;
            last = column(z);
        }
        if (last - column(z) > 5) {
            rushes.push_back(static_cast<double>(harness.now()));
            z->moveUnitTo(T{{"x", 30}, {"y", 5}});  // back out, for the next one
        }
        last = column(z);
    });
    if (c.firstRushFromMs < 0) {
        EXPECT_TRUE(rushes.empty()) << rushes.front();
        for (const auto& v : callsOf(z, "view")) EXPECT_NE(v.what, "charge");
        return;
    }
    ASSERT_FALSE(rushes.empty());
    EXPECT_GE(rushes.front(), c.firstRushFromMs);
    EXPECT_LE(rushes.front(), c.firstRushToMs);
    for (std::size_t i = 1; i < rushes.size(); ++i) EXPECT_GE(rushes[i] - rushes[i - 1], 5000 - 1);
    // Each rush shows its charge effect.
    int charges = 0;
    for (const auto& v : callsOf(z, "view")) charges += v.what == "charge" ? 1 : 0;
    EXPECT_EQ(charges, static_cast<int>(rushes.size()));
}

INSTANTIATE_TEST_SUITE_P(
    DefaultAiWave, StandardRush,
    ::testing::Values(
        // The delay runs out at the first visit 5000 ms after the first: about 6 s on.
        RushCase{"elite", 30, -1, 5000, 7000},
        // At column 14 when it runs out: a follow step, and the next chance 5 s later.
        RushCase{"elite", 14, 7500, 10000, 12500},
        RushCase{"normal", 30, -1, -1, -1},
        RushCase{"gold", 30, -1, -1, -1}));

TEST_F(DefaultAiWave, ANormalMushroomVolleysAndFollowsAndNeverTransforms) {
    auto m = enemy("mushroom", 40, 5, "mushroomAction",
                   T{{"actionDuration", 1000}, {"moveDistance", 0}, {"feature", "normal"}});
    ASSERT_TRUE(m);
    composer.advance(8500);
    const std::vector<std::string> expected = {"shoot:mushroomImpact", "moveFollow",
                                               "shoot:mushroomImpact", "moveFollow",
                                               "shoot:mushroomImpact", "moveFollow",
                                               "shoot:mushroomImpact", "moveFollow",
                                               "shoot:mushroomImpact"};
    EXPECT_EQ(visits(m), expected);
}

TEST_F(DefaultAiWave, AnEliteMushroomTransformsFromItsSecondPassOn) {
    auto m = enemy("mushroom", 40, 5, "mushroomAction",
                   T{{"actionDuration", 1000}, {"moveDistance", 0}, {"feature", "elite"}});
    ASSERT_TRUE(m);
    composer.advance(8500);
    const std::string transform = "view:transformcloud+shoot:changeMushroomImpact";
    const std::vector<std::string> expected = {"shoot:mushroomImpact", "moveFollow",
                                               transform, "shoot:mushroomImpact", "moveFollow",
                                               transform, "shoot:mushroomImpact", "moveFollow",
                                               transform};
    auto got = visits(m);
    // The cloud and the shot of one visit come in either order.
    for (auto& v : got)
        if (v == "shoot:changeMushroomImpact+view:transformcloud") v = transform;
    EXPECT_EQ(got, expected);
}

TEST_F(DefaultAiWave, AMushroomKeepsTheLegDurationsDrawnWhenItWasBound) {
    std::vector<std::shared_ptr<Entity>> mushrooms;
    for (int i = 0; i < 4; ++i)
        mushrooms.push_back(enemy("mushroom", 40, 2 + 4 * i, "mushroomAction",
                                  T{{"actionDuration", 1000}, {"moveDistance", 0}, {"feature", "elite"}}));
    composer.advance(12000);
    std::vector<double> drawn;
    for (const auto& m : mushrooms) {
        std::map<std::string, std::vector<double>> legs;
        for (const auto& c : callsOf(m, "shoot")) {
            const Value leg = actionfactory::getParam(c.params["bullet"])["params"]["moveDuration"];
            ASSERT_TRUE(leg.isNumber()) << c.what;
            legs[c.what].push_back(leg.number());
        }
        ASSERT_EQ(legs.size(), 2u);
        for (const auto& [what, values] : legs) {
            ASSERT_GE(values.size(), 2u) << what;
            for (double v : values) {
                EXPECT_EQ(v, values.front()) << what;
                EXPECT_GE(v, 60);
                EXPECT_LE(v, 120);
            }
            drawn.push_back(values.front());
        }
    }
    // Drawn per mushroom and per place, not once for the table.
    EXPECT_NE(std::adjacent_find(drawn.begin(), drawn.end(), std::not_equal_to<>()), drawn.end());
}

TEST_F(DefaultAiWave, OnlyAnEliteTurtleRaisesABarrierEveryTenSeconds) {
    auto elite = enemy("turtle_elite", 40, 3, "turtleAction",
                       T{{"actionDuration", 1000}, {"moveDistance", 0}, {"feature", "elite"}, {"defense", 0}});
    auto normal = enemy("turtle", 40, 12, "turtleAction",
                        T{{"actionDuration", 1000}, {"moveDistance", 0}, {"feature", "normal"}, {"defense", 0}});
    ASSERT_TRUE(elite && normal);
    auto defense = [](const std::shared_ptr<Entity>& e) { return e->v->path({"model", "defense"}).number(); };
    std::vector<std::pair<double, double>> seen;  // (ms, elite defense) at each change
    double last = -1;
    every(composer, 50, 21000, [&] {
        EXPECT_EQ(defense(normal), 0);
        if (defense(elite) != last) seen.emplace_back(static_cast<double>(harness.now()), last = defense(elite));
    });
    // Raised at once, down 5000 ms later, raised again 10 s after the first.
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen[0].second, 100);
    EXPECT_LE(seen[0].first, 50);
    EXPECT_EQ(seen[1].second, 0);
    EXPECT_NEAR(seen[1].first, 5000, 100);
    EXPECT_EQ(seen[2].second, 100);
    EXPECT_GE(seen[2].first, 10000);
    EXPECT_LE(seen[2].first, 11100);
    EXPECT_EQ(seen[3].second, 0);
    int barriers = 0;
    for (const auto& v : callsOf(elite, "view")) barriers += v.what == "barrierfront" ? 1 : 0;
    EXPECT_EQ(barriers, 2 + (seen.size() > 4 ? 1 : 0));
    EXPECT_TRUE(callsOf(normal, "view").empty());
}

TEST_F(DefaultAiWave, ARabbitBlowsUpOnTheHeroineWithNeitherScoreNorDrop) {
    const double start = heroineHealth();
    auto r = enemy("rabbit", 7, 5, "rabbitAction",
                   T{{"actionDuration", 450}, {"feature", "normal"},
                     {"indemnity", T{{"items", "berserktotem"}}}});
    ASSERT_TRUE(r);
    composer.advance(2000);
    EXPECT_FALSE(r->live() && r->v->path({"model", "health"}).number() > 0);
    EXPECT_EQ(start - heroineHealth(), 30);
    EXPECT_EQ(composer.counter()->count("kill"), 0);
    EXPECT_EQ(composer.counter()->totalPoints(), 0);
    EXPECT_EQ(composer.counter()->totalGold(), 0);
    for (const auto& c : calls) EXPECT_NE(c.what, "berserktotemtitlefront");
    EXPECT_FALSE(callsOf(r, "selfDeternination").empty());
}

TEST_F(DefaultAiWave, ASkullDashesPastTheHeroineStrikingOnContactAndIsGoneLeftOfTheField) {
    const double start = heroineHealth();
    auto s = enemy("skull", 30, 5, "skullAction",
                   T{{"actionDuration", 200}, {"moveDistance", 3}, {"feature", "normal"}});
    ASSERT_TRUE(s);
    double leftmost = column(s);
    for (int i = 0; i < 400 && s->live(); ++i) {
        composer.advance(50);
        if (s->live()) leftmost = std::min(leftmost, column(s));
    }
    EXPECT_FALSE(s->live());
    EXPECT_LE(leftmost, -10);
    const auto strikes = callsOf(s, "shoot");
    ASSERT_FALSE(strikes.empty());
    EXPECT_EQ(strikes.front().what, "skullImpact");
    EXPECT_EQ(start - heroineHealth(), 5.0 * static_cast<double>(strikes.size()));
    EXPECT_EQ(composer.counter()->count("kill"), 0);
    EXPECT_EQ(composer.counter()->totalPoints(), 0);
}

TEST_F(DefaultAiWave, TwoZombiesOfOneTableKeepTheirOwnStepsAndTimers) {
    const Value numbers = T{{"actionDuration", 2000}, {"moveDistance", 0}, {"initative", 2}, {"feature", "elite"}};
    auto a = enemy("standard", 30, 3, "standardAction", numbers);
    composer.advance(1000);
    auto b = enemy("standard", 30, 15, "standardAction", numbers);
    ASSERT_TRUE(a && b);
    composer.advance(1500);  // a is at its attack step, b still waits after its move
    EXPECT_EQ(order(a)["indexItem"], Value(2));
    EXPECT_EQ(order(b)["indexItem"], Value(1));
    // Each rush comes 5000 ms (and two waits) after its own first visit.
    composer.advance(12000);
    auto firstCharge = [&](const std::shared_ptr<Entity>& e) {
        for (const auto& v : callsOf(e, "view"))
            if (v.what == "charge") return v.at;
        return -1.0;
    };
    const double at = firstCharge(a), bt = firstCharge(b);
    ASSERT_GT(at, 0);
    ASSERT_GT(bt, 0);
    EXPECT_NEAR(bt - at, 1000, 60);
}

}  // namespace
}  // namespace stage::kit
