#pragma once
// What a killed enemy yields: the drop record (money or a battle item, the odds by game mode
// and enemy kind, each item's default parameters) and the kill-score record (the multiple by
// the column the enemy died in), with the one reader of each rule. Spawns and delegates read
// the tables through these readers only.
#include <optional>
#include <string>

#include "stage/value.h"

namespace stage::defaultindemnity {

// A new drop record {list, percent, items, money} on each call; the superbomb's damage is
// 2000 × (the current game mode's index)³, index 1 when the store names no mode.
TablePtr getDrop(const Value& ignored = {});
// A new kill-score record on each call. Without a current game mode `nowGameMode` and
// `nowScore` are absent (a kill then counts 1).
TablePtr getScore(const Value& ignored = {});

// The drop kind ("money" or "items") of a percent roll: the first non-zero bound of
// `percent` at or above the roll; nothing when none is.
Value dropKindForRoll(const Value& drop, double roll);
// The item of `items.list` that a roll takes through `items.listPercent`, by the same rule.
Value dropItemForRoll(const Value& drop, double roll);
// The money a roll pays from a row of four band bounds: band 1 takes r when r <= bound 1 and
// bound 1 > 0; band i takes r when bound i-1 <= r < bound i and bound i > 0; the first band
// that takes it pays its amount of `amounts` (the money record's `list` when none is given).
// A roll that no band takes pays 0.
double moneyForRoll(const Value& row, double roll, const Value& amounts = {});
// The score band (1 to 8) of a column: floor(floor(column) / 5), held to 1..8.
int scoreBandForColumn(double column);

// Lean reads for every spawn and kill: what the records above hold, without building them.
// dropKindForRoll(getDrop(), roll) and dropItemForRoll(getDrop(), roll).
Value dropKindForRoll(double roll);
Value dropItemForRoll(double roll);
// getDrop()'s money `list` at `band` (1 to 3; 0 past them).
double moneyAmount(int band);
// The money of a roll on the row of enemy `kind` for game `mode`: the "hell" rows when the
// record has none for that mode (or `mode` is no text).
double moneyForModeRoll(const Value& mode, const std::string& kind, double roll);
// getScore()'s `xUnitScoreMutiple` and `displayScoreMutiple` at a band (1 and "" outside
// 1..8), and its `nowScore` (nothing when the record has none).
double scoreMultipleForBand(int band);
std::string scoreLabelForBand(int band);
std::optional<double> nowScore();

}  // namespace stage::defaultindemnity
