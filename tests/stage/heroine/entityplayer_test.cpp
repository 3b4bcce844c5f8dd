/*
 * Follows the player entity from her creation through impacts, damage, death and abilities. Tests
 * that need stored equipment write the preferences first, because compose builds her from them;
 * after that they act on her through the same functions the stage uses and read the outcome from
 * her tables, her view, the played sounds and the stage events. Time moves when a test advances
 * it, which lets cool times be checked just before and just after they run out.
 */
#include <gtest/gtest.h>

#include <string>

#include "stage/actionfactory.h"
#include "stage/actionrecord.h"
#include "stage/composerfixture.h"
#include "stage/entityplayer.h"

namespace stage {
namespace {

class EntityPlayer : public testing::ComposedStageTest {
  protected:
    // The motion is the name the stage uses and the sequence is what the sheet plays for it: idle
    // shows as "standby" and hit as "damage". Checking both catches a broken mapping.
    std::string motion() const { return heroine->view()->nowMotion(); }
    std::string sequence() const { return heroine->view()->sprite()->sequence(); }
    void hit(double value) {
        // Damage goes through the action factory and is not written into her health, since the
        // motion, sound and events under test come from that path.
        actionfactory::damageTarget(T{{"target", heroine}, {"value", value}});
    }
    Value impact(const char* name) const { return heroine->v->path({"control", "impact", name}); }
};

TEST_F(EntityPlayer, SpawnsStandingInThePlayerManager) {
    compose();
    ASSERT_TRUE(heroine && heroine->live());
    const Value m = heroine->v->get("model");
    EXPECT_EQ(m["name"], Value("varoz"));
    EXPECT_EQ(m["health"], Value(50));
    EXPECT_EQ(m["maxHealth"], Value(50));
    EXPECT_EQ(m["sp"], Value(100));
    EXPECT_EQ(m["spMax"], Value(100));
    EXPECT_EQ(m["spDelay"], Value(6000));
    // She is reachable in two ways, as the first entry of the player manager and through the
    // module table, and both must lead to the same entity.
    EXPECT_EQ(players->list()->get(1), Value(heroine));
    EXPECT_EQ(entityplayer::module()->get("entity"), Value(heroine));
    const auto& d = heroine->view()->data();
    EXPECT_DOUBLE_EQ(d.xUnit, 0);
    EXPECT_DOUBLE_EQ(d.yUnit, 10);
    EXPECT_NEAR(d.xSize, 7.2, 1e-9);
    EXPECT_NEAR(d.ySize, 3.6, 1e-9);
    EXPECT_EQ(motion(), "idle");
    EXPECT_EQ(sequence(), "standby");
    // The built-in ability table names none of the abilities she knows.
    EXPECT_TRUE(heroine->v->path({"control", "ability"}).table()->empty());
    EXPECT_EQ(buffRegistry()->get("count"), Value(0));
}

TEST_F(EntityPlayer, ImpactsFollowTheElementalLevelAndWeapon) {
    // The preferences have to be in place before compose, which reads them while it builds her
    // impacts.
    foundation::TempPreference.set("equip", "elemental", "PROP_VAROZ_ICE");
    foundation::TempPreference.set("shop", "PROP_VAROZ_LV", "3");
    foundation::TempPreference.set("equip", "weapon", R"({"totalDamage": 12})");
    compose();
    // At level 3 with a weapon total of 12 the plain attack does 20 + 2^3 + 12 = 40. The attack
    // and the boom follow the ice element in sheet and sound, while the laser keeps its own sheet
    // and the lightning sounds.
    struct Case {
        const char* name;
        double damage, xSize, ySize;
        const char *sheet, *motion, *action, *apply;
        std::vector<Value> type;
    } cases[] = {
        {"attack", 40, 6.6, 2, "resource/sprite/effect_bullet_ice", "bullet3",
         "resource/sound/varoz_ice_attack.wav", "resource/sound/varoz_ice_hit.wav",
         {"knockback", "vertical", "missile"}},
        {"boomAttack", 100, 42, 42, "resource/sprite/effect_skill_ice", "boom",
         "resource/sound/varoz_ice_skill.wav", "resource/sound/varoz_ice_hit.wav",
         {"piercing", "paralysis"}},
        {"laserAttack", 50, 42, 6, "resource/sprite/effect_skill_laser", "laseractive",
         "resource/sound/varoz_lightning_skill.wav", "resource/sound/varoz_lightning_hit.wav",
         {"knockback", "piercing", "paralysis"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Value i = impact(c.name);
        EXPECT_EQ(i["model"]["damage"], Value(c.damage));
        EXPECT_NEAR(i["view"]["xSize"].number(), c.xSize, 1e-9);
        EXPECT_NEAR(i["view"]["ySize"].number(), c.ySize, 1e-9);
        EXPECT_EQ(i["view"]["resource"], Value(c.sheet));
        EXPECT_EQ(i["view"]["motion"]["normal"], Value(c.motion));
        EXPECT_EQ(i["sound"]["action"], Value(c.action));
        EXPECT_EQ(i["sound"]["apply"], Value(c.apply));
        const TablePtr type = i["model"]["type"].table();
        ASSERT_TRUE(type);
        // The length counts the numbered entries, so a named one such as iceElemental does not add
        // to it and is checked separately below.
        EXPECT_EQ(type->length(), c.type.size());
        for (std::size_t k = 0; k < c.type.size(); ++k)
            EXPECT_EQ(type->get(static_cast<std::int64_t>(k + 1)), c.type[k]);
    }
    EXPECT_EQ(impact("attack")["model"]["type"]["iceElemental"], Value(100));
    EXPECT_TRUE(impact("attack")["model"]["name"].isNil());
}

TEST_F(EntityPlayer, StoreOddsFallBackToNoneAndLevelOne) {
    // Three bad entries at once: an unknown element falls back to none, a level that is not a
    // number counts as 1, and a weapon without totalDamage adds 0.
    foundation::TempPreference.set("equip", "elemental", "PROP_VAROZ_NOTHING");
    foundation::TempPreference.set("shop", "PROP_VAROZ_LV", "high");
    foundation::TempPreference.set("equip", "weapon", R"({"name": "stick"})");
    compose();
    EXPECT_EQ(impact("attack")["view"]["resource"], Value("resource/sprite/effect_bullet_none"));
    EXPECT_EQ(impact("attack")["view"]["motion"]["normal"], Value("bullet1"));
    EXPECT_EQ(impact("attack")["model"]["damage"], Value(22));  // 20 + 2^1 + 0
    EXPECT_EQ(impact("attack")["model"]["type"]["noneElemental"], Value(100));
}

TEST_F(EntityPlayer, DamageHurtsSoundsAndReportsTheFatalOnes) {
    compose();
    int dangers = 0;
    // Replaces her effect table with one that counts danger calls, so the count below comes from
    // the hits in this test.
    heroine->v->path({"control"}).table()->set(
        Key("effect"), T{{"danger", fn([&](const Value&) -> Value {
                              ++dangers;
                              return {};
                          })}});
    // Takes her from 50 to 40, so the next hit of 39.5 leaves exactly 0.5.
    hit(10);
    EXPECT_EQ(motion(), "hit");
    EXPECT_EQ(sequence(), "damage");
    EXPECT_EQ(played("varoz_damaged.wav"), 1);
    EXPECT_EQ(dangers, 1);
    EXPECT_EQ(stageEvents().count("playerDie"), 0);

    // 0.5 left starts her death but is not yet "playerDie"; the next hit is.
    hit(39.5);
    EXPECT_EQ(motion(), "death");
    EXPECT_EQ(stageEvents().count("playerDie"), 0);
    hit(5);
    EXPECT_EQ(stageEvents().count("playerDie"), 1);
    // The danger effect ran for all three hits, including the two after which she was dying.
    EXPECT_EQ(dangers, 3);

    // No blessing: her death motion ends, she is gone at once and the stage is over.
    advance(2000);
    EXPECT_EQ(played("varoz_dead.wav"), 1);
    EXPECT_FALSE(heroine->live());
    EXPECT_EQ(stageEvents().count("gameover"), 1);
    // Her position in the player manager must be empty as well, or the list would go on naming a
    // dead entity.
    EXPECT_TRUE(players->list()->get(1).isNil());
}

TEST_F(EntityPlayer, AbilityRecordsForTheFourBranches) {
    compose();
    auto owner = entityplayer::module();
    // Both helpers read the tables afresh at each use, so a check cannot pass on a table that
    // setAbility has since replaced.
    auto typeOf = [&] { return impact("attack")["model"]["type"]; };
    auto ability = [&] { return heroine->v->path({"control", "ability"}).table(); };

    // The percentage goes into the attack's type, while the ability record gets a fixed change
    // value of 100.
    entityplayer::setAbility(owner, T{{"now", "paralysis"}, {"paralysis", T{{"percent", 30}}}});
    EXPECT_EQ(ability()->path({"paralysis", "changeValue"}), Value(100));
    EXPECT_EQ(typeOf()["paralysis"], Value(30));

    // This branch reads "percents", not "percent". It writes to the attack type alone, and the
    // empty ability table shows that the earlier paralysis record was cleared.
    entityplayer::setAbility(owner, T{{"now", "explosion"}, {"explosion", T{{"percents", 20}}}});
    EXPECT_TRUE(ability()->empty());
    EXPECT_EQ(typeOf()["explosion"], Value(20));

    // Half of the base delay of 6000 is 3000, which is taken off and leaves a delay of 3000.
    entityplayer::setAbility(owner, T{{"now", "booster"}, {"booster", T{{"percent", 50}}}});
    EXPECT_EQ(ability()->path({"booster", "baseValue"}), Value(6000));
    EXPECT_EQ(ability()->path({"booster", "changeValue"}), Value(3000));
    EXPECT_EQ(heroine->v->path({"model", "spDelay"}), Value(3000));

    // A record without the number its branch reads sets nothing up.
    for (const char* name : {"paralysis", "booster", "cure"}) {
        SCOPED_TRACE(name);
        // The paralysis and booster records carry text where a number is needed, and the cure
        // record lacks both coolTime and addValue.
        entityplayer::setAbility(owner, T{{"now", name}, {name, T{{"percent", "many"}}}});
        EXPECT_TRUE(ability()->empty());
    }
    // The delay stays as the valid booster left it: the failed records neither change it further
    // nor put 6000 back.
    EXPECT_EQ(heroine->v->path({"model", "spDelay"}), Value(3000));
}

TEST_F(EntityPlayer, CureHealsWithThePotionViewUntilSheIsGone) {
    compose();
    entityplayer::setAbility(entityplayer::module(),
                             T{{"now", "cure"}, {"cure", T{{"coolTime", 12000}, {"addValue", 5}}}});
    // Her health is lowered from 50 so that there is room for two heals of 5.
    heroine->v->path({"model"}).table()->set(Key("health"), 20);
    auto potion = viewOf(heroine->v->path({"effect", "hppotion"}));
    ASSERT_TRUE(potion && potion->sprite());
    EXPECT_FALSE(potion->sprite()->isVisible);

    // The clock stands at 11900, just short of the cool time, then at 12100 after one heal (25),
    // and at 24100 after the second (30). The potion sprite stays hidden until the first heal.
    advance(11900);
    EXPECT_EQ(health(heroine), 20);
    advance(200);
    EXPECT_EQ(health(heroine), 25);
    EXPECT_TRUE(potion->sprite()->isVisible);
    advance(12000);
    EXPECT_EQ(health(heroine), 30);

    // The record is fetched while she is still live, so that it can be questioned after her
    // removal.
    const Value cure = heroine->v->path({"control", "ability", "cure"});
    auto record = cure.as<ActionRecord>();
    ASSERT_TRUE(record && !record->ended());
    heroine->remove();
    // Waits longer than one more cool time, so the record may end either at her removal or when
    // its next turn comes.
    advance(12100);
    EXPECT_TRUE(record->ended());
}

}  // namespace
}  // namespace stage
