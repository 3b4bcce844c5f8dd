/*
 * Checks how game data is filed, stored, loaded and looked up. Most tests install the fixture
 * catalogue, sometimes with an entry added, and ask itemByCode or itemByType for records that
 * combine the entry with built-in defaults and the chosen language. The storage test saves the
 * catalogue, empties memory and loads it back from files, and the filing test builds a catalogue
 * entry by entry. The catalogue is held outside the test object, so the fixture empties it after a
 * test.
 */
#include "foundation/gamedata.h"

#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "foundation/filesystem.h"

namespace {
using namespace ftest;

struct GameDataTest : DocumentsFixture, ::testing::Test {
    GameDataTest() { installFixtureCatalogue(); }
    ~GameDataTest() override { gamedata::install({}); }
};

TEST_F(GameDataTest, CatalogueCodesIgnoreCaseOptionCodesDoNot) {
    // The lookup ignores the case of the code, but the record carries the code as the catalogue
    // spells it.
    auto box = itemByCode("gamble_box_1");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->code, "GAMBLE_BOX_1");
    EXPECT_EQ(box->price, 1000);
    EXPECT_EQ(box->type, "BOX");
    EXPECT_TRUE(itemByCode("weapon_one", kWeapon));
    EXPECT_TRUE(itemByCode("opt_abs", kWeaponOption));
    EXPECT_FALSE(itemByCode("OPT_ABS", kWeaponOption));
    EXPECT_TRUE(itemByCode("opt_abs", "weapon_option"));
    EXPECT_TRUE(itemByCode("weapon_one", "weapon"));
    // Only the list named by the second argument is searched, so a weapon code is not found among
    // items.
    EXPECT_FALSE(itemByCode("weapon_one", "item"));
    EXPECT_FALSE(itemByCode("opt_abs", ""));
    ASSERT_TRUE(itemByType("box"));
    EXPECT_EQ(*itemByType("box"), (std::vector<std::string>{"GAMBLE_BOX_1", "GAMBLE_BOX_2"}));
    EXPECT_FALSE(itemByType("NOPE"));
}

TEST_F(GameDataTest, DefaultsCompleteDownloadedEntriesOnly) {
    auto barrier = itemByCode("ITEM_SHOP_BARRIER");
    ASSERT_TRUE(barrier);
    EXPECT_EQ(barrier->resource["effect"]["itemtitle"], "barriertitlefront");
    EXPECT_EQ(barrier->resource["effect"]["item"], "ownbarrier");
    EXPECT_EQ(barrier->raw["use"]["actionFunctionName"], "barrier");
    EXPECT_EQ(barrier->raw["pick"]["actionFunctionName"], "barrier");
    // Lookups never alter the defaults.
    auto again = itemByCode("ITEM_SHOP_BARRIER");
    EXPECT_EQ(again->resource["effect"]["item"], "ownbarrier");

    // install replaces the whole catalogue, so the entry is added to a copy of the fixture's; the
    // rabbit looked up below has to be there still.
    auto c = fixtureCatalogue();
    c.versions["ITEM_SHOP_DEVILBLASS"] = {
        {"code", "ITEM_SHOP_DEVILBLASS"}, {"type", "ITEM"}, {"price", 1}, {"data", json::object()}};
    gamedata::install(c);
    auto devil = itemByCode("item_shop_devilblass");
    ASSERT_TRUE(devil);
    // The downloaded data is an empty object, so these figures can only come from the defaults.
    EXPECT_EQ(devil->raw["use"]["barrier"]["continuousTime"], 5000);
    EXPECT_EQ(devil->raw["use"]["berserktotem"]["addPercent"], 100);
    EXPECT_EQ(devil->raw["pick"], json::object());
    EXPECT_EQ(devil->resource["effect"]["item"], "blassofdevilfront");

    EXPECT_FALSE(itemByCode("MST_BOSS_ZOMBIE"));
    auto rabbit = itemByCode("MST_BOSS_RABBIT");
    ASSERT_TRUE(rabbit);
    EXPECT_EQ(rabbit->resource["icon"], "resource/image/ico_face_boss_rabbit.png");
    EXPECT_EQ(rabbit->language["title"], "Rabbit");
}

