/*
 * Tests the battle scene from its data to its ending. A fixture installs a catalogue and
 * preferences; tests then either inspect what buildConfig and hudData make of them, or start the
 * scene with create and feed it events through notify. create takes a delegate through which the
 * scene reports to its owner, and the fixture logs those reports with their time and sender.
 * remove ends the scene without a report, may be called twice, and is called before the next
 * create.
 */
#include "play/battleground.h"

#include <gtest/gtest.h>

#include <cmath>

#include "battle/services.h"
#include "battle/spritecache.h"
#include "foundation/datamanager.h"
#include "foundation/random.h"
#include "platform/alert.h"
#include "platform/testing/harness.h"
#include "play/playfixture.h"

namespace play::battleground {
namespace {

using foundation::TempPreference;
using nlohmann::json;

// The scene, preferences, installed catalogue, sound sink and sprite cache are reached through
// free functions and shared objects, so each test sets them to known values and does not rely on
// what ran before.
class SceneTest : public ::testing::Test {
  public:
    SceneTest() {
        battle::SpriteCache::reset();
        foundation::seedRandom(3);
        TempPreference.clearAll();
        testing::installCodeTables();
        catalogue = testing::sceneCatalogue("STAGE_ZOMBIEHILL_01");
        foundation::gamedata::install(catalogue);
        TempPreference.set("game", "stage", "STAGE_ZOMBIEHILL_01");
        TempPreference.set("equip", "class", "PROP_VAROZ_CLASS_GUNNER");
        // The sink keeps a pointer to the fixture, so the destructor has to replace it before the
        // sounds list goes away.
        battle::setSoundSink([this](const std::string& f) { sounds.push_back(f); });
    }
    ~SceneTest() override {
        // Ends a scene that a test left running while the harness still exists; the members are
        // destroyed only after this body.
        remove();
        battle::setSoundSink({});
        battle::SpriteCache::reset();
    }
    // Re-installs the catalogue after a change to one of its records.
    void setRaw(const std::string& code, const json& raw) {
        catalogue.versions[code]["data"]["raw"] = raw;
        foundation::gamedata::install(catalogue);
    }
    foundation::Delegate recorder() {
        return foundation::Delegate([this](foundation::NotifyEvent& e) {
            // Name and phase are joined by a space, as in "battleground gameend". The entry holds
            // a strong pointer to the sender, so it can be compared later.
            reports.push_back({e.name + " " + e.phase, harness.now(), e.target});
        });
    }
    battle::BattleConfig config() {
        // buildConfig gives either a config or a fault. A fault marks the test failed, and the
        // default config lets the remaining checks run without reading a missing value.
        auto built = buildConfig();
        EXPECT_TRUE(built.config) << built.fault;
        return built.config.value_or(battle::BattleConfig{});
    }
    battle::WorldFields worldEvent;
    // Sends the scene an event as if the world had raised it, so a test can reach the ending or a
    // pause without playing up to it. Call it after create, when there is a world to name as
    // target.
    void fromWorld(const std::string& phase) {
        foundation::NotifyEvent e;
        e.name = "world";
        e.phase = phase;
        e.target = world();
        notify(e);
    }

