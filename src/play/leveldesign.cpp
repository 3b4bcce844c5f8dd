/*
 * Builds the design of a battle stage from two catalogue records, the stage's own and the
 * system-wide one, plus fixed tables for bosses and random waves. `levelDesign` reads all the
 * fields through a `Reader`, which notes the first bad one, and returns just a fault text if there
 * is one. After that it draws the monsters of each wave by weight, copies the times, bonuses and
 * drop chances, and picks the waves that get a random extra. The draws use the random generator,
 * so two calls for one stage can differ.
 */
#include "play/leveldesign.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <map>
#include <vector>

#include "enemies/actorclasses.h"
#include "foundation/addedstring.h"
#include "foundation/addedtable.h"
#include "foundation/datamanager.h"
#include "foundation/preference.h"
#include "foundation/random.h"
#include "foundation/sceneglobals.h"

namespace play::battleground {

namespace {

using nlohmann::json;

// Column k of a row weighs class k; the skull zombie has two columns, of which the tenth wins.
constexpr std::array<std::string_view, 9> kColumns{
    "zombiestandard",      "zombiestandardelite", "zombiemushroom",
    "zombiemushroomelite", "zombierabbit",        "zombierabbitelite",
    "zombieturtle",        "zombieturtleelite",   "zombieskull"};

struct Stage {
    std::map<int, bool> sun;
    // One-based numbers of entries in `kRandomKinds`, the same keys that `randomWaveInfo` uses.
    // Empty means that the stage gets no random waves.
    std::vector<int> randomKinds;
    std::vector<std::string> bossLast, bossRandom;
};

Stage stageTable(int index) {
    const std::vector<std::string> fourGold{"ZombieRabbitRichKing", "ZombieMushroomGoldGasKing",
                                            "ZombieTurtleGoldPigKing", "ZombieSkullKing"};
    switch (index) {
        case 1:
            return {{{1, true}, {14, false}},
                    {1, 2},
                    {"ZombieStandardKing", "ZombieRabbitBullKing"},
                    {"ZombieRabbitRichKing"}};
        case 2:
            return {{{1, true}, {10, false}},
                    {1, 2, 3},
                    {"ZombieMushroomGasKing", "ZombieRabbitBullKing", "ZombieStandardKing"},
                    {"ZombieRabbitRichKing", "ZombieTurtleGoldPigKing", "ZombieSkullKing"}};
        case 3:
            return {{{1, true}, {6, false}},
                    {1, 2, 3, 4},
                    {"ZombieTurtleSobukKing", "ZombieMushroomGasKing"},
                    fourGold};
        case 4:
        case 5:
        case 6:
            return {{{1, true}, {2, false}}, {1, 2, 3, 4}, {"ZombieGroundKing"}, fourGold};
        // An index outside 1 to 6 gives empty tables, so the design has no bosses and no random
        // waves.
        default:
            return {};
    }
}

// The largest count for a kind of random wave, and the two classes it summons.
struct RandomKind {
    int countMax;
    std::string_view normal, elite;
};
constexpr std::array<RandomKind, 4> kRandomKinds{
    RandomKind{30, "zombiestandard", "zombiestandardelite"},
    RandomKind{20, "zombiemushroom", "zombiemushroomelite"},
    RandomKind{20, "zombierabbit", "zombierabbitelite"},
    RandomKind{20, "zombieturtle", "zombieturtleelite"}};

// Paired by position with the five numbers of the stage's `item` field, so order and length must
// stay in step with it.
const std::array<std::string, 5> kDropItems{"ITEM_SHOP_BLOOD50", "ITEM_SHOP_SBULLET",
                                            "ITEM_SHOP_BERSERK", "ITEM_SHOP_BARRIER",
                                            "ITEM_SHOP_HGRANADE"};

// Reads a record's fields and remembers the first one that is missing or not numeric.
class Reader {
  public:
    // Holds the record by reference, so the record must outlive the reader.
    Reader(std::string code, const json& raw) : code_(std::move(code)), raw_(raw) {}