TEST_F(GameDataTest, NameAndDescriptionNeedBothAndFollowTheLanguage) {
    EXPECT_FALSE(itemByCode("ITEM_SHOP_BARRIER")->name);
    EXPECT_FALSE(itemByCode("ITEM_SHOP_BARRIER")->description);
    EXPECT_EQ(itemByCode("PROP_VAROZ_CLASS_GUNNER")->name, "Gunner");
    // The language is read at lookup time: the same installed catalogue answers in another
    // language without being installed again.
    SharedPreference.set("language", "ko");
    EXPECT_EQ(itemByCode("PROP_VAROZ_CLASS_GUNNER")->name, "거너");
    // No Korean text: English.
    EXPECT_EQ(itemByCode("PROP_VAROZ_CLASS_GUNNER")->description, "Rifle");
    EXPECT_EQ(itemByCode("opt_abs", kWeaponOption)->name, "Sharp-ko");
    SharedPreference.set("language", "ja");
    EXPECT_EQ(itemByCode("MST_BOSS_RABBIT")->language["title"], "兎");
    SharedPreference.set("language", "en");
}

TEST_F(GameDataTest, WeaponAndOptionRecords) {
    auto w = itemByCode("WEAPON_TWO", kWeapon);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->type2, "rifle");
    EXPECT_EQ(w->name, "WEAPON_TWO name");
    EXPECT_EQ(w->data["equip_level"], 3);
    EXPECT_EQ(w->data["damage_default"], 100);
    EXPECT_EQ(w->data["fixed_option"], json({"opt_abs", "opt_rel"}));
    EXPECT_EQ(w->resource["icon"], "resource/image/ico_WEAPON_TWO.png");
    auto o = itemByCode("opt_rel", kWeaponOption);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->model, "relative_attack");
    // naming_value is the factor used when sockets name a weapon, and levels are keyed by text.
    // The default 10 at level 2 gives (10 + 10) x 3 = 60.
    EXPECT_EQ(o->naming_value, 3);
    EXPECT_EQ(o->data["2"]["default"], 10);
}

TEST_F(GameDataTest, EntriesWithoutDataMapGiveNothing) {
    auto c = fixtureCatalogue();
    // Code, type and price are in order here; text in place of the data map is enough to refuse
    // the entry.
    c.versions["BROKEN"] = {{"code", "BROKEN"}, {"type", "X"}, {"price", 1}, {"data", "text"}};
    gamedata::install(c);
    EXPECT_FALSE(itemByCode("BROKEN"));
}

TEST_F(GameDataTest, StoresRoundTripThroughSignedFilesAndTamperingEmptiesThem) {
    ASSERT_TRUE(gamedata::save(gamedata::catalogue()));
    // Memory is emptied first, so what the lookups find after load can only have come from the
    // files.
    gamedata::install({});
    EXPECT_FALSE(itemByCode("GAMBLE_BOX_1"));
    gamedata::load();
    EXPECT_TRUE(itemByCode("GAMBLE_BOX_1"));
    EXPECT_TRUE(itemByCode("opt_abs", kWeaponOption));

    auto bytes = read(".types");
    // Swapping the first byte between 0 and 1 is sure to change the file. Only this store then
    // comes back empty; .versions is checked on its own and survives.
    bytes[0] = bytes[0] == '0' ? '1' : '0';
    waitForCtimeTick(".types");
    overwriteInPlace(".types", bytes);
    gamedata::load();
    EXPECT_TRUE(gamedata::catalogue().types.empty());
    EXPECT_FALSE(gamedata::catalogue().versions.empty());
}

TEST_F(GameDataTest, NoCatalogueFilesMeansEveryLookupGivesNothing) {
    // The fixture catalogue is installed at this point; load must replace it with empty stores,
    // not keep it when the files are missing.
    gamedata::load();
    EXPECT_FALSE(itemByCode("GAMBLE_BOX_1"));
    EXPECT_FALSE(itemByCode("WEAPON_ONE", kWeapon));
    EXPECT_FALSE(itemByCode("opt_abs", kWeaponOption));
    EXPECT_FALSE(itemByType("BOX"));
    EXPECT_TRUE(itemTypeList().empty());
}

TEST_F(GameDataTest, FoldersFollowSiteAndBuild) {
    // Folders are built on the second address, not the first, and the third argument is the build
    // folder. Leaving it out drops that part of the path.
    gamedata::changeDomain("http://h:9000/", "http://h/", "121/");
    EXPECT_EQ(gamedata::resourceFolder(), "http://h/data/gamedata/121/");
    EXPECT_EQ(gamedata::codeFolder(), "http://h/data/gamedata/121/code/");
    gamedata::changeDomain("http://h:9000/", "http://h/");
    EXPECT_EQ(gamedata::codeFolder(), "http://h/data/gamedata/code/");
}

