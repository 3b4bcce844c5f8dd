/*
 * Builds a world around a heroine of a chosen class and takes it down again in a fixed order.
 * Sheets, class records and the sound recorder are set up with the fixture; a test then calls
 * startClass, which makes the config, creates the world and lets the arrival pass. Making a config
 * also stores the class as equipped, so it has an effect beyond its return value. The catalogue
 * and the sound sink live outside the fixture, so the destructor clears them, after TearDown has
 * removed the world.
 */
#pragma once
// The real heroine in the real world: class sheets with the shipped frame counts, the class
// records of the local server's catalogue, and a view record per class.
#include <fstream>
#include <string>

#include "battle/bullet.h"
#include "battle/player.h"
#include "battle/services.h"
#include "foundation/gamedata.h"
#include "kit/heroinesheets.h"
#include "worldfixture.h"

namespace battle {

// The class records of the local server's catalogue.
inline void installHeroineClasses() {
    std::ifstream in(std::string(VAROZ_SERVER_DATA_DIR) + "/catalogue/classes.json");
    // Exceptions are off, so a missing or broken file yields a discarded value instead of a throw.
    // That is not an array, and an empty catalogue is installed.
    auto list = nlohmann::json::parse(in, nullptr, false);
    foundation::gamedata::Catalogue c;
    if (list.is_array())
        for (const auto& e : list) {
            const std::string code = e.value("code", "");
            // Records are keyed by code, so a repeated code keeps the last entry. Those without a
            // code share the empty key.
            c.versions[code] = {{"code", code},
                                {"type", e.value("type", "")},
                                {"price", 0},
                                {"data", e.value("content", nlohmann::json::object())}};
        }
    foundation::gamedata::install(c);
}

// The battle scene's records for a class ("gunner", "archer", "mage").
inline BattleConfig heroineConfig(const std::string& cls, kit::ConfigOptions options = {}) {
    // Starts from the kit's general config and overrides what differs per class; the body size,
    // waves and starting state stay the kit's.
    BattleConfig c = kit::battleConfig(options);
    PlayerSetup& p = c.player;
    const std::string sheet = "entity_varoz_" + cls;
    p.view.body.filename = sheet;
    MotionRow damage{"damage", "damage", 1};
    damage.sound = "varoz_damaged.wav";
    MotionRow die{"death", "die", 1};
    die.sound = "varoz_dead.wav";
    // The final fall reuses the frames and sound of "death" under a second motion name.
    MotionRow last = die;
    last.name = "player_death";
    p.view.body.motion = {{"attack", "attack", 1},
                          damage,
                          {"idle", "idle", 0},
                          die,
                          last,
                          {"ready", "ready", 1},
                          {"active", "active", cls == "mage" ? 0 : 1},
                          {"after", "after", 1},
                          {"resurrection", cls == "archer" ? "ready" : "idle", 1}};
    p.view.bullet.sprite.filename = "effect_bullet_none";
    p.view.bullet.sprite.motion = {"bullet", "bullet1", 1};
    p.view.bullet.x = cls == "archer" ? 70 : cls == "gunner" ? 70 : 80;
    p.view.bullet.y = cls == "archer" ? -18 : cls == "gunner" ? -5 : 10;
    p.view.light.filename = "effect_bullet_none";
    // The gunner's motion is "gunlight"; the others put the class in front, as in "archerlight".
    const std::string light = cls == "gunner" ? "gunlight" : cls + "light";
    p.view.light.motion = {"light", light, 1};
    p.view.light.motion.sound = "varoz_none_attack_" + cls + ".wav";
    p.view.light.timeScale = cls == "archer" ? 3 : cls == "gunner" ? 2 : 1.5;
    // Pose i is (i, -i, 10i), so a test can tell from the weapon which frame placed it: the third
    // pose is (2, -2, 20).
    auto poses = [](int n) {
        std::vector<WeaponView::Pose> out;
        for (int i = 0; i < n; ++i) out.push_back({double(i), double(-i), double(10 * i)});
        return out;
    };
    // Motions left out here, such as "death" and "resurrection", have no weapon poses.
    p.view.weapon.position = {{"idle", poses(4)},   {"attack", poses(2)},
                              {"damage", poses(1)}, {"ready", poses(cls == "mage" ? 7 : 6)},
                              {"active", poses(2)}, {"after", poses(2)}};
    p.view.weapon.isFront = cls != "mage";
    // This replaces the kit's stat block as a whole, so a stat needed from there must be repeated.
    // Zero mana_restore keeps mana sums exact.
    p.model = StatBlock{{"health", 500},          {"mana", 100},
                        {"mana_restore", 0},      {"skill_mana_cost", 40},
                        {"wind_mana_cost", 40},   {"knockback", 15},
                        {"knockback_chance", 30}, {"anti_knockback_chance_force", true},
                        {"attack", 100}};
    p.skill = cls == "gunner" ? "laser" : cls == "archer" ? "multishot" : "meteo";
    // A name other than "gunner" or "archer" falls through to the mage's code, as it does for the
    // skill above.
    const std::string code = "PROP_VAROZ_CLASS_" + std::string(cls == "gunner"   ? "GUNNER"
                                                               : cls == "archer" ? "ARCHER"
                                                                                 : "MAGE");
    // The preference is global, so the last config built decides the equipped class. Building
    // configs for two classes before starting a world leaves the second one equipped.
    foundation::TempPreference.set("equip", "class", code);
    return c;
}

class HeroineFixture : public WorldFixture {
  protected:
    HeroineFixture() {
        addHeroineSheets();
        installClasses();
        // The sink captures this fixture, so it must be cleared before the sound list goes.
        setSoundSink([this](const std::string& file) { sounds.push_back(file); });
    }
    // The world goes while the fixture is whole: its removal still reports to the recorders.
    void TearDown() override {
        if (world) world->remove();
        world.reset();
    }
    ~HeroineFixture() override {
        setSoundSink(nullptr);
        foundation::gamedata::install({});
    }

