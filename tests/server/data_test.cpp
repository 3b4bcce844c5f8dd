// The content under server/data: what the game looks up is there with the kinds it reads, and
// a broken edit stops the server with the file and field named.
#include <fstream>
#include <regex>
#include <set>

#include "server/calls.h"
#include "server/catalogue.h"
#include "server/server_fixture.h"

namespace server_test {
namespace {

namespace fs = std::filesystem;

// Loads the catalogue straight from the data directory, with no server running. A load error stops
// the test in SetUp with the loader's own message.
class DataTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(cat_.load(data_dir(), error)) << error;
    }
    // Returns a reference, not a copy. The code has to exist, because the result of entry() is
    // dereferenced at once.
    const json& raw(const std::string& code) { return cat_.entry(code)->content["raw"]; }
    server::Catalogue cat_;
};

// True for a whole number written as text: "7" and "-12" pass, while the number 7, "1.5", "+3" and
// "" fail. The string test comes first because get<std::string>() throws on other kinds.
bool number_text(const json& v) {
    return v.is_string() && std::regex_match(v.get<std::string>(), std::regex("-?[0-9]+"));
}

// Gathers 40 fixed codes, the weapons in the boxes and the fixed options of the weapons, then asks
// two things of each: that the index lists it and that its own file can be fetched. A code
// gathered twice is just checked twice.
TEST_F(DataTest, EveryCodeTheGameLooksUpIsIndexedWithItsFile) {
    json index = cat_.game_data_index();
    std::set<std::string> indexed;
    for (const char* list : {"gamedata", "item_defaults", "item_options"})
        for (const auto& e : index[list]) indexed.insert(e["code"]);
    std::vector<std::string> codes = {"SYSTEM_CONTROL", "SYSTEM_REWARD_FB_INVITE", "SYSTEM_SERVER",
                                      "PROP_USER_ITEMSLOT", "PROP_WEAPON_INVENTORY"};
    for (int n = 1; n <= 6; ++n) codes.push_back("STAGE_ZOMBIEHILL_0" + std::to_string(n));
    for (int n = 1; n <= 5; ++n) codes.push_back("GAMBLE_BOX_" + std::to_string(n));
    for (const char* c : {"GUNNER", "ARCHER", "MAGE"})
        codes.push_back(std::string("PROP_VAROZ_CLASS_") + c);
    for (const char* c : {"PIERCE", "BERSERK", "REGEN", "FIRE", "ICE", "LIGHTNING"})
        codes.push_back(std::string("PROP_VAROZ_") + c);
    for (const char* c : {"BLOOD50", "HGRANADE", "SBULLET", "BERSERK", "BARRIER", "DEVILBLASS"})
        codes.push_back(std::string("ITEM_SHOP_") + c);
    for (const char* c : {"MST_BOSS_ZOMBIE", "MST_BOSS_RABBIT", "MST_BOSS_MUSHROOM",
                          "MST_BOSS_PIGZOM", "MST_BOSS_BUTCHER", "MST_RBOSS_GPIGZOM",
                          "MST_RBOSS_GMUSHROOM", "MST_RBOSS_GRABBIT", "MST_RBOSS_SKULL"})
        codes.push_back(c);
    // The keys of a box's weapon object are weapon codes, so a weapon that a box names but the
    // index lacks is found here.
    for (int n = 1; n <= 5; ++n)
        for (const auto& [w, weight] : raw("GAMBLE_BOX_" + std::to_string(n))["weapon"].items())
            codes.push_back(w);
    for (const auto& w : index["item_defaults"])
        for (const auto& f : cat_.weapon(w["code"])->content["fixed_option"]) codes.push_back(f);
    for (const auto& code : codes) {
        EXPECT_TRUE(indexed.count(code)) << code;
        // File names are the code in lower case: STAGE_ZOMBIEHILL_01 is looked up as
        // stage_zombiehill_01.json.
        std::string lower;
        for (char c : code) lower.push_back(static_cast<char>(std::tolower(c)));
        const json* file = cat_.code_file(lower + ".json");
        ASSERT_TRUE(file && file->is_object()) << code;
        for (const char* lang : {"en", "ko", "ja"}) {
            EXPECT_TRUE((*file)["name"][lang].is_string()) << code;
            EXPECT_TRUE((*file)["description"][lang].is_string()) << code;
        }
    }
}