    struct Report {
        std::string what;
        std::int64_t at;
        std::shared_ptr<foundation::EventTarget> target;
    };
    platform::testing::Harness harness;
    foundation::gamedata::Catalogue catalogue;
    std::vector<Report> reports;
    std::vector<std::string> sounds;
};

TEST_F(SceneTest, ShotAndViewByClassElementalAndLevel) {
    struct Case {
        const char* cls;
        const char* elemental;
        const char* level;  // null: unset
        const char* bulletFile;
        const char* bulletSeq;
        const char* lightSeq;
        const char* sound;
        double timeScale;
        const char* spark;
        const char* skill;
        double x, y;
        bool front;
    };
    // The elemental shows in the bullet file, attack sound and spark, the class in the light,
    // skill and bullet position, and the level in the bullet sequence, with an unset level treated
    // as 1.
    const Case cases[] = {
        {"GUNNER", "PROP_VAROZ_FIRE", "20", "effect_bullet_fire", "bullet20", "gunlight",
         "varoz_fire_attack_gunner.wav", 2, "firedamage", "laser", 70, -5, true},
        {"ARCHER", "NONE", nullptr, "effect_bullet_none", "bullet1", "archerlight",
         "varoz_none_attack_archer.wav", 3, "nonedamage", "multishot", 70, -18, true},
        {"MAGE", "PROP_VAROZ_ICE", "7", "effect_bullet_ice", "bullet7", "magelight",
         "varoz_ice_attack_mage.wav", 1.5, "icedamage", "meteo", 80, 10, false},
    };
    for (const auto& c : cases) {
        TempPreference.set("equip", "class", std::string("PROP_VAROZ_CLASS_") + c.cls);
        TempPreference.set("equip", "elemental", c.elemental);
        if (c.level)
            TempPreference.set("shop", "PROP_VAROZ_LV", c.level);
        else
            TempPreference.set("shop", "PROP_VAROZ_LV", nullptr);
        const auto p = config().player;
        EXPECT_EQ(p.view.bullet.sprite.filename, c.bulletFile) << c.cls;
        EXPECT_EQ(p.view.bullet.sprite.motion.sequence, c.bulletSeq) << c.cls;
        EXPECT_EQ(p.view.light.filename, c.bulletFile) << c.cls;
        EXPECT_EQ(p.view.light.motion.sequence, c.lightSeq) << c.cls;
        EXPECT_EQ(p.view.light.motion.sound, c.sound) << c.cls;
        EXPECT_EQ(p.view.light.timeScale, c.timeScale) << c.cls;
        ASSERT_TRUE(p.state.effect);
        EXPECT_EQ(p.state.effect->filename, "effect_elemental_damage");
        EXPECT_EQ(p.state.effect->motion.sequence, c.spark) << c.cls;
        // The hit sound stays the same for all three elementals, unlike the attack sound.
        EXPECT_EQ(p.state.effect->sound, "varoz_none_hit.wav");
        EXPECT_EQ(p.skill, c.skill) << c.cls;
        EXPECT_EQ(p.view.bullet.x, c.x) << c.cls;
        EXPECT_EQ(p.view.bullet.y, c.y) << c.cls;
        EXPECT_EQ(p.view.weapon.isFront, c.front) << c.cls;
        EXPECT_EQ(p.state.count, 1);
        EXPECT_EQ(p.state.capacity, 1);
        EXPECT_EQ(p.state.splash, true);
        EXPECT_EQ(p.view.body.filename, "entity_varoz_" + testing::lower(c.cls));
    }
    // The mage's endless active motion and her resurrection on the idle sequence.
    const auto motions = config().player.view.body.motion;
    for (const auto& m : motions) {
        if (m.name == "active") EXPECT_EQ(m.loop, 0);
        if (m.name == "resurrection") EXPECT_EQ(m.sequence, "idle");
    }
    EXPECT_EQ(attackSound("PROP_VAROZ_LIGHTNING", "PROP_VAROZ_CLASS_MAGE"),
              "varoz_lightning_attack_mage.wav");
}

TEST_F(SceneTest, HeroineModelFromTheClassItem) {
    TempPreference.set("shop", "PROP_VAROZ_LV", "20");
    const auto m = config().player.model;
    EXPECT_EQ(m.number("health"), 500);
    EXPECT_EQ(m.number("health_restore"), 0);
    EXPECT_EQ(m.number("mana"), 100);
    EXPECT_EQ(m.number("wind_mana_cost"), 40);
    EXPECT_EQ(m.number("knockback"), 15);
    EXPECT_EQ(m.number("knockback_chance"), 30);
    EXPECT_EQ(m.number("attack"), 10 + 11024);
    EXPECT_FALSE(m.contains("mana_restore"));

    // A number given by the class item is taken over, here mana 120; text that is no number, here
    // "x", falls back to the 40 seen above.
    setRaw("PROP_VAROZ_CLASS_GUNNER",
           {{"model", {{"health", "300"}, {"mana", "120"}, {"wind_mana_cost", "x"}}}});
    const auto n = config().player.model;
    EXPECT_EQ(n.number("mana"), 120);
    EXPECT_EQ(n.number("wind_mana_cost"), 40);
}

TEST_F(SceneTest, WeaponImage) {
    // Broken JSON is handled like no weapon at all: both give the basic rifle picture.
    TempPreference.set("equip", "weapon", "{");
    EXPECT_EQ(config().player.view.weapon.image, "resource/image/weapon_basic_rifle_lv0.png");
    TempPreference.set("equip", "weapon", nullptr);
    EXPECT_EQ(config().player.view.weapon.image, "resource/image/weapon_basic_rifle_lv0.png");
}

TEST_F(SceneTest, WeaponThatSummarisesGivesItsPicture) {
    catalogue = testing::serverCatalogue();
    foundation::gamedata::install(catalogue);
    const json weapon = {
        {"itemCode", "WEAPON_RIFLE_01"}, {"type1", "WEAPON"},       {"type2", "rifle"},
        {"damage_value", 600},           {"socket", json::array()}, {"color", {1, 2, 3}}};
    // The summary is fetched separately, so the scene is compared with getWeaponInfo's own answer.
    // Two empty paths would agree without proving anything, hence the assert.
    auto info = foundation::DataManager::getWeaponInfo(weapon);
    ASSERT_TRUE(info);
    ASSERT_FALSE(info->itemPath_basic.empty());
    TempPreference.set("equip", "weapon", weapon.dump());
    EXPECT_EQ(config().player.view.weapon.image, info->itemPath_basic);
}

TEST_F(SceneTest, WorldKeepsTheCoinTableSharedAndTurnsNightOnWave14) {
    json s = testing::stageRaw();
    s["wave"]["capacity"] = json::array();
    s["wave"]["rows"] = json::array();
    // Fifteen waves with a capacity of one and a short wave time let wave 14 come within the loop
    // below, with one wave still to follow.
    for (int w = 0; w < 15; ++w) {
        s["wave"]["capacity"].push_back("1");
        s["wave"]["rows"].push_back({"1"});
    }
    s["data"]["wave_time"] = "1";
    setRaw("STAGE_ZOMBIEHILL_01", s);
    create(recorder());
    auto& design = world()->wave().design;
    design.bossRandomPercent = 0;
    ASSERT_TRUE(design.gain_gold);
    // Both names must lead to one shared table, not to equal copies: the write through gain_gold
    // below has to show up on the indemnity side.
    EXPECT_EQ(design.gain_gold, design.indemnityInfo.gold.percent_list);
    design.gain_gold->byType["normal"] = {100, 0, 0, 0};
    EXPECT_EQ(design.indemnityInfo.gold.percent_list->byType["normal"],
              (std::vector<double>{100, 0, 0, 0}));

    EXPECT_EQ(harness.findAll("background_image").size(), 1u);
    // Steps single frames and stops once wave 14 is reached, after at most 3600 frames, about a
    // minute at 60 a second, so a stuck wave fails the test instead of hanging it.
    ASSERT_TRUE([&] {
        for (int i = 0; i < 60 * 60 && world()->wave().wave_count < 14; ++i) harness.step();
        return world()->wave().wave_count >= 14;
    }());
    // One more frame lets the night picture appear; it joins the day picture instead of replacing
    // it, so the count goes from 1 to 2.
    harness.step();
    EXPECT_EQ(harness.findAll("background_image").size(), 2u);
    EXPECT_TRUE(reports.empty());
}

TEST_F(SceneTest, HudRecord) {
    struct Slots {
        const char* extra;  // PROP_USER_ITEMSLOT, null: unset
        const char* slot1;
        std::vector<std::optional<std::string>> want;
    };
    // One slot is there without any purchase and PROP_USER_ITEMSLOT adds to it: 1 gives two. The
    // huge number also gives two, so the count is capped. A slot that is unset or names an unknown
    // item stays in the list without a picture.
    const Slots cases[] = {
        {"1", "ITEM_SHOP_BLOOD50", {"resource/image/item_hp_potion.png", std::nullopt}},
        {nullptr, "ITEM_SHOP_BLOOD50", {"resource/image/item_hp_potion.png"}},
        {nullptr, "NO_SUCH_ITEM", {std::nullopt}},
        {"1000000000", nullptr, {std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        if (c.extra)
            TempPreference.set("shop", "PROP_USER_ITEMSLOT", c.extra);
        else
            TempPreference.set("shop", "PROP_USER_ITEMSLOT", nullptr);
        if (c.slot1)
            TempPreference.set("shop", "slot_1", c.slot1);
        else
            TempPreference.set("shop", "slot_1", nullptr);
        EXPECT_EQ(hudData().slot, c.want) << (c.extra ? c.extra : "unset");
    }

    TempPreference.set("equip", "elemental", "PROP_VAROZ_FIRE");
    TempPreference.set("equip", "ability", "PROP_VAROZ_BERSERK");
    TempPreference.set("shop", "PROP_VAROZ_LV", "20");
    auto hud = hudData();
    EXPECT_EQ(hud.elements["portrait"].img, "resource/image/ico_class_gunner.png");
    EXPECT_EQ(hud.elements["elemental"].img, "resource/image/ico_fire.png");
    EXPECT_EQ(hud.elements["ability"].img, "resource/image/ico_berserk.png");
    EXPECT_EQ(hud.elements["level"].string, "Lv.20");
    EXPECT_EQ(hud.elements["reward_1"].img, "resource/image/btn_box_1_none.png");
    EXPECT_EQ(hud.elements["reward_2"].img, "resource/image/btn_box_2_none.png");
    for (const char* name :
         {"hp", "sp", "score", "pause", "gold", "wave_back", "pause_rect", "wave", "wave_clock"})
        EXPECT_TRUE(hud.elements.count(name)) << name;

    TempPreference.set("equip", "elemental", "NONE");
    TempPreference.set("equip", "ability", "NONE");
    hud = hudData();
    EXPECT_FALSE(hud.elements["elemental"].img);
    EXPECT_FALSE(hud.elements["ability"].img);
}

TEST_F(SceneTest, BackgroundByStage) {
    struct Case {
        const char* stage;
        const char* day;
        const char* night;
    };
    // The stage number is not the picture number: 05 uses bg4. A stage without a number takes the
    // plain bg by day and bg1_night by night.
    for (const Case& c : {Case{"STAGE_ZOMBIEHILL_01", "bg1", "bg1_night"},
                          Case{"STAGE_ZOMBIEHILL_03", "bg3", "bg3_night"},
                          Case{"STAGE_ZOMBIEHILL_05", "bg4", "bg4_night"},
                          Case{"STAGE_SPECIAL", "bg", "bg1_night"}}) {
        catalogue = testing::sceneCatalogue(c.stage);
        foundation::gamedata::install(catalogue);
        TempPreference.set("game", "stage", c.stage);
        const auto cfg = config();
        EXPECT_EQ(cfg.background.day, std::string("resource/image/") + c.day + ".png");
        EXPECT_EQ(cfg.background.night, std::string("resource/image/") + c.night + ".png");
        // The keys are wave numbers and the values say whether the sun is up: bright from wave 1,
        // dark from wave 14.
        if (std::string(c.stage) == "STAGE_SPECIAL")
            EXPECT_EQ(cfg.wave.sun, (std::map<int, bool>{{1, true}, {14, false}}));
    }
}

TEST_F(SceneTest, CreateAndRemove) {
    create(recorder());
    EXPECT_TRUE(IS_RUNNING);
    ASSERT_TRUE(world());
    EXPECT_TRUE(world()->alive());
    EXPECT_TRUE(world()->ui());
    harness.advance(1200);
    EXPECT_FALSE(world()->enemyGroup().empty());
    remove();
    EXPECT_FALSE(IS_RUNNING);
    // world() still returns the ended world after remove, so it can be asked whether it is alive.
    EXPECT_FALSE(world()->alive());
    remove();
    EXPECT_FALSE(IS_RUNNING);
    EXPECT_TRUE(reports.empty());
}

TEST_F(SceneTest, BannerThenGameEnd) {
    for (bool cleared : {true, false}) {
        reports.clear();
        sounds.clear();
        // The stored reward decides the ending: with one the stage counts as cleared, without one
        // as game over.
        if (cleared)
            TempPreference.set("game", "gain_reward", "GAMBLE_BOX_1");
        else
            TempPreference.set("game", "gain_reward", nullptr);
        create(recorder());
        harness.advance(100);
        const std::string kind = cleared ? "stageclear" : "gameover";
        const auto t0 = harness.now();
        fromWorld("gameend");
        auto banner = harness.find("banner");
        ASSERT_TRUE(banner);
        auto image = harness.find("img_text_" + kind);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), 266);
        EXPECT_EQ(image->height(), 145);
        EXPECT_EQ(banner->x, -120);
        EXPECT_EQ(banner->y, 160);
        EXPECT_EQ(sounds.back(), "resource/sound/" + kind + ".wav");
        // The slide from -120 to 240 has to be finished within these 210 ms, since the position is
        // compared exactly.
        harness.advance(210);
        EXPECT_EQ(banner->x, 240);
        harness.advance(1000);
        ASSERT_EQ(reports.size(), 1u) << kind;
        EXPECT_EQ(reports[0].what, "battleground gameend");
        EXPECT_EQ(reports[0].target, scene());
        EXPECT_GE(reports[0].at - t0, 1200);
        // The report is due 1200 ms after the event, and two frames of about 17 ms are allowed on
        // top. The waits of 210 and 1000 ms just cover it.
        EXPECT_LE(reports[0].at - t0, 1200 + 34);
        EXPECT_FALSE(harness.find("banner"));
        remove();
    }
}

TEST_F(SceneTest, RemovedDuringTheBannerSendsNothing) {
    create(recorder());
    harness.advance(100);
    fromWorld("gameend");
    // 500 ms is well inside the 1200 ms of the banner, so the report is still pending when the
    // scene goes. It has to be dropped with the scene, or the owner would hear from a battle it
    // has already ended.
    harness.advance(500);
    remove();
    harness.advance(2000);
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(harness.find("banner"));
}

TEST_F(SceneTest, PauseIsRelayedOtherWorldEventsAreNot) {
    create(recorder());
    // These phases stay inside the scene. A pause is passed on under the scene's own name, so the
    // owner sees battleground as the source and not world.
    for (const char* phase : {"load", "waveTime", "check_wave", "wave", "indemnity", "item"})
        fromWorld(phase);
    EXPECT_TRUE(reports.empty());
    fromWorld("pause");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].what, "battleground pause");
}

