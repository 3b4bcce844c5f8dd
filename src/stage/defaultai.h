#pragma once
// The AI tables of the framework's enemies, keyed by name (standardAction, skullKingAction
// ...): the wave enemies, the kings and their pets. The defaults loader copies every entry
// into the stage state.
#include "stage/value.h"

namespace stage::defaultai {

// A new record on each call.
TablePtr tables();

}  // namespace stage::defaultai