    // Splits the path at its dots and goes down one object for each key. For "wave.rows" it takes
    // "wave", continues at 5, takes "rows", and stops as 10 is past the length of 9. Null means
    // that a key is missing or a parent is not an object.
    const json* at(const std::string& path) const {
        const json* node = &raw_;
        std::size_t start = 0;
        while (start <= path.size()) {
            const std::size_t dot = std::min(path.find('.', start), path.size());
            const std::string key = path.substr(start, dot - start);
            if (!node->is_object()) return nullptr;
            auto it = node->find(key);
            if (it == node->end()) return nullptr;
            node = &*it;
            start = dot + 1;
        }
        return node;
    }
    // A missing, non-numeric or infinite value is noted as a fault and read as 0, so reading can
    // go on. Callers must check `fault` before they use the numbers.
    double number(const std::string& path) {
        const json* v = at(path);
        auto n = v ? foundation::readNumberValue(*v) : std::nullopt;
        if (!n || !std::isfinite(*n)) fail(path);
        return n.value_or(0);
    }
    // Absent reads as 0; present but not numeric is a fault.
    double numberOrZero(const std::string& path) {
        const json* v = at(path);
        // An explicit null counts as absent.
        if (!v || v->is_null()) return 0;
        return number(path);
    }
    // Needs at least n entries and ignores further ones. It returns n values even after a fault,
    // so callers can index the result.
    std::vector<double> numbers(const std::string& path, std::size_t n) {
        const json* v = at(path);
        std::vector<double> out;
        if (!v || !v->is_array() || v->size() < n) {
            fail(path);
            return std::vector<double>(n, 0);
        }
        for (std::size_t i = 0; i < n; ++i) {
            auto x = foundation::readNumberValue((*v)[i]);
            if (!x || !std::isfinite(*x)) fail(path);
            out.push_back(x.value_or(0));
        }
        return out;
    }
    void fail(const std::string& field) {
        // Just the first fault is kept, as in "SYSTEM_CONTROL raw.combo_time".
        if (fault_.empty()) fault_ = code_ + " raw." + field;
    }
    const std::string& fault() const { return fault_; }

