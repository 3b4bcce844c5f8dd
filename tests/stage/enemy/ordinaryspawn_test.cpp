// The ordinary spawners: template picks by scripted rolls, drops, auras, groups on the stage
// clock, death pieces, skulls and ghouls.
#include "enemyfixture.h"
#include "stage/actionrecord.h"

namespace stage {
namespace {

using foundation::scriptRandom;
using testing::EnemyStageTest;

// Builds spawn parameters and reads back what a spawner made. The static readers dereference
// as<Entity>() without a check, so they must be given a spawn that succeeded.
class OrdinarySpawn : public EnemyStageTest {
  protected:
    static Value at(double x, double y) { return T{{"spawnPosition", T{{"xUnit", x}, {"yUnit", y}}}}; }
    // at() makes a fresh table for this call, so adding the feature changes nothing another spawn
    // uses. The default list with one name pins the kind, which keeps the kind roll out of tests
    // that are not about it.
    Value standard(double x, double y, Value feature = L{"normal"}) {
        Value p = at(x, y);
        p.table()->set(Key("feature"), feature);
        return factory->spawnStandard(p);
    }
    static bool acting(const Value& e) { return e.as<Entity>()->v->path({"ai", "isAction"}).truthy(); }
    static platform::Sprite* sprite(const Value& e) { return e.as<Entity>()->view()->sprite(); }
    static Value aura(const Value& e) { return e.as<Entity>()->v->path({"effect", "gold"}); }
};

TEST_F(OrdinarySpawn, StandardByKindRolls) {
    // The rolls sit on the band edges: 5 is the last elite roll, 6 and 10 are the two ends of
    // gold, and 11 and 100 the two ends of normal. Moving an edge by one breaks a row.
    const std::pair<std::int64_t, const char*> rows[] = {
        {5, "standard_elite"}, {6, "standard_gold"}, {10, "standard_gold"}, {11, "standard_normal"}, {100, "standard_normal"}};
    stillAI();
    for (const auto& [kindRoll, name] : rows) {
        scriptRandom({7, kindRoll});  // the row of the cell, then the kind
        const Value e = factory->spawnStandard();
        ASSERT_TRUE(entity(e)) << kindRoll;
        EXPECT_EQ(modelOf(e)->get("name"), Value(name));
        EXPECT_EQ(entity(e)->view()->data().xUnit, 45);
        // Row 7 is the first scripted number; the column 45 comes from no roll here, as both
        // numbers are already spoken for.
        EXPECT_EQ(entity(e)->view()->data().yUnit, 7);
        EXPECT_TRUE(modelOf(e)->get("indemnity").isTable());
        EXPECT_EQ(group()->get(*Key::from(modelOf(e)->get("index"))).isFunction(), true);
    }
    // The fixture AI walks them toward the heroine.
    stillAI(false);
    const Value e = standard(30, 10);
    EXPECT_TRUE(acting(e));
    harness.advance(3000);
    // It started in column 30, so a smaller column after 3 seconds shows that it walked and in
    // which direction.
    EXPECT_LT(entity(e)->view()->data().xUnit, 30);
}

TEST_F(OrdinarySpawn, GoldTintAuraAndRow) {
    const Value e = standard(30, 10, L{"gold"});
    EXPECT_EQ(modelOf(e)->get("name"), Value("standard_gold"));
    const auto tint = sprite(e)->tint;
    EXPECT_EQ(tint.r, 255);
    // Green and blue are checked as ranges, 200 to 250 and 100 to 150, while red is fixed at 255.
    EXPECT_TRUE(tint.g >= 200 && tint.g <= 250 && tint.b >= 100 && tint.b <= 150);
    auto auraView = viewOf(aura(e));
    ASSERT_TRUE(auraView && auraView->sprite());
    const double enemyScale = entity(e)->view()->data().extra["xScale"].get<double>();
    EXPECT_NEAR(auraView->sprite()->xScale, 0.8 * enemyScale, 1e-9);
    // Forty samples 250 ms apart cover 10 seconds. More than one distinct value shows that the
    // aura pulses, and the bounds 0.1 and 0.5 carry a tiny margin for floating-point error.
    std::set<double> alphas;
    for (int i = 0; i < 40; ++i) {
        harness.advance(250);
        alphas.insert(auraView->sprite()->alpha);
    }
    EXPECT_GT(alphas.size(), 1u);
    for (double a : alphas) EXPECT_TRUE(a >= 0.1 - 1e-9 && a <= 0.5 + 1e-9) << a;
    // An item drop adds the tinted item aura.
    const Value carrier = factory->spawnStandard(T{{"spawnPosition", T{{"xUnit", 20}, {"yUnit", 10}}},
                                                   {"feature", L{"normal"}},
                                                   {"indemnity", T{{"items", "barrier"}}}});
    // The carrier has the normal feature, so this aura comes from its item drop. It is still found
    // under the same effect.gold path, and the green value of 50 tells it from the gold one.
    EXPECT_EQ(viewOf(aura(carrier))->sprite()->tint.g, 50);
}

TEST_F(OrdinarySpawn, WeightedFeatureMap) {
    const Value weights = L{L{"normal", 50}, L{"elite", 25}, L{"gold", 25}};
    const Value table = Value(stageManager().v)["default"]["entity"]["standardSpawnProbability"];
    // The weights add up from the left: normal takes rolls up to 49, elite 50 to 74 and gold 75 to
    // 99. A roll of 100 lies past the sum of the weights and falls back to normal.
    const std::pair<std::int64_t, const char*> rows[] = {{49, "normal"}, {50, "elite"}, {74, "elite"},
                                                         {75, "gold"},   {99, "gold"},  {100, "normal"}};
    for (const auto& [r, feature] : rows) {
        // The first number decides the feature. The second stays at 100 in each row, so the
        // results differ by r alone.
        scriptRandom({r, 100});
        const Value t = factory->spawnEnemyTypeProbability(T{{"group", table}, {"feature", weights}});
        EXPECT_EQ(t["model"]["feature"], Value(feature)) << r;
    }
    // Weights alone are not enough: without a group table to pick a template from, the result is
    // nil.
    EXPECT_TRUE(factory->spawnEnemyTypeProbability(T{{"feature", weights}}).isNil());
    scriptRandom({5});  // neither a list nor a map: the table decides
    EXPECT_EQ(factory->spawnEnemyTypeProbability(T{{"group", table}, {"feature", 3}})["model"]["name"],
              Value("standard_elite"));
}

TEST_F(OrdinarySpawn, DropRolls) {
    // The first roll chooses between money and an item: 98 still pays money, 99 gives an item. The
    // second then picks which item, with 1 giving hppotion and 100 superbomb.
    scriptRandom({98, 1});
    EXPECT_EQ(factory->getIndemnity(Value("normal"))["money"], Value(2));
    scriptRandom({99, 1});
    EXPECT_EQ(factory->getIndemnity(Value("normal"))["items"], Value("hppotion"));
    scriptRandom({99, 100});
    EXPECT_EQ(factory->getIndemnity(Value("normal"))["items"], Value("superbomb"));
    scriptRandom({99});
    // The same 99 that gives a normal enemy an item pays a boss money, and one scripted number is
    // enough for it.
    EXPECT_EQ(factory->getIndemnity(Value("boss"))["money"], Value(100));
    for (const char* code : {"STAGE_ZOMBIEHILL_03", "STAGE_ZOMBIEHILL_05"}) {  // mode 5 rolls hell rows
        mode(code);
        recreate();
        // Four bands, each tried at both ends: 1 to 30 pays 2, 31 to 49 pays 20, 50 to 54 pays
        // 100, and 55 to 100 pays 0.
        const std::pair<std::int64_t, double> bands[] = {{1, 2},    {30, 2},   {31, 20}, {49, 20},
                                                         {50, 100}, {54, 100}, {55, 0},  {100, 0}};
        for (const auto& [r, money] : bands) {
            // The leading 1 stays well below the item roll of 99, so r is what sets the amount.
            scriptRandom({1, r});
            EXPECT_EQ(factory->getIndemnity(Value("normal"))["money"], Value(money)) << code << " " << r;
        }
    }
    // A template's name gives the kind: gold rolls on the gold row.
    scriptRandom({1, 50});
    // A roll of 50 paid 100 on the normal row just above, so 20 can come only from another row.
    // This still runs in the last mode set by the loop.
    EXPECT_EQ(factory->getIndemnity(T{{"model", T{{"name", "standard_gold"}}}})["money"], Value(20));
}

TEST_F(OrdinarySpawn, GroupsRunOnTheStageClock) {
    // Returns the times, in milliseconds after the call, at which the live count rose. It looks
    // once per frame, so a time can be a frame late and two spawns in one frame would count as
    // one. Counting starts from the enemies already there, which lets the second run follow the
    // first.
    auto spawnsAt = [&](bool pause) {
        std::vector<std::int64_t> times;
        const int before = liveEnemies();
        factory->spawnEnemyGroup(T{{"name", "turtle"}, {"time", T{{"millisecond", 500}}}, {"type", T{{"loop", 3}}}});
        int seen = before;
        const std::int64_t start = harness.now();
        for (int i = 0; i < 200; ++i) {
            const std::int64_t t = harness.now() - start;
            // The window is about one frame wide, so the pause falls at 700 ms and the resume at
            // 1700 ms.
            if (pause && t >= 700 && t < 717) stageManager().pause();
            if (pause && t >= 1700 && t < 1717) stageManager().resume();
            harness.step();
            if (liveEnemies() > seen) {
                seen = liveEnemies();
                times.push_back(harness.now() - start);
            }
        }
        return times;
    };
    const auto plain = spawnsAt(false);
    ASSERT_EQ(plain.size(), 3u);
    // The tolerance grows by 20 ms per spawn, because rounding to whole frames can add up over the
    // loop.
    EXPECT_NEAR(plain[0], 500, 20);
    EXPECT_NEAR(plain[1], 1000, 40);
    EXPECT_NEAR(plain[2], 1500, 60);
    const auto paused = spawnsAt(true);
    ASSERT_EQ(paused.size(), 3u);
    EXPECT_NEAR(paused[0], 500, 20);
    // At the pause 300 ms of the second period were left, so it ends 300 ms after the resume: 1700
    // + 300 = 2000. The third follows a full 500 ms later.
    EXPECT_NEAR(paused[1], 2000, 40);
    EXPECT_NEAR(paused[2], 2500, 60);
    // Without a period nothing spawns.
    const int n = liveEnemies();
    factory->spawnEnemyGroup(T{{"name", "rabbit"}});
    harness.advance(2000);
    EXPECT_EQ(liveEnemies(), n);
}

TEST_F(OrdinarySpawn, DeathSwitchOffRemovesAtOnce) {
    factory->value("switch").table()->set(Key("death"), false);
    int called = 0;
    Value p = at(20, 10);
    p.table()->set(Key("feature"), L{"normal"});
    // A real reward is set, so the empty counter below shows that the switch held it back, and not
    // that there was nothing to pay.
    p.table()->set(Key("indemnity"), T{{"money", 100}});
    p.table()->set(Key("deathListener"), Function::make([&](const Value&) -> Value {
                       ++called;
                       return {};
                   }));
    const Value e = factory->spawnStandard(p);
    kill(e, 1000);
    EXPECT_FALSE(entity(e)->live());
    EXPECT_EQ(called, 0);
    EXPECT_TRUE(counter->calls.empty());
    EXPECT_EQ(displayAs<platform::Group>(display["die"])->numChildren(), 0u);
}

TEST_F(OrdinarySpawn, DeathPiecesStandInForTheEnemy) {
    // The enemy must stand still, as the pieces are compared with the position read just before
    // the kill.
    stillAI();
    std::int64_t listenedAt = -1;
    Value p = at(20, 10);
    p.table()->set(Key("feature"), L{"normal"});
    p.table()->set(Key("deathListener"), Function::make([&](const Value&) -> Value {
                       listenedAt = harness.now();
                       return {};
                   }));
    const Value e = factory->spawnStandard(p);
    const double x = sprite(e)->x, y = sprite(e)->y;
    kill(e);
    // listenedAt starts at -1, so this proves that the listener had run by the time kill()
    // returned.
    ASSERT_GE(listenedAt, 0);
    auto die = displayAs<platform::Group>(display["die"]);
    ASSERT_EQ(die->numChildren(), 2u);
    EXPECT_TRUE(entity(e)->live());  // the pieces take over at their first "began"
    // body and head are borrowed from the group. They must not be used once the pieces have been
    // taken out of it at the end of the test.
    auto* body = dynamic_cast<platform::Sprite*>(die->child(0).get());
    auto* head = dynamic_cast<platform::Sprite*>(die->child(1).get());
    EXPECT_EQ(body->sequence(), "body");
    EXPECT_EQ(head->sequence(), "head");
    EXPECT_EQ(head->y, y - 40);
    EXPECT_EQ(body->x, x);
    harness.step();
    harness.step();
    EXPECT_FALSE(entity(e)->live());
    EXPECT_GT(harness.now(), listenedAt);
    harness.advance(1000);
    EXPECT_NE(body->x, x);  // drifting
    EXPECT_LT(body->alpha, 1);
    stageManager().pause();
    stageManager().resume();
    EXPECT_FALSE(body->isPlaying());  // stopped pieces stay stopped
    harness.advance(5000);
    EXPECT_EQ(die->numChildren(), 0u);
}

TEST_F(OrdinarySpawn, PiecesOfTheOtherKinds) {
    stillAI();
    const Value turtle = factory->spawnTurtle(at(20, 10));
    const double ty = sprite(turtle)->y;
    const double tx = sprite(turtle)->x;
    kill(turtle);
    auto die = displayAs<platform::Group>(display["die"]);
    auto* body = dynamic_cast<platform::Sprite*>(die->child(0).get());
    harness.advance(600);
    EXPECT_EQ(body->x, tx);  // a turtle's body moves only vertically
    (void)ty;
    // The group must be empty before the next kill, or child(0) would still be a piece of the
    // turtle.
    harness.advance(6000);

    const Value rabbit = factory->spawnRabbit(at(20, 10));
    const double rx = sprite(rabbit)->x, ry = sprite(rabbit)->y;
    kill(rabbit);
    auto* still = dynamic_cast<platform::Sprite*>(die->child(0).get());
    harness.advance(600);
    // Unlike the other two, a rabbit's body keeps both coordinates.
    EXPECT_EQ(still->x, rx);
    EXPECT_EQ(still->y, ry);
    harness.advance(6000);

    Value p = at(20, 10);
    p.table()->set(Key("feature"), L{"elite"});
    const Value mushroom = factory->spawnMushroom(p);
    EXPECT_EQ(modelOf(mushroom)->get("name"), Value("mushroom_elite"));
    kill(mushroom);
    // The elite mushroom leaves one piece with a sequence of its own, not a body and a head.
    ASSERT_EQ(die->numChildren(), 1u);
    auto* one = dynamic_cast<platform::Sprite*>(die->child(0).get());
    EXPECT_EQ(one->sequence(), "specialdie");
}

TEST_F(OrdinarySpawn, Skulls) {
    EXPECT_TRUE(factory->spawnSkull(T{{"feature", L{"gold"}}}).isNil());
    Value p = at(10, 10);
    p.table()->set(Key("feature"), L{"elite"});
    const Value elite = factory->spawnSkull(p);
    const double col = entity(elite)->view()->data().xUnit;
    // Column 10 was asked for and lies outside 20 to 40, so an elite skull does not keep the
    // column it was given.
    EXPECT_TRUE(col >= 20 && col <= 40);
    EXPECT_TRUE(modelOf(elite)->get("indemnity").isNil());

    const Value skull = factory->spawnSkull(at(25, 10));
    EXPECT_FALSE(sprite(skull)->isVisible);  // the intro stands in
    EXPECT_FALSE(acting(skull));
    int waited = 0;
    // The intro's length is not assumed: the loop waits for the sprite to show and gives up after
    // about 5 seconds, so a stuck intro fails the next assertion instead of hanging.
    while (!sprite(skull)->isVisible && waited < 5000) {
        harness.step();
        waited += 17;
    }
    ASSERT_TRUE(sprite(skull)->isVisible);
    harness.advance(990);
    EXPECT_FALSE(acting(skull));
    // The skull still rests 990 ms after it appears and acts by 5090 ms.
    harness.advance(4100);
    EXPECT_TRUE(acting(skull));

    const Value quick = factory->spawnSkull(T{{"type", T{{"spawnEffect", false}}}});
    EXPECT_TRUE(acting(quick));
    // A skull's death scores but drops nothing.
    kill(quick);
    EXPECT_EQ(counter->count("kill"), 1);
    EXPECT_EQ(counter->count("gold"), 0);
}

TEST_F(OrdinarySpawn, GhoulsAreUntouchableWhileSummoned) {
    // p is const, but it refers to a table the spawners share. The first ghoul stores its
    // spawnPosition there and the later ones reuse it, so all three must get this same p.
    const Value p = T{{"feature", L{"normal"}}};
    const Value a = factory->spawnGhoul(p);
    const Value b = factory->spawnGhoul(p);
    const Value c = factory->spawnGhoul(p);
    // One cell for the group (the sprites stand there until the walk moves them).
    ASSERT_TRUE(p["spawnPosition"].isTable());
    for (const auto& g : {b, c}) {  // within the placement's jitter
        EXPECT_NEAR(sprite(g)->x, sprite(a)->x, 10);
        EXPECT_NEAR(sprite(g)->y, sprite(a)->y, 10);
    }
    EXPECT_FALSE(sprite(a)->isVisible);
    EXPECT_FALSE(acting(a));
    const double health = modelOf(a)->get("health").number();
    entity(a)->notify(T{{"name", "damage"}, {"value", 50}});
    EXPECT_EQ(modelOf(a)->get("health"), Value(health));
    harness.advance(1000);  // the summon ends
    EXPECT_TRUE(sprite(a)->isVisible);
    EXPECT_TRUE(acting(a));
    // The end of the summon leaves defense at 0 and no immunity, so the same hit of 50 that did
    // nothing before now costs health.
    EXPECT_EQ(modelOf(a)->get("defense"), Value(0));
    EXPECT_TRUE(modelOf(a)->path({"quality", "immunity"}).isNil());
    entity(a)->notify(T{{"name", "damage"}, {"value", 50}});
    EXPECT_LT(modelOf(a)->get("health").number(), health);
    EXPECT_TRUE(factory->spawnGhoul(Value()).isNil());
}

}  // namespace
}  // namespace stage
