#include "stage/defaultai_patterns.h"

namespace stage::defaultai {

void addKingTables(Table&) {}

}  // namespace stage::defaultai