// Is both an event target and a Screen, because the scene receives it as the target of an event
// and closes it by calling remove, which is counted here.
struct PauseScreen : foundation::EventTarget, Screen {
    void remove() override { ++removed; }
    int removed = 0;
};

TEST_F(SceneTest, ResumeAndGiveUpFromThePauseScreen) {
    create(recorder());
    harness.advance(1100);
    world()->pause();
    auto screen = std::make_shared<PauseScreen>();
    foundation::NotifyEvent resume;
    resume.name = "scenemanager";
    resume.phase = "resume";
    resume.target = screen;
    notify(resume);
    EXPECT_TRUE(world()->isRun());
    EXPECT_EQ(screen->removed, 1);

    // Kept in its own pointer so this world can still be asked after giving up, whatever world()
    // returns then.
    auto w = world();
    foundation::NotifyEvent giveup = resume;
    giveup.phase = "giveup";
    notify(giveup);
    EXPECT_FALSE(IS_RUNNING);
    EXPECT_FALSE(w->alive());
    EXPECT_EQ(screen->removed, 2);
    // Five minutes is far beyond the banner time, so a late ending would show up as a report.
    harness.advance(300000);
    EXPECT_TRUE(reports.empty());
}

TEST_F(SceneTest, RefusesBadCatalogueData) {
    struct Case {
        const char* what;
        std::function<void(SceneTest&)> change;
        std::string fault;  // empty: the battle starts
    };
    const std::vector<Case> cases{
        {"unknown class",
         [](SceneTest&) { TempPreference.set("equip", "class", "PROP_VAROZ_CLASS_BARD"); },
         "equip class"},
        {"unset class", [](SceneTest&) { TempPreference.set("equip", "class", nullptr); },
         "equip class"},
        {"no class model",
         [](SceneTest& t) { t.setRaw("PROP_VAROZ_CLASS_GUNNER", json::object()); },
         "PROP_VAROZ_CLASS_GUNNER raw.model"},
        {"missing stage item",
         [](SceneTest&) { TempPreference.set("game", "stage", "STAGE_ZOMBIEHILL_02"); },
         "STAGE_ZOMBIEHILL_02 item"},
        {"weight abc",
         [](SceneTest& t) {
             json s = testing::stageRaw();
             s["wave"]["rows"][0][1] = "abc";
             t.setRaw("STAGE_ZOMBIEHILL_01", s);
         },
         "STAGE_ZOMBIEHILL_01 raw.wave.rows"},
        {"health 0",
         [](SceneTest& t) {
             json s = testing::stageRaw();
             s["data"]["health"] = "0";
             t.setRaw("STAGE_ZOMBIEHILL_01", s);
         },
         "STAGE_ZOMBIEHILL_01 raw.data.health"},
        {"one reward",
         [](SceneTest& t) {
             json s = testing::stageRaw();
             s["reward"] = {"GAMBLE_BOX_1"};
             t.setRaw("STAGE_ZOMBIEHILL_01", s);
         },
         "STAGE_ZOMBIEHILL_01 raw.reward"},
        {"no row 1",
         [](SceneTest& t) {
             json s = testing::stageRaw();
             // A string paired with a value becomes a JSON object, so rows is keyed by row number
             // here and has "3" but no "1".
             s["wave"]["rows"] = {{"3", {"1"}}};
             t.setRaw("STAGE_ZOMBIEHILL_01", s);
         },
         "STAGE_ZOMBIEHILL_01 raw.wave.rows"},
        {"no monster_limit",
         [](SceneTest& t) {
             // This value is optional, like the class's mana in the next case: the battle starts
             // without it.
             json y = testing::systemRaw();
             y.erase("monster_limit");
             t.setRaw("SYSTEM_CONTROL", y);
         },
         ""},
        {"no class mana",
         [](SceneTest& t) {
             t.setRaw("PROP_VAROZ_CLASS_GUNNER", {{"model", {{"health", "500"}}}});
         },
         ""},
    };
    for (const auto& c : cases) {
        reports.clear();
        // Set up anew for each case, since the one before changed the catalogue or a preference
        // and its fault would hide the next.
        catalogue = testing::sceneCatalogue("STAGE_ZOMBIEHILL_01");
        foundation::gamedata::install(catalogue);
        TempPreference.set("game", "stage", "STAGE_ZOMBIEHILL_01");
        TempPreference.set("equip", "class", "PROP_VAROZ_CLASS_GUNNER");
        c.change(*this);
        create(recorder());
        auto& alerts = platform::Alerts::current();
        if (c.fault.empty()) {
            EXPECT_TRUE(IS_RUNNING) << c.what;
            EXPECT_TRUE(alerts.openAlerts().empty()) << c.what;
            remove();
            continue;
        }
        EXPECT_FALSE(IS_RUNNING) << c.what;
        // An earlier case may leave an ended world behind, so a world that is not alive is as good
        // as none.
        EXPECT_TRUE(!world() || !world()->alive()) << c.what;
        const auto open = alerts.openAlerts();
        ASSERT_EQ(open.size(), 1u) << c.what;
        EXPECT_EQ(open[0].title, "Error");
        EXPECT_EQ(open[0].message, "cannot start the battle: " + c.fault) << c.what;
        EXPECT_EQ(open[0].buttons, std::vector<std::string>{"OK"});
        // Nothing is reported while the alert is open. The owner hears of the error only after
        // button 1, the OK, has been answered.
        EXPECT_TRUE(reports.empty());
        alerts.answer(1);
        harness.advance(50);
        ASSERT_EQ(reports.size(), 1u) << c.what;
        EXPECT_EQ(reports[0].what, "battleground error");
        EXPECT_EQ(reports[0].target, scene());
        remove();
    }
}

}  // namespace
}  // namespace play::battleground
