/*
 * Checks the drawing of a random weapon from a box: which weapon comes, its damage offset, its
 * sockets and its colour. A draw reads the installed catalogue and the option list in the
 * preferences, and takes its chances from the seeded generator. The tests make outcomes certain by
 * giving all the weight to one choice, or repeat a draw many times and check the bounds. Changes
 * to the catalogue are made on a local copy and count only once that copy is installed.
 */
#include "foundation/box.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "catalogue_fixture.h"
#include "foundation/random.h"

namespace {
using namespace ftest;

// Seeding makes each run repeatable. The catalogue is global, so the destructor installs an empty
// one to keep these entries out of later tests.
struct BoxTest : DocumentsFixture, ::testing::Test {
    BoxTest() {
        installFixtureCatalogue();
        seedRandom(7);
    }
    ~BoxTest() override { gamedata::install({}); }

    gamedata::Catalogue c = fixtureCatalogue();
    // Changes pile up in the local copy across calls within a test, and each call installs the
    // whole copy again.
    void setWeaponData(const std::string& code, const char* key, json value) {
        c.items[code]["data"][key] = std::move(value);
        gamedata::install(c);
    }
};

TEST_F(BoxTest, TheOnlyWeightedWeaponComesEveryTime) {
    // Box 1 gives WEAPON_ONE a weight of 10 and WEAPON_TWO a weight of 0, so a zero weight must
    // never win.
    for (int i = 0; i < 200; ++i) {
        auto w = boxSeeding(1);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->itemCode, "WEAPON_ONE");
        EXPECT_EQ(w->type1, "WEAPON");
        EXPECT_EQ(w->type2, "rifle");
    }
    // Weights as text count; junk counts nothing.
    for (int i = 0; i < 200; ++i) EXPECT_EQ(boxSeeding(2)->itemCode, "WEAPON_TWO");
}

TEST_F(BoxTest, DamageValueLiesInTheSpreadInTenThousandths) {
    std::set<double> seen;
    for (int i = 0; i < 2000; ++i) {
        auto w = boxSeeding(1);
        ASSERT_TRUE(w);
        // The definition has a minimum of 500 and a maximum of 1000 in ten-thousandths: -500 /
        // 10000 = -0.05 and 1000 / 10000 = 0.1.
        EXPECT_GE(w->damage_value, -0.05);
        EXPECT_LE(w->damage_value, 0.1);
        const double steps = w->damage_value * 10000;
        EXPECT_NEAR(steps, std::round(steps), 1e-6);
        seen.insert(w->damage_value);
    }
    // The range holds 1501 possible steps. More than 500 different values rule out a draw in
    // coarse steps such as whole percents.
    EXPECT_GT(seen.size(), 500u);
}

TEST_F(BoxTest, FixedOptionsComeFirstAtLevelOneThenADrawnThirdModel) {
    for (int i = 0; i < 200; ++i) {
        auto w = boxSeeding(2);
        ASSERT_TRUE(w);
        // The option_count of 0, 0, 1 puts all the weight on three sockets. The weapon's two fixed
        // options fill the first two, and as no model may repeat, only opt_anti is left for the
        // third.
        ASSERT_EQ(w->socket.size(), 3u);
        EXPECT_EQ(w->socket[0].code, "opt_abs");
        EXPECT_EQ(w->socket[0].level, 1);
        EXPECT_EQ(w->socket[1].code, "opt_rel");
        EXPECT_EQ(w->socket[1].level, 1);
        EXPECT_EQ(w->socket[2].code, "opt_anti");
        EXPECT_EQ(w->socket[2].type, "anti_relative_attack");
        // A drawn level comes from the option_level weights 60, 30 and 10, which cover levels 1 to
        // 3 only.
        EXPECT_GE(w->socket[2].level, 1);
        EXPECT_LE(w->socket[2].level, 3);
        for (const auto& s : w->socket) {
            EXPECT_GE(s.gap, -0.1);
            EXPECT_LE(s.gap, 0.1);
        }
        EXPECT_EQ(w->color, (std::array<int, 3>{235, 255, 0}));
    }
}

