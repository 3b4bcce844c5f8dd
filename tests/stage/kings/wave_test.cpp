/*
 * Steps a wave director through virtual time and checks what makes one wave give way to the next:
 * the countdown, a cleared field, the death of a king or boss, or a king that could not be made.
 * Random draws are scripted just before the call or tick that uses them, because the first roll of
 * a wave chooses between a king, a special group and a base run. Results are read from the stored
 * wavecount, the director's table `v`, the texts shown and the live enemies. Stop, play and remove
 * are also tried in the middle of a run, a banner or a warning. The long test at the end plays to
 * wave 30 and looks for entries left in the stage's registries.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "stage/kings/kingfixture.h"
#include "platform/bitmaptext.h"

using namespace stage;
using namespace stage::testing;
using foundation::scriptRandom;
using foundation::TempPreference;

namespace {

class WaveDirectorTest : public KingStageTest {
  protected:
    // Runs frames until `done` holds, at most `ms`; false when it never did.
    template <class F>
    bool until(F done, double ms) {
        // The condition is asked before each frame, so one that already holds costs no time, and
        // once more after the last frame.
        for (double t = 0; t < ms; t += 1000.0 / 60) {
            if (done()) return true;
            harness.step();
        }
        return done();
    }
    // The banner's whole run with start state 2 (750 ms) and end state 3 (750 ms).
    static double bannerMs(std::size_t chars) { return 1000 + 40.0 * chars + 750 + 1000 + 40.0 * chars + 750; }
};

}  // namespace

TEST(WaveDirector, RunSizes) {
    struct Case {
        double base;
        bool night;
        double wave, already, expected;
    };
    // Worked cases: 11 at night on wave 1 is 11 × 1.2 = 13.2, with the fraction kept. The last
    // argument caps what may be alive: 25 fits an empty field, but with 8 there already only 30 -
    // 8 = 22 are left, and with 30 there none.
    for (const Case& c : {Case{11, false, 1, 0, 11}, Case{20, true, 10, 0, 25}, Case{20, true, 10, 8, 22},
                          Case{11, true, 1, 0, 13.2}, Case{30, false, 25, 30, 0}})
        EXPECT_NEAR(waveRunSize(c.base, c.night, c.wave, c.already, 30), c.expected, 1e-9)
            << c.base << " " << c.night << " " << c.wave << " " << c.already;
}

TEST_F(WaveDirectorTest, FirstPlayStartsWaveOneWithARunOfElevenAndTheTicker) {
    auto d = makeDirector();
    // Making the director is enough to write this flag; nothing has been played yet.
    EXPECT_EQ(TempPreference.get("game", "bosskill", ""), "true");
    EXPECT_FALSE(d->tickerRunning());
    scriptRandom({5, 500, 50});  // no king or special; a gap of 500 ms; a standard zombie
    d->play();
    EXPECT_EQ(wavecount(), "1");
    EXPECT_TRUE(d->tickerRunning());
    EXPECT_EQ(liveEnemies(), 1);  // the first at once
    // The base is raised for the next run as this one starts, while TempSpawnCnt keeps the 11 this
    // run was given.
    EXPECT_EQ(d->v->get("baseSpawn").number(), 12);
    EXPECT_EQ(d->v->get("TempSpawnCnt").number(), 11);
    d->play();  // a second play without stop changes nothing
    EXPECT_EQ(wavecount(), "1");
    // The scripted gap is 500 ms: at 490 ms there is still one enemy, at 510 ms there are two.
    harness.advance(490);
    EXPECT_EQ(liveEnemies(), 1);
    harness.advance(20);
    EXPECT_EQ(liveEnemies(), 2);
    // Now at 5110 ms. The first enemy came at 0 and ten more gaps of 500 ms end at 5000, which
    // makes eleven; the 2000 ms after that show that no more come.
    harness.advance(4600);
    EXPECT_EQ(liveEnemies(), 11);
    EXPECT_FALSE(d->runGoing());
    harness.advance(2000);
    EXPECT_EQ(liveEnemies(), 11);
}

TEST_F(WaveDirectorTest, FractionalRunCountsUpToTheNextWholeEnemy) {
    auto d = makeDirector();
    d->v->set(Key("nowBg"), "night");  // 11 × 1.2 = 13.2
    d->baseSpawn();
    // The gap is not scripted here, so 600 ms are allowed for each of the 14 enemies. The run goes
    // on while fewer than 13.2 have been sent, hence 14 and not 13.
    harness.advance(14 * 600);
    EXPECT_EQ(liveEnemies(), 14);
}

TEST_F(WaveDirectorTest, CountdownShowsTwelveToOneThenTheNextWaveStarts) {
    auto d = makeDirector();
    scriptRandom({5, 500});
    d->play();
    // The ticker runs once a second and its first tick shows "12s", so the wave lasts until the
    // thirteenth tick.
    harness.advance(1010);
    const platform::Text* time = shownText("12s");
    ASSERT_NE(time, nullptr);
    EXPECT_NEAR(time->x, 364, 1e-9);
    EXPECT_NEAR(time->y, 309, 1e-9);
    EXPECT_EQ(time->font().name, "bold");
    EXPECT_EQ(time->font().size, 11);
    const platform::Text* number = shownText("1");
    ASSERT_NE(number, nullptr);
    EXPECT_NEAR(number->x, 450, 1e-9);
    harness.advance(11000);  // 12 s: "1s", enemies still about
    EXPECT_NE(shownText("1s"), nullptr);
    EXPECT_EQ(wavecount(), "1");
    // Scripted only now, because the tick at 13 s is the one that draws for wave 2. That same tick
    // shows "12s" again.
    scriptRandom({5, 500});
    harness.advance(1000);
    EXPECT_EQ(wavecount(), "2");
    EXPECT_NE(shownText("12s"), nullptr);
}

TEST_F(WaveDirectorTest, ClearedFieldGivesWayAtTheFirstTickAfterEleven) {
    auto d = makeDirector();
    scriptRandom({5, 500});
    d->play();
    harness.advance(5200);  // the run of 11 is over
    ASSERT_FALSE(d->runGoing());
    // Killed enemies leave holes in the manager's list: only live ones count.
    std::vector<Value> all;
    // Gathered first and removed afterwards, so the list does not change while it is walked.
    enemies->list()->forEach([&](const Key&, const Value& e) { all.push_back(e); });
    // Removed as their decay would remove them, the first ten first: until the last goes
    // the list is all holes but one live entry, which still holds the wave.
    for (std::size_t i = 0; i + 1 < all.size(); ++i) all[i].object()->remove();
    // Two ticks pass with a single enemy alive, and the wave must hold.
    harness.advance(2000);
    EXPECT_EQ(wavecount(), "1");
    all.back().object()->remove();
    scriptRandom({5, 500});
    const double emptied = harness.now();
    ASSERT_TRUE(until([&] { return wavecount() == "2"; }, 3000));
    // The field is looked at once a second, so the next wave comes at most one tick after the last
    // enemy has gone.
    EXPECT_LE(harness.now() - emptied, 1000);
    // Earlier than the countdown could have done it, which needs 13 s: the empty field was the
    // cause.
    EXPECT_LT(harness.now(), 12000);
}

TEST_F(WaveDirectorTest, KingWaveAnnouncesWithABannerAndTheNextWaveFollowsItsDeath) {
    // Notes the king's slot at the moment its action starts; `looks` is read further down.
    recordSlot("richKingAction", "richKing");
    auto d = makeDirector();
    scriptRandom({1, 1, 2, 3});  // roll 1, the rich king, banner states 2 and 3
    d->play();
    EXPECT_FALSE(d->tickerRunning());
    EXPECT_TRUE(d->v->get("isRich").truthy());
    EXPECT_EQ(d->v->get("goldMon").number(), 1);
    EXPECT_EQ(played("wave_warning.wav"), 1);
    EXPECT_NE(shownText("-"), nullptr);
    auto banner = d->banner();
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->charCount(), 11u);  // "RICH KING!!"
    EXPECT_EQ(liveEnemies(), 0);          // no base run

    // The banner of 11 characters lasts 2 × (1000 + 440 + 750) = 4380 ms. The king must be absent
    // at 4340 and there at 4420.
    harness.advance(bannerMs(11) - 40);
    EXPECT_TRUE(boss()->get("richKing").isNil());
    harness.advance(80);
    const Value king = boss()->get("richKing");
    ASSERT_TRUE(king.truthy());
    // The local pointer keeps the banner object alive, so it can still be asked after the director
    // has let go of it.
    EXPECT_TRUE(banner->isRemoved());
    EXPECT_EQ(d->banner(), nullptr);
    // Its AI started with the slot and the health written.
    ASSERT_FALSE(looks.empty());
    EXPECT_EQ(looks.front().king, king);
    EXPECT_GT(looks.front().health.number(), 0);

    harness.advance(3000);
    EXPECT_NE(shownText("-"), nullptr);  // no ticker overwrites it
    EXPECT_EQ(wavecount(), "1");
    const double base = d->v->get("baseSpawn").number();
    // The king's death starts wave 2 inside slay(), so its draws have to be ready before the call.
    scriptRandom({5, 500});
    slay(king);
    EXPECT_FALSE(d->v->get("isRich").truthy());
    EXPECT_EQ(wavecount(), "2");
    EXPECT_TRUE(d->tickerRunning());
    EXPECT_EQ(d->v->get("baseSpawn").number(), base + 2);  // the death's raise and the run's
}

TEST_F(WaveDirectorTest, StopDuringTheBannerThenPlayRestartsIt) {
    auto d = makeDirector();
    scriptRandom({1, 1, 2, 3});
    d->play();
    harness.advance(2000);
    d->stop();
    harness.advance(20000);
    EXPECT_TRUE(boss()->get("richKing").isNil());
    // The banner starts over: the 2000 ms already shown do not count, and the king again needs the
    // whole 4380 ms.
    d->play();
    harness.advance(bannerMs(11) - 40);
    EXPECT_TRUE(boss()->get("richKing").isNil());
    harness.advance(80);
    EXPECT_TRUE(boss()->get("richKing").truthy());
}

TEST_F(WaveDirectorTest, KingThatCannotBeMadeMovesToTheNextWave) {
    // Without a default record the king cannot be made. No ticker runs in a king wave, so unless
    // the director moved on by itself the game would stay on this wave.
    stageManager().v->path({"default", "entity"}).table()->set(Key("richKing"), Value());
    auto d = makeDirector();
    scriptRandom({1, 1, 2, 3});
    d->play();
    harness.advance(bannerMs(11) - 40);
    EXPECT_EQ(wavecount(), "1");
    scriptRandom({5, 500});
    harness.advance(80);
    EXPECT_FALSE(d->v->get("isRich").truthy());
    EXPECT_EQ(wavecount(), "2");
    EXPECT_TRUE(d->tickerRunning());
}

TEST_F(WaveDirectorTest, SpecialWaveBlinksItsWarningThenSendsOneGroupAndNoRun) {
    // play() adds one, and wave 5 is a wave on which a roll of 2 has its effect.
    TempPreference.set("game", "wavecount", 4);
    auto d = makeDirector();
    scriptRandom({2});
    d->play();
    EXPECT_EQ(wavecount(), "5");
    EXPECT_EQ(played("wave_warning.wav"), 1);
    auto warning = harness.find("waveWarning");
    ASSERT_NE(warning, nullptr);
    // The picture is 79 by 67 and centred on (240, 160), so its corner lies at (200.5, 126.5).
    EXPECT_NEAR(warning->contentBounds().xMin, 240 - 79.0 / 2, 1e-9);
    EXPECT_NEAR(warning->contentBounds().yMin, 160 - 67.0 / 2, 1e-9);
    // The warning changes between shown and hidden every 100 ms. Comparing with the state found
    // here avoids relying on which comes first.
    const bool shown = warning->isVisible;
    harness.advance(110);
    EXPECT_NE(warning->isVisible, shown);
    harness.advance(100);
    EXPECT_EQ(warning->isVisible, shown);
    EXPECT_EQ(liveEnemies(), 0);
    // The kind is drawn when the warning ends, between 1410 and 1510 ms, so its draw is scripted
    // just before that.
    harness.advance(1200);  // 1410 ms
    scriptRandom({1});      // the draw of the kind: "standard", 25 of them
    harness.advance(100);
    EXPECT_TRUE(warning->isRemoved());
    // One enemy every 100 ms: 25 take 2500 ms, with 200 to spare.
    harness.advance(25 * 100 + 200);
    EXPECT_EQ(liveEnemies(), 25);
}

TEST_F(WaveDirectorTest, RollTwoBeforeWaveFiveChangesNothing) {
    auto d = makeDirector();
    // On wave 1 the roll of 2 falls through to a base run, so the next number is used as its gap.
    scriptRandom({2, 500});
    d->play();
    EXPECT_EQ(harness.find("waveWarning"), nullptr);
    EXPECT_EQ(liveEnemies(), 1);
    EXPECT_EQ(played("wave_warning.wav"), 0);
}

TEST_F(WaveDirectorTest, SpecialDrawWithEveryCountZeroAsksForNoGroup) {
    auto d = makeDirector();
    d->v->get("datas").table()->forEach([](const Key&, const Value& rec) {
        rec.table()->set(Key("specialCnt"), L{0, 0, 0, 0});
    });
    d->specialSpawn();  // returns rather than drawing for ever
    harness.advance(3000);
    EXPECT_EQ(liveEnemies(), 0);
}

TEST_F(WaveDirectorTest, RemoveEndsTheWarningAndTheBannerWithTheirSpawns) {
    TempPreference.set("game", "wavecount", 4);
    auto d = makeDirector();
    scriptRandom({2});
    d->play();
    harness.advance(500);
    auto warning = harness.find("waveWarning");
    d->remove();
    EXPECT_TRUE(warning->isRemoved());
    harness.advance(5000);
    EXPECT_EQ(liveEnemies(), 0);
    EXPECT_EQ(harness.find("waveHud"), nullptr);

    // With the count cleared the second director starts at wave 1, where a roll of 1 brings the
    // king and its banner.
    TempPreference.set("game", "wavecount", nullptr);
    auto second = makeDirector();
    scriptRandom({1, 1, 2, 3});
    second->play();
    harness.advance(1500);
    auto banner = second->banner();
    ASSERT_NE(banner, nullptr);
    second->remove();
    EXPECT_TRUE(banner->isRemoved());
    harness.advance(10000);
    EXPECT_TRUE(boss()->get("richKing").isNil());
    EXPECT_EQ(liveEnemies(), 0);
}

TEST_F(WaveDirectorTest, StopPausesTheTickerAndTheRunAndPlayResumesThem) {
    auto d = makeDirector();
    scriptRandom({5, 500});
    d->play();
    // Enemies came at 0, 500 and 1000 ms, so half of the next gap has passed at the stop.
    harness.advance(1250);  // 3 enemies, "12s" shown
    EXPECT_EQ(liveEnemies(), 3);
    d->stop();
    harness.advance(10000);
    EXPECT_EQ(liveEnemies(), 3);
    EXPECT_NE(shownText("12s"), nullptr);
    d->play();
    // The timer goes on where it stood: the 250 ms left of the gap bring the fourth enemy, where a
    // fresh gap would need 500.
    harness.advance(260);
    EXPECT_EQ(liveEnemies(), 4);
    // The running time is now 1250 + 260 + 500 = 2010 ms, just past the second tick.
    harness.advance(500);
    EXPECT_NE(shownText("11s"), nullptr);
}

TEST_F(WaveDirectorTest, PlayTimeOverBringsTheBossAndItsDeathTheNextWave) {
    auto d = makeDirector();
    scriptRandom({5, 500});
    d->play();
    // With no play time left, the next tick brings the boss instead of counting on.
    d->v->set(Key("playTime"), 0);
    harness.advance(1010);
    EXPECT_TRUE(d->v->get("isBoss").truthy());
    EXPECT_FALSE(d->tickerRunning());
    const Value king = boss()->get("entity");
    ASSERT_TRUE(king.truthy());
    EXPECT_NE(shownText("-"), nullptr);
    // Cleared so that finding "true" at the end proves that it was written again after the boss
    // died.
    TempPreference.set("game", "bosskill", nullptr);
    slay(king);
    // The next wave waits about 5 s after the boss's death: not yet at 4900 ms, but there by 5100.
    harness.advance(4900);
    EXPECT_EQ(wavecount(), "1");
    scriptRandom({5, 500});
    harness.advance(200);
    EXPECT_EQ(TempPreference.get("game", "bosskill", ""), "true");
    EXPECT_FALSE(d->v->get("isBoss").truthy());
    EXPECT_EQ(wavecount(), "2");
}

// Thirty waves of base runs, groups, king waves and the boss, the field swept every 2 s. The
// stage's registries keep entries only for what still lives: pending timers, running
// transitions, shown views, flying impacts. Once the director stops and the field is cleared
// and has settled, what is left is no more than it was at wave 10.
class LongRunTest : public KingStageTest {
  protected:
    LongRunTest() : KingStageTest("STAGE_ZOMBIEHILL_03") {}

    struct Registry {
        std::size_t entries = 0, gone = 0;
    };
    // Tells whether a registry entry still stands for something. A paused transition counts
    // although its handle is not active, and a view needs its sprite; whatever is none of the
    // three kinds is judged by live() alone.
    static bool alive(const Value& item) {
        if (auto t = item.as<TimerRef>()) return t->live() && t->handle.isActive();
        if (auto t = item.as<TransitionRef>()) return t->live() && (t->handle.isActive() || t->paused.has_value());
        if (auto v = item.as<ViewRef>()) return v->live() && v->get() && v->get()->sprite();
        auto o = item.object();
        return o && o->live();
    }
    // Counts the entries of a group and those that are gone. A missing group counts as empty.
    static Registry registry(const TablePtr& g) {
        Registry r;
        if (g)
            g->forEach([&](const Key&, const Value& item) {
                ++r.entries;
                if (!alive(item)) ++r.gone;
            });
        return r;
    }
    void run(double ms) {
        for (double t = 0; t < ms; t += 1000.0 / 60) harness.step();
    }
};

TEST_F(LongRunTest, RegistriesHoldOnlyLiveEntriesAfterThirtyWaves) {
    foundation::seedRandom(4242);
    auto d = makeDirector();
    d->play();
    const char* names[] = {"timerGroup", "transitionGroup", "viewGroup", "impactGroup"};
    double t = 0, nextSweep = 2000;
    bool settled10 = false;
    std::map<std::string, std::size_t> at10;
    // The limit of 2,000,000 ms of virtual time, about 33 minutes, ends the loop if the waves stop
    // advancing; the assertion after it then fails.
    while (t < 2.0e6 && wavecount() != "30") {
        harness.step();
        t += 1000.0 / 60;
        if (t >= nextSweep) {
            // King waves wait for a death, so without this sweep the count would come to rest at
            // the first of them.
            factory->doDamageEnemyAll(Value(), "player");
            nextSweep += 2000;
        }
        // Taken once, on the first frame of wave 10, as the measure for the end.
        if (!settled10 && wavecount() == "10") {
            settled10 = true;
            for (const char* n : names) at10[n] = registry(stageManager().group(n)).entries;
        }
    }
    ASSERT_EQ(wavecount(), "30");
    for (const char* n : names) EXPECT_EQ(registry(stageManager().group(n)).gone, 0u) << n;
    EXPECT_EQ(registry(enemies->list()).gone, 0u);

    // Stopped and cleared, the field settles: nothing is left behind.
    d->stop();
    factory->doKillEnemyAll();
    // Twenty seconds for deaths, timers and transitions to run out before counting.
    run(20000);
    for (const char* n : names) {
        const Registry now = registry(stageManager().group(n));
        EXPECT_EQ(now.gone, 0u) << n;
        // Compared with wave 10 and not with zero, since the stage may keep some entries for as
        // long as it lives.
        EXPECT_LE(now.entries, at10[n]) << n;
    }
    EXPECT_EQ(registry(enemies->list()).entries, 0u);
}
