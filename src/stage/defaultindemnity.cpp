/*
 * Holds the reward data, meaning drops, money and score, and turns percent rolls and columns into
 * rewards. getDrop() and getScore() build new tables on each call and look up the current game
 * mode, so their results reflect the mode at that moment. The roll functions that take no table
 * read one shared record from fixedDrop() instead. Both ways draw on the same small list builders,
 * which keeps their lists and percents in step.
 */
#include "stage/defaultindemnity.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "foundation/defaultdata.h"
#include "foundation/sceneglobals.h"
#include "stage/tablebuilder.h"
#include "stage/tablejson.h"

namespace stage::defaultindemnity {

namespace {

// Width of a score band in columns; scoreBandForColumn() divides by it.
constexpr double kScoreUnit = 5;
// The arrays below are sized by this and read by the same index. Raising it without extending them
// still compiles, but leaves multiples of 0 and null texts at the end.
constexpr int kScoreBands = 8;
constexpr double kScoreMultiple[kScoreBands] = {3, 3, 2, 2, 2, 1, 1, 1};
constexpr const char* kScoreChange[kScoreBands] = {"*= 3", "*= 3", "*= 2", "*= 2",
                                                  "*= 2", "*= 1", "*= 1", "*= 1"};
constexpr const char* kScoreLabel[kScoreBands] = {"x3", "x3", "x2", "x2", "x2", "", "", ""};
// The base score of the first three game modes; later modes have none.
constexpr double kModeScore[] = {1, 1, 1};

// What each money band pays, in band order: band 1 pays 2, band 3 pays 100 and band 4 pays
// nothing. The rows in moneyRecord() hold one bound for each of these.
Value moneyAmounts() {
    return L{2, 20, 100, 0};
}

Value dropKinds() {
    return L{"money", "items"};
}
// Running bounds, paired by position with dropKinds(): rolls up to 98 give money, those above 98
// up to 100 give items.
Value dropKindPercent() {
    return L{98, 100};
}
Value itemList() {
    return L{"hppotion", "magicrune", "berserktotem", "barrier", "superbomb"};
}
// Running bounds again, so each item's share is the gap to the one before: 5, 25, 25, 25 and 20
// percent in the order of itemList().
Value itemPercent() {
    return L{5, 30, 55, 80, 100};
}

// Rows by enemy kind: four band bounds each. The nightmare elite's third bound is 4, so
// that row never pays the third band.
Value moneyRecord() {
    auto rows = [](Value gold, Value normal, Value elite, Value boss) {
        return T{{"gold", gold}, {"normal", normal}, {"elite", elite}, {"boss", boss}};
    };
    // A bound of 0 switches its band off. The gold row 0, 100, 0, 0 leaves just band 2, which pays
    // 20; the boss row 0, 0, 100, 0 leaves just band 3, which pays 100.
    return T{{"list", moneyAmounts()},
             {"underworld",
              rows(L{0, 100, 0, 0}, L{40, 41, 0, 100}, L{40, 41, 0, 100}, L{0, 0, 100, 0})},
             {"nightmare",
              rows(L{0, 100, 0, 0}, L{30, 40, 42, 100}, L{30, 40, 4, 100}, L{0, 0, 100, 0})},
             {"hell", rows(L{0, 100, 0, 0}, L{30, 50, 55, 100}, L{30, 50, 55, 100}, L{0, 0, 100, 0})}};
}

// The parts of the drop record that do not depend on the game mode, built once for the lean
// reads. Never handed out, so nothing changes them.
const Value& fixedDrop() {
    // Holds no item params, because the superbomb's damage depends on the mode and would go stale
    // in a record that is built once.
    static const Value drop =
        T{{"list", dropKinds()},
          {"percent", dropKindPercent()},
          {"items", T{{"list", itemList()}, {"listPercent", itemPercent()}}},
          {"money", moneyRecord()}};
    return drop;
}

Value item(const char* sound, const char* icon, std::initializer_list<Entry> more) {
    auto t = T{{"soundStart", sound}, {"resourceIcon", icon}};
    for (const auto& e : more) t.ptr()->set(e.key, e.value);
    return t;
}

// The value of `list` paired with the first non-zero bound at or above the roll.
Value firstBound(const Value& list, const Value& bounds, double roll) {
    // Bounds must ascend, since the first one that reaches the roll wins. With the item percents,
    // a roll of 30 gives magicrune and 30.5 gives berserktotem; a roll above the last bound gives
    // none.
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
    // Without a current mode the first one is assumed. The index is cubed for the superbomb's
    // damage: 2000 in mode 1, 16000 in mode 2, 54000 in mode 3.
    const double index = mode ? mode->index : 1;
    const Value items = T{
        {"list", itemList()},
        {"listPercent", itemPercent()},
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
    return T{{"list", dropKinds()},
             {"percent", dropKindPercent()},
             {"items", items},
             {"money", moneyRecord()}};
}

TablePtr getScore(const Value&) {
    const auto& modes = foundation::sceneGlobals().GAMEMODE;
    auto table = Table::make();
    auto names = Table::make();
    for (const auto& m : modes) {
        table->append(tablejson::fromJson(nlohmann::json(m)));
        // The name list stops at three entries, while gameModeTable takes every mode.
        if (names->length() < 3) names->append(m.name);
    }
    auto scores = Table::make(), bands = Table::make(), multiples = Table::make(),
         changes = Table::make(), labels = Table::make();
    for (double score : kModeScore) scores->append(score);
    for (int band = 1; band <= kScoreBands; ++band) {
        bands->append(band);
        multiples->append(kScoreMultiple[band - 1]);
        changes->append(kScoreChange[band - 1]);
        labels->append(kScoreLabel[band - 1]);
    }
    auto out = T{{"gameModeTable", Value(table)},
                 {"gameModeList", Value(names)},
                 {"gameModeScore", Value(scores)},
                 {"xUnitScoreUnit", kScoreUnit},
                 {"xUnitList", Value(bands)},
                 {"xUnitScoreMutiple", Value(multiples)},
                 {"xUnitScore", Value(changes)},
                 {"displayScoreMutiple", Value(labels)}};
    // Without a current mode, both nowGameMode and nowScore are left out of the result.
    if (const foundation::GameModeRow* mode = foundation::defaultdata::getGameMode()) {
        out.ptr()->set(Key("nowGameMode"), tablejson::fromJson(nlohmann::json(*mode)));
        // Modes past the third have no base score: the entry stays absent.
        out.ptr()->set(Key("nowScore"), Value(scores)[mode->index]);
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
        // Band 1 includes its upper bound; later bands include their lower bound and exclude their
        // upper one.
        const bool takes =
            bound > 0 && (band == 1 ? roll <= bound : previous <= roll && roll < bound);
        if (takes) return list[band].toNumber().value_or(0);
        // Updated after a switched-off band too, so the next band then starts from 0. Rolls that
        // belong to earlier bands have already returned by that point.
        previous = bound;
    }
    return 0;
}

// Column 12 gives 12 / 5 = 2.4, so band 2. Columns below 10 all fall into band 1 and those from 40
// on into band 8.
int scoreBandForColumn(double column) {
    // Infinity and NaN are settled before the cast to int, which would be undefined for them; NaN
    // fails the comparison and gives band 1.
    if (!std::isfinite(column)) return column > 0 ? kScoreBands : 1;
    const double band = std::floor(std::floor(column) / kScoreUnit);
    return static_cast<int>(std::clamp(band, 1.0, static_cast<double>(kScoreBands)));
}

Value dropKindForRoll(double roll) {
    return dropKindForRoll(fixedDrop(), roll);
}

Value dropItemForRoll(double roll) {
    return dropItemForRoll(fixedDrop(), roll);
}

double moneyAmount(int band) {
    return fixedDrop()["money"]["list"][band].toNumber().value_or(0);
}

double moneyForModeRoll(const Value& mode, const std::string& kind, double roll) {
    const Value money = fixedDrop()["money"];
    Value rows = mode.isText() ? money[mode.text()] : Value();
    // A mode that is no text, or that has no rows of its own, is paid by the hell rows. An unknown
    // kind then finds no row and pays 0.
    if (!rows.isTable()) rows = money["hell"];
    return moneyForRoll(rows[kind], roll, money["list"]);
}

// Bands count from 1, the array from 0. A band outside 1 to 8 gives 1, which leaves a score
// unchanged.
double scoreMultipleForBand(int band) {
    return band >= 1 && band <= kScoreBands ? kScoreMultiple[band - 1] : 1;
}

std::string scoreLabelForBand(int band) {
    return band >= 1 && band <= kScoreBands ? kScoreLabel[band - 1] : "";
}

std::optional<double> nowScore() {
    const foundation::GameModeRow* mode = foundation::defaultdata::getGameMode();
    constexpr int modes = static_cast<int>(std::size(kModeScore));
    // Checked before the lookup because kModeScore covers just the first three modes. No value
    // means no base score, which a caller can tell apart from a score of 0.
    if (!mode || mode->index < 1 || mode->index > modes) return std::nullopt;
    return kModeScore[mode->index - 1];
}

}  // namespace stage::defaultindemnity
