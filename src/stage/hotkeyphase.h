#pragma once
// Hot-key tables: data names live objects with texts ("oneself", "oneself.xUnit",
// "display.ui", "playerList" ...); a HotkeyTable maps such texts to getters, and
// changeParams puts the getters in place of the texts before a template is phased.
#include "stage/value.h"

namespace stage::hotkeyphase {

// Eight constant getters, read now from the stage state and the content area: the centre
// ("display.centerX", "display.centerY"), the stage display's "display.ui", "display.entity",
// "display.map" and "display.effect" groups, and the "playerList" and "enemyList" managers.
TablePtr getDefaultHotkey(const Value& ignored = {});
// {name, target}: ten getters reading the target live (N, N.xUnit, N.yUnit, N.x, N.y,
// N.health, N.maxHealth, N.actionDuration, N.moveDistance, N.displayGroup). They hold the
// target weakly; after its removal the first still gives it and the others nothing. A live
// target keeps the table as its `hotkey`; a missing one gives a table of getters that all
// give nothing, stored nowhere.
TablePtr getTargetHotkey(const Value& params);
// {name, groupOriginal}: "name.key" -> value for each entry of the record (one level).
TablePtr createHotkey(const Value& params);
// A getter that always gives `value`.
Value getChangeFunction(const Value& value);
// The same as tablephase::changeParams.
Value changeHotkeyParams(const Value& params);

TablePtr module();

}  // namespace stage::hotkeyphase
