// The on-hit effects of a striking impact's type record, on real enemies on the stage clock.
#include "enemyfixture.h"
#include "stage/elementalmanager.h"
#include "stage/impact.h"

namespace stage {
namespace {

using foundation::scriptRandom;
using testing::EnemyStageTest;

// Enemies are struck through the elemental manager directly, not through a damage event, so a hit
// applies its effects without taking the impact's own damage. The tests hit an enemy with a type
// record, move the stage clock and compare its model, tint and AI state with what they were
// before. Effects end by time, so many checks sit shortly before and after the end.
class ElementalManager : public EnemyStageTest {
  protected:
    std::vector<std::shared_ptr<Impact>> shots;
    // Runs before the base fixture is torn down, so the impacts leave while the stage still
    // exists.
    ~ElementalManager() override {
        for (auto& s : shots)
            if (s->live()) s->remove();
    }
    Value enemy(const char* feature = "normal", double x = 30) {
        return factory->spawnStandard(T{{"spawnPosition", T{{"xUnit", x}, {"yUnit", 10}}},
                                        {"feature", L{feature}},
                                        {"indemnity", T{}}});
    }
    std::shared_ptr<Impact> shot(Value type, double damage = 10) {
        shots.push_back(Impact::create(T{{"impact", impactTemplate(0, 10, L{}, type, 0, 0, damage)}}));
        return shots.back();
    }
    void hit(const Value& e, Value type, double damage = 10) {
        elementalmanager::doDamage(T{{"oneself", e}, {"impact", shot(type, damage)}});
    }
    static double field(const Value& e, const char* key) { return modelOf(e)->get(key).number(); }
};

TEST_F(ElementalManager, BaseAttackWithIceSlowsAndPushes) {
    const Value e = enemy();
    const double duration = field(e, "actionDuration"), distance = field(e, "moveDistance");
    const double x = entity(e)->view()->data().xUnit;
    hit(e, T{{"iceElemental", 100}, {1, "knockback"}, {2, "vertical"}, {3, "missile"}});
    EXPECT_DOUBLE_EQ(field(e, "actionDuration"), duration * 1.4);
    EXPECT_DOUBLE_EQ(field(e, "moveDistance"), distance * 0.6);
    // The weight takes 60 of 100 parts, leaving 12 x 0.4 = 4.8 columns; 350 ms are enough for the
    // whole push, hence the tight tolerance.
    harness.advance(350);
    // 12 columns less the standard zombie's weight of 60.
    EXPECT_NEAR(entity(e)->view()->data().xUnit - x, 12 * 0.4, 1e-6);
}

TEST_F(ElementalManager, TwoIceHitsSlowFromTheBase) {
    const Value e = enemy();
    // A stopped AI takes no slow, so the flag is set by hand before the first hit.
    entity(e)->v->path({"ai"}).table()->set(Key("isAction"), true);
    const double duration = field(e, "actionDuration");
    hit(e, T{{"iceElemental", 100}});
    harness.advance(1000);
    // A slow built on the already slowed value would give 1.4 x 1.4 = 1.96 times the base.
    hit(e, T{{"iceElemental", 100}});
    EXPECT_DOUBLE_EQ(field(e, "actionDuration"), duration * 1.4);
    // This reaches 1900 ms after the second hit and 2900 after the first, still slowed; 200 ms
    // later the base value and the plain tint are back.
    harness.advance(1900);
    EXPECT_DOUBLE_EQ(field(e, "actionDuration"), duration * 1.4);
    harness.advance(200);
    EXPECT_DOUBLE_EQ(field(e, "actionDuration"), duration);
    EXPECT_EQ(entity(e)->view()->sprite()->tint, (platform::Color{255, 255, 255, 255}));
}

TEST_F(ElementalManager, IceExemptionAndImmunity) {
    const Value e = enemy();
    const double duration = field(e, "actionDuration");
    modelOf(e)->path({"quality"}).table()->set(Key("iceElementalless"), 100);
    // An exemption of 100 cancels ice of 100; twenty tries keep a lucky single draw from hiding a
    // slip.
    for (int i = 0; i < 20; ++i) hit(e, T{{"iceElemental", 100}});
    EXPECT_DOUBLE_EQ(field(e, "actionDuration"), duration);
    modelOf(e)->path({"quality"}).table()->set(Key("iceElementalless"), 0);
    hit(e, T{{"iceElemental", 100}});
    EXPECT_DOUBLE_EQ(field(e, "actionDuration"), duration * 1.4);
    // A king's list word refuses every effect; a false entry runs nothing.
    const Value king = enemy("normal", 20);
    modelOf(king)->path({"quality"}).table()->append("immunity");
    const double kd = field(king, "actionDuration");
    hit(king, T{{"iceElemental", 100}, {"lightningElemental", 100}, {"changeFeatureGold", 100}});
    // The gold change shows by 3100 ms in GoldTransformOnce, so one that was not refused would
    // have appeared by now.
    harness.advance(3500);
    EXPECT_DOUBLE_EQ(field(king, "actionDuration"), kd);
    EXPECT_EQ(modelOf(king)->get("name"), Value("standard_normal"));
    hit(enemy("normal", 25), T{{"iceElemental", false}});
}

TEST_F(ElementalManager, FireBurnsEachHitOnceUnscored) {
    const Value e = enemy();
    modelOf(e)->set(Key("health"), 1000);
    for (int i = 0; i < 3; ++i) {
        hit(e, T{{"fireElemental", 100}}, 20);
        harness.advance(100);
    }
    EXPECT_EQ(field(e, "health"), 1000);
    harness.advance(250);  // 550 ms after the first hit
    // Each hit takes 20 x 1.5 = 30 about 500 ms after it lands. At 550 ms only the first has
    // burnt, giving 970; by 750 ms the hits made at 100 and 200 ms have too, giving 1000 - 90 =
    // 910.
    EXPECT_EQ(field(e, "health"), 970);
    harness.advance(200);
    EXPECT_EQ(field(e, "health"), 910);
    EXPECT_EQ(counter->count("hit"), 0);
}

TEST_F(ElementalManager, LightningStunsAndASecondStunMovesTheEnd) {
    const Value e = enemy();
    const double duration = field(e, "actionDuration");
    auto acting = [&] { return entity(e)->v->path({"ai", "isAction"}).truthy(); };
    hit(e, T{{"lightningElemental", 100}});
    EXPECT_FALSE(acting());
    harness.advance(300);
    hit(e, T{{"lightningElemental", 100}});
    harness.advance(400);  // 700 ms: the first end was cancelled
    EXPECT_NE(entity(e)->view()->sprite()->tint, (platform::Color{255, 255, 255, 255}));
    harness.advance(150);
    EXPECT_EQ(entity(e)->view()->sprite()->tint, (platform::Color{255, 255, 255, 255}));
    // The tint goes first; the AI waits up to one more actionDuration before it acts again.
    EXPECT_FALSE(acting());
    harness.advance(duration + 50);
    EXPECT_TRUE(acting());
}

TEST_F(ElementalManager, IceDuringAStunThenAfterItSlowsFromTheBase) {
    const Value e = enemy();
    const double duration = field(e, "actionDuration");
    hit(e, T{{"lightningElemental", 100}});
    hit(e, T{{"iceElemental", 100}});
    hit(e, T{{"iceElemental", 100}});
    EXPECT_DOUBLE_EQ(field(e, "actionDuration"), duration);  // a stopped AI takes no slow
    // Long enough for the stun to end and for the AI's wait of one actionDuration.
    harness.advance(600 + duration);
    ASSERT_TRUE(entity(e)->v->path({"ai", "isAction"}).truthy());
    hit(e, T{{"iceElemental", 100}});
    // Exactly 1.4 shows that the two refused hits left nothing behind, neither a stacked factor
    // nor a mark that blocks a new slow.
    EXPECT_DOUBLE_EQ(field(e, "actionDuration"), duration * 1.4);
}

TEST_F(ElementalManager, MushroomTransform) {
    // Done before the spawn: with no AI table the enemy keeps its cell, which is later compared
    // with the mushroom's.
    stillAI();
    const Value e = enemy("elite");
    const auto cell = entity(e)->view()->data();
    hit(e, T{{"changeMushroom", 100}});
    hit(e, T{{"changeMushroom", 100}});
    // The change falls between 2900 and 3100 ms, and the repeated hit must not bring a second
    // mushroom.
    harness.advance(2900);
    EXPECT_TRUE(entity(e)->live());
    harness.advance(200);
    EXPECT_FALSE(entity(e)->live());
    int mushrooms = 0;
    enemies->list()->forEach([&](const Key&, const Value& m) {
        auto o = m.as<Entity>();
        if (!o || !o->live() || modelOf(m)->get("name") != Value("mushroom_normal")) return;
        ++mushrooms;
        EXPECT_EQ(o->view()->data().xUnit, cell.xUnit);
        EXPECT_EQ(o->view()->data().yUnit, cell.yUnit);
        EXPECT_EQ(modelOf(m)->get("health"), modelOf(m)->get("maxHealth"));
    });
    EXPECT_EQ(mushrooms, 1);
    for (const Value& other : {factory->spawnMushroom(T{{"spawnPosition", T{{"xUnit", 20}, {"yUnit", 5}}}}),
                               factory->spawnTurtle(T{{"spawnPosition", T{{"xUnit", 20}, {"yUnit", 6}}}}),
                               factory->spawnRabbit(T{{"spawnPosition", T{{"xUnit", 20}, {"yUnit", 7}}}})}) {
        hit(other, T{{"changeMushroom", 100}});
        // An enemy with no debuff table at all passes too, because the first half of the condition
        // is then false.
        EXPECT_FALSE(entity(other)->v->path({"control", "debuff"}).table() &&
                     entity(other)->v->path({"control", "debuff"}).table()->has(Key("changeMushroom")));
    }
}

TEST_F(ElementalManager, GoldTransformOnce) {
    const Value e = enemy();
    hit(e, T{{"changeFeatureGold", 100}});
    harness.advance(1000);
    hit(e, T{{"changeFeatureGold", 100}});
    scriptRandom({});
    harness.advance(2100);
    EXPECT_EQ(modelOf(e)->get("name"), Value("standard_normal_gold"));
    EXPECT_EQ(modelOf(e)->get("feature"), Value("gold"));
    EXPECT_EQ(entity(e)->view()->sprite()->tint.r, 255);
    EXPECT_TRUE(entity(e)->v->path({"effect", "gold"}).as<ViewRef>());
    // Reaches 6200 ms after the first hit and 5200 after the second, so a second change would have
    // had time to run.
    harness.advance(3100);
    EXPECT_EQ(modelOf(e)->get("name"), Value("standard_normal_gold"));
    // On a gold enemy nothing starts.
    const Value gold = enemy("gold", 20);
    hit(gold, T{{"changeFeatureGold", 100}});
    EXPECT_TRUE(entity(gold)->v->path({"control", "debuff", "changeFeatureGold"}).isNil());
}

}  // namespace
}  // namespace stage