TEST_F(BoxTest, SocketCountGivesTheColour) {
    const std::vector<std::array<int, 3>> colours = {
        {0, 134, 255}, {0, 255, 37}, {235, 255, 0}, {255, 72, 0}, {255, 0, 0}};
    // Five distinct models to draw from.
    for (int m = 0; m < 2; ++m) {
        std::string code = "opt_extra" + std::to_string(m);
        c.options[code] = c.options["opt_abs"];
        c.options[code]["code"] = code;
        // The model must differ as well as the code, because a weapon takes each model once and
        // five sockets need five models.
        c.options[code]["model"] = "extra" + std::to_string(m);
    }
    SharedPreference.set("weapon_option_list",
                         json{"opt_abs", "opt_rel", "opt_anti", "opt_extra0", "opt_extra1"}.dump());
    for (std::size_t n = 1; n <= 5; ++n) {
        json count = json::array({0, 0, 0, 0, 0});
        // The entry at position n - 1 is the weight of n sockets, so a single 1 there forces that
        // count.
        count[n - 1] = 1;
        setWeaponData("WEAPON_ONE", "option_count", count);
        auto w = boxSeeding(1);
        ASSERT_TRUE(w) << n;
        EXPECT_EQ(w->socket.size(), n);
        EXPECT_EQ(w->color, colours[n - 1]) << n;
        std::set<std::string> models;
        for (const auto& s : w->socket) models.insert(s.type);
        EXPECT_EQ(models.size(), n);
    }
    // With no weight at all the weapon still comes, but without sockets or colour, and its JSON
    // leaves the colour key out.
    setWeaponData("WEAPON_ONE", "option_count", json::array({0, 0, 0}));
    auto none = boxSeeding(1);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->socket.empty());
    EXPECT_FALSE(none->color);
    EXPECT_FALSE(none->toJson().contains("color"));
}

TEST_F(BoxTest, UniqueOptionsAreNeverDrawnAtRandom) {
    // The drawable list leaves it out; only a weapon's fixed_option brings it.
    setWeaponData("WEAPON_ONE", "option_count", json::array({1}));
    for (int i = 0; i < 10000; ++i) {
        auto w = boxSeeding(1);
        ASSERT_TRUE(w);
        EXPECT_NE(w->socket.at(0).code, "opt_unique");
    }
    // Makes WEAPON_THREE the only choice; its fixed option is the one that random draws must not
    // give.
    c.versions["GAMBLE_BOX_1"]["data"]["raw"]["weapon"] = json::object({{"WEAPON_THREE", 1}});
    gamedata::install(c);
    auto w = boxSeeding(1);
    ASSERT_TRUE(w);
    ASSERT_EQ(w->socket.size(), 1u);
    EXPECT_EQ(w->socket[0].code, "opt_unique");
}

TEST_F(BoxTest, ImpossibleDrawsGiveNothingAndReturn) {
    // WEAPON_ONE needs three sockets, so an empty or unreadable option list leaves it without
    // candidates. The draw must give up here and not keep trying for ever.
    SharedPreference.set("weapon_option_list", "[]");
    EXPECT_FALSE(boxSeeding(1));
    SharedPreference.set("weapon_option_list", "not json");
    EXPECT_FALSE(boxSeeding(1));

    // Three sockets wanted, two models available.
    SharedPreference.set("weapon_option_list", json{"opt_abs", "opt_rel"}.dump());
    EXPECT_FALSE(boxSeeding(1));

    // The full list is back, so the failures below can only come from the level: the fixture has
    // boxes 1 and 2 only.
    SharedPreference.set("weapon_option_list", json{"opt_abs", "opt_rel", "opt_anti"}.dump());
    for (int level : {0, 6, -1, 3}) EXPECT_FALSE(boxSeeding(level)) << level;

    // A drawn weapon without a definition, an option without data at the level.
    c.versions["GAMBLE_BOX_1"]["data"]["raw"]["weapon"] = json::object({{"WEAPON_NONE", 1}});
    gamedata::install(c);
    EXPECT_FALSE(boxSeeding(1));
    c = fixtureCatalogue();
    // Three sockets from three models always include opt_anti, and levels 1 to 3 are the only ones
    // drawn. Erasing those three makes the failure certain, not just likely.
    c.options["opt_anti"]["data"]["data"].erase("1");
    c.options["opt_anti"]["data"]["data"].erase("2");
    c.options["opt_anti"]["data"]["data"].erase("3");
    gamedata::install(c);
    EXPECT_FALSE(boxSeeding(1));
    c = fixtureCatalogue();
    // A lone weapon of weight zero leaves nothing to choose from.
    c.versions["GAMBLE_BOX_1"]["data"]["raw"]["weapon"] = json::object({{"WEAPON_ONE", 0}});
    gamedata::install(c);
    EXPECT_FALSE(boxSeeding(1));
}

TEST_F(BoxTest, OneSeedGivesOneWeapon) {
    seedRandom(99);
    auto a = boxSeeding(2);
    // Going back to the same seed must repeat every draw in the same order, so the two weapons
    // match field by field in their JSON.
    seedRandom(99);
    auto b = boxSeeding(2);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->toJson(), b->toJson());
    EXPECT_TRUE(PlayerWeapon::fromJson(a->toJson()));
}

}  // namespace
