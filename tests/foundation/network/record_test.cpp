// The player's record copied into the stores.
#include "foundation/debugio.h"
#include "foundation/preference.h"
#include "network_fixture.h"

namespace ntest {
namespace {

using foundation::SharedPreference;
using foundation::TempPreference;

constexpr double kNow = 1700000000;  // the harness's device clock

// Mixes the kinds of value a record can hold: gold is numeric text while heart is a number, and
// dates are in milliseconds. Both dates at 1690000000000 are equal, which is what marks a first
// game.
json fixtureRecord() {
    return json::parse(R"({
        "name": "Mina", "first_name": "Mi", "last_name": "Na",
        "gold": "250", "heart": 4, "score": 9100,
        "clear_score_day": 1700000100000,
        "next_invite_date": 1700003600000,
        "last_game_date": 1690000000000, "regdate": 1690000000000,
        "has_message": 0,
        "popup": {"notice": true, "list": [1, 2]},
        "user_items": {"datajson": {
            "equip": {"weapon": {"code": "W-1", "itemCode": "WEAPON_RIFLE_01"}, "elemental": "NONE"},
            "items": {"PROP_VAROZ_LV": 3, "PROP_USER_ITEMSLOT": "1"},
            "slot_items": {"1": "ITEM_SHOP_BLOOD50", "class_type": "PROP_VAROZ_CLASS_MAGE",
                           "ability": "NONE"},
            "game_mode": {"STAGE_ZOMBIEHILL_01": true},
            "weapon_inventory": {"W-1": {"itemCode": "WEAPON_RIFLE_01"}}
        }}
    })");
}

// Needs no server: records are handed straight to the client and only the stores are examined.
class RecordTest : public ::testing::Test {
  protected:
    ftest::DocumentsFixture docs;
};

TEST_F(RecordTest, AFixtureRecordFillsTheStores) {
    network::absorbUserRecord(fixtureRecord());
    // Values are compared as text. clear_score_day is stored as the seconds left, 1700000100 -
    // 1700000000 = 100, while next_invite_date stays an absolute time and is only cut from
    // milliseconds to seconds. Nested values are stored as compact JSON.
    struct Entry {
        const char* section;
        const char* key;
        std::string value;
    } entries[] = {
        {"info", "user_name", "Mina"},
        {"info", "user_first_name", "Mi"},
        {"info", "user_last_name", "Na"},
        {"info", "gold", "250"},
        {"info", "heart", "4"},
        {"game", "bestscore", "9100"},
        {"info", "clear_score_date", "100"},
        {"info", "next_invite_date", "1700003600"},
        {"info", "firstgame", "true"},
        {"notify_open", "notice", "true"},
        {"notify_open", "list", "[1,2]"},
        {"equip", "weapon", R"({"code":"W-1","itemCode":"WEAPON_RIFLE_01"})"},
        {"equip", "elemental", "NONE"},
        {"equip", "class", "PROP_VAROZ_CLASS_MAGE"},
        {"equip", "ability", "NONE"},
        {"shop", "slot_1", "ITEM_SHOP_BLOOD50"},
        {"shop", "PROP_VAROZ_LV", "3"},
        {"shop", "PROP_USER_ITEMSLOT", "1"},
        {"game", "STAGE_ZOMBIEHILL_01", "true"},
    };
    // The fallback text tells an entry that was never written from one that is empty.
    for (const auto& e : entries)
        EXPECT_EQ(TempPreference.get(e.section, e.key, "<absent>"), e.value)
            << e.section << " " << e.key;
    // has_message is 0 in the record, and a zero leaves no entry at all.
    EXPECT_EQ(TempPreference.get("info", "hasmessage"), std::nullopt);
    // The inventory goes to the shared store, unlike the entries above.
    EXPECT_EQ(SharedPreference.get("weapon_inventory", ""),
              R"({"W-1":{"itemCode":"WEAPON_RIFLE_01"}})");
}

TEST_F(RecordTest, DatajsonAsTextGivesTheSameEntries) {
    json record = fixtureRecord();
    network::absorbUserRecord(record);
    auto asObject = TempPreference.sections();
    // Without this the second pass could pass on entries left by the first.
    TempPreference.clearAll();
    record["user_items"]["datajson"] = record["user_items"]["datajson"].dump();
    network::absorbUserRecord(record);
    EXPECT_EQ(TempPreference.sections(), asObject);
}

// Seeds the store, then feeds it records that must change nothing: wrong kinds, datajson that does
// not parse or is a list, and records that are not tables. Unequal game dates leave firstgame as
// it was, and a restore date without current_date_time is ignored.
TEST_F(RecordTest, WhatIsAbsentOrOfTheWrongKindLeavesTheStores) {
    TempPreference.set("info", "user_name", "kept");
    TempPreference.set("info", "gold", "10");
    TempPreference.set("info", "firstgame", "true");
    TempPreference.set("info", "hasmessage", "2");
    TempPreference.set("info", "next_heart_restore_date", "5");
    TempPreference.set("equip", "class", "PROP_VAROZ_CLASS_GUNNER");
    TempPreference.set("equip", "weapon", R"({"code":"W-1"})");
    // Taken after the seeding and compared as a whole, so an unexpected new entry fails the test
    // just as a changed one does.
    const auto before = TempPreference.sections();
    for (
        const char* text : {
            R"({"name": 5, "gold": "lots", "heart": [1], "popup": [1],
                 "last_game_date": 1, "regdate": 2, "has_message": 0,
                 "next_heart_restore_date": 1700000060000})",
            R"({"user_items": {"datajson": "{not json"}})",
            R"({"user_items": {"datajson": [1, 2]}})",
            R"({"user_items": {"datajson": {"slot_items": [1], "equip": "x", "weapon_inventory": "y"}}})",
            R"({"user_items": "none"})",
            R"([1, 2, 3])",
            R"("text")",
        }) {
        SCOPED_TRACE(text);
        network::absorbUserRecord(json::parse(text));
        EXPECT_EQ(TempPreference.sections(), before);
    }
    EXPECT_EQ(SharedPreference.get("weapon_inventory"), std::nullopt);
    // A usable value still gets through, even as text: "3" replaces the seeded "2".
    network::absorbUserRecord({{"has_message", "3"}});
    EXPECT_EQ(TempPreference.get("info", "hasmessage", ""), "3");
}