TEST_F(DataTest, StagesCarryTheirWavesAsText) {
    // Row n - 1 holds the two boxes of stage n, in the order the data must have them, since json
    // arrays compare element by element.
    const char* rewards[6][2] = {
        {"GAMBLE_BOX_1", "GAMBLE_BOX_2"}, {"GAMBLE_BOX_2", "GAMBLE_BOX_3"},
        {"GAMBLE_BOX_2", "GAMBLE_BOX_3"}, {"GAMBLE_BOX_3", "GAMBLE_BOX_4"},
        {"GAMBLE_BOX_4", "GAMBLE_BOX_5"}, {"GAMBLE_BOX_4", "GAMBLE_BOX_5"}};
    for (int n = 1; n <= 6; ++n) {
        std::string code = "STAGE_ZOMBIEHILL_0" + std::to_string(n);
        const json& r = raw(code);
        EXPECT_EQ(r["reward"], (json{rewards[n - 1][0], rewards[n - 1][1]})) << code;
        ASSERT_EQ(r["wave"]["capacity"].size(), 20u);
        for (const auto& c : r["wave"]["capacity"]) {
            ASSERT_TRUE(number_text(c)) << code;
            int v = std::stoi(c.get<std::string>());
            EXPECT_TRUE(v >= 4 && v <= 12) << code;
        }
        const json& rows = r["wave"]["rows"];
        ASSERT_EQ(rows.size(), 20u);
        for (size_t w = 0; w < rows.size(); ++w) {
            // Counted from one, these are rows 1, 6, 11, 16 and 20. The rows between must be
            // present as null, which keeps the array 20 long; a row filled in anywhere else fails
            // as well.
            bool given = w == 0 || w == 5 || w == 10 || w == 15 || w == 19;
            EXPECT_EQ(!rows[w].is_null(), given) << code << " row " << w + 1;
            if (rows[w].is_null()) continue;
            ASSERT_EQ(rows[w].size(), 10u);
            int total = 0;
            for (size_t k = 0; k < 10; ++k) {
                ASSERT_TRUE(number_text(rows[w][k])) << code;
                // Column 8 is left out of the sum, so a row whose other nine columns are all 0
                // fails even when column 8 is not.
                if (k != 8) total += std::stoi(rows[w][k].get<std::string>());
            }
            EXPECT_GT(total, 0) << code << " row " << w + 1;
            if (n == 1)  // stage 01: standard and rabbit only
                for (size_t k : {2u, 3u, 6u, 7u, 8u, 9u}) EXPECT_EQ(rows[w][k], "0") << k;
        }
        // Each list adds up to 100: 30 + 20 + 20 + 20 + 10 here and 2 + 10 + 48 + 40 for the gold
        // below.
        EXPECT_EQ(r["item"], (json{"30", "20", "20", "20", "10"}));
        EXPECT_EQ(r["gold"]["normal"], (json{"2", "10", "48", "40"}));
        // Doubles with each stage: 1 << (n - 1) gives 1, 2, 4, 8, 16 and 32, compared as text.
        EXPECT_EQ(r["data"]["health"], std::to_string(1 << (n - 1)));
        EXPECT_EQ(r["data"]["game_time"], "240");
    }
    for (const char* k : {"combo_limit", "combo_time", "hit_time", "monster_limit",
                          "gold_monster_percent", "random_boss_percent", "random_wave_percent",
                          "random_wave_cnt", "random_wave_start", "wind_skill_gap"})
        EXPECT_TRUE(number_text(raw("SYSTEM_CONTROL")[k])) << k;
}

