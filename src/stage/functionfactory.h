#pragma once
// The function registry: one process-wide record gathering the framework's libraries under
// fixed names, so that data can name a function by a path such as {"action", "actionOrder"}
// or "find.entity". Members: math, display, system, action, tablePhase, find, hotkeyPhase,
// sound, mission, ui, and the three look-ups below.
#include "stage/value.h"

namespace stage::functionfactory {

// A list of steps goes to findFunctionForTable, a text to findFunctionForString; anything
// else gives nothing.
Value findFunction(const Value& path);
// The value reached by walking the registry step by step; nothing for an empty list or a
// missing step.
Value findFunctionForTable(const Value& steps);
// A text with "." is split into steps; one without is looked up directly.
Value findFunctionForString(const Value& text);

// A new registry. `sound` wraps the effect player as it stands now (empty when there is
// none); `display` and `system` read the current runtime when called.
TablePtr make();
// The process-wide registry (also reachable as `func`), made on first use.
TablePtr registry();
inline TablePtr func() {
    return registry();
}
// Drops the process-wide registry so that the next use makes it afresh (tests, shutdown).
void reset();

}  // namespace stage::functionfactory
