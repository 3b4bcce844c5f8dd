#include "stage/defaultindemnity.h"

#include <algorithm>
#include <cmath>

#include "foundation/defaultdata.h"
#include "foundation/sceneglobals.h"
#include "stage/tablebuilder.h"
#include "stage/tablejson.h"

namespace stage::defaultindemnity {

namespace {

constexpr double kScoreUnit = 5;
constexpr int kScoreBands = 8;

Value moneyAmounts() {
    return L{2, 20, 100, 0};
}

Value item(const char* sound, const char* icon, std::initializer_list<Entry> more) {
    auto t = T{{"soundStart", sound}, {"resourceIcon", icon}};
    for (const auto& e : more) t.ptr()->set(e.key, e.value);
    return t;
}

// The value of `list` paired with the first non-zero bound at or above the roll.
Value firstBound(const Value& list, const Value& bounds, double roll) {
    const auto& b = bounds.table();
    if (!b) return {};
    for (std::size_t i = 1; i <= b->length(); ++i) {
        const auto bound = b->get(static_cast<std::int64_t>(i)).toNumber();
        if (!bound || *bound == 0) continue;
        if (*bound >= roll) return list[static_cast<std::int64_t>(i)];
    }
    return {};
}

}  // namespace

TablePtr getDrop(const Value&) {
    const foundation::GameModeRow* mode = foundation::defaultdata::getGameMode();
    const double index = mode ? mode->index : 1;
    const Value items = T{
        {"list", L{"hppotion", "magicrune", "berserktotem", "barrier", "superbomb"}},
        {"listPercent", L{5, 30, 55, 80, 100}},
        {"params",
         T{{"hppotion", item("resource/sound/hppotion.wav", "resource/image/item_hp_potion.png",
                             {{"addpercent", 100}})},
           {"magicrune", item("resource/sound/magicrune.wav", "resource/image/item_attackrune.png",
                              {{"continuousTime", 8000}, {"addPercent", 1000}})},
           {"berserktotem",
            item("resource/sound/berserktotem.wav", "resource/image/item_berserk_totem.png",
                 {{"continuousTime", 8000}, {"delayPercent", 0}})},
           {"barrier", item("resource/sound/barrier.wav", "resource/image/item_barrier.png",
                            {{"continuousTime", 8000}, {"addValue", 10000}})},
           {"superbomb", item("resource/sound/superbomb.wav", "resource/image/item_super_bomb.png",
                              {{"damage", 2000 * index * index * index}})}}}};
    // Rows by enemy kind: four band bounds each. The nightmare elite's third bound is 4, so
    // that row never pays the third band.
    auto rows = [](Value gold, Value normal, Value elite, Value boss) {
        return T{{"gold", gold}, {"normal", normal}, {"elite", elite}, {"boss", boss}};
    };
    const Value money =
        T{{"list", moneyAmounts()},
          {"underworld",
           rows(L{0, 100, 0, 0}, L{40, 41, 0, 100}, L{40, 41, 0, 100}, L{0, 0, 100, 0})},
          {"nightmare",
           rows(L{0, 100, 0, 0}, L{30, 40, 42, 100}, L{30, 40, 4, 100}, L{0, 0, 100, 0})},
          {"hell", rows(L{0, 100, 0, 0}, L{30, 50, 55, 100}, L{30, 50, 55, 100}, L{0, 0, 100, 0})}};
    return T{
        {"list", L{"money", "items"}}, {"percent", L{98, 100}}, {"items", items}, {"money", money}};
}

TablePtr getScore(const Value&) {
    const auto& modes = foundation::sceneGlobals().GAMEMODE;
    auto table = Table::make();
    auto names = Table::make();
    for (const auto& m : modes) {
        table->append(tablejson::fromJson(nlohmann::json(m)));
        if (names->length() < 3) names->append(m.name);
    }
    const Value scores = L{1, 1, 1};
    auto out = T{{"gameModeTable", Value(table)},
                 {"gameModeList", Value(names)},
                 {"gameModeScore", scores},
                 {"xUnitScoreUnit", kScoreUnit},
                 {"xUnitList", L{1, 2, 3, 4, 5, 6, 7, 8}},
                 {"xUnitScoreMutiple", L{3, 3, 2, 2, 2, 1, 1, 1}},
                 {"xUnitScore", L{"*= 3", "*= 3", "*= 2", "*= 2", "*= 2", "*= 1", "*= 1", "*= 1"}},
                 {"displayScoreMutiple", L{"x3", "x3", "x2", "x2", "x2", "", "", ""}}};
    if (const foundation::GameModeRow* mode = foundation::defaultdata::getGameMode()) {
        out.ptr()->set(Key("nowGameMode"), tablejson::fromJson(nlohmann::json(*mode)));
        // Modes past the third have no base score: the entry stays absent.
        out.ptr()->set(Key("nowScore"), scores[mode->index]);
    }
    return out;
}

Value dropKindForRoll(const Value& drop, double roll) {
    return firstBound(drop["list"], drop["percent"], roll);
}

Value dropItemForRoll(const Value& drop, double roll) {
    const Value items = drop["items"];
    return firstBound(items["list"], items["listPercent"], roll);
}

double moneyForRoll(const Value& row, double roll, const Value& amounts) {
    const Value list = amounts.isTable() ? amounts : moneyAmounts();
    const auto& r = row.table();
    if (!r) return 0;
    double previous = 0;
    for (std::int64_t band = 1; band <= static_cast<std::int64_t>(r->length()); ++band) {
        const double bound = r->get(band).toNumber().value_or(0);
        const bool takes =
            bound > 0 && (band == 1 ? roll <= bound : previous <= roll && roll < bound);
        if (takes) return list[band].toNumber().value_or(0);
        previous = bound;
    }
    return 0;
}

int scoreBandForColumn(double column) {
    if (!std::isfinite(column)) return column > 0 ? kScoreBands : 1;
    const double band = std::floor(std::floor(column) / kScoreUnit);
    return static_cast<int>(std::clamp(band, 1.0, static_cast<double>(kScoreBands)));
}

}  // namespace stage::defaultindemnity
