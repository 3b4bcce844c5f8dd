// Whole stages on the composer, from the first wave to their end, on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "battle/view.h"
#include "foundation/preference.h"
#include "stage/enemyfactory.h"
#include "stage/stagemanager.h"
#include "stage/wave.h"
#include "stagecomposer.h"

namespace stage::kit {
namespace {

using foundation::TempPreference;

// The fighting run's seed. It depends on the order of the draws: a change that reorders
// them may need another seed that still meets every kind of wave below.
constexpr std::uint64_t kFightSeed = 42;

ComposeOptions fight(std::uint64_t seed = kFightSeed) {
    return {.stage = "STAGE_ZOMBIEHILL_02",
            .elemental = "ice",
            .level = 20,
            .slots = {"blassofdevil", "barrier"},
            .seed = seed};
}
// The hand taps the barrier (slot 2) in the first base run. Once the play time is over the
// ground king comes at every wave, and the skull king's swarms come with it: her bomb every
// second and her laser every two seconds outlast them to the boss wave.
PlayerHand fightingHand() {
    PlayerHand hand;
    hand.boomMs = 1000;
    hand.laserMs = 2000;
    hand.taps.push_back({5000, 2});
    return hand;
}

// Entries of the three registries whose object is gone (an expired timer, an ended
// transition, a view no longer drawn), as "timers 1 transitions 0 views 2".
struct Stale {
    int timers = 0, transitions = 0, views = 0;
    int total() const { return timers + transitions + views; }
};
Stale staleEntries() {
    Stale stale;
    if (const TablePtr g = stageManager().group("timerGroup"))
        g->forEach([&](const Key&, const Value& e) {
            auto t = e.as<TimerRef>();
            if (!t || !(t->handle.isActive() || t->handle.isPaused())) ++stale.timers;
        });
    if (const TablePtr g = stageManager().group("transitionGroup"))
        g->forEach([&](const Key&, const Value& e) {
            auto t = e.as<TransitionRef>();
            if (!t || !(t->handle.isActive() || t->paused)) ++stale.transitions;
        });
    if (const TablePtr g = stageManager().group("viewGroup"))
        g->forEach([&](const Key&, const Value& e) {
            auto view = viewOf(e);
            if (!view || !view->sprite()) ++stale.views;
        });
    return stale;
}

struct FightResult {
    std::string end;
    std::vector<std::string> lines;
    double points = 0, gold = 0;
    Stale staleAfterWave5;
};

FightResult runFight(std::uint64_t seed) {
    platform::testing::Harness harness;
    StageComposer composer(harness);
    composer.hand = fightingHand();
    FightResult result;
    int lastWave = 0;
    composer.afterFrame = [&] {
        if (composer.wave() == lastWave) return;
        lastWave = composer.wave();
        if (lastWave < 5) return;
        const Stale now = staleEntries();
        result.staleAfterWave5.timers += now.timers;
        result.staleAfterWave5.transitions += now.transitions;
        result.staleAfterWave5.views += now.views;
    };
    composer.compose(fight(seed));
    result.end = composer.runToEnd();
    result.lines = composer.log().lines();
    result.points = composer.counter()->totalPoints();
    result.gold = composer.counter()->totalGold();
    return result;
}

// The first line where two logs part, for the failure message.
std::string parting(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const std::string x = i < a.size() ? a[i] : "(end)", y = i < b.size() ? b[i] : "(end)";
        if (x != y) {
            std::string around;
            for (std::size_t j = i > 12 ? i - 12 : 0; j < std::min(i + 4, std::min(a.size(), b.size())); ++j)
                around += "\n  " + a[j] + " | " + b[j];
            return "line " + std::to_string(i) + ": " + x + " | " + y + around;
        }
    }
    return "";
}

bool any(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// One seed, one run: the same log and totals twice, another log for another seed, and
// registries that hold only live objects from wave 5 on.
TEST(ComposedStage, TheFightingRunIsTheSameForItsSeed) {
    const FightResult run = runFight(kFightSeed);
    EXPECT_FALSE(run.end.empty());
    for (const char* part : {"wave 1 base", " king", "banner ", "king groundKing arrives", "boss dies", "gold ",
                             "item barrier", "buff on barrier", "spawn skull", "spawn ghoul", "spawn standard",
                             "spawn mushroom", "spawn rabbit"})
        EXPECT_TRUE(any(run.lines, part)) << part;
    EXPECT_EQ(run.staleAfterWave5.timers + run.staleAfterWave5.transitions, 0);

    const FightResult again = runFight(kFightSeed);
    EXPECT_EQ(again.lines, run.lines) << parting(again.lines, run.lines);
    EXPECT_EQ(again.points, run.points);
    EXPECT_EQ(again.gold, run.gold);
    EXPECT_NE(runFight(kFightSeed + 1).lines, run.lines);
}

TEST(ComposedStage, TheFightingRunEndsInClear) {
    const FightResult run = runFight(kFightSeed);
    ASSERT_EQ(run.end, "clear") << [&] {
        std::string tail;
        for (std::size_t i = run.lines.size() > 40000 ? run.lines.size() - 40000 : 0; i < run.lines.size(); ++i)
            tail += run.lines[i] + "\n";
        return tail;
    }();
    for (const char* part : {" special", "wave 15 boss", "spawn turtle", "end clear"})
        EXPECT_TRUE(any(run.lines, part)) << part;
    EXPECT_EQ(run.staleAfterWave5.views, 0);
}

TEST(ComposedStage, ThePassiveRunIsRevivedOnceThenEndsInGameOver) {
    platform::testing::Harness harness;
    StageComposer composer(harness);
    composer.hand.idle = true;
    composer.compose({.stage = "STAGE_ZOMBIEHILL_01", .slots = {"blassofdevil"}, .seed = 9});
    std::weak_ptr<Object> heroine = composer.heroine();
    std::weak_ptr<Object> factory = composer.factory();
    std::weak_ptr<Object> director = composer.director();
    bool slotKeptUntilRevival = true;
    composer.afterFrame = [&] {
        if (composer.delegate().count("playerAlive") == 0 && !TempPreference.get("shop", "slot_1"))
            slotKeptUntilRevival = false;
    };

    EXPECT_EQ(composer.runToEnd(), "game over");
    const std::vector<std::string> events = composer.delegate().events;
    ASSERT_FALSE(events.empty());
    const auto alive = std::find(events.begin(), events.end(), "playerAlive");
    ASSERT_NE(alive, events.end());
    EXPECT_EQ(std::count(events.begin(), events.end(), "playerAlive"), 1);
    EXPECT_NE(std::find(events.begin(), alive, "playerDie"), alive);
    EXPECT_NE(std::find(alive, events.end(), "playerDie"), events.end());
    EXPECT_EQ(events.back(), "gameover");
    EXPECT_TRUE(slotKeptUntilRevival);
    EXPECT_FALSE(TempPreference.get("shop", "slot_1").has_value());

    EXPECT_FALSE(composer.composed());
    for (const auto& w : {heroine, factory, director}) {
        auto o = w.lock();
        EXPECT_FALSE(o && o->live());
    }
    EXPECT_EQ(stageManager().group("timerGroup")->size(), 0u);
}

}  // namespace
}  // namespace stage::kit