TEST_F(DataTest, ClassesItemsBoxesWeaponsAndOptions) {
    for (const char* c : {"GUNNER", "ARCHER", "MAGE"}) {
        const auto* e = cat_.entry(std::string("PROP_VAROZ_CLASS_") + c);
        for (const char* k :
             {"health", "mana", "attack", "skill_mana_cost", "wind_mana_cost", "knockback"})
            EXPECT_TRUE(number_text(e->content["raw"]["model"][k])) << c << k;
        for (const char* k : {"class", "weapon", "weapon_rect", "skill"})
            EXPECT_TRUE(e->content["resource"]["icon"][k].is_string()) << c << k;
        for (const char* k : {"varoz", "varoz_skill", "big"})
            EXPECT_TRUE(e->content["resource"]["ware"][k].is_string()) << c << k;
        EXPECT_TRUE(e->content["language"]["weapon"]["ko"].is_string());
    }
    EXPECT_EQ(raw("PROP_VAROZ_CLASS_ARCHER")["weapon_type"], "crossbow");
    EXPECT_EQ(cat_.entry("ITEM_SHOP_DEVILBLASS")->price, 1500);
    // The key itself must be absent, so a damage of 0 would fail too. pick below is the other way
    // round: it must be there as an empty object.
    EXPECT_EQ(raw("ITEM_SHOP_HGRANADE")["use"].count("damage"), 0u);
    EXPECT_EQ(raw("ITEM_SHOP_BLOOD50")["use"]["actionFunctionName"], "hppotion");
    EXPECT_EQ(raw("ITEM_SHOP_DEVILBLASS")["pick"], json::object());
    for (int n = 1; n <= 5; ++n)
        for (const char* k : {"none", "over", "lid", "body"})
            EXPECT_TRUE(cat_.entry("GAMBLE_BOX_" + std::to_string(n))
                            ->content["resource"]["normal"][k]
                            .is_string());
    const json index = cat_.game_data_index();
    for (const auto& w : index["item_defaults"]) {
        const auto* def = cat_.weapon(w["code"]);
        const json& c = def->content;
        EXPECT_EQ(c["option_count"].size(), 5u);
        for (const char* k : {"icon", "weapon_big", "weapon_basic"})
            EXPECT_TRUE(c["resource"][k].is_string());
        // Crosses each level a weapon lists with each option, which must have data under that
        // level; codes containing "unique" are exempt. A new level on one weapon therefore has to
        // be added to all the other options as well.
        for (const auto& [level, weight] : c["option_level"].items())
            for (const auto& o : index["item_options"])
                if (o["code"].get<std::string>().find("unique") == std::string::npos)
                    EXPECT_TRUE(cat_.option(o["code"])->content["data"].contains(level))
                        << o["code"] << level;
        EXPECT_EQ(c["fixed_option"].size(), def->level == 5 ? 1u : 0u);
    }
    for (const auto& o : index["item_options"]) {
        const json& c = cat_.option(o["code"])->content;
        EXPECT_TRUE(c["naming_value"].is_number());
        for (const auto& [level, d] : c["data"].items())
            for (const char* k : {"min", "max", "default"})
                EXPECT_TRUE(d[k].is_number()) << o["code"] << k;
    }
}

// Players without a weapon are skipped. Each weapon has to pass check_reward_weapon() for at least
// one of the five boxes, match its owner's class and have an equip_limit within the owner's level.
TEST_F(DataTest, FixtureWeaponsAreWeaponsABoxCouldGive) {
    size_t armed = 0;
    for (const auto& p : cat_.players()) {
        if (p.weapon.is_null()) continue;
        ++armed;
        bool fits = false;
        for (int n = 1; n <= 5 && !fits; ++n)
            fits = server::check_reward_weapon(cat_, "GAMBLE_BOX_" + std::to_string(n),
                                               p.weapon.dump())
                       .has_value();
        EXPECT_TRUE(fits) << p.fid;
        const auto* cls = cat_.entry(p.class_code);
        EXPECT_EQ(p.weapon["type2"], cls->content["raw"]["weapon_type"]) << p.fid;
        EXPECT_LE(cat_.weapon(p.weapon["itemCode"])->equip_limit, p.level) << p.fid;
    }
    // Keeps the loop from passing by skipping everybody: at least 11 players must be armed.
    EXPECT_GT(armed, 10u);
}

// Collects the names inside %(name) marks: "%(price) for %(name)" gives {name, price}. A set drops
// order and repeats, so a translation may move a placeholder. A mark with a capital, such as
// %(Day), is not collected.
std::set<std::string> placeholders(const std::string& s) {
    std::set<std::string> out;
    std::regex re("%\\(([a-z]+)\\)");
    for (auto it = std::sregex_iterator(s.begin(), s.end(), re); it != std::sregex_iterator(); ++it)
        out.insert((*it)[1]);
    return out;
}

