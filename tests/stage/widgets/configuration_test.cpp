// The configuration loader over the XML fixtures, the scenery mover on a stand-in sheet and
// the weapon skeleton.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>

#include "foundation/random.h"
#include "platform/testing/harness.h"
#include "stage/backgroundobject.h"
#include "stage/configuration.h"
#include "stage/weapon.h"

namespace stage {
namespace {

using namespace configuration;

// The build has to define VAROZ_SOURCE_DIR as a string. With it the fixtures are found whatever
// directory the tests are run from.
std::string fixture(const char* name) {
    return std::string(VAROZ_SOURCE_DIR) + "/tests/stage/data/" + name;
}

// Uses EXPECT because ASSERT cannot return from a function that has a result. After a failed load
// the caller gets an empty set, so a later at() throws instead of reading a wrong variant.
ConfigSet loaded(const char* name) {
    auto result = talk(fixture(name));
    EXPECT_TRUE(std::holds_alternative<ConfigSet>(result)) << name;
    return std::holds_alternative<ConfigSet>(result) ? std::get<ConfigSet>(result) : ConfigSet{};
}

TEST(Configuration, TheRootAndSixChildrenGiveSevenEntriesWithTheirDefaultsOnce) {
    platform::testing::Harness h;
    const ConfigSet set = loaded("config_good.xml");
    ASSERT_EQ(set.size(), 7u);
    EXPECT_EQ(set.at("config")->child().size(), 6u);
    EXPECT_EQ(set.at("config")->properties().at("version"), "1");
    EXPECT_EQ(set.at("phase")->text(), "first phase");
    // The child of "status" is kept inside its parent and gets no entry of its own, which is why
    // the set stays at seven.
    EXPECT_EQ(set.at("status")->child().at(0).properties.at("kind"), "hp");
    struct Expected {
        const char* entry;
        const char* cls;
        double first, second;
    };
    // Each row names the entry, the class of its default and the two numbers. Phase alone has 0 as
    // the second.
    for (const auto& e : {Expected{"phase", "Phase", 1, 0}, Expected{"view", "View", 1, 1},
                          Expected{"seed", "Seed", 1, 1}, Expected{"amount", "Amount", 1, 1},
                          Expected{"status", "Status", 1, 1}, Expected{"impact", "Impact", 1, 1}}) {
        const auto& d = set.at(e.entry)->defaults();
        ASSERT_EQ(d.size(), 1u) << e.entry;
        EXPECT_EQ(d[0].className, e.cls);
        EXPECT_EQ(d[0].first, e.first);
        EXPECT_EQ(d[0].second, e.second);
    }
    // The root entry is given no default of its own.
    EXPECT_TRUE(set.at("config")->defaults().empty());
}

TEST(Configuration, AMissingEntrySkipsItsDefaultsAndNamelessChildrenAreLeftOut) {
    platform::testing::Harness h;
    const ConfigSet noSeed = loaded("config_no_seed.xml");
    EXPECT_EQ(noSeed.size(), 6u);
    EXPECT_FALSE(noSeed.count("seed"));
    // The gap left by "seed" does not stop the entries after it from getting theirs.
    EXPECT_EQ(noSeed.at("amount")->defaults().size(), 1u);

    // Two nameless children out; the second "view" replaces the first.
    const ConfigSet nameless = loaded("config_nameless.xml");
    EXPECT_EQ(nameless.size(), 7u);
    EXPECT_FALSE(nameless.count(""));
    EXPECT_EQ(nameless.at("view")->properties().at("scale"), "2");
    // Though the name "view" occurs twice, the surviving entry has one default, not one for each
    // occurrence.
    EXPECT_EQ(nameless.at("view")->defaults().size(), 1u);
}

TEST(Configuration, UnreadableFilesGiveTheErrorRecord) {
    platform::testing::Harness h;
    // Broken XML and an absent file end in the same record, so a caller cannot tell them apart by
    // it.
    for (const char* name : {"config_malformed.xml", "no_such_file.xml"}) {
        auto result = talk(fixture(name));
        ASSERT_TRUE(std::holds_alternative<ConfigError>(result)) << name;
        EXPECT_EQ(std::get<ConfigError>(result).config, "cannot config data load");
    }
    // XML forbids repeating an attribute within one element, so the parser yields no node at all.
    const auto duplicate =
        platform::parseXml(R"(<root><entry name="a" name="b"/></root>)");
    EXPECT_FALSE(duplicate.node);
}

TEST(Configuration, TheRegistryHoldsTheSevenClassesOnly) {
    for (const char* name : {"Config", "Phase", "View", "Seed", "Amount", "Impact", "Status"}) {
        ASSERT_TRUE(getClass(name)) << name;
        EXPECT_EQ(getClass(name)->name, name);
    }
    // The lookup respects case: "config" is the name of an entry, "Config" that of a class.
    EXPECT_FALSE(getClass("config"));
    EXPECT_FALSE(getClass("Weapon"));
}

using namespace backgroundobject;

class BackgroundObject : public ::testing::Test {
  protected:
    // A fixed seed makes the random waypoints and wandering repeat from run to run.
    BackgroundObject() { foundation::seedRandom(5); }
    static SceneryParams gold(const char* state = "move") {
        SceneryParams p;
        p.fileName = "resource.sprite.effect_gold";
        p.state = state;
        p.name = "gold";
        p.objSpeed = 2;
        return p;
    }
    platform::testing::Harness h;
};

TEST_F(BackgroundObject, WaypointsRunRightToLeftInTheirBands) {
    // The points are random, so the bounds are checked over many draws.
    for (int run = 0; run < 50; ++run) {
        auto w = createParams({.count = 4});
        ASSERT_EQ(w.size(), 4u);
        EXPECT_GE(w[0].x, 360);
        EXPECT_LE(w[0].x, 480);
        // For four points each band is 120 wide, and the previous x caps the next one. If the
        // first point falls on 360, the second lies between 240 and 360. The last band, -50 to 0,
        // carries the sprite to or past the left edge.
        EXPECT_GE(w[1].x, 240);
        EXPECT_LE(w[1].x, w[0].x);
        EXPECT_GE(w[2].x, 120);
        EXPECT_LE(w[2].x, w[1].x);
        EXPECT_GE(w[3].x, -50);
        EXPECT_LE(w[3].x, 0);
        for (const auto& p : w) {
            EXPECT_EQ(p.x, std::floor(p.x));
            EXPECT_EQ(p.y, std::floor(p.y));
            EXPECT_GE(p.y, 0);
            EXPECT_LE(p.y, 64);
            EXPECT_GE(p.time, 700);
            EXPECT_LE(p.time, 1500);
        }
        // A single point is drawn from the whole width, not from the last band.
        auto one = createParams({.count = 1});
        ASSERT_EQ(one.size(), 1u);
        EXPECT_GE(one[0].x, 0);
        EXPECT_LE(one[0].x, 480);
    }
    // Zero and negative counts give an empty list.
    EXPECT_TRUE(createParams({.count = 0}).empty());
    EXPECT_TRUE(createParams({.count = -3}).empty());
}

TEST_F(BackgroundObject, MoveFollowsTheWaypointsAndThenTheSpriteGoes) {
    auto p = gold("move");
    p.x = 400;
    p.y = 20;
    // Each waypoint is x, y and the milliseconds taken to reach it. The legs end at 500 and 1000,
    // and the advances stop just after each.
    p.params = {{300, 30, 500}, {100, 40, 500}};
    auto o = SceneryObject::create(p);
    ASSERT_TRUE(o->sprite());
    // Called for its effect and not as a question: the sprite plays and sets off along its
    // waypoints.
    o->isPlay();
    EXPECT_TRUE(o->sprite()->isPlaying());
    h.advance(510);
    EXPECT_NEAR(o->sprite()->x, 300, 0.5);
    EXPECT_NEAR(o->sprite()->y, 30, 0.5);
    h.advance(500);
    EXPECT_NEAR(o->sprite()->x, 100, 0.5);
    h.advance(20);
    EXPECT_TRUE(o->sprite()->isRemoved());
}

TEST_F(BackgroundObject, InfiniteWandersInTheUpperThirdInTenSecondSteps) {
    auto o = SceneryObject::create(gold("infinite"));
    ASSERT_TRUE(o->sprite());
    o->isPlay();
    for (int step = 0; step < 4; ++step) {
        h.advance(10000);
        EXPECT_GE(o->sprite()->x, 320);
        EXPECT_LE(o->sprite()->x, 640);
        EXPECT_GE(o->sprite()->y, 0);
        EXPECT_LE(o->sprite()->y, 106);
    }
    // Unlike the "move" state, this one has no last leg, so the sprite is still there after 40
    // seconds.
    EXPECT_FALSE(o->sprite()->isRemoved());
}

TEST_F(BackgroundObject, TheDriftStepsLeftAndWrapsPastTheLeftEdge) {
    auto p = gold("none");
    // Each half second takes objSpeed, here 2, off x: -476 becomes -478. Two steps later the
    // sprite has wrapped and stands at 958.
    p.x = -476;
    auto o = SceneryObject::create(p);
    ASSERT_TRUE(o->sprite());
    o->Move();
    h.advance(510);
    EXPECT_NEAR(o->sprite()->x, -478, 1e-6);
    h.advance(500);
    h.advance(500);
    EXPECT_NEAR(o->sprite()->x, 958, 1e-6);
    // Removal drops the sprite, so a step still due must not touch it, and later calls do nothing.
    o->remove();
    h.advance(1000);
    EXPECT_FALSE(o->sprite());
    o->Move();
    o->isPlay();
}

TEST_F(BackgroundObject, WithoutItsSheetThereIsNoSpriteAndNothingMoves) {
    SceneryParams p = gold();
    p.fileName = "resource/sprite/no_such_sheet";
    auto o = SceneryObject::create(p);
    // The object itself is created even when its sheet is absent, so callers have to test sprite()
    // before using it.
    EXPECT_FALSE(o->sprite());
    o->Move();
    o->isPlay();
    h.advance(1000);
    o->remove();
}

TEST(WeaponStruct, EachCallGivesAFreshEmptyRecord) {
    auto a = weapon::getStruct();
    auto b = weapon::getStruct();
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->path({"v", "params", "range", "bullet", "gradient"}), Value(0));
    EXPECT_TRUE(a->path({"f", "doFire"}).isTable());
    EXPECT_TRUE(a->path({"e", "onRemove"}).isTable());
    // The changes to the first record must not show in a later one. If the nested tables were
    // shared, the third would have damage 50 and a filled doFire.
    a->path({"v", "params"}).table()->set(Key("damage"), 50);
    a->path({"f", "doFire"}).table()->set(Key("x"), 1);
    auto c = weapon::getStruct();
    EXPECT_EQ(c->path({"v", "params", "damage"}), Value(0));
    EXPECT_TRUE(c->path({"f", "doFire"}).table()->empty());
    // Nothing is checked about the outcome here except that the call returns.
    weapon::create(Value(a));
}

}  // namespace
}  // namespace stage
