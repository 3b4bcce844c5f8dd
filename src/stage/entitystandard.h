#pragma once
// One status table of an older entity shape; nothing uses it.
#include "stage/value.h"

namespace stage::entitystandard {

// A new table on each call; `moveDistance` is drawn from 1.3 to 1.7 in steps of 0.1.
TablePtr getStatus();

}  // namespace stage::entitystandard
