/*
 * Runs whole battles on a simulated clock and checks how the world starts, paces its waves, brings
 * its bosses, pauses, ends and cleans up. A typical test builds a config, hands it to start(),
 * moves time with harness.advance() or harness.step(), and then reads what the fixture recorded:
 * scene for events sent out, calls for named requests such as barrier, director for summoned
 * bosses. Wave settings go in before start(). Waits add up, so a late check depends on the earlier
 * ones. Unless a test changes it, wave 1 begins 1000 ms after the start, and a boss alert takes
 * about 2000 ms.
 */
#include "battle/world.h"

#include <gtest/gtest.h>

#include "battle/battleevent.h"
#include "platform/runtime.h"
#include "worldfixture.h"

namespace battle {
namespace {

using WorldTest = WorldFixture;

// Gives the clock value of a 60 fps frame in whole milliseconds. Adding 999 rounds the frame
// number up, while the frame's own time is cut down: for ms = 17, (1020 + 999) / 1000 is frame 2,
// whose time is 2000 / 60 = 33. For ms = 1 it is frame 1 at 16.
std::int64_t frameAtOrAfter(std::int64_t ms) {
    // The first frame whose mstime is at or after ms.
    std::int64_t f = (ms * 60 + 999) / 1000;
    while (f * 1000 / 60 < ms) ++f;
    return f * 1000 / 60;
}

// A local picture needs no download, so the opening pause is taken back within the same call: both
// stamps are equal and the paused span is 0. PauseTwiceRecordsOnce counts on this first pair being
// in the record.
TEST_F(WorldTest, LocalWeaponLoadsInsideNewAndStartsRunning) {
    start();
    ASSERT_TRUE(world->isRun());
    ASSERT_TRUE(heroine());
    const auto& t = world->record().time;
    ASSERT_EQ(t.pause.size(), 1u);
    ASSERT_EQ(t.resume.size(), 1u);
    EXPECT_EQ(t.pause[0], t.resume[0]);
    ASSERT_EQ(t.paused.size(), 1u);
    EXPECT_EQ(t.paused[0], 0);
    // The load event is left to a later frame, so it is still missing when start() returns. It
    // then arrives stamped 16, the first frame time from 1 ms on.
    EXPECT_EQ(scene.count("load"), 0);
    harness.advance(1);
    harness.step();
    ASSERT_EQ(scene.count("load"), 1);
    EXPECT_EQ(scene.first("load")->time, frameAtOrAfter(1));

    // The heroine starts behind a 500 ms barrier.
    ASSERT_EQ(callCount("barrier"), 1);
    EXPECT_EQ(calls.front().time, 500.0);
    EXPECT_EQ(calls.front().actor, heroine().get());
    // Her weapon picture is loaded, hidden, in front of her body.
    ASSERT_TRUE(world->player()->group);
    auto& kids = world->player()->group->children();
    ASSERT_FALSE(kids.empty());
    EXPECT_EQ(kids.back()->type(), platform::NodeType::Image);
    EXPECT_FALSE(kids.back()->isVisible);
}

// A higher stage index is drawn later and so covers what lies below. Only the background is
// compared with 0, which is enough: the strict chain after it puts the other three above 0 too.
TEST_F(WorldTest, LayersFromBackToFront) {
    start();
    auto& stage = harness.rt().stage();
    auto index = [&](const platform::DisplayObject* o) { return stage.indexOf(*o); };
    auto bg = index(world->backgroundGroup());
    auto dead = index(world->enemyDeathViewGroup());
    auto field = index(world->group());
    auto hud = index(world->ui()->group());
    EXPECT_GE(bg, 0);
    EXPECT_LT(bg, dead);
    EXPECT_LT(dead, field);
    EXPECT_LT(field, hud);
}

// The download hook only stores its callback, which keeps the world waiting: no player, and not
// even the opening pause in the record. The battle begins inside the call to complete.
TEST_F(WorldTest, DownloadedWeaponStartsTheBattleAtItsCompletion) {
    std::function<void(std::shared_ptr<platform::Image>)> complete;
    std::string address, fileName;
    download = [&](const std::string& a, const std::string& f, auto done) {
        address = a;
        fileName = f;
        complete = done;
    };
    kit::ConfigOptions o;
    o.weaponImage = "http://127.0.0.1:9000/image/weapon/../../sword.png";
    start(o);
    EXPECT_FALSE(world->player());
    EXPECT_TRUE(world->record().time.pause.empty());
    // The address climbs with dots on purpose. The name for the saved file must stay a single
    // plain name, so it has no slash and does not begin with two dots; rfind with position 0 looks
    // at the start only.
    EXPECT_EQ(fileName.find('/'), std::string::npos);
    EXPECT_NE(fileName.rfind("..", 0), 0u);
    harness.advance(500);
    ASSERT_TRUE(complete);
    complete(nullptr);  // a 404: the battle starts with an empty weapon picture
    ASSERT_TRUE(heroine());
    EXPECT_TRUE(world->isRun());
    harness.advance(20);
    EXPECT_EQ(scene.count("load"), 1);
    // A late second completion changes nothing.
    complete(nullptr);
    EXPECT_EQ(callCount("barrier"), 1);
}

// The density suffix goes between name and extension, in the address and the saved name alike.
// Here the hook calls done before it returns, which covers a download that completes inside
// start().
TEST_F(WorldTest, DownloadedWeaponAtDoubleDensityAsksForTheTwin) {
    harness.rt().setContentScale(2);
    std::string address, fileName;
    download = [&](const std::string& a, const std::string& f, auto done) {
        address = a;
        fileName = f;
        done(nullptr);
    };
    kit::ConfigOptions o;
    o.weaponImage = "http://127.0.0.1:9000/image/weapon/sword.png";
    start(o);
    EXPECT_EQ(address, "http://127.0.0.1:9000/image/weapon/sword@2x.png");
    EXPECT_EQ(fileName, "weapon_sword@2x.png");
    EXPECT_TRUE(heroine());
}

TEST_F(WorldTest, SunFadesDayAndNight) {
    kit::ConfigOptions o;
    o.summon = std::vector<std::vector<const ClassData*>>(15, zombies(1));
    auto config = kit::battleConfig(o);
    // Sun entries are keyed by wave number: true brings day, false night, and a wave without an
    // entry keeps what is there. The 2000 ms wave time moves the waves along without kills.
    config.wave.sun = {{1, true}, {14, false}};
    config.wave.wave_end_time = 2000;
    start(config);
    // Holding a shared pointer keeps the old image readable after the world has dropped it, so
    // isRemoved() can be asked below.
    auto first = world->backgroundImage()->shared_from_this();
    harness.advance(1000);  // wave 1
    auto* day = world->backgroundImage();
    ASSERT_NE(first.get(), day);
    // The new image is at the very start of its fade. After 2100 ms it is opaque and the old one
    // is gone, which leaves one child in the group.
    EXPECT_LT(day->alpha, 0.1);
    harness.advance(2100);
    EXPECT_DOUBLE_EQ(day->alpha, 1);
    EXPECT_TRUE(first->isRemoved());
    EXPECT_EQ(world->backgroundGroup()->numChildren(), 1u);
    // Waves 2 .. 13 keep the image; wave 14 fades to night.
    while (world->wave().wave_count < 13) harness.advance(100);
    EXPECT_EQ(world->backgroundImage(), day);
    while (world->wave().wave_count < 14) harness.advance(100);
    EXPECT_NE(world->backgroundImage(), day);
}

// The checks at 990 and 1010 ms close in on the wait before wave 1. The wave's other two enemies
// come later, so exactly one is on the field.
TEST_F(WorldTest, FirstEnemyOfWaveOneAfterOneSecond) {
    kit::ConfigOptions o;
    o.summon = {zombies(3)};
    auto config = kit::battleConfig(o);
    config.wave.health = 2.5;
    start(config);
    harness.advance(990);
    EXPECT_TRUE(enemies().empty());
    harness.advance(20);
    ASSERT_EQ(enemies().size(), 1u);
    auto e = enemies().front();
    EXPECT_EQ(e->base()->x, 480);
    // Height and speed vary, so only their ranges are tested, while x is fixed at 480. The wave
    // health of 2.5 arrives on the model as 250.
    EXPECT_GE(e->base()->y, 60);
    EXPECT_LE(e->base()->y, 240);
    ASSERT_TRUE(e->timeScale);
    EXPECT_GE(*e->timeScale, 0.9);
    EXPECT_LE(*e->timeScale, 1.2);
    EXPECT_EQ(e->model->inner.number("health"), 250.0);
    EXPECT_EQ(world->wave().wave_count, 1);
    ASSERT_TRUE(world->record().wave.count(1));
    // Every spawned enemy is protected for 200 ms.
    EXPECT_EQ(callCount("summonImmunity"), 1);
    EXPECT_EQ(calls.back().time, 200.0);
}

// Spawns are spread evenly over the wave's time: 1500 ms for ten enemies makes 150 ms each.
// Waiting for the next frame can add up to about 17 ms, hence the upper limit of 167.
TEST_F(WorldTest, ListedWavePacedByItsTime) {
    kit::ConfigOptions o;
    o.summon = {zombies(10), zombies(1)};
    auto config = kit::battleConfig(o);
    config.wave.wave_end_time = 1500;
    start(config);
    std::vector<std::int64_t> spawned;
    harness.advance(1000);
    // The actor group holds the heroine too, so one is taken off its size; she must be there, as
    // an unsigned 0 - 1 would wrap. Two spawns in one frame would show as a gap of 0. The limit of
    // 200 steps ends the loop if spawning stalls, and the count below then fails.
    for (int i = 0; i < 200 && spawned.size() < 10; ++i) {
        while (spawned.size() < world->actorGroup().size() - 1) spawned.push_back(harness.now());
        harness.step();
    }
    ASSERT_EQ(spawned.size(), 10u);
    for (std::size_t i = 1; i < spawned.size(); ++i) {
        auto gap = spawned[i] - spawned[i - 1];
        EXPECT_GE(gap, 150) << i;
        EXPECT_LE(gap, 167) << i;  // the first frame at or after 150 ms
    }
}

TEST_F(WorldTest, RandomWaveWarnsThenBursts) {
    kit::ConfigOptions o;
    o.summon = {{}, zombies(1)};
    auto config = kit::battleConfig(o);
    // Wave 1 has an empty list of its own and is tied to random entry 1. That entry asks for 30
    // enemies; its two classes are the pool to draw from, not the number to spawn.
    config.wave.randomWaveList = {{1, 1}};
    config.wave.randomWaveInfo[1] = {
        30, {&kit::TestZombie::classData(), &kit::TestZombie::classData()}};
    start(config);
    harness.advance(1010);
    EXPECT_TRUE(enemies().empty());
    ASSERT_EQ(world->effectGroup().size(), 1u);  // the alert
    EXPECT_EQ(world->effectGroup().front()->motionName(), "warning_wave");
    std::vector<std::int64_t> spawned;
    for (int i = 0; i < 400 && spawned.size() < 30; ++i) {
        harness.step();
        while (spawned.size() < enemies().size()) spawned.push_back(harness.now());
    }
    ASSERT_EQ(spawned.size(), 30u);
    for (std::size_t i = 1; i < spawned.size(); ++i) {
        auto gap = spawned[i] - spawned[i - 1];
        EXPECT_GE(gap, 16) << i;
        EXPECT_LE(gap, 67) << i;  // 20..50 ms, rounded up to a frame
    }
    // 200 ms is about three of the longest gaps, so a 31st enemy would have shown up by now.
    harness.advance(200);
    EXPECT_EQ(enemies().size(), 30u);
}

// Wave 2 must begin inside the last death action, so no time passes between the kills and the
// check. With nobody left alive, nothing is carried over and restMon() is 0.
TEST_F(WorldTest, KillingAWaveStartsTheNextAtOnce) {
    kit::ConfigOptions o;
    o.summon = {zombies(2), zombies(2), zombies(1)};
    start(o);
    harness.advance(1000 + 600 + 600);  // both spawned and the spawning finished
    ASSERT_EQ(enemies().size(), 2u);
    ASSERT_EQ(world->wave().wave_count, 1);
    for (auto& e : enemies()) e->action(ActionEvent{"death"});
    EXPECT_EQ(world->wave().wave_count, 2);
    EXPECT_EQ(world->restMon(), 0);
}

// A wave time of 3000 ms spawns three enemies 1000 ms apart, at about 1000, 2000 and 3000 ms. One
// is killed, so two outlive the deadline at 4000 ms and are carried into wave 2.
TEST_F(WorldTest, DeadlineCarriesSurvivors) {
    kit::ConfigOptions o;
    o.summon = {zombies(3), zombies(2), zombies(1)};
    auto config = kit::battleConfig(o);
    config.wave.wave_end_time = 3000;
    start(config);
    harness.advance(1000 + 2000);
    ASSERT_EQ(enemies().size(), 3u);
    enemies().front()->action(ActionEvent{"death"});
    EXPECT_EQ(world->wave().wave_count, 1);
    harness.advance(1000);  // the deadline, 3000 ms after wave 1 began
    EXPECT_EQ(world->wave().wave_count, 2);
    EXPECT_EQ(world->restMon(), 2);
    // Wave 2 ends once its own two and the two carried ones are dead.
    harness.advance(1500);
    auto all = enemies();
    ASSERT_EQ(all.size(), 4u);
    // Writing the bound as i + 1 spares the last enemy. Three deaths are not enough, and the
    // fourth ends the wave within the same call.
    for (std::size_t i = 0; i + 1 < all.size(); ++i) all[i]->action(ActionEvent{"death"});
    EXPECT_EQ(world->wave().wave_count, 2);
    all.back()->action(ActionEvent{"death"});
    EXPECT_EQ(world->wave().wave_count, 3);
}

// The carry is the wave's places less its deaths, held at 0. Wave 1 has one place but sees three
// zombie deaths here; a plain 1 - 3 = -2 would upset the count of wave 2.
TEST_F(WorldTest, CarryNeverBelowZero) {
    kit::ConfigOptions o;
    o.summon = {zombies(1), zombies(1), zombies(1)};
    auto config = kit::battleConfig(o);
    config.wave.bossRandomPercent = 100;
    config.wave.bossRandomStartWaveNum = 1;
    config.wave.wave_end_time = 5000;
    start(config);
    harness.advance(1020);
    enemies().front()->action(ActionEvent{"death"});  // wave 1 is dead: the gold boss comes
    ASSERT_TRUE(world->isBossTime());
    // Deaths go on counting for wave 1 while the boss lives: more deaths than places.
    for (int i = 0; i < 2; ++i)
        world->summonBasic(&kit::TestZombie::classData())->action(ActionEvent{"death"});
    // The alert takes 2000 ms before the gold boss appears, and another 2000 ms pass between its
    // death and wave 2.
    harness.advance(2100);
    ASSERT_EQ(director->kings.size(), 1u);
    director->kings[0].lock()->action(ActionEvent{"death"});
    harness.advance(2020);
    EXPECT_EQ(world->wave().wave_count, 2);
    EXPECT_EQ(world->restMon(), 0);
    // Wave 2 ends with its own one enemy.
    harness.advance(100);
    ASSERT_EQ(enemies().size(), 1u);
    enemies().front()->action(ActionEvent{"death"});
    EXPECT_EQ(world->wave().wave_count, 3);
}

TEST_F(WorldTest, ListedWaveCancelsPendingSpawns) {
    kit::ConfigOptions o;
    o.summon = {zombies(10), zombies(1), zombies(1)};
    auto config = kit::battleConfig(o);
    config.wave.wave_end_time = 1000;  // 100 ms apart: the deadline cuts the list short
    start(config);
    harness.advance(1000);
    enemies().front()->action(ActionEvent{"death"});  // arms the deadline
    harness.advance(1010);
    EXPECT_EQ(world->wave().wave_count, 2);
    // Counted with wave 2 already running. The next 600 ms stay within its 1000 ms, so wave 3
    // cannot add an enemy, and growth could only come from a wave 1 spawn that was not cancelled.
    auto count = world->actorGroup().size();
    harness.advance(600);
    // Only wave 2's one enemy came after wave 2 began.
    EXPECT_EQ(world->actorGroup().size(), count);
}

// With one listed wave, its last death moves the count to 2, past the end of the list, and that
// sets off the final boss. The order is alert, 2000 ms, boss, death, another 2000 ms, end of the
// game.
TEST_F(WorldTest, FinalBossEndsTheBattle) {
    kit::ConfigOptions o;
    o.summon = {zombies(1)};
    start(o);
    harness.advance(1020);
    enemies().front()->action(ActionEvent{"death"});
    // The wave is dead: the boss list is reached at once.
    ASSERT_EQ(world->wave().wave_count, 2);
    ASSERT_FALSE(world->effectGroup().empty());
    EXPECT_EQ(world->effectGroup().front()->motionName(), "boss_battle");
    EXPECT_TRUE(director->names.empty());
    harness.advance(2000);  // the alert plays out
    ASSERT_EQ(director->names.size(), 1u);
    EXPECT_EQ(director->names[0], "testking");
    auto king = director->kings[0].lock();
    ASSERT_TRUE(king);
    EXPECT_EQ(king->state.boss_type, "final");
    king->action(ActionEvent{"death"});
    // The reward is stored at the moment the boss dies, not when the battle closes, so it is there
    // before gameend is heard.
    EXPECT_EQ(foundation::TempPreference.get("game", "gain_reward", ""), "REWARD_SECOND");
    auto died = harness.now();
    harness.advance(1990);
    EXPECT_EQ(scene.count("gameend"), 0);
    harness.advance(30);
    ASSERT_EQ(scene.count("gameend"), 1);
    EXPECT_GE(scene.first("gameend")->time, died + 2000);
    EXPECT_TRUE(world->isExited());
    EXPECT_FALSE(world->isRun());
}

// The 2000 ms of game time run out with wave 1 unfinished, and the 60000 ms wave time keeps wave 2
// out of the way. A boss reached like this pays REWARD_FIRST, against REWARD_SECOND once the waves
// are cleared.
TEST_F(WorldTest, TimeOutBringsTheBossWithTheFirstReward) {
    kit::ConfigOptions o;
    o.summon = {zombies(1), zombies(1)};
    auto config = kit::battleConfig(o);
    config.wave.game_end_time = 2000;
    config.wave.wave_end_time = 60000;
    start(config);
    harness.advance(1000 + 2100);
    ASSERT_TRUE(world->isBossTime());
    auto chest = world->ui()->elements()->object("reward_2");
    harness.advance(2100);
    EXPECT_LT(chest->alpha, 0.01);
    ASSERT_EQ(director->names.size(), 1u);
    director->kings[0].lock()->action(ActionEvent{"death"});
    EXPECT_EQ(foundation::TempPreference.get("game", "gain_reward", ""), "REWARD_FIRST");
}

// With no waves listed, the boss sequence begins at 1000 ms and the boss is there 2000 ms later.
// Without the stage record nothing is stored, so get() hands back its default of none, which also
// tells a missing value from a stored empty one.
TEST_F(WorldTest, MissingStageRewardStillEnds) {
    catalogue.erase("STAGE_TEST");
    kit::ConfigOptions o;
    o.summon = {};
    start(o);
    harness.advance(1020 + 2100);
    ASSERT_EQ(director->names.size(), 1u);
    director->kings[0].lock()->action(ActionEvent{"death"});
    harness.advance(2020);
    EXPECT_EQ(scene.count("gameend"), 1);
    EXPECT_EQ(foundation::TempPreference.get("game", "gain_reward", "none"), "none");
}

TEST_F(WorldTest, GoldBossHoldsTheWavesAndLengthensTheClock) {
    kit::ConfigOptions o;
    o.summon = {zombies(1), zombies(1), zombies(1), zombies(1)};
    auto config = kit::battleConfig(o);
    config.wave.bossRandomPercent = 100;
    // Chance 100 makes the roll certain, and start wave 2 keeps it out of wave 1, which ends by
    // its deadline at about 3000 ms with no boss.
    config.wave.bossRandomStartWaveNum = 2;
    config.wave.wave_end_time = 2000;
    start(config);
    harness.advance(1000 + 2000 + 20);
    ASSERT_EQ(world->wave().wave_count, 2);
    harness.advance(2000);  // wave 2's deadline rolls the gold boss
    EXPECT_EQ(world->wave().wave_count, 2);
    EXPECT_TRUE(world->isBossTime());
    // Noted while the alert runs and compared more than 5000 ms later. Neither the end time nor
    // the wave number may move while the boss is there, although wave 2's own time is long over.
    auto before = world->endTime();
    harness.advance(2100);  // the gold alert
    ASSERT_EQ(director->names.size(), 1u);
    auto king = director->kings[0].lock();
    EXPECT_EQ(king->state.boss_type, "gold");
    harness.advance(3000);
    EXPECT_EQ(world->wave().wave_count, 2);
    EXPECT_EQ(world->endTime(), before);  // the HUD clock holds

    // Hits by others drop gold, its own do not.
    int drops = scene.count("indemnity");
    // One event is sent twice with only the shooter changed, and the counts are taken relative to
    // drops, so earlier events do not matter.
    ActionEvent hit{"hit"};
    hit.subject = StatModel::create({{"attack", 1}});
    hit.shooter = world->player();
    king->action(hit);
    EXPECT_EQ(scene.count("indemnity"), drops + 1);
    EXPECT_EQ(scene.heard.back().fields.state, "gold");
    hit.shooter = king;
    king->action(hit);
    EXPECT_EQ(scene.count("indemnity"), drops + 1);

    // Read while the boss lives and compared once the waves go on. The boss took 2100 ms of alert,
    // 3000 ms of fight and 2020 ms after its death, about 7100 ms, which is more than the time
    // that passes between the two readings.
    auto secondsBefore = world->bossSpawnTime();
    king->action(ActionEvent{"death"});
    harness.advance(1990);
    EXPECT_EQ(world->wave().wave_count, 2);
    harness.advance(30);
    EXPECT_EQ(world->wave().wave_count, 3);
    EXPECT_FALSE(world->isBossTime());
    EXPECT_TRUE(king->alive() == false);
    harness.advance(100);
    // The clock grew by the boss's life (about 7 s), and no second gold boss comes.
    EXPECT_GT(world->bossSpawnTime(), secondsBefore);
    // Long enough for waves 3 and 4 at 2000 ms each and for the boss after them. Entry 0 is the
    // gold boss just killed, so the loop starts at 1 and skips bosses that no longer exist.
    harness.advance(8000);
    for (std::size_t i = 1; i < director->kings.size(); ++i)
        if (auto k = director->kings[i].lock()) {
            EXPECT_EQ(k->state.boss_type, "final");
        }
}

TEST_F(WorldTest, SummonBasicDelegateFirstAndGoldRoll) {
    kit::ConfigOptions o;
    o.summon = {};
    auto config = kit::battleConfig(o);
    // Puts the first wave out of reach, so the only enemies are those summoned by hand.
    config.wave.wave_init_time = 1e9;
    config.wave.changeGoldPercent = 100;
    start(config);
    // Outlives the test body: the enemy still reports while the fixture removes the world.
    auto order = std::make_shared<std::vector<std::string>>();
    // Weak, because a shared pointer inside the delegate would keep the world alive for as long as
    // the delegate exists.
    std::weak_ptr<World> weak = world;
    auto enemy = world->summonBasic(&kit::TestZombie::classData(), 300, 120,
                                    foundation::Delegate([order, weak](foundation::NotifyEvent& e) {
                                        auto w = weak.lock();
                                        bool before = w && w->enemyGroup().empty();
                                        order->push_back(e.phase + (before ? ":before" : ":after"));
                                    }));
    ASSERT_TRUE(enemy);
    ASSERT_FALSE(order->empty());
    // The caller's delegate hears the new phase while the enemy group is still empty, so a
    // listener cannot look the enemy up there yet.
    EXPECT_EQ(order->front(), "new:before");
    EXPECT_EQ(enemy->state.feature, "gold");
    EXPECT_EQ(enemy->model->state.indemnityGoldType, "gold");
    EXPECT_EQ(enemy->model->inner.number("gold_chance"), 100.0);
    ASSERT_EQ(callCount("newChangeGold"), 1);
    EXPECT_EQ(calls.back().time, 100.0);
    EXPECT_EQ(enemy->base()->x, 300);
    EXPECT_EQ(enemy->base()->y, 120);

    // A zombie with a feature of its own. It is static because class data is passed by address and
    // an actor made from it can outlive the test body.
    static const ClassData elite = [] {
        ClassData d = kit::TestZombie::classData();
        d.name = "testelite";
        d.base = &kit::TestZombie::classData();
        ActorState s = *kit::TestZombie::classData().stateField();
        s.feature = "elite";
        d.state = s;
        return d;
    }();
    auto e2 = world->summonBasic(&elite);
    // A feature set by the class wins over the gold roll even at 100 percent, so the count of gold
    // changes stays at 1.
    EXPECT_EQ(e2->state.feature, "elite");
    EXPECT_EQ(callCount("newChangeGold"), 1);
    EXPECT_FALSE(world->summonBasic(nullptr));
}

TEST_F(WorldTest, SuperbombRecordScaledByTheGap) {
    auto config = kit::battleConfig();
    // A gap of 2 leaves 40 in the request. Were the product written back to the catalogue, the
    // second bomb would read 80.
    config.wave.super_bomb_gap = 2;
    start(config);
    BufferRequest bomb;
    bomb.name = "superbomb";
    bomb.target = world->player();
    world->buffer(bomb);
    ASSERT_EQ(callCount("superbomb"), 1);
    EXPECT_EQ(calls.back().data["addPercent"], 40.0);
    world->buffer(bomb);  // a fresh record each time: the factor never compounds
    EXPECT_EQ(calls.back().data["addPercent"], 40.0);
    // A value that is not a number is passed on as it is, without scaling.
    catalogue["ITEM_SHOP_HGRANADE"]["raw"]["pick"]["addPercent"] = "lots";
    world->buffer(bomb);
    EXPECT_EQ(calls.back().data["addPercent"], "lots");
    // Without its record the request is dropped, so the count stays at the three made before. The
    // unknown name at the end only has to return.
    catalogue.erase("ITEM_SHOP_HGRANADE");
    world->buffer(bomb);
    EXPECT_EQ(callCount("superbomb"), 3);
    bomb.name = "nosuch";
    world->buffer(bomb);
}

TEST_F(WorldTest, BackgroundChangeDuringAFadeKeepsTheNewest) {
    kit::ConfigOptions o;
    o.summon = std::vector<std::vector<const ClassData*>>(3, zombies(1));
    auto config = kit::battleConfig(o);
    // Wave 1 turns to night and wave 2 back to day. Killing wave 1's one enemy at 1020 ms starts
    // the second fade with the first about 20 ms old; after 2100 ms a single opaque image must be
    // left.
    config.wave.sun = {{1, false}, {2, true}};
    start(config);
    harness.advance(1020);                            // wave 1 starts a fade to night
    enemies().front()->action(ActionEvent{"death"});  // wave 2 at once: back to day
    harness.advance(2100);
    EXPECT_EQ(world->backgroundGroup()->numChildren(), 1u);
    EXPECT_DOUBLE_EQ(world->backgroundImage()->alpha, 1);
}

// The callback's result steers the walk: false goes on, true stops. The end callback runs only
// after a full walk, and the return value tells whether the walk was stopped.
TEST_F(WorldTest, ActionEnemyAllStopsAtTrue) {
    kit::ConfigOptions o;
    o.summon = {};
    auto config = kit::battleConfig(o);
    config.wave.wave_init_time = 1e9;
    start(config);
    for (int i = 0; i < 3; ++i) world->summonBasic(&kit::TestZombie::classData());
    int seen = 0;
    bool ended = false;
    EXPECT_FALSE(world->actionEnemyAll(
        [&](const std::shared_ptr<Actor>& e) {
            ++seen;
            e->action(ActionEvent{"death"});  // the set changes while it is walked
            return false;
        },
        [&] { ended = true; }));
    EXPECT_EQ(seen, 3);
    EXPECT_TRUE(ended);
    // The first walk killed the others, so fresh enemies are needed. It takes two, since with one
    // alone an early stop could not be told from reaching the end by the number seen.
    for (int i = 0; i < 2; ++i) world->summonBasic(&kit::TestZombie::classData());
    seen = 0;
    ended = false;
    EXPECT_TRUE(world->actionEnemyAll([&](const std::shared_ptr<Actor>&) { return ++seen == 1; },
                                      [&] { ended = true; }));
    EXPECT_EQ(seen, 1);
    EXPECT_FALSE(ended);
}

// A path that climbs out of the resources counts as no picture, and the battle starts as usual.
// Her last child is then a Group, where a loaded weapon gives an Image.
TEST_F(WorldTest, LocalWeaponPathOutsideTheResourcesIsEmpty) {
    kit::ConfigOptions o;
    o.weaponImage = "../../etc/passwd";
    start(o);
    ASSERT_TRUE(heroine());
    EXPECT_TRUE(world->isRun());
    auto& kids = world->player()->group->children();
    EXPECT_EQ(kids.back()->type(), platform::NodeType::Group);
}

// The clock is cut to whole seconds: about 181.06 s left reads 3:01, and 1000 ms later 180.06 s
// reads 3:00.
TEST_F(WorldTest, HudClockAndTick) {
    kit::ConfigOptions o;
    o.summon = {zombies(1)};
    start(o);
    EXPECT_EQ(world->ui()->elements()->as<platform::Text>("wave_last_time")->text(), "3:01");
    harness.advance(1000);  // wave 1 begins, then the tick of the same frame
    EXPECT_EQ(world->ui()->elements()->as<platform::Text>("wave_last_time")->text(), "3:00");
    EXPECT_EQ(world->ui()->elements()->as<platform::Text>("wave")->text(), "1");
}

// Only time in play is counted: 181.06 - 2.5 - 0.1 = 178.46 gives 178. selfTime() leaves the pause
// out as well, and pausedTime() may be off by one frame, hence the 17.
TEST_F(WorldTest, PauseMovesTheClockAndSelfTime) {
    start();
    harness.advance(2500);
    EXPECT_EQ(world->bossSpawnTime(), 178);  // 181.06 s from loading, less 2.5 s
    auto self = world->selfTime();
    world->pause();
    harness.advance(3000);
    world->resume();
    harness.advance(100);
    EXPECT_EQ(world->bossSpawnTime(), 178);  // 175 without the pause
    EXPECT_NEAR(static_cast<double>(world->selfTime() - self), 100, 20);
    EXPECT_NEAR(static_cast<double>(world->pausedTime()), 3000, 17);
}

// A pause() while paused and a resume() while running are ignored. The totals are 2, not 1,
// because starting the battle has already left one pair.
TEST_F(WorldTest, PauseTwiceRecordsOnce) {
    start();
    harness.advance(500);
    world->pause();
    world->pause();
    harness.advance(100);
    world->resume();
    world->resume();
    EXPECT_EQ(world->record().time.pause.size(), 2u);
    EXPECT_EQ(world->record().time.resume.size(), 2u);
    EXPECT_EQ(world->record().time.paused.size(), 2u);
}

// The pause comes right after the start, so the whole 1000 ms wait for wave 1 is still open and
// runs in full after resume(). A timer made during the pause is not held back by it.
TEST_F(WorldTest, NothingSpawnsWhilePausedAndATimerMadeThenRuns) {
    kit::ConfigOptions o;
    o.summon = {zombies(3)};
    start(o);
    world->pause();
    bool ran = false;
    world->timer(10, [&] { ran = true; });
    harness.advance(3000);
    EXPECT_TRUE(enemies().empty());
    EXPECT_TRUE(ran);
    world->resume();
    harness.advance(1010);
    EXPECT_EQ(enemies().size(), 1u);
}

// Her death motion has to play out before the world reacts, hence the 2000 ms. The local pointer
// keeps her readable once player() is empty, and a further exit() sends no second gameend.
TEST_F(WorldTest, HeroineDeathDefeatsAndExits) {
    start();
    harness.advance(200);
    auto her = heroine();
    her->action(ActionEvent{"death"});
    harness.advance(2000);  // her death motion ends: death_check
    ASSERT_TRUE(her->actionNames().back() == "player_death" || !her->alive());
    EXPECT_FALSE(world->isRun());
    EXPECT_FALSE(world->player());
    harness.advance(20);
    EXPECT_EQ(scene.count("gameend"), 1);
    world->exit();
    EXPECT_EQ(scene.count("gameend"), 1);
}

// The death event goes straight to the world, without her own death action, so the changes are the
// world's doing: the run stops and both bars vanish at once, and within 120 ms she is at y = 160.
TEST_F(WorldTest, DefeatFreezesTheFieldAndLowersHer) {
    start();
    harness.advance(200);
    auto her = heroine();
    auto death = makeEvent("actor", "death", her);
    world->notify(death);
    EXPECT_FALSE(world->isRun());
    EXPECT_FALSE(world->ui()->elements()->object("hp")->isVisible);
    EXPECT_FALSE(world->ui()->elements()->object("sp")->isVisible);
    harness.advance(120);
    EXPECT_DOUBLE_EQ(her->group->y, 160);
}

TEST_F(WorldTest, RemoveTakesEverythingAndStopsTimers) {
    kit::ConfigOptions o;
    o.summon = {zombies(3)};
    start(o);
    harness.advance(1400);
    auto e = enemies().front();
    e->action(ActionEvent{"death"});
    auto hud = world->ui();
    // A raw pointer, so reading it after remove() relies on the world keeping its group until the
    // world itself is destroyed.
    auto* field = world->group();
    world->remove();
    EXPECT_TRUE(field->isRemoved());
    EXPECT_FALSE(e->alive());
    EXPECT_FALSE(hud->alive());
    auto heard = scene.heard.size();
    // Silence over 6000 ms shows that no leftover timer still sends events.
    harness.advance(6000);
    EXPECT_EQ(scene.heard.size(), heard);
    // A second remove() and a touch on a removed world have no check of their own; they only have
    // to return.
    world->remove();
    harness.touch(platform::TouchPhase::Began, 200, 150);
    harness.advance(50);
}

}  // namespace
}  // namespace battle
