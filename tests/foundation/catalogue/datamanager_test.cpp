/*
 * Checks the numbers and records that DataManager works out from saved preferences and the
 * installed catalogue. A test writes strings into TempPreference or SharedPreference, or builds a
 * weapon record with the helpers, then calls a static getter and compares the result with figures
 * worked out by hand. Both inputs live outside the test object, so the catalogue is installed when
 * a test is built and emptied when it is destroyed. Broken or incomplete records must give an
 * empty result instead of an error.
 */
#include "foundation/datamanager.h"

#include <gtest/gtest.h>

#include "catalogue_fixture.h"

namespace {
using namespace ftest;

struct DataManagerTest : DocumentsFixture, ::testing::Test {
    // Googletest builds a new fixture object for each test. DocumentsFixture is the first base, so
    // it is ready before this body runs.
    DataManagerTest() { installFixtureCatalogue(); }
    ~DataManagerTest() override { gamedata::install({}); }

    // damageValue is a fraction of the weapon's default damage, not an amount: with a default of
    // 100, -0.04 gives 100 x 0.96 = 96.
    static json weapon(const std::string& code, double damageValue, json sockets) {
        return {{"itemCode", code},
                {"type1", "WEAPON"},
                {"type2", "rifle"},
                {"damage_value", damageValue},
                {"socket", std::move(sockets)}};
    }
    // gap is a fraction as well, applied to the default value of the given level; 0 leaves that
    // default as it is.
    static json socket(const std::string& code, double gap, int level, const std::string& type) {
        return {{"code", code}, {"gap", gap}, {"level", level}, {"type", type}};
    }
};

TEST_F(DataManagerTest, LevelPriceAndBonus) {
    EXPECT_EQ(DataManager::getLevel().level, 1);
    EXPECT_EQ(DataManager::getLevel().price, 200);
    // The step between prices grows after every fifth level: 200 up to level 5, then 1200, 2200
    // and 3200. Level 7 costs 1000 + 2 x 1200 = 3400, and level 19 costs 18000 + 4 x 3200 = 30800.
    const std::vector<int> prices = {200,   400,   600,   800,   1000,  2200,  3400,
                                     4600,  5800,  7000,  9200,  11400, 13600, 15800,
                                     18000, 21200, 24400, 27600, 30800};
    for (int l = 1; l <= 19; ++l) {
        TempPreference.set("shop", "PROP_VAROZ_LV", std::to_string(l));
        EXPECT_EQ(DataManager::getLevel().price, prices[l - 1]) << l;
    }
    // Level 20 is the top, and a stored value beyond it is treated alike: the price turns from a
    // number into text.
    for (const char* top : {"20", "25"}) {
        TempPreference.set("shop", "PROP_VAROZ_LV", top);
        EXPECT_EQ(DataManager::getLevel().price, "MAX LEVEL") << top;
    }
    // Values below 1 and text that is no number fall back to level 1, so a damaged preference
    // still gives a usable level.
    for (const char* low : {"0", "-3", "junk"}) {
        TempPreference.set("shop", "PROP_VAROZ_LV", low);
        EXPECT_EQ(DataManager::getLevel().level, 1) << low;
    }
    // The level is passed in here, so the junk still stored above plays no part. The four points
    // fit a bonus that doubles up to level 10 (2^10 = 1024) and then grows by 1000 a level: 1024 +
    // 10 x 1000 = 11024.
    EXPECT_EQ(DataManager::getDamage(1), 2);
    EXPECT_EQ(DataManager::getDamage(10), 1024);
    EXPECT_EQ(DataManager::getDamage(11), 2024);
    EXPECT_EQ(DataManager::getDamage(20), 11024);
}

TEST_F(DataManagerTest, BreakdownWithClassAndNoWeapon) {
    TempPreference.set("equip", "class", "PROP_VAROZ_CLASS_GUNNER");
    TempPreference.set("shop", "PROP_VAROZ_LV", "10");
    auto d = DataManager::getDamage();
    // The total is the plain sum of the three parts: 30 + 1024 + 0 = 1054. With no weapon stored,
    // its part is 0.
    EXPECT_EQ(d.toJson(), json({{"base", 30}, {"level", 1024}, {"weapon", 0}, {"total", 1054}}));
    EXPECT_EQ(DataManager::getWeapon(), json::object());
    EXPECT_FALSE(DataManager::getWeaponInfo(DataManager::getWeapon()));
    TempPreference.set("equip", "class", "");
    EXPECT_EQ(DataManager::getDamage().base, 0);
}

TEST_F(DataManagerTest, WeaponSummaryDamages) {
    auto info = DataManager::getWeaponInfo(weapon("WEAPON_ONE", -0.04, json::array()));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->default_damage, 96);
    EXPECT_EQ(info->option_damage, 0);
    // With no socket to name the weapon the prefix is empty, but the space that parts it from the
    // name stays.
    EXPECT_EQ(info->name, " WEAPON_ONE name");
    EXPECT_EQ(info->equip_Level, 3);
    EXPECT_EQ(info->itemPath, "resource/image/big_WEAPON_ONE.png");
    EXPECT_EQ(info->itemPath_basic, "resource/image/basic_WEAPON_ONE.png");
    EXPECT_EQ(info->icon, "resource/image/ico_WEAPON_ONE.png");