TEST_F(GameDataTest, FilingCodeFiles) {
    gamedata::Catalogue c;
    std::vector<std::string> options;
    const json box = {{"raw", {{"weapon", {{"W", 1}}}}}};
    struct Case {
        const char* list;
        json entry;
        bool filed;
    };
    // fileEntry says whether it took the entry. A price has to be present but may be junk, a code
    // must be text, a weapon needs type2 and an option needs type. Filing o_a twice succeeds both
    // times but must leave it in the option list once.
    const std::vector<Case> cases = {
        {"gamedata", {{"code", "BOX_A"}, {"type", "BOX"}, {"price", "junk"}}, true},
        {"gamedata", {{"code", "BOX_B"}, {"type", "BOX"}}, false},
        {"gamedata", {{"code", 7}, {"type", "BOX"}, {"price", 1}}, false},
        {"item_defaults", {{"code", "W"}, {"type1", "WEAPON"}, {"type2", "rifle"}}, true},
        {"item_defaults", {{"code", "V"}, {"type1", "WEAPON"}}, false},
        {"item_options", {{"code", "o_a"}, {"type", "OPTION"}, {"model", "m"}}, true},
        {"item_options", {{"code", "o_a"}, {"type", "OPTION"}, {"model", "m"}}, true},
        {"item_options", {{"code", "o_unique_1"}, {"type", "OPTION"}, {"model", "u"}}, true},
        {"item_options", {{"code", "o_b"}, {"model", "m"}}, false},
        {"elsewhere", {{"code", "X"}, {"type", "BOX"}, {"price", 1}}, false},
    };
    const json weaponFile = {{"name", {{"en", "Rifle"}}},
                             {"resource", {{"icon", "i.png"}}},
                             {"option_count", {1}},
                             {"fixed_option", json::array()},
                             {"ignored", 1}};
    for (const auto& k : cases) {
        const json& content = std::string(k.list) == "item_defaults" ? weaponFile : box;
        EXPECT_EQ(gamedata::fileEntry(c, options, k.list, k.entry, content), k.filed)
            << k.entry.dump();
    }
    EXPECT_EQ(c.types["BOX"], json::array({"BOX_A"}));
    EXPECT_EQ(c.versions["BOX_A"]["data"], box);
    EXPECT_EQ(c.items["W"]["name"], weaponFile["name"]);
    // option_count and fixed_option move under data, and the unknown key is left out.
    EXPECT_EQ(c.items["W"]["data"], json({{"option_count", {1}}, {"fixed_option", json::array()}}));
    EXPECT_TRUE(c.options.contains("o_unique_1"));
    EXPECT_EQ(options, (std::vector<std::string>{"o_a"}));

    gamedata::install(c);
    // The junk price was accepted when filed and reads as 0.
    EXPECT_EQ(itemByCode("box_a")->price, 0);
    EXPECT_FALSE(itemByCode("BOX_B"));
    EXPECT_EQ(itemByCode("W", kWeapon)->name, "Rifle");
    // The code is lower-cased and percent-encoded, slash and percent sign included, so this one
    // stays a single path segment.
    EXPECT_EQ(gamedata::codeFileAddress("A B/..%"), gamedata::codeFolder() + "a%20b%2F..%25.json");
}

TEST(PlayerWeaponRecord, ReadsWhatTheServerKeepsAndRefusesMissingFields) {
    // The damage comes as text and the empty sockets as an object, not a list; both forms must be
    // read. The status has to survive the way back to JSON.
    json stored = {{"itemCode", "WEAPON_ONE"}, {"type1", "WEAPON"},        {"type2", "rifle"},
                   {"damage_value", "-0.04"},  {"socket", json::object()}, {"code", "inst1"},
                   {"status", "equip"}};
    auto w = PlayerWeapon::fromJson(stored);
    ASSERT_TRUE(w);
    EXPECT_DOUBLE_EQ(w->damage_value, -0.04);
    EXPECT_TRUE(w->socket.empty());
    EXPECT_FALSE(w->color);
    EXPECT_EQ(w->toJson()["status"], "equip");
    EXPECT_FALSE(w->toJson().contains("color"));

    for (const char* drop : {"itemCode", "damage_value"}) {
        json bad = stored;
        bad.erase(drop);
        EXPECT_FALSE(PlayerWeapon::fromJson(bad)) << drop;
    }
    json badSocket = stored;
    // One entry that is no object refuses the whole weapon rather than losing one socket.
    badSocket["socket"] = json::array({42});
    EXPECT_FALSE(PlayerWeapon::fromJson(badSocket));
    EXPECT_FALSE(PlayerWeapon::fromJson(json::array()));
}

}  // namespace
