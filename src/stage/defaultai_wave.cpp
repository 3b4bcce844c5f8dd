#include "stage/defaultai_patterns.h"

namespace stage::defaultai {

void addWaveTables(Table&) {}

}  // namespace stage::defaultai