    // Level 2 default is 10: relative 10% of 96 = 9.6 -> 10; absolute level 2 with gap
    // -0.3 is 7.
    struct Case {
        json socket;
        double option;
    };
    const std::vector<Case> cases = {
        {socket("opt_rel", 0, 2, "relative_attack"), 10},
        {socket("opt_anti", 0, 2, "anti_relative_attack"), -10},
        {socket("opt_abs", -0.3, 2, "absolute_attack"), 7},
    };
    json all = json::array();
    for (const auto& c : cases) {
        auto one = DataManager::getWeaponInfo(weapon("WEAPON_ONE", -0.04, json::array({c.socket})));
        ASSERT_TRUE(one);
        EXPECT_EQ(one->option_damage, c.option) << c.socket.dump();
        EXPECT_EQ(one->total_damage, 96 + c.option);
        all.push_back(c.socket);
    }
    // All three sockets work on the 96, not on a running total. Taken in turn, the second would
    // remove 10% of 106, rounded to 11, and the sum would be 102 instead of 103.
    auto three = DataManager::getWeaponInfo(weapon("WEAPON_ONE", -0.04, all));
    ASSERT_TRUE(three);
    EXPECT_EQ(three->total_damage, 96 + 10 - 10 + 7);
    EXPECT_EQ(three->socket.size(), 3u);
}

TEST_F(DataManagerTest, SocketDescriptionsAndNaming) {
    // opt_abs level 2: value 10, option 3, naming (10 + 10) x 2 = 40; opt_rel level 1:
    // value 5, option 0, naming (5 + 5) x 3 = 30.
    auto info = DataManager::getWeaponInfo(
        weapon("WEAPON_ONE", 0,
               json::array({socket("opt_rel", 0, 1, "relative_attack"),
                            socket("opt_abs", 0, 2, "absolute_attack")})));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->socket_desc, (std::vector<std::string>{"Keen 5 %(optionvalue)", "Sharp 10 3"}));
    // 40 beats 30, so the second socket supplies the name: the highest naming value counts, not
    // the position.
    EXPECT_EQ(info->name, "Sharp WEAPON_ONE name");
    EXPECT_EQ(info->socket[1].naming_value, 40);

    // Equal naming values: the earlier socket names the weapon. opt_abs level 3 gives
    // (15 + 15) x 2 = 60; opt_rel level 2 gives (10 + 10) x 3 = 60.
    auto tie = DataManager::getWeaponInfo(
        weapon("WEAPON_ONE", 0,
               json::array({socket("opt_rel", 0, 2, "relative_attack"),
                            socket("opt_abs", 0, 3, "absolute_attack")})));
    ASSERT_TRUE(tie);
    EXPECT_EQ(tie->name, "Keen WEAPON_ONE name");

    auto unique = DataManager::getWeaponInfo(
        weapon("WEAPON_THREE", 0, json::array({socket("opt_unique", 0, 1, "unique_attack")})));
    ASSERT_TRUE(unique);
    EXPECT_EQ(unique->name, "WEAPON_THREE name");
}

TEST_F(DataManagerTest, MissingRecordsGiveNoSummary) {
    EXPECT_FALSE(DataManager::getWeaponInfo(
        weapon("WEAPON_ONE", 0, json::array({socket("opt_gone", 0, 1, "absolute_attack")}))));
    // opt_abs exists but has no level 9, and one socket that cannot be resolved voids the whole
    // summary.
    EXPECT_FALSE(DataManager::getWeaponInfo(
        weapon("WEAPON_ONE", 0, json::array({socket("opt_abs", 0, 9, "absolute_attack")}))));
    EXPECT_FALSE(DataManager::getWeaponInfo(weapon("WEAPON_GONE", 0, json::array())));
    json noCode = weapon("WEAPON_ONE", 0, json::array());
    noCode.erase("itemCode");
    EXPECT_FALSE(DataManager::getWeaponInfo(noCode));
    EXPECT_FALSE(DataManager::getWeaponInfo(json::array()));
    EXPECT_FALSE(DataManager::getSocket(json("x")));
    // An empty list is a valid set of sockets and gives a result, unlike the plain string above.
    ASSERT_TRUE(DataManager::getSocket(json::array()));

    TempPreference.set("equip", "weapon", "{broken");
    EXPECT_EQ(DataManager::getWeapon(), json::object());
    TempPreference.set("equip", "weapon", weapon("WEAPON_ONE", 0, json::array()).dump());
    EXPECT_EQ(DataManager::getDamage().weapon, 100);
}

