#pragma once
// The template finders (the registry's `find`): copies of the stage's default templates.
#include "stage/value.h"

namespace stage::findfunctions {

// {name}: a copy of the default impact template of that name; nothing when there is none.
Value impact(const Value& params);
// {name}: the same for the default entity templates.
Value entity(const Value& params);

TablePtr module();

}  // namespace stage::findfunctions
