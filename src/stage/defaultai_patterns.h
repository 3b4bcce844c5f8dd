#pragma once
// The builders of the action patterns that recur across the AI tables (strike, follow step,
// rush, charge effect, transform cloud, ready flash, growing shot, shockwave, crash mark, row
// volley, spawn group, rush start), each taking the table's own numbers, and the three groups
// of tables that `defaultai::tables` puts together.
#include "stage/tablebuilder.h"
#include "stage/value.h"

namespace stage::defaultai {

// The tables of each group, added to `into` under their keys.
void addWaveTables(Table& into);      // standard, mushroom, turtle, rabbit, skull
void addKingTables(Table& into);      // ground, gas, standard, sobuk and bull rabbit kings
void addGoldKingTables(Table& into);  // rich, gold pig (and pet), skull (and pet), gold gas kings

}  // namespace stage::defaultai