// The time left is measured on the server's clock and added to the device's. With the server at
// now - 50 and the restore at now - 20, 30 seconds are left, so now + 30 is stored although the
// restore date itself has already passed on the device.
TEST_F(RecordTest, TheHeartDateKeepsTheServersTimeLeft) {
    // All times are in seconds; the factor 1000 below turns them into the milliseconds a record
    // uses.
    struct Case {
        double serverNow, restore, stored;
    } cases[] = {
        {kNow + 100, kNow + 160, kNow + 60},  // R = S + 60
        {kNow - 50, kNow - 20, kNow + 30},    // R = S + 30
        {kNow + 100, kNow + 90, kNow + 60},   // R = S - 10: past, so now + 60
        {kNow + 100, kNow + 100, kNow},       // R = S: exactly now stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.restore - c.serverNow);
        network::absorbUserRecord({{"current_date_time", c.serverNow * 1000},
                                   {"next_heart_restore_date", c.restore * 1000}});
        EXPECT_DOUBLE_EQ(TempPreference.get("info", "next_heart_restore_date", 0.0), c.stored);
    }
    // The older field name, and numeric text.
    network::absorbUserRecord({{"current_date_time", std::to_string(int64_t(kNow) * 1000)},
                               {"heart_restore_date", (kNow + 45) * 1000}});
    EXPECT_DOUBLE_EQ(TempPreference.get("info", "next_heart_restore_date", 0.0), kNow + 45);
    // Without the server's current time the time left cannot be worked out, so the earlier now +
    // 45 stays and now + 500 is not stored.
    network::absorbUserRecord({{"next_heart_restore_date", (kNow + 500) * 1000}});
    EXPECT_DOUBLE_EQ(TempPreference.get("info", "next_heart_restore_date", 0.0), kNow + 45);
}

class RecordServerTest : public NetworkTest {};

TEST_F(RecordServerTest, AServerClockAheadDoesNotMoveTheHeartDate) {
    signIn();
    std::vector<Heard> spend;
    network::gamestart(recorder(spend));  // a heart spent starts the restore countdown
    ASSERT_TRUE(pump([&] { return !spend.empty(); }));
    // Moves the server's clock only; the device clock stays where it was, so an absolute date
    // copied from the reply would be far off.
    server->set_clock_offset(100000);
    std::vector<Heard> heard;
    network::userInfo(recorder(heard));
    ASSERT_TRUE(pump([&] { return !heard.empty(); }));
    ASSERT_EQ(heard[0].code, 200);
    // Both dates come from the same server clock, so the offset cancels out and what remains is
    // the time left in seconds.
    const double left = (heard[0].data["next_heart_restore_date"].get<double>() -
                         heard[0].data["current_date_time"].get<double>()) /
                        1000;
    // Must be positive, or the client's fallback for past dates would apply and the comparison
    // below would test something else.
    ASSERT_GT(left, 0);
    // Stored as %.14g text, so to the hundredth of a second.
    EXPECT_NEAR(TempPreference.get("info", "next_heart_restore_date", 0.0),
                foundation::debugWallSeconds() + left, 0.01);
}

}  // namespace
}  // namespace ntest
