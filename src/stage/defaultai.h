#pragma once
// The AI tables of the framework's enemies, keyed by name (standardAction, skullKingAction
// ...). Empty until the behaviour tables are written; the defaults loader copies whatever it
// holds.
#include "stage/value.h"

namespace stage::defaultai {

// A new record on each call.
TablePtr tables();

}  // namespace stage::defaultai
