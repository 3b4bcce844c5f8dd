/*
 * Builds a fresh table and has the wave, king and gold king builders fill it.
 */
#include "stage/defaultai.h"

#include "stage/defaultai_patterns.h"

namespace stage::defaultai {

TablePtr tables() {
    TablePtr t = Table::make();
    addWaveTables(*t);
    addKingTables(*t);
    addGoldKingTables(*t);
    return t;
}

}  // namespace stage::defaultai