    void addHeroineSheets() { kit::addHeroineSheets(harness, folder); }

    static void installClasses() { installHeroineClasses(); }
    static BattleConfig config(const std::string& cls, kit::ConfigOptions options = {}) {
        return heroineConfig(cls, options);
    }

    std::shared_ptr<World> startHeroine(BattleConfig config) {
        // A delegate already set in the config is overwritten, so the scene recorder hears the
        // world in every test that starts here.
        config.delegate = scene.delegate();
        WorldOptions options;
        options.bossDirector = director;
        // The world's own default heroine.
        options.catalogue = [this](const std::string& code) -> std::optional<nlohmann::json> {
            // An unknown code gives an empty optional, not an empty record.
            auto it = catalogue.find(code);
            if (it == catalogue.end()) return std::nullopt;
            return it->second;
        };
        world = World::create(std::move(config), options);
        return world;
    }
    std::shared_ptr<World> startClass(const std::string& cls, kit::ConfigOptions options = {}) {
        startHeroine(config(cls, options));
        harness.advance(600);  // past the arrival barrier
        return world;
    }
    // Needs a started world. The result is null when there is no player or it is not a
    // PlayerActor.
    std::shared_ptr<PlayerActor> her() const {
        return std::dynamic_pointer_cast<PlayerActor>(world->player());
    }
    // An enemy standing still at (x, y).
    std::shared_ptr<Actor> zombieAt(double x, double y) {
        // Summoning may yield null, which is passed on. Clearing the chase target keeps the enemy
        // at the given x for shots to be measured against.
        auto z = world->summonBasic(&kit::TestZombie::classData(), x, y);
        if (z) z->setChase({});
        return z;
    }
    int sound(const std::string& file) const {
        return static_cast<int>(std::count(sounds.begin(), sounds.end(), file));
    }
    std::vector<std::string> sounds;
};

}  // namespace battle
