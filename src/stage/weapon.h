#pragma once
// The skeleton of a weapon record: parameters, checks and actions, references and events, all
// empty. Nothing makes a weapon from it yet.
#include "stage/value.h"

namespace stage::weapon {

// A new WeaponStruct {v {view, params {...}}, f, r, e} on each call.
TablePtr getStruct();
// Does nothing.
void create(const Value& params = {});

}  // namespace stage::weapon
