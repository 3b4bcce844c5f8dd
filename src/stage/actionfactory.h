#pragma once
// The action library: the functions that behaviour data names under "action.". Each takes
// one parameter table whose values may be getters. The tools here are the common ground of
// every action; later areas register their actions into the same module table by explicit
// calls (never by static initialisers, which a static library may drop).
#include <string>

#include "stage/value.h"

namespace stage::actionfactory {

// The module table (the registry's `action`), made on first use with the tools in it.
TablePtr module();
// Puts `fn` into the module under `name` (replacing what was there; nothing erases).
void registerAction(const std::string& name, Value fn);

// --- tools ---

// A function is called without arguments and its result given; anything else as it is.
Value getParam(const Value& value);
// Runs what an item holds as an action: a function, a Runnable object, or a table with a
// function `doFunc`. Any other table gives nothing, any other value false.
Value doFunc(const Value& item);
// {x, y, xAdd, yAdd} -> {x, y}: each offset applied as an arithmetic text; a plain number
// offset changes nothing. Nothing for nothing.
Value getPosition(const Value& position);
// {group, item, key, keyAddFront, keyAddBack} -> the key the item went in under (its
// identity text without a default key), nothing without a group or an item.
Value groupInsert(const Value& params);
// {group, key} -> the entry, or nothing.
Value getGroupItem(const Value& params);
// {group, key} -> true when an entry was taken out.
Value groupRemove(const Value& params);

// Look-ups in the stage state.
Value getPlayer();
Value getPlayerEntityManager();
Value getEnemyEntityManager();

// True when x is present and, for a framework object, not removed.
bool checkTargetNil(const Value& x);
// False for a missing or removed entity, or one whose `ai` is not acting.
bool checkIsAction(const Value& entity);
// {target, exception}: whether an action may apply (nothing for a missing target). A word
// naming a percent p in the target's `quality` exempts when a roll of 1 to 100 is at most p;
// a list word equal to it always exempts.
Value checkActionException(const Value& params);
// Loop counters kept in the `type` table ({loop, loopCountNow}).
bool checkLoopCountAtAfter(const Value& type);
bool checkLoopCountAtBefore(const Value& type);
Value actionProbability(const Value& params);

// The module's debug switches {all, funcName, funcContent, funcEvent, index, addKeyName}.
TablePtr debug();
// The trace: prints only when `all` and its own switch are on.
void printName(const std::string& text);
void printContent(const std::string& text);
void printEvent(const std::string& text);

}  // namespace stage::actionfactory
