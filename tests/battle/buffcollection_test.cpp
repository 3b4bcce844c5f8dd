/*
 * Checks the buff words by calling them on actors under a simulated clock and reading what they
 * leave behind. A test builds parameters with on(), calls a word, moves the clock with
 * harness.advance(), then looks at four places on the actor: buff for the running modifier,
 * model->outer for its stats, view for its sprite and model->state for damage and flags. The
 * sprite cache, the random seed, the buff class registry and the weapon option source are shared
 * by the whole process, so the fixture or the test that changes one has to put it back. Chance is
 * tested by counting over many rolls from a fixed seed.
 */
#include "battle/buffcollection.h"

#include <set>

#include <gtest/gtest.h>

#include "battle/buffer.h"
#include "battle/services.h"
#include "battle/spritecache.h"
#include "foundation/random.h"
#include "kit/sheets.h"
#include "kit/testzombie.h"

namespace battle {
namespace {

using kit::TestZombie;
using nlohmann::json;

class CatalogueTest : public ::testing::Test {
  protected:
    // The cache is emptied and the seed fixed before anything is built, so a test's rolls do not
    // depend on which tests ran earlier. The sheets go in before the heroine is created; a sprite
    // that a buff plays needs its motion name and frame count from here.
    CatalogueTest() : folder(harness) {
        SpriteCache::reset();
        foundation::seedRandom(11);
        kit::addZombieSheet(folder);
        using S = kit::SheetFolder;
        folder.add("resource/sprite/effect_item_active",
                   S::names("effect_item_active", {{"barrierfront", 4},
                                                   {"magicrunedown", 4},
                                                   {"berserkback", 4},
                                                   {"hppotionback", 4},
                                                   {"manadrainfront", 6},
                                                   {"turtlebarrier", 4}}));
        folder.add("resource/sprite/effect_barrier_damage",
                   S::names("effect_barrier_damage", {{"damage", 4}}));
        folder.add("resource/sprite/effect_damage_elemental",
                   S::names("effect_damage_elemental",
                            {{"iceback", 4}, {"lightningfront", 4}, {"fireback", 4}}));
        folder.add("resource/sprite/effect_transformcloud",
                   S::names("effect_transformcloud", {{"transformcloud", 4}}));
        folder.add("resource/sprite/effect_gold_back", S::names("effect_gold_back", {{"back", 6}}));
        world = std::make_shared<kit::RecordingWorld>();
        ActorParams h;
        // These base values are the ones the later sums start from: attack 10 becomes 60 under a
        // 500 percent rune, and mana 100 gives a restore of 1000 under the built-in totem.
        h.model = StatBlock{{"health", 1000},
                            {"mana", 100},
                            {"attack", 10},
                            {"skill_mana_cost", 40},
                            {"knockback", 20}};
        ActorState hs;
        hs.camp = "player";
        h.state = hs;
        h.world = world;
        h.x = 80;
        h.y = 160;
        heroine = Actor::create(ClassData::actor(), h);
    }
    ~CatalogueTest() override { SpriteCache::reset(); }

    // The given stats are the zombie's own model. An empty block leaves the class values, which is
    // how tests get an enemy without immunity.
    std::shared_ptr<TestZombie> zombie(StatBlock model = {}) {
        ActorParams p;
        p.model = std::move(model);
        p.x = 300;
        p.y = 200;
        p.world = world;
        p.chase = heroine;
        return std::static_pointer_cast<TestZombie>(Actor::create(TestZombie::classData(), p));
    }
    // Returns a fresh block on each call, so a time or model set for one use does not leak into
    // the next. The receiver varies, but the heroine is the source of the buff in every test.
    BuffParams on(std::shared_ptr<Actor> actor) {
        BuffParams p;
        p.world = world;
        p.actor = std::move(actor);
        p.oneself = heroine;
        return p;
    }
    // A delegate that writes down each model phase it hears.
    foundation::Delegate recorder(std::vector<std::string>& into) {
        // The vector is captured by reference and must outlive the modifier that holds this
        // delegate. Other events and phases pass through unrecorded, so tests can compare the
        // whole list.
        return foundation::Delegate([&into](foundation::NotifyEvent& e) {
            if (e.name == "model" &&
                (e.phase == "apply" || e.phase == "expire" || e.phase == "renewal"))
                into.push_back(e.phase);
        });
    }
    // Asks through interaction(), so hanging modifiers are counted in and chances are rolled. A
    // missing key reads as 0, so an expected 0 also covers a stat that is not there at all.
    static double stat(Actor& a, const char* category, const char* key) {
        return a.model->interaction(category, nullptr).numberOr(key, 0);
    }
    // A bare model is enough to act as the attacking side of a hit; no second actor is needed.
    static std::shared_ptr<StatModel> hitter(double attack, double knockback = 0) {
        return StatModel::create({{"attack", attack}, {"knockback", knockback}});
    }

