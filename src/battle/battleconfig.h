#pragma once
// The records the battle scene builds for one battle: the stage's wave design, the heroine's
// set-up and view, and the HUD's element overrides. Numbers are numbers; a field the scene may
// leave out is optional and read with its default where it is used.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "battle/actionsprite.h"
#include "battle/actor.h"
#include "battle/model.h"

namespace battle {

class UiManager;
struct BuffParams;
using BuffFn = std::function<void(BuffParams&)>;

// Coin weights by drop type ("normal", "gold", "goldking"): weights by coin position, where a
// position beyond the coin names means no coin.
struct CoinWeights {
    std::map<std::string, std::vector<double>> byType;
};

struct IndemnityInfo {
    std::vector<std::string> name_list{"gold", "items"};
    std::vector<double> percent_list{98, 2};
    struct Gold {
        std::vector<std::string> name_list{"gold", "silver", "bronze"};
        std::vector<double> amount_list{100, 10, 1};
        std::shared_ptr<CoinWeights> percent_list;  // the wave design's `gain_gold`
    } gold;
    struct Items {
        std::vector<std::string> code_list;
        std::vector<double> percent_list;
    } items;
};

struct RandomWaveKind {
    std::optional<int> countMax;
    std::vector<const ClassData*> summon;
};

struct WaveDesign {
    // One list of enemy classes per wave; the last (empty) list is the boss wave.
    std::vector<std::vector<const ClassData*>> summon;
    std::map<int, bool> sun;  // wave -> day (true) or night (false)
    IndemnityInfo indemnityInfo;
    std::shared_ptr<CoinWeights> gain_gold;
    double wave_init_time = 1000;
    std::optional<double> wave_end_time;
    std::optional<double> game_end_time;
    std::optional<double> game_combo_tick, game_hit_tick, combo_bonus_limit;
    std::optional<double> changeGoldPercent, bossRandomPercent;
    std::optional<double> combo_each_bonus, kill_each_bonus, combo_max_bonus, super_bomb_gap;
    std::optional<double> health;  // factor on every spawned enemy's health; 1 when absent
    double game_varoz_limit_yMin = 80;
    double game_varoz_limit_yMax = 260;
    double game_boss_spawn_time = 0;
    double game_boss_time_start = 0;
    double game_boss_time_end = 0;
    std::optional<int> bossCountMax;  // 1 when absent
    int bossRandomCountMax = 1;
    std::vector<std::string> bossLast, bossRandom;
    std::optional<double> bossRandomStartWaveNum;  // half the lists: a fraction when odd
    std::map<int, int> randomWaveList;             // wave -> kind
    std::map<int, RandomWaveKind> randomWaveInfo;  // kind -> record
    nlohmann::json skill_wind;

    // A deep copy whose coin table is new but still one table under both of its names.
    WaveDesign clone() const;
};

struct BulletView {
    EffectData sprite;
    double x = 0, y = 0;
};

struct WeaponView {
    std::string image;                                // a resource path or an "http://" address
    std::shared_ptr<platform::DisplayObject> object;  // the loaded picture, set at load
    double xReference = 0, yReference = 0;
    double scale = 1;
    bool isFront = true;
    struct Pose {
        double x = 0, y = 0, rotation = 0;
    };
    std::map<std::string, std::vector<Pose>> position;
};

struct PlayerViewData {
    SpriteData body;
    BulletView bullet;
    EffectData light;
    WeaponView weapon;
};

struct PlayerSetup {
    PlayerViewData view;
    StatBlock model;
    ActorState state;  // camp and type are set by the world
    std::optional<std::string> skill;
    std::optional<std::string> bullet;
    std::optional<std::string> elemental;
};

// An element's overrides of the HUD's defaults.
struct HudElementSpec {
    std::optional<std::string> img, string, type, name;
    std::optional<double> x, y, w, h, index, alpha, size;
    std::optional<std::string> align;  // "center" for centred elements
};

struct HudData {
    std::map<std::string, HudElementSpec> elements;
    std::optional<std::vector<std::optional<std::string>>> slot;  // image per slot, if any
};

// An equipped elemental or ability the scene chose itself.
struct EquipChoice {
    std::string code;
    BuffFn actionFunction;
};

struct BattleConfig {
    struct Background {
        std::string day, night;
    } background;
    WaveDesign wave;
    PlayerSetup player;
    std::shared_ptr<UiManager> ui;
    std::optional<EquipChoice> elemental, ability;
    foundation::Delegate delegate;
};

}  // namespace battle