TEST_F(DataManagerTest, AccountNumbers) {
    // One slot is there with nothing stored, and the preference adds to it: 1 + 1 = 2. The
    // inventory below works the same way, 10 + 3 = 13.
    EXPECT_EQ(DataManager::getItemSlot().slot_cnt, 1);
    TempPreference.set("shop", "PROP_USER_ITEMSLOT", "1");
    TempPreference.set("shop", "slot_1", "ITEM_SHOP_BARRIER");
    auto slots = DataManager::getItemSlot();
    EXPECT_EQ(slots.slot_cnt, 2);
    EXPECT_EQ(slots.slot_1, "ITEM_SHOP_BARRIER");
    EXPECT_FALSE(slots.slot_2);

    EXPECT_EQ(DataManager::getInventoryCount(), 10);
    TempPreference.set("shop", "PROP_WEAPON_INVENTORY", "3");
    EXPECT_EQ(DataManager::getInventoryCount(), 13);

    // An unset heart count gives no value, while unset gold gives 0, so callers must tell the two
    // apart.
    EXPECT_FALSE(DataManager::getHeart());
    EXPECT_EQ(DataManager::getGold(), 0);
    TempPreference.set("info", "heart", "4");
    TempPreference.set("info", "gold", "250");
    EXPECT_EQ(DataManager::getHeart(), 4);
    EXPECT_EQ(DataManager::getGold(), 250);

    EXPECT_FALSE(DataManager::getStage());
    EXPECT_FALSE(DataManager::getReward());
    TempPreference.set("game", "gain_reward", "GAMBLE_BOX_1");
    EXPECT_EQ(DataManager::getReward(), "GAMBLE_BOX_1");
    EXPECT_FALSE(DataManager::getElemental());
}

TEST_F(DataManagerTest, WeaponInventory) {
    EXPECT_TRUE(DataManager::getWeaponInventory().empty());
    SharedPreference.set("weapon_inventory", "{not json");
    EXPECT_TRUE(DataManager::getWeaponInventory().empty());
    // w2 lacks the weapon fields, so it alone is dropped and w1 is kept. The status is no field of
    // the record itself and must come through in extra.
    json inventory = {{"w1", weapon("WEAPON_ONE", 0.01, json::array())}, {"w2", {{"junk", 1}}}};
    inventory["w1"]["status"] = "inven";
    SharedPreference.set("weapon_inventory", inventory.dump());
    auto got = DataManager::getWeaponInventory();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got.at("w1").itemCode, "WEAPON_ONE");
    EXPECT_EQ(got.at("w1").extra["status"], "inven");
}

}  // namespace

namespace {
using namespace ftest;

TEST_F(DataManagerTest, RecordsRoundTripThroughJson) {
    TempPreference.set("shop", "PROP_VAROZ_LV", "20");
    auto level = LevelInfo::fromJson(DataManager::getLevel().toJson());
    ASSERT_TRUE(level);
    EXPECT_EQ(level->price, "MAX LEVEL");
    TempPreference.set("shop", "slot_2", "ITEM_SHOP_BLOOD50");
    EXPECT_EQ(ItemSlots::fromJson(DataManager::getItemSlot().toJson())->toJson(),
              DataManager::getItemSlot().toJson());
    auto info = DataManager::getWeaponInfo(
        weapon("WEAPON_ONE", 0.02, json::array({socket("opt_abs", 0.1, 2, "absolute_attack")})));
    ASSERT_TRUE(info);
    json asJson = info->toJson();
    // A colour is set by hand so that this field takes part in the round trip with known values.
    asJson["color"] = {0, 134, 255};
    EXPECT_EQ(WeaponSummary::fromJson(asJson)->toJson(), asJson);
    EXPECT_EQ(DamageBreakdown::fromJson(DataManager::getDamage().toJson())->toJson(),
              DataManager::getDamage().toJson());
    EXPECT_FALSE(WeaponSummary::fromJson(json::array()));
}

}  // namespace