  private:
    std::string code_;
    const json& raw_;
    std::string fault_;
};

// Rows by wave number from a list (null marks a gap) or an object keyed by wave numbers.
std::map<int, std::vector<double>> readRows(Reader& r) {
    std::map<int, std::vector<double>> rows;
    const json* v = r.at("wave.rows");
    if (!v || !(v->is_array() || v->is_object())) {
        r.fail("wave.rows");
        return rows;
    }
    auto readRow = [&](int wave, const json& row) {
        if (row.is_null()) return;
        if (!row.is_array()) {
            r.fail("wave.rows");
            return;
        }
        // A short row is padded with zeros up to ten weights, and columns past the tenth are
        // ignored.
        std::vector<double> weights(10, 0);
        for (std::size_t c = 0; c < row.size() && c < 10; ++c) {
            auto w = foundation::readNumberValue(row[c]);
            if (!w || !std::isfinite(*w)) r.fail("wave.rows");
            weights[c] = w.value_or(0);
        }
        rows[wave] = std::move(weights);
    };
    if (v->is_array()) {
        // List position 0 is wave 1.
        for (std::size_t i = 0; i < v->size(); ++i) readRow(static_cast<int>(i) + 1, (*v)[i]);
    } else {
        for (auto it = v->begin(); it != v->end(); ++it) {
            auto key = foundation::readNumber(it.key());
            // Keys must be whole numbers from 1 to 100000: "3" is taken, while "0" and "2.5" are
            // faults. The upper bound matters because a wave list is later built for each number
            // up to the largest key.
            if (!key || *key < 1 || *key != std::floor(*key) || *key > 100000) {
                r.fail("wave.rows");
                continue;
            }
            readRow(static_cast<int>(*key), it.value());
        }
    }
    // Wave 1 must have a row of its own. Gaps copy the row before them, and without a first row
    // there would be nothing to copy and an empty row would be indexed.
    if (!rows.count(1)) r.fail("wave.rows");
    return rows;
}

}  // namespace

// Looks a class up by its name in lower case, so "ZombieSkullKing" and "zombieskullking" find the
// same one. The result can be null, and the callers here test for it. The cast to unsigned char is
// needed because `tolower` is undefined for negative values.
const battle::ClassData* requireActor(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return enemies::actorClass(lower);
}

LevelDesign levelDesign(int stageIndex, const std::optional<foundation::CatalogueItem>& stage,
                        const std::optional<foundation::CatalogueItem>& system,
                        const std::string& stageCode) {
    LevelDesign out;
    if (!stage) {
        out.fault = stageCode + " item";
        return out;
    }
    if (!system) {
        out.fault = "SYSTEM_CONTROL item";
        return out;
    }
    // Every field is read and checked before anything is drawn.
    Reader s(stage->code, stage->raw);
    const auto rows = readRows(s);
    // The highest wave number, not the number of rows: rows for 1, 2 and 5 give 5, and
    // `wave.capacity` must then have at least five entries.
    const int lastRow = rows.empty() ? 0 : rows.rbegin()->first;
    std::vector<double> capacity;
    if (const json* c = s.at("wave.capacity"); c && c->is_array()) {
        capacity = s.numbers("wave.capacity", static_cast<std::size_t>(lastRow));
    } else {
        s.fail("wave.capacity");
    }
    const auto items = s.numbers("item", 5);
    const auto goldGold = s.numbers("gold.gold", 4);
    const auto goldNormal = s.numbers("gold.normal", 4);
    const auto goldKing = s.numbers("gold.goldking", 4);
    const double gameTime = s.number("data.game_time");
    const double waveTime = s.number("data.wave_time");
    const double killMul = s.number("data.kill_mul");
    const double comboMul = s.number("data.combo_mul");
    const double bombMul = s.number("data.bomb_mul");
    const double comboBonusMul = s.number("data.combo_bonus_mul");
    const double health = s.number("data.health");
    if (s.fault().empty() && !(health > 0)) s.fail("data.health");
    {
        // The reward is just checked for two strings; no part of it goes into the design.
        const json* reward = s.at("reward");
        if (!reward || !reward->is_array() || reward->size() < 2 || !(*reward)[0].is_string() ||
            !(*reward)[1].is_string())
            s.fail("reward");
    }
    // Stage faults are returned before the system record is read, so they take precedence.
    if (!s.fault().empty()) {
        out.fault = s.fault();
        return out;
    }
    Reader y(system->code, system->raw);
    const double comboLimit = y.number("combo_limit");
    const double comboTime = y.number("combo_time");
    const double hitTime = y.number("hit_time");
    const double goldMonster = y.number("gold_monster_percent");
    const double randomBoss = y.number("random_boss_percent");
    const double randomWavePercent = y.number("random_wave_percent");
    const double randomWaveCnt = y.number("random_wave_cnt");
    const double randomWaveStart = y.number("random_wave_start");
    // These two may be absent and then read as 0; the other system fields are required.
    const double monsterLimit = y.numberOrZero("monster_limit");
    const double windGap = y.numberOrZero("wind_skill_gap");
    if (!y.fault().empty()) {
        out.fault = y.fault();
        return out;
    }
    (void)monsterLimit;  // the world keeps no spawn cap

    battle::WaveDesign d;
    // Each row keyed by class, the gaps filled from the row before.
    std::vector<const battle::ClassData*> classes;
    for (auto name : kColumns) classes.push_back(requireActor(name));
    std::vector<double> row;
    for (int w = 1; w <= lastRow; ++w) {
        // A wave without a row keeps the weights of the last one that had a row: with rows 1, 2
        // and 5, waves 3 and 4 use row 2.
        if (auto it = rows.find(w); it != rows.end()) row = it->second;
        json weights = json::array();
        // Takes the first eight weights and then the tenth, which makes nine weights for nine
        // classes. The ninth column is skipped.
        for (std::size_t c = 0; c < 8; ++c) weights.push_back(row[c]);
        weights.push_back(row[9]);
        std::vector<const battle::ClassData*> list;
        // The capacity is rounded down, so 12.7 gives 12 draws, and zero or less gives an empty
        // wave.
        const double count = std::floor(capacity[static_cast<std::size_t>(w - 1)]);
        for (double i = 0; i < count; ++i) {
            const json pick = foundation::seeding(weights);
            if (!pick.is_number_integer()) break;  // nothing weighs: no pick can succeed
            // The pick counts from 1, hence the - 1. A class that was not found is skipped, so a
            // wave can hold fewer monsters than its count.
            if (const auto* cls = classes[pick.get<std::size_t>() - 1]) list.push_back(cls);
        }
        d.summon.push_back(std::move(list));
    }
    // One empty list follows the last wave, so `summon` has `lastRow` + 1 entries, and the counts
    // below include it.
    d.summon.emplace_back();

    const Stage table = stageTable(stageIndex);
    d.sun = table.sun;
    d.bossLast = table.bossLast;
    d.bossRandom = table.bossRandom;

    d.gain_gold = std::make_shared<battle::CoinWeights>();
    d.gain_gold->byType = {{"gold", goldGold}, {"normal", goldNormal}, {"goldking", goldKing}};
    d.indemnityInfo.gold.percent_list = d.gain_gold;
    d.indemnityInfo.items.code_list.assign(kDropItems.begin(), kDropItems.end());
    d.indemnityInfo.items.percent_list = items;

    d.wave_init_time = 1000;
    d.game_boss_spawn_time = 0;
    d.game_boss_time_start = 0;
    d.game_boss_time_end = 0;
    // Both times are multiplied by 1000, so 90 becomes 90000. The combo and hit times below are
    // passed on as they were read.
    d.wave_end_time = waveTime * 1000;
    d.game_end_time = gameTime * 1000;
    d.game_combo_tick = comboTime;
    d.game_hit_tick = hitTime;
    d.game_varoz_limit_yMin = 80;
    d.game_varoz_limit_yMax = 260;
    d.combo_bonus_limit = comboLimit;
    d.combo_each_bonus = comboMul;
    d.kill_each_bonus = killMul;
    d.combo_max_bonus = comboBonusMul;
    d.super_bomb_gap = bombMul;
    d.health = health;
    d.bossCountMax = 1;
    d.bossRandomCountMax = 1;
    d.bossRandomPercent = randomBoss;
    d.changeGoldPercent = goldMonster;
    d.skill_wind = {{"wind_start", {{"x", 0}, {"y", 0}}},
                    {"wind_end", {{"x", 0}, {"y", 0}}},
                    {"wind_gap", {{"x", windGap}, {"y", 0}}},
                    {"wind_triggered", false}};

    // The keys run from 1 to 4 to match the numbers in `randomKinds`, while the array is indexed
    // from 0.
    for (int k = 1; k <= 4; ++k) {
        const RandomKind& kind = kRandomKinds[static_cast<std::size_t>(k - 1)];
        battle::RandomWaveKind info;
        info.countMax = kind.countMax;
        for (auto name : {kind.normal, kind.elite})
            if (const auto* cls = requireActor(name)) info.summon.push_back(cls);
        d.randomWaveInfo[k] = std::move(info);
    }

    const int lists = static_cast<int>(d.summon.size());
    // Divides by 2.0 to keep the half: 20 waves make 21 lists and a start of 10.5.
    d.bossRandomStartWaveNum = lists / 2.0;
    int marked = 0;
    if (!table.randomKinds.empty()) {
        // Starts at the next whole wave, so 4.2 begins at 5, and goes up to and including the
        // extra empty list.
        for (double w = std::ceil(randomWaveStart); w <= lists; ++w) {
            const auto roll = foundation::randomInt(1, 100);
            // A roll from 1 to 100 is compared with the percentage: 30 marks about three waves in
            // ten, 0 none, and 100 each one until `randomWaveCnt` is reached. The roll is still
            // drawn after that limit, so the number of rolls does not depend on it.
            if (roll <= randomWavePercent && marked < randomWaveCnt) {
                ++marked;
                const auto pick =
                    foundation::randomInt(1, static_cast<std::int64_t>(table.randomKinds.size()));
                d.randomWaveList[static_cast<int>(w)] =
                    table.randomKinds[static_cast<std::size_t>(pick - 1)];
            }
        }
    }
    out.wave = std::move(d);
    return out;
}

LevelDesign levelDesign(int stageIndex) {
    // Uses the stage code stored in the temporary preferences, or else that of the first game
    // mode. The fallback is worked out even when a code is stored, so the `empty` test is needed
    // before `front` in both cases.
    const std::string code = foundation::TempPreference.get("game", "stage")
                                 .value_or(foundation::sceneGlobals().GAMEMODE.empty()
                                               ? std::string()
                                               : foundation::sceneGlobals().GAMEMODE.front().code);
    return levelDesign(stageIndex, foundation::itemByCode(code),
                       foundation::itemByCode("SYSTEM_CONTROL"), code);
}

}  // namespace play::battleground
