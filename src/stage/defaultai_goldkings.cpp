#include "stage/defaultai_patterns.h"

namespace stage::defaultai {

void addGoldKingTables(Table&) {}

}  // namespace stage::defaultai