TEST_F(DataTest, TextsInThreeLanguagesWithTheSamePlaceholders) {
    const json& app = cat_.text_table()["app"];
    // The set beside each key is compared exactly, so a placeholder too many fails as well as one
    // missing; {} means none at all.
    std::vector<std::pair<std::string, std::set<std::string>>> keys = {
        {"app_ok", {}},
        {"need_facebook", {}},
        {"error", {}},
        {"app_initialize_time", {"day"}},
        {"app_rank", {"number"}},
        {"app_special_buy_confirm", {"price", "type"}},
        {"app_weapon_type_level", {"weapontype", "level"}},
        {"popup_class_change", {"class"}},
        {"popup_buy_confirm", {"price", "name"}},
        {"popup_buy_inventory", {"price"}},
        {"popup_level_up_confirm", {"price"}},
        {"app_tutorial_4", {}},
        {"app_hint_loading_9", {}},
        {"app_score_board_bonus", {}},
        {"fb_invite_limit_50", {}},
        {"my_item", {}},
        {"tap the screen to attack the zombies.", {}},
        {"server_heart_cooldown", {"minutes"}}};
    for (const auto& [key, want] : keys)
        for (const char* lang : {"en", "ko", "ja"}) {
            ASSERT_TRUE(app[lang].contains(key)) << lang << " " << key;
            EXPECT_EQ(placeholders(app[lang][key]), want) << lang << " " << key;
        }
    // Equal counts catch a key added to one language alone, beyond the sample of keys above.
    EXPECT_EQ(app["en"].size(), app["ko"].size());
    EXPECT_EQ(app["en"].size(), app["ja"].size());
    EXPECT_EQ(app["ko"]["app_ok"], "확인");
}

class BrokenDataTest : public ::testing::Test {
  protected:
    // Parses one data file, lets change alter it and writes it back. The reader is closed before
    // the same path is opened for writing, and the temporary stream closes at the end of its
    // statement, so the file is complete when the server reads it.
    void edit(const std::string& file, const std::function<void(json&)>& change) {
        fs::path p = dir_.path() / "data" / file;
        std::ifstream in(p);
        json j = json::parse(in);
        in.close();
        change(j);
        std::ofstream(p) << j.dump(1);
    }
    // Returns the server's error text, or an empty string if it started after all. No expected
    // text can be found in an empty string, so such a case fails.
    std::string start_error() {
        server::GameServer s(
            server::Options{(dir_.path() / "data").string(), ":memory:", 0, false, ""});
        bool started = s.start();
        s.stop();
        return started ? "" : s.error();
    }
    TempDir dir_;
};

TEST_F(BrokenDataTest, TheServerRefusesToStartAndSaysWhere) {
    // Each case makes one fault and names text the error must contain. The edits reach entries by
    // position, such as j[0] or j[2], so moving entries about in a data file changes what a case
    // breaks. The app_rank case keeps the key but drops its %(number) placeholder.
    struct Case {
        const char* file;
        std::function<void(json&)> change;
        const char* expect;  // in the error
    } cases[] = {
        {"catalogue/stages.json", [](json& j) { j[0]["content"]["raw"]["wave"]["rows"][0][0] = 5; },
         "STAGE_ZOMBIEHILL_01"},
        {"catalogue/stages.json",
         [](json& j) { j[1]["content"]["raw"]["reward"][0] = "GAMBLE_BOX_9"; }, "reward"},
        {"catalogue/boxes.json", [](json& j) { j[0]["content"]["raw"]["weapon"]["WEAPON_X"] = 1; },
         "WEAPON_X"},
        {"catalogue/items.json",
         [](json& j) { j[0]["content"]["resource"]["icon"]["normal"] = "resource/../x.png"; },
         "plain relative"},
        {"catalogue/weapons.json",
         [](json& j) { j[0]["content"]["fixed_option"] = {"opt_nothing"}; }, "fixed_option"},
        {"catalogue/options.json", [](json& j) { j[0]["content"]["data"].erase("5"); },
         "opt_absolute_attack"},
        {"catalogue/system.json", [](json& j) { j[2]["content"]["raw"].erase("start_gold"); },
         "start_gold"},
        {"catalogue/orbs.json", [](json& j) { j[0]["content"]["name"].erase("ja"); }, "name.ja"},
        {"texts/ko.json", [](json& j) { j["app_rank"] = "순위"; }, "app_rank"},
        {"texts/ja.json", [](json& j) { j.erase("server_no_gold"); }, "texts/ja.json"},
        {"version.json",
         [](json& j) { j["resource"]["list"].push_back("resource/../../etc/passwd"); },
         "resource.list"},
        {"fixtures/groups.json", [](json& j) { j[0]["members"].push_back(42); }, "members"},
        {"fixtures/notices.json", [](json& j) { j[0]["img"] = "/etc/passwd"; }, "img"},
    };
    for (const auto& c : cases) {
        // The data is copied afresh for each case, so an earlier fault can't be the one reported.
        // remove_all() on a directory that isn't there yet is no error.
        fs::remove_all(dir_.path() / "data");
        fs::copy(data_dir(), dir_.path() / "data", fs::copy_options::recursive);
        edit(c.file, c.change);
        std::string error = start_error();
        EXPECT_NE(error.find(c.expect), std::string::npos) << c.file << ": " << error;
    }
}

}  // namespace
}  // namespace server_test
