/*
 * Checks the tuning records that are built by joining the player's stored choices with fixed code
 * tables. A test writes a code, level or combo to TempPreference, calls a getter and compares the
 * JSON it returns; the getters read the store at the time of the call, so a new value shows up
 * without a reload. The code tables and sound switches live in sceneGlobals(), which
 * lobby::scenemanager::load() fills, so that call has to come first. The last tests check those
 * tables and what happens to the sprite cache and the saved preferences when the application is
 * suspended, resumed or closed.
 */
#include "foundation/defaultdata.h"

#include <gtest/gtest.h>

#include "foundation/filesystem.h"
#include "foundation/fixtures.h"
#include "lobby/scenemanager.h"

using namespace foundation;
using nlohmann::json;

namespace {

struct Tuning : ::testing::Test, ftest::DocumentsFixture {
    // The base classes are constructed before this body runs, so the documents fixture is in place
    // when load() is called.
    Tuning() { lobby::scenemanager::load(); }
};

// With no stored choice each getter falls back to a default: the first stage, the gunner, level 1,
// and "none" for ability and elemental. The test relies on the stores being empty at the start.
TEST_F(Tuning, NothingStored) {
    ASSERT_NE(defaultdata::getGameMode(), nullptr);
    EXPECT_EQ(defaultdata::getGameMode()->index, 1);
    EXPECT_EQ(defaultdata::getCharacterClass()["now"], "gunner");
    EXPECT_EQ(defaultdata::getCharacterClass()["code"], "PROP_VAROZ_CLASS_GUNNER");
    EXPECT_EQ(defaultdata::getAbility()["now"], "none");
    EXPECT_EQ(defaultdata::getElemental()["now"], "none");
    EXPECT_EQ(defaultdata::getWeaponLevel()["now"], 1);
    EXPECT_EQ(defaultdata::getCheat()["noDie"], false);
}

TEST_F(Tuning, BombFollowsTheStoredStage) {
    // The damage is 4000 times the cube of the stage number: stage 2 gives 4000 * 8 = 32000 and
    // stage 6 gives 4000 * 216 = 864000.
    const long long damage[] = {4000, 32000, 108000, 256000, 500000, 864000};
    for (int stage = 1; stage <= 6; ++stage) {
        TempPreference.set("game", "stage", "STAGE_ZOMBIEHILL_0" + std::to_string(stage));
        EXPECT_EQ(defaultdata::getItem()["superbomb"]["damage"], damage[stage - 1]) << stage;
    }
    // A stage that no row has: no game mode, and the bomb of stage 1.
    TempPreference.set("game", "stage", "STAGE_UNKNOWN");
    // getGameMode() returns a pointer and uses null for "no such stage", so a caller must check it
    // before reading a field.
    EXPECT_EQ(defaultdata::getGameMode(), nullptr);
    EXPECT_EQ(defaultdata::getItem()["superbomb"]["damage"], 4000);
    EXPECT_EQ(defaultdata::getItem()["blassofdevil"]["hppotion"]["addpercent"], 1000);
}

TEST_F(Tuning, WeaponLevelCurve) {
    // From level 10 on, each level adds 1000: 1044 at 10, 2044 at 11, and 2044 + 9 * 1000 = 11044
    // at 20. The upper end is 10 above the lower one at every level listed.
    const std::vector<std::tuple<int, int, int>> cases = {
        {1, 22, 32}, {5, 52, 62}, {10, 1044, 1054}, {11, 2044, 2054}, {20, 11044, 11054}};
    for (const auto& [level, low, high] : cases) {
        TempPreference.set("shop", "PROP_VAROZ_LV", level);
        auto r = defaultdata::getWeaponLevel();
        EXPECT_EQ(r["damage"], (json{low, high})) << level;
        // Passing the level must give the same range as storing it.
        EXPECT_EQ(defaultdata::getWeaponLevel(level)["damage"], (json{low, high})) << level;
    }
    EXPECT_EQ(defaultdata::getWeaponLevel(20)["max"], 20);

    // The weapon's totalDamage is added to both ends of "damage", so 11044 and 11054 become 11144
    // and 11154, while "baseDamage" keeps the range without the weapon.
    TempPreference.set("equip", "weapon", json{{"totalDamage", 100}});
    auto r = defaultdata::getWeaponLevel(20);
    EXPECT_EQ(r["damage"], (json{11144, 11154}));
    EXPECT_EQ(r["baseDamage"], (json{11044, 11054}));
    // A weapon stored as a plain string instead of an object adds nothing. Level 20 is still
    // stored here, so the result for level 1 also shows that the argument wins over the store.
    TempPreference.set("equip", "weapon", "NONE");
    EXPECT_EQ(defaultdata::getWeaponLevel(1)["damage"], (json{22, 32}));
}

TEST_F(Tuning, ComboStrength) {
    // The rows fit one step for every full ten combos, with at most five steps; a step is worth
    // -10 on the duration and 20 on the damage. A combo of 25 makes two steps, -20 and 40, and 99
    // stops at -50 and 100 instead of reaching -90 and 180.
    const std::vector<std::tuple<int, int, int>> cases = {{0, 0, 0}, {25, -20, 40}, {99, -50, 100}};
    for (const auto& [combo, duration, damage] : cases) {
        TempPreference.set("game", "combo", combo);
        auto r = defaultdata::getComboStrongValuePercent();
        EXPECT_EQ(r["enemy"]["actionDuration"], duration) << combo;
        EXPECT_EQ(r["player"]["damage"], damage) << combo;
        EXPECT_EQ(r["wave"]["countMax"], duration) << combo;
    }
    // A combo that is not a number counts as no steps.
    TempPreference.set("game", "combo", "junk");
    EXPECT_EQ(defaultdata::getComboStrongValuePercent()["count"]["countChange"], 0);
}

// A name passed to a getter selects what the record describes, here the ice icon, sound and
// sprite. "code" and "codeInfo" still report the stored choice, fire, so one record can hold two
// different elementals and a caller must pick the right field.
TEST_F(Tuning, NamedLookupsKeepTheStoredChoice) {
    TempPreference.set("equip", "elemental", "PROP_VAROZ_FIRE");
    TempPreference.set("shop", "PROP_VAROZ_LV", 3);
    auto e = defaultdata::getElemental("ice");
    EXPECT_EQ(e["now"], "ice");
    EXPECT_EQ(e["icon"], "resource/image/ico_equip_ice.png");
    EXPECT_EQ(e["sound"]["hit"], "resource/sound/varoz_ice_hit.wav");
    EXPECT_EQ(e["sprite"]["bullet"]["resource"], "resource/sprite/effect_bullet_ice");
    EXPECT_EQ(e["sprite"]["bullet"]["motion"], "bullet3");
    EXPECT_EQ(e["debuff"], "iceElemental");
    EXPECT_EQ(e["code"], "PROP_VAROZ_FIRE");
    EXPECT_EQ(e["codeInfo"]["name"], "fire");

    TempPreference.set("equip", "ability", "PROP_VAROZ_BERSERK");
    // A name that is not a string is ignored, so the stored berserk is used; the string in the
    // next call wins over it.
    EXPECT_EQ(defaultdata::getAbility(5)["now"], "berserk");
    EXPECT_EQ(defaultdata::getAbility("hpregen")["now"], "hpregen");
    EXPECT_EQ(defaultdata::getCharacterClass("mage")["now"], "mage");

    // A stored code that no row has counts as none stored.
    TempPreference.set("equip", "elemental", "PROP_VAROZ_WATER");
    e = defaultdata::getElemental();
    EXPECT_EQ(e["code"], "NONE");
    EXPECT_EQ(e["now"], "none");
}

// The lean reads give what the whole records hold, for every stored choice.
TEST_F(Tuning, LeanReadsMatchTheRecords) {
    // The empty entry has to come first: it stores nothing, and no later step removes a code once
    // it has been set. The last code has no row in the table, which covers the fallback.
    const std::vector<std::optional<std::string>> elementals = {
        std::nullopt, "PROP_VAROZ_FIRE", "PROP_VAROZ_ICE", "PROP_VAROZ_LIGHTNING", "PROP_VAROZ_WATER"};
    for (const auto& stored : elementals) {
        if (stored) TempPreference.set("equip", "elemental", *stored);
        // Null, an empty string and a number stand beside a real name, so both ways of reading
        // must agree on unusual arguments as well.
        for (const json& name : {json(nullptr), json("ice"), json(""), json(5)}) {
            const json e = defaultdata::getElemental(name);
            EXPECT_EQ(defaultdata::elementalName(name), e["name"]) << stored.value_or("-") << name;
            EXPECT_EQ(defaultdata::elementalDamageSprite(name), e["sprite"]["damage"]) << name;
            for (const char* effect : {"none", "ice", "fire", "lightning"})
                EXPECT_EQ(defaultdata::elementalEffect(effect), e[effect]) << effect;
        }
    }
    // An effect that does not exist gives a null JSON value, not an exception.
    EXPECT_TRUE(defaultdata::elementalEffect("water").is_null());

    // Null comes first because it leaves the combo unset. 9 and 10 lie on either side of a step
    // and 99 is beyond the cap; for the negative values only agreement between the two reads is
    // checked, not a particular result.
    const std::vector<json> combos = {nullptr, 0, 9, 10, 25, 50, 99, -1, -15, "junk"};
    for (const json& combo : combos) {
        if (!combo.is_null()) TempPreference.set("game", "combo", combo);
        const json r = defaultdata::getComboStrongValuePercent();
        const auto c = defaultdata::comboStrong();
        EXPECT_EQ(json(c.countChange), r["count"]["countChange"]) << combo;
        EXPECT_EQ(json(c.unitStrong), r["unitStrong"]) << combo;
        EXPECT_EQ(json(c.enemyActionDuration), r["enemy"]["actionDuration"]) << combo;
        EXPECT_EQ(json(c.playerDamage), r["player"]["damage"]) << combo;
    }
}

TEST_F(Tuning, SlotsAndIndependentRecords) {
    EXPECT_EQ(defaultdata::getSlot()["count"], 1);
    // The stored number counts extra slots and may be a string: one slot to begin with plus "1"
    // makes two.
    TempPreference.set("shop", "PROP_USER_ITEMSLOT", "1");
    TempPreference.set("shop", "slot_1", "ITEM_SHOP_BARRIER");
    auto slot = defaultdata::getSlot();
    EXPECT_EQ(slot["count"], 2);
    EXPECT_EQ(slot["slot"]["list"], (json{"slot_1", "slot_2"}));
    // The slot stores the item's code, and the record translates it to the name in the ITEM table,
    // so ITEM_SHOP_BARRIER becomes "barrier".
    EXPECT_EQ(slot["item"]["list"][0], "barrier");
    EXPECT_EQ(slot["slotUse"]["code"], (json{"slot_1_use", "slot_2_use"}));

    // Each call must hand out its own copy. If records shared data, the edits to a would show up
    // in b or, worse, in the global ABILITY table that the other getters read.
    auto a = defaultdata::getAbility();
    a["codeTable"][0]["name"] = "changed";
    a["penetrate"]["percent"] = 0;
    auto b = defaultdata::getAbility();
    EXPECT_EQ(b["codeTable"][0]["name"], "none");
    EXPECT_EQ(b["penetrate"]["percent"], 50);
    EXPECT_EQ(sceneGlobals().ABILITY[0].name, "none");
}

TEST_F(Tuning, WaveTable) {
    auto w = defaultdata::getWave();
    EXPECT_EQ(w["percent"].size(), 11u);
    // JSON arrays count from 0, so this is the tenth of the eleven rows.
    EXPECT_EQ(w["percent"][9], (json{30, 60, 90, 100}));
    EXPECT_EQ(w["datas"][1]["ghoul"].size(), 9u);
    EXPECT_EQ(w["datas"][2]["ghoul"].size(), 23u);
    EXPECT_EQ(w["datas"][2]["skull"].size(), 11u);
}

TEST_F(Tuning, CodeTablesOfTheSceneManager) {
    const auto& g = sceneGlobals();
    // In a braced JSON list, entries that are all pairs beginning with a string make an object,
    // and anything else makes an array. Each row therefore becomes an object and the rows of a
    // table an array, where order counts; the order of keys inside a row does not. "code" is the
    // stored value and "name" the word used in the records, and the two can differ:
    // PROP_VAROZ_PIERCE is named "penetrate".
    json expected = {
        {"GAMEMODE",
         {{{"code", "STAGE_ZOMBIEHILL_01"},
           {"boss", "MST_BUTCHER_01N"},
           {"index", 1},
           {"name", "underworld"}},
          {{"code", "STAGE_ZOMBIEHILL_02"},
           {"boss", "MST_BUTCHER_02N"},
           {"index", 2},
           {"name", "nightmare"}},
          {{"code", "STAGE_ZOMBIEHILL_03"},
           {"boss", "MST_BUTCHER_03N"},
           {"index", 3},
           {"name", "hell"}},
          {{"code", "STAGE_ZOMBIEHILL_04"},
           {"boss", "MST_BUTCHER_04N"},
           {"index", 4},
           {"name", "inferno"}},
          {{"code", "STAGE_ZOMBIEHILL_05"},
           {"boss", "MST_BUTCHER_05N"},
           {"index", 5},
           {"name", "chaos"}},
          {{"code", "STAGE_ZOMBIEHILL_06"},
           {"boss", "MST_BUTCHER_06N"},
           {"index", 6},
           {"name", "nirvana"}}}},
        {"VAROZ",
         {{{"code", "PROP_VAROZ_CLASS_GUNNER"},
           {"name", "gunner"},
           {"index", 1},
           {"icoPath", "resource/image/ico_class_gunner.png"},
           {"equipType", "rifle"}},
          {{"code", "PROP_VAROZ_CLASS_ARCHER"},
           {"name", "archer"},
           {"index", 2},
           {"icoPath", "resource/image/ico_class_archer.png"},
           {"equipType", "crossbow"}},
          {{"code", "PROP_VAROZ_CLASS_MAGE"},
           {"name", "mage"},
           {"index", 3},
           {"icoPath", "resource/image/ico_class_mage.png"},
           {"equipType", "staff"}}}},
        {"ELEMENTAL",
         {{{"code", "NONE"},
           {"index", 1},
           {"name", "none"},
           {"path", "resource/image/ico_equip_none.png"}},
          {{"code", "PROP_VAROZ_FIRE"},
           {"index", 2},
           {"name", "fire"},
           {"path", "resource/image/ico_equip_fire.png"}},
          {{"code", "PROP_VAROZ_ICE"},
           {"index", 3},
           {"name", "ice"},
           {"path", "resource/image/ico_equip_ice.png"}},
          {{"code", "PROP_VAROZ_LIGHTNING"},
           {"index", 4},
           {"name", "lightning"},
           {"path", "resource/image/ico_equip_lightning.png"}}}},
        {"ABILITY",
         {{{"code", "NONE"},
           {"index", 1},
           {"name", "none"},
           {"path", "resource/image/ico_equip_none.png"}},
          {{"code", "PROP_VAROZ_PIERCE"},
           {"index", 2},
           {"name", "penetrate"},
           {"path", "resource/image/ico_equip_penetrate.png"}},
          {{"code", "PROP_VAROZ_BERSERK"},
           {"index", 3},
           {"name", "berserk"},
           {"path", "resource/image/ico_equip_berserk.png"}},
          {{"code", "PROP_VAROZ_REGEN"},
           {"index", 4},
           {"name", "hpregen"},
           {"path", "resource/image/ico_equip_hpregen.png"}}}},
        {"ITEM",
         {{{"code", "ITEM_SHOP_BLOOD50"},
           {"index", 1},
           {"name", "hppotion"},
           {"path", "resource/image/item_hp_potion.png"}},
          {{"code", "ITEM_SHOP_HGRANADE"},
           {"index", 2},
           {"name", "superbomb"},
           {"path", "resource/image/item_super_bomb.png"}},
          {{"code", "ITEM_SHOP_SBULLET"},
           {"index", 3},
           {"name", "magicrune"},
           {"path", "resource/image/item_attackrune.png"}},
          {{"code", "ITEM_SHOP_BERSERK"},
           {"index", 4},
           {"name", "berserktotem"},
           {"path", "resource/image/item_berserk_totem.png"}},
          {{"code", "ITEM_SHOP_BARRIER"},
           {"index", 5},
           {"name", "barrier"},
           {"path", "resource/image/item_barrier.png"}},
          {{"code", "ITEM_SHOP_DEVILBLASS"},
           {"index", 6},
           {"name", "blassofdevil"},
           {"path", "resource/image/item_devils_bless.png"}}}},
        {"SLOT",
         {{{"code", "slot_1"}, {"index", 1}, {"name", "slot_1"}},
          {{"code", "slot_2"}, {"index", 2}, {"name", "slot_2"}}}},
        {"SLOT_USE",
         {{{"code", "slot_1_use"}, {"index", 1}, {"name", "slot_1_use"}},
          {{"code", "slot_2_use"}, {"index", 2}, {"name", "slot_2_use"}}}},
    };
    EXPECT_EQ(json(g.GAMEMODE), expected["GAMEMODE"]);
    EXPECT_EQ(json(g.VAROZ), expected["VAROZ"]);
    EXPECT_EQ(json(g.ELEMENTAL), expected["ELEMENTAL"]);
    EXPECT_EQ(json(g.ABILITY), expected["ABILITY"]);
    EXPECT_EQ(json(g.ITEM), expected["ITEM"]);
    EXPECT_EQ(json(g.SLOT), expected["SLOT"]);
    EXPECT_EQ(json(g.SLOT_USE), expected["SLOT_USE"]);
    // The records carry the whole table along, and it must be equal to the global one.
    EXPECT_EQ(defaultdata::getCharacterClass()["codeTable"], expected["VAROZ"]);
    EXPECT_EQ(defaultdata::getElemental()["codeTable"], expected["ELEMENTAL"]);
}

TEST_F(Tuning, SceneManagerSwitchesAndSaveOnSuspend) {
    SharedPreference.set("SOUND_EFFECT", "false");
    SharedPreference.set("SOUND_BGM", "true");
    // Changing a preference does not touch the globals; they take the new value when load() runs
    // again.
    lobby::scenemanager::load();
    EXPECT_FALSE(sceneGlobals().SOUND_EFFECT);
    EXPECT_TRUE(sceneGlobals().SOUND_BGM);
    // With the effect switch set to null, sound effects are on. For the music switch a text other
    // than "true", such as "yes", means off.
    SharedPreference.set("SOUND_EFFECT", nullptr);
    SharedPreference.set("SOUND_BGM", "yes");
    lobby::scenemanager::load();
    EXPECT_TRUE(sceneGlobals().SOUND_EFFECT);
    EXPECT_FALSE(sceneGlobals().SOUND_BGM);

    int emptied = 0;
    bool savedBeforeHook = false;
    lobby::scenemanager::setSpriteCacheHook([&] {
        // The cache empties first, then the store is saved.
        if (emptied++ == 0) {
            auto file = safeLoadTable(".preference");
            // Keys are written to the file in a stored form, so the search has to go through
            // storedKey() and not use "k" itself.
            savedBeforeHook = file && file->contains(SharedPreferenceStore::storedKey("k"));
        }
    });
    SharedPreference.set("k", "v");
    harness.application(platform::ApplicationEventType::Suspend);
    harness.advance(20);
    // load() has run three times by now, once in the fixture and twice above, yet one suspend
    // calls the hook once; repeated loads must not add further handlers.
    EXPECT_EQ(emptied, 1);
    EXPECT_FALSE(savedBeforeHook);
    // The store is loaded again before the read, so that the value is taken from what the suspend
    // saved.
    SharedPreference.load();
    EXPECT_EQ(SharedPreference.get("k"), "v");
    // A resume drops the cache too; an exit drops it and saves.
    harness.application(platform::ApplicationEventType::Resume);
    harness.advance(20);
    EXPECT_EQ(emptied, 2);
    harness.application(platform::ApplicationEventType::Exit);
    harness.advance(20);
    EXPECT_EQ(emptied, 3);
    // The hook refers to local variables of this test and is kept outside it, so it has to be
    // cleared before they go out of scope.
    lobby::scenemanager::setSpriteCacheHook(nullptr);
}

}  // namespace
