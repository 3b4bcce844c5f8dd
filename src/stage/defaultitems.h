#pragma once
// What using the barrier item looks like, as data for the item pipeline: the info table
// `barrierInfo` (the argument records of each action), the action items `itemActionItems`
// (deferred calls whose parameters name info entries) and the item action `itemAction` (one
// step of the AI driver running those calls).
#include "stage/value.h"

namespace stage::defaultitems {

// A new record {barrierInfo, itemActionItems, itemAction} on each call, with the barrier's
// sound, duration and defense bonus read from the built-in item constants now.
TablePtr tables();

}  // namespace stage::defaultitems