    // The harness is declared first because the folder is constructed from it. Members are
    // destroyed in reverse, so the heroine and the world are released while the harness still
    // exists.
    platform::testing::Harness harness;
    kit::SheetFolder folder;
    std::shared_ptr<kit::RecordingWorld> world;
    std::shared_ptr<Actor> heroine;
};

// ---- frame ----

TEST_F(CatalogueTest, EveryWordStandsInTheRegistry) {
    for (const char* word :
         {"summonImmunity", "newChangeMushroom", "newChangeGold", "newIceElemental",
          "newLightningElemental", "newFireElemental", "barrier", "newBarrier", "magicrune",
          "berserktotem", "superbomb", "hppotion", "mppotion", "blassofdevil", "hpregen", "berserk",
          "penetrate", "weapon"})
        EXPECT_NE(findBuff(word), nullptr) << word;
    // An unknown word is answered with false, not an exception, even when the parameters are
    // empty.
    BuffParams p;
    EXPECT_FALSE(callBuff("noSuchWord", p));
}

TEST_F(CatalogueTest, SummonImmunityRenewsAndBlocksHits) {
    auto z = zombie();
    BuffParams p = on(z);
    summonImmunity(p);
    auto first = z->buff.at("buffsummonImmunity");
    harness.advance(100);
    // The second use comes at 100 ms with a time of 300, so the end moves to 400. It is the same
    // object with a new end, not a second modifier: at 350 it is alive, at 450 it is gone.
    p.time = 300;
    summonImmunity(p);
    EXPECT_EQ(z->buff.at("buffsummonImmunity"), first);
    EXPECT_EQ(z->model->outer.size(), 1u);

    // Damage and knockback are separate effects of a hit, so both are checked: no health is lost
    // and no push transition starts.
    z->action({"hit", hitter(30, 40), heroine});
    EXPECT_EQ(z->model->state.health_damage, 0);
    EXPECT_FALSE(z->group->runningTransition().isActive());

    harness.advance(250);
    EXPECT_TRUE(first->alive());
    harness.advance(100);
    EXPECT_FALSE(first->alive());
    EXPECT_EQ(z->buff.count("buffsummonImmunity"), 0u);
    // The same attack now lands in full, which shows that the immunity caused the earlier zero.
    z->action({"hit", hitter(30), heroine});
    EXPECT_EQ(z->model->state.health_damage, 30);
}

TEST_F(CatalogueTest, ImmunityTestRollsTheTargetsImmunity) {
    auto always = zombie({{"immunity", 100}, {"immunity_chance", 100}});
    for (int i = 0; i < 200; ++i) ASSERT_FALSE(checkBuffException({always, heroine, {"immunity"}}));

    // An immunity of 30 should refuse about 3000 of 10000 tries. The standard deviation is about
    // 46, so a margin of 200 is more than four of them.
    auto some = zombie({{"immunity", 30}});
    int refused = 0;
    for (int i = 0; i < 10000; ++i) refused += !checkBuffException({some, heroine, {"immunity"}});
    EXPECT_GE(refused, 2800);
    EXPECT_LE(refused, 3200);

    auto plain = zombie();
    EXPECT_TRUE(checkBuffException({plain, heroine, {"immunity"}}));
    // A removed or null target gets the same false as an immune one, so a caller cannot tell these
    // cases apart by the result.
    plain->remove();
    EXPECT_FALSE(checkBuffException({plain, heroine, {"immunity"}}));
    EXPECT_FALSE(checkBuffException({nullptr, heroine, {"immunity"}}));
}

// ---- items ----

TEST_F(CatalogueTest, BarrierUsedTwiceIsOneModifierEndingAfterTheSecondUse) {
    std::vector<std::string> first, second;
    BuffParams p = on(heroine);
    p.delegate = recorder(first);
    barrier(p);
    EXPECT_EQ(first, (std::vector<std::string>{"apply"}));
    ASSERT_TRUE(heroine->view.get("effectbarrier"));
    harness.advance(10000);
    // The second use brings its own delegate, but the running modifier keeps the first one. The
    // renewal and the expiry are therefore heard by first, and second stays empty.
    p.delegate = recorder(second);
    barrier(p);
    EXPECT_EQ(heroine->model->outer.count("barrier"), 1u);
    // The built-in time is 30000 and counts anew from the second use at 10000, so the end is at
    // 40000. The checks stand at 39900 and 40100.
    harness.advance(29900);
    EXPECT_EQ(heroine->model->outer.count("barrier"), 1u);
    harness.advance(200);
    EXPECT_EQ(heroine->model->outer.count("barrier"), 0u);
    EXPECT_EQ(heroine->buff.count("buffbarrier"), 0u);
    EXPECT_FALSE(heroine->view.get("effectbarrier"));
    EXPECT_EQ(first, (std::vector<std::string>{"apply", "renewal", "expire"}));
    EXPECT_TRUE(second.empty());
}

TEST_F(CatalogueTest, BlessingRenewsARunningBarrierWithItsOwnTime) {
    barrier(on(heroine));
    harness.advance(10000);
    BuffParams b = on(heroine);
    // The blessing passes each part its own settings. The running barrier has 20000 ms left, and a
    // renewal with 5000 replaces that instead of adding to it or keeping the longer one, so it
    // ends 5000 ms after the blessing.
    b.defaultData = {{"barrier", {{"continuousTime", 5000}}},
                     {"hppotion", {{"addPercent", 1000}}},
                     {"berserktotem", {{"continuousTime", 6000}, {"addPercent", 100}}}};
    heroine->model->state.health_damage = 700;
    blassofdevil(b);
    EXPECT_EQ(heroine->model->state.health_damage, 0);
    // 100 percent of the heroine's 100 mana. The totem part runs 6000 ms and is checked as gone at
    // 6100.
    EXPECT_EQ(stat(*heroine, "mana", "mana_restore"), 100);
    harness.advance(4900);
    EXPECT_EQ(heroine->model->outer.count("barrier"), 1u);
    harness.advance(200);
    EXPECT_EQ(heroine->model->outer.count("barrier"), 0u);
    harness.advance(1000);
    EXPECT_EQ(heroine->model->outer.count("buffberserktotem"), 0u);
}

TEST_F(CatalogueTest, BuiltInBlessingHealsNothing) {
    heroine->model->state.health_damage = 300;
    // With no settings passed in, the potion part restores nothing while the barrier part still
    // starts, so the words inside a blessing do not depend on each other's success.
    blassofdevil(on(heroine));
    EXPECT_EQ(heroine->model->state.health_damage, 300);
    EXPECT_EQ(heroine->model->outer.count("barrier"), 1u);
}

TEST_F(CatalogueTest, BarrierBlocksAttacksKnockbackAndElementals) {
    auto z = zombie();
    barrier(on(z));
    z->action({"hit", hitter(50, 40), heroine});
    EXPECT_EQ(z->model->state.health_damage, 0);
    EXPECT_FALSE(z->group->runningTransition().isActive());
    // The burn is tried twenty times, so one refusal by chance would not be enough to pass.
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(newFireElemental(on(z)));
    EXPECT_FALSE(z->view.get("fireElemental"));
}

TEST_F(CatalogueTest, BarrierWithALimitBreaksOnlyWhenOlderThanASecond) {
    auto z = zombie();
    BuffParams p = on(z);
    // The limit is on absorbed damage, but it is acted on by a hit that comes after the first
    // second. The first two hits total 150, over the limit of 100, and the barrier still stands;
    // so does it after the hit at 900 ms. The hit at 1100 ms breaks it.
    p.health = 100;
    barrier(p);
    // Holding the modifier here keeps it readable after the zombie has let go of it. Its group
    // contains one child for each flash still showing.
    auto modifier = std::static_pointer_cast<Buffer>(z->buff.at("buffbarrier"));
    auto flashes = [&] { return modifier->group->childCount(); };
    z->action({"hit", hitter(80), heroine});
    z->action({"hit", hitter(70), heroine});
    EXPECT_EQ(flashes(), 2u);
    harness.advance(900);
    z->action({"hit", hitter(10), heroine});
    EXPECT_TRUE(modifier->alive());
    harness.advance(200);
    // Counted before the breaking hit. Three hits came earlier, and some of their flashes may have
    // ended by now, hence an upper bound instead of an exact number.
    const auto before = flashes();
    z->action({"hit", hitter(10), heroine});
    EXPECT_FALSE(modifier->alive());
    EXPECT_LE(before, 3u);
    EXPECT_EQ(z->model->outer.count("barrier"), 0u);
    EXPECT_FALSE(z->view.get("effectbarrier"));
    // The hit that breaks the barrier is itself still absorbed.
    EXPECT_EQ(z->model->state.health_damage, 0);
}

TEST_F(CatalogueTest, EachBlockedAttackShowsAFlashThatRemovesItself) {
    barrier(on(heroine));
    auto modifier = std::static_pointer_cast<Buffer>(heroine->buff.at("buffbarrier"));
    std::set<double> offsets;
    // No time passes between the hits, so no flash can end and the count must rise by one each
    // time.
    for (int i = 0; i < 4; ++i) {
        heroine->action({"hit", hitter(10)});
        EXPECT_EQ(modifier->group->childCount(), static_cast<std::size_t>(i + 1));
    }
    for (std::size_t i = 0; i < 4; ++i) {
        auto flash = std::dynamic_pointer_cast<foundation::ManagedGroup>(modifier->group->child(i));
        ASSERT_TRUE(flash);
        // Packs both coordinates into one number for the set. More than one distinct value means
        // the flashes are scattered, not stacked on one spot.
        offsets.insert(flash->x * 100 + flash->y);
    }
    EXPECT_GT(offsets.size(), 1u);
    harness.advance(1000);
    EXPECT_EQ(modifier->group->childCount(), 0u);
}

TEST_F(CatalogueTest, TurtleBarrierPlaysItsOwnSprite) {
    auto z = zombie();
    BuffParams p = on(z);
    p.time = 5000;
    // Sprite data given by the caller replaces the barrier's own look, but the view keeps the name
    // effectbarrier. Code that removes the effect by name works for both looks.
    EffectSpriteData data;
    data.sprite.filename = "effect_item_active";
    data.sprite.motion = {MotionRow{"turtle", "turtlebarrier", 0}};
    data.xScale = -1;
    data.x = -15;
    p.effectActiveSpriteData = data;
    newBarrier(p);
    auto sprite = viewObject<ActionSprite>(z->view.get("effectbarrier"));
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->motionName(), "turtle");
    EXPECT_EQ(sprite->group()->x, -15);
    harness.advance(5100);
    EXPECT_FALSE(z->view.get("effectbarrier"));
}

TEST_F(CatalogueTest, RuneTotemAndPotions) {
    BuffParams rune = on(heroine);
    // The time is given as a string and the percentage as a number; both forms are read. 500
    // percent of attack 10 adds 50, which gives 60.
    rune.defaultData = {{"continuousTime", "40000"}, {"addPercent", 500}};
    magicrune(rune);
    EXPECT_EQ(stat(*heroine, "hit", "attack"), 60);
    ASSERT_TRUE(heroine->view.get("effectmagicrune"));

    berserktotem(on(heroine));
    EXPECT_EQ(stat(*heroine, "mana", "mana_restore"), 1000);
    // The totem's built-in time is 30000, so at 30100 it is gone while the rune, with 40000, still
    // runs. Ending one must leave the other's stats and sprite alone.
    harness.advance(30100);
    EXPECT_EQ(stat(*heroine, "mana", "mana_restore"), 0);
    EXPECT_FALSE(heroine->view.get("effectberserktotem"));
    EXPECT_EQ(stat(*heroine, "hit", "attack"), 60);
    harness.advance(10000);
    EXPECT_EQ(stat(*heroine, "hit", "attack"), 10);
    EXPECT_FALSE(heroine->view.get("effectmagicrune"));

    heroine->model->state.health_damage = 30;
    // The potion's effect is found by counting the views before and after, so the test does not
    // rely on its name.
    const auto before = heroine->view.entries().size();
    hppotion(on(heroine));
    EXPECT_EQ(heroine->model->state.health_damage, 0);
    EXPECT_EQ(heroine->view.entries().size(), before + 1);
    harness.advance(600);
    EXPECT_EQ(heroine->view.entries().size(), before);

    heroine->model->state.mana_damage = 50;
    BuffParams mana = on(heroine);
    // The model carries the amount given back, not a new total: 50 missing less 20 leaves 30.
    mana.model.set("mana_damage", 20);
    mana.time = 300;
    const auto views = heroine->view.entries().size();
    mppotion(mana);
    EXPECT_EQ(heroine->model->state.mana_damage, 30);
    EXPECT_EQ(heroine->view.entries().size(), views + 1);
    harness.advance(2000);
    EXPECT_EQ(heroine->view.entries().size(), views);
}

struct BombRecorder : Actor {
    // superbomb() does not hand its bomb back, so the instances record their stats in a list
    // shared by the class. A test has to clear it before use.
    static inline std::vector<StatBlock> made;
    void onNew(const ActorParams& p) override {
        // The base runs first, and the stats are copied after it, as the bomb will use them.
        Actor::onNew(p);
        made.push_back(model->inner);
    }
};

TEST_F(CatalogueTest, BombTakesDamageBeforeAddPercent) {
    ClassData bomb;
    bomb.name = "bulletsuperbomb";
    bomb.base = &ClassData::actor();
    bomb.make = [] { return std::make_shared<BombRecorder>(); };
    // The registry is given the address of a local variable, so the entry has to be taken out
    // again before this function returns.
    registerBuffClass("bulletsuperbomb", &bomb);
    BombRecorder::made.clear();
    BuffParams p = on(heroine);
    // Three sources in order: damage 300 wins over addPercent 50, a lone addPercent of "64" is
    // read from its string, and with neither the attack is 0.
    p.defaultData = {{"damage", 300}, {"addPercent", 50}};
    superbomb(p);
    p.defaultData = {{"addPercent", "64"}};
    superbomb(p);
    p.defaultData = json::object();
    superbomb(p);
    // Done before the ASSERT below, which would leave the function early on failure and strand the
    // pointer.
    registerBuffClass("bulletsuperbomb", nullptr);
    ASSERT_EQ(BombRecorder::made.size(), 3u);
    EXPECT_EQ(BombRecorder::made[0].number("attack"), 300.0);
    EXPECT_EQ(BombRecorder::made[0].number("duration_time"), 500.0);
    EXPECT_EQ(BombRecorder::made[1].number("attack"), 64.0);
    EXPECT_EQ(BombRecorder::made[2].number("attack"), 0.0);
}

// ---- elementals ----

TEST_F(CatalogueTest, FireBurnsOnceAtItsEndOrAtTheNextHit) {
    auto z = zombie();
    EXPECT_TRUE(newFireElemental(on(z)));
    EXPECT_TRUE(z->view.get("fireElemental"));
    harness.advance(200);
    EXPECT_EQ(z->model->state.health_damage, 0);
    // A second burn ends the first one at once, so its 11 damage lands at 200 ms. The new burn
    // runs 500 ms from here: at 480 the total is still 11, at 520 it is 22.
    newFireElemental(on(z));
    EXPECT_EQ(z->model->state.health_damage, 11);
    harness.advance(480);
    EXPECT_EQ(z->model->state.health_damage, 11);
    harness.advance(40);
    EXPECT_EQ(z->model->state.health_damage, 22);
    EXPECT_FALSE(z->view.get("fireElemental"));
    EXPECT_FALSE(z->model->state.debuffFireElemental);

    // A burn that ends on a dead enemy still lands; the enemy dies once.
    auto dying = zombie();
    std::vector<std::string> deaths;
    dying->delegate = foundation::Delegate([&](foundation::NotifyEvent& e) {
        if (e.phase == "death") deaths.push_back(e.phase);
    });
    BuffParams hot = on(dying);
    // The burn of 60 lands after the hit of 50, so the total is 110. The late damage must not
    // announce a second death.
    hot.model.set("health_damage", 60);
    newFireElemental(hot);
    dying->action({"hit", hitter(50), heroine});
    dying->action({"death"});
    harness.advance(600);
    EXPECT_EQ(dying->model->state.health_damage, 110);
    EXPECT_EQ(deaths.size(), 1u);

    auto gone = zombie();
    newFireElemental(on(gone));
    // Keeps the model readable after the actor is gone. Removal drops the burn without its final
    // damage, unlike death.
    auto model = gone->model;
    gone->remove();
    harness.advance(600);
    EXPECT_EQ(model->state.health_damage, 0);
}

TEST_F(CatalogueTest, IceSlowsTheStepsAndLeavesTheBodyWhite) {
    auto z = zombie();
    auto body = z->body;
    EXPECT_TRUE(newIceElemental(on(z)));
    // The step of 30 shrinks to 18, six tenths of it; the last check of this test shows the plain
    // value again.
    const StatBlock move = z->model->interaction("move", nullptr);
    EXPECT_EQ(move.number("move_delta"), 18.0);
    EXPECT_EQ(move.number("move_speed"), 560.0);
    harness.advance(400);
    EXPECT_EQ(body->timeScale(), 0.8);
    EXPECT_NE(body->sprite()->tint, platform::Color{});
    // The enemy dies while it is still tinted and slowed. Body speed and colour must go back to
    // normal on a dying body too, not just on a living one.
    z->action({"death"});
    harness.advance(400);
    EXPECT_EQ(body->timeScale(), 1.0);
    harness.advance(1300);
    EXPECT_EQ(z->model->outer.count("iceElemental"), 0u);
    EXPECT_EQ(body->sprite()->tint, platform::Color{});
    EXPECT_EQ(body->timeScale(), 1.0);
    EXPECT_EQ(z->model->interaction("move", nullptr).number("move_delta"), 30.0);
}

TEST_F(CatalogueTest, LightningStunsAboutHalfTheHitsAndHoldsTheEnemy) {
    int stunned = 0;
    // A fresh zombie for each try keeps an earlier stun from affecting the count. About 100 of 200
    // are expected, and the fixed seed makes the result repeatable.
    for (int i = 0; i < 200; ++i) {
        auto z = zombie();
        newLightningElemental(on(z));
        stunned += z->model->state.debufflightningElemental.has_value();
        z->remove();
    }
    EXPECT_GT(stunned, 80);
    EXPECT_LT(stunned, 120);

    std::shared_ptr<TestZombie> z;
    // The stun is a matter of chance, so zombies are replaced until one is stunned. The failed
    // ones are removed first, so they do not pile up in the world.
    do {
        if (z) z->remove();
        z = zombie();
        newLightningElemental(on(z));
    } while (!z->model->state.debufflightningElemental);
    // A motion started during the stun does not last: the body is back to idle within 170 ms.
    z->body->play("move");
    harness.advance(170);
    EXPECT_EQ(z->body->motionName(), "idle");
    harness.advance(400);
    EXPECT_FALSE(z->model->state.debufflightningElemental);
    EXPECT_FALSE(z->view.get("lightningElemental"));

    // A hit on a stunned enemy ends the stun first.
    int renewed = 0;
    for (int i = 0; i < 100; ++i) {
        // Makes sure that a stun is running before the hit that is counted. That hit ends it and
        // rolls again, so about 50 of 100 end up stunned; if the old stun stayed, all 100 would.
        do {
            newLightningElemental(on(z));
        } while (!z->model->state.debufflightningElemental);
        newLightningElemental(on(z));
        renewed += z->model->state.debufflightningElemental.has_value();
    }
    EXPECT_GT(renewed, 30);
    EXPECT_LT(renewed, 70);
}

TEST_F(CatalogueTest, ImmuneEnemiesShowNoElemental) {
    auto boss = zombie({{"immunity", 100}});
    auto fresh = zombie();
    summonImmunity(on(fresh));
    // Two sources of immunity, a stat and a running modifier, must both hold. Lightning fails
    // about half the time even on a plain enemy, so a single refusal would prove nothing. No time
    // passes here, so the modifier cannot run out.
    for (auto& z : {boss, fresh}) {
        for (int i = 0; i < 30; ++i) {
            EXPECT_FALSE(newFireElemental(on(z)));
            EXPECT_FALSE(newIceElemental(on(z)));
            EXPECT_FALSE(newLightningElemental(on(z)));
        }
        EXPECT_FALSE(z->view.get("fireElemental"));
        EXPECT_FALSE(z->view.get("lightningElemental"));
        EXPECT_EQ(z->model->outer.count("iceElemental"), 0u);
    }
}

// ---- abilities and weapon ----

TEST_F(CatalogueTest, WeaponOptionsConvert) {
    // The base cost of 40 is what the relative cost options are taken from.
    const StatBlock own{{"skill_mana_cost", 40}};
    // An option is a word, a number and an optional value; an empty expected value means the key
    // must be absent. A given value replaces the built-in one (3 instead of 4), and barrier turns
    // 3 into 3000 but sets nothing without it. A reduction of 150 percent of 40 would be 60, yet
    // it stops at 39 and leaves a cost of 1. An unknown word passes through under its own name.
    struct Case {
        WeaponOption option;
        const char* key;
        std::optional<double> expected;
    } cases[] = {
        {{"attack_strong_chance", 10, std::nullopt}, "attack_strong", 4},
        {{"attack_strong_chance", 10, 3}, "attack_strong", 3},
        {{"anti_relative_skill_health_cost", 150, std::nullopt}, "skill_mana_cost", -39},
        {{"relative_skill_health_cost", 50, std::nullopt}, "skill_mana_cost", 20},
        {{"barrier_chance", 5, 3}, "barrier", 3000},
        {{"barrier_chance", 5, std::nullopt}, "barrier", std::nullopt},
        {{"relative_dual_percent_chance", 7, std::nullopt}, "drain_dual_percent", 5},
        {{"relative_dual_percent_chance", 7, std::nullopt}, "drain_dual_percent_chance", 7},
        {{"drain_mana_percent_chance", 7, std::nullopt}, "drain_mana_percent", 1},
        {{"relative_anti_attack", 12, std::nullopt}, "anti_attack_percent", 12},
        {{"superbomb_chance", 3, std::nullopt}, "superbomb", 1},
        {{"mystery_word", 3, std::nullopt}, "mystery_word", 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(buffdetail::weaponStats({c.option}, own).number(c.key), c.expected)
            << c.option.model << " " << c.key;
    // Both cost words: the reduction stays.
    auto both = buffdetail::weaponStats(
        {{"anti_relative_skill_health_cost", 50, {}}, {"relative_skill_health_cost", 50, {}}}, own);
    // Half of 40 as a reduction; summing both options would give 0.
    EXPECT_EQ(both.number("skill_mana_cost"), -20.0);
}

TEST_F(CatalogueTest, WeaponHangsItsOptionsAndChangesTheSkillCost) {
    setWeaponOptionSource([] {
        return std::vector<WeaponOption>{{"relative_skill_health_cost", 50, {}}};
    });
    weapon(on(heroine));
    // 50 percent of 40 is added to the cost of 40.
    EXPECT_EQ(stat(*heroine, "skill", "skill_mana_cost"), 60);
    // The source is process-wide, so it is cleared before the second half and for the tests that
    // follow.
    setWeaponOptionSource(nullptr);
    auto plain = Actor::create(ClassData::actor(), {});
    weapon(on(plain));
    ASSERT_EQ(plain->model->outer.count("buffweapon"), 1u);
    // Without a source a modifier is still hung. Its keys are compared with the model's defaults,
    // so a misspelt stat shows up here.
    for (const auto& [key, value] : plain->model->outer.at("buffweapon")->inner)
        EXPECT_TRUE(StatModel::defaults().contains(key)) << key;
}

TEST_F(CatalogueTest, GoldOptionRaisesTheCoinWeights) {
    // Weights above zero rise by 5 and zeros stay zero, so an excluded coin remains excluded. In
    // the four-entry tables the last weight pays for it: 889 less 15 is 874, and the sum stays
    // 1000. The two-entry table has nothing taken off.
    struct Case {
        std::vector<double> before, after;
    } cases[] = {{{100, 10, 1, 889}, {105, 15, 6, 874}},
                 {{100, 0, 0, 900}, {105, 0, 0, 895}},
                 {{100, 10}, {105, 15}}};
    // Copied by value because the function changes the weights in place.
    for (auto c : cases) {
        buffdetail::raiseGoldWeights(c.before, 5);
        EXPECT_EQ(c.before, c.after);
    }
}

TEST_F(CatalogueTest, RegenerationHealsEveryIntervalUntilRemoved) {
    EXPECT_TRUE(hpregen(on(heroine)));
    EXPECT_EQ(heroine->model->state.lKeyNameState, 0.0);
    heroine->model->state.health_damage = 500;
    // The interval is 12000 ms with 100 health each time, and the first heal comes after a full
    // interval, not at the start: nothing at 11900, one heal at 12100, a second at 24100.
    harness.advance(11900);
    EXPECT_EQ(heroine->model->state.health_damage, 500);
    harness.advance(200);
    EXPECT_EQ(heroine->model->state.health_damage, 400);
    harness.advance(12000);
    EXPECT_EQ(heroine->model->state.health_damage, 300);
    auto model = heroine->model;
    // Removal must stop the timer; two more intervals pass and the model stays at 300.
    heroine->remove();
    harness.advance(24000);
    EXPECT_EQ(model->state.health_damage, 300);
}

TEST_F(CatalogueTest, BerserkAndPierce) {
    berserk(on(heroine));
    EXPECT_EQ(stat(*heroine, "mana", "mana_restore"), 2);
    penetrate(on(heroine));
    const auto& pierce = heroine->model->outer.at("buffpenetrate")->inner;
    EXPECT_EQ(pierce.number("pierce"), 100.0);
    EXPECT_EQ(pierce.number("pierce_chance"), 50.0);
    int pierced = 0;
    // The stored modifier holds the chance of 50, and each interaction() rolls it, so the pierce
    // key shows up in about half the answers. A margin of 70 in 1000 is more than four standard
    // deviations.
    for (int i = 0; i < 1000; ++i)
        pierced += heroine->model->interaction("hit", nullptr).contains("pierce");
    EXPECT_GT(pierced, 430);
    EXPECT_LT(pierced, 570);
    // Still hanging after a minute: used without a time, this buff does not run out in that span.
    harness.advance(60000);
    EXPECT_EQ(heroine->model->outer.count("buffberserk"), 1u);
}

// ---- transformations ----

TEST_F(CatalogueTest, GoldChangeShowsTheCloudThenTheGlow) {
    auto z = zombie();
    BuffParams p = on(z);
    p.time = 100;
    newChangeGold(p);
    EXPECT_TRUE(z->view.get("effectChangeGold"));
    // The cloud lasts the given 100 ms. After it the glow takes its place, and by then the enemy's
    // stats and state are those of a gold one.
    harness.advance(120);
    EXPECT_FALSE(z->view.get("effectChangeGold"));
    auto glow = viewObject<ActionSprite>(z->view.get("effectGold"));
    ASSERT_TRUE(glow);
    EXPECT_EQ(z->state.feature, "gold");
    EXPECT_EQ(z->model->state.indemnityGoldType, "gold");
    EXPECT_EQ(z->model->inner.number("gold_chance"), 100.0);
    // Used on an enemy that is already gold, the word starts no second cloud.
    p.time = 50;
    newChangeGold(p);
    EXPECT_FALSE(z->view.get("effectChangeGold"));

    z->action({"death"});
    harness.advance(950);  // the glow's next loop (6 frames of 150 ms)
    EXPECT_GT(glow->group()->xScale, 0.8);
    // The glow outlives the death for a while and then removes itself, so its view entry must be
    // gone too. The pointer held above allows the check.
    harness.advance(1100);
    EXPECT_FALSE(glow->alive());
    EXPECT_FALSE(z->view.get("effectGold"));
}

TEST_F(CatalogueTest, MushroomChangeNeedsAWillingEnemy) {
    // The zero has to be given explicitly; the plain zombie at the end of this test does not have
    // it and is refused.
    auto z = zombie({{"anti_change_mushroom", 0}});
    newChangeMushroom(on(z));
    EXPECT_EQ(z->model->inner.number("anti_change_mushroom"), 100.0);
    EXPECT_EQ(z->model->inner.number("move_delta"), 3.0);
    EXPECT_TRUE(z->view.get("effectChangeMushroom"));
    // Without the class to summon the change completes into nothing but the old enemy's end.
    harness.advance(1100);
    EXPECT_FALSE(z->alive());
    // The old enemy leaves as a death followed by an exit, one of each and in this order.
    EXPECT_EQ(world->events, (std::vector<std::string>{"death", "exit"}));

    auto unwilling = zombie();
    newChangeMushroom(on(unwilling));
    EXPECT_FALSE(unwilling->view.get("effectChangeMushroom"));
}

}  // namespace
}  // namespace battle
