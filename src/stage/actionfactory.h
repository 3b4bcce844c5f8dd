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
// {group, item} -> the position the item went in at: one past the end of the group's list,
// for holders that keep no key (nothing without a group or an item).
Value groupAppend(const Value& params);
// {group, item} -> true when entries holding that very item were taken out, keyed or listed;
// the list closes up behind a listed one.
Value groupRemoveItem(const Value& params);
// Calls every function of a listener group with `event`, in walk order over the entries
// present when it starts and skipping those taken out meanwhile (a listener may remove
// itself or another while it runs); true as soon as one answers exactly true.
bool groupNotify(const Value& group, const Value& event);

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

// --- the AI driver ---

// {oneself, items (the steps), type {oneAction, loop}, time {millisecond}} -> the order's
// ActionRecord, or the table itself when `oneself` is missing or may not act. Each cycle runs
// the next step's actions; a step that did not act hands over at once to the following one
// until the pass has been tried; then a cooldown of `millisecond` ms (read at each cooldown,
// 1000 when absent) leads to the next cycle. The state (indexItem, cooltime) lives in the
// table.
Value actionOrder(const Value& params);
// {target}: starts or continues the entity's AI; false when it is missing, has no `ai` or
// already runs.
Value actionPlay(const Value& params);
// {target}: makes the AI wait at its next cycle; true when the entity could act (also without
// `ai`), false when it is missing or already stands.
Value actionStop(const Value& params);

// --- conditions ---

// {conditionList, items {success, fail}, type {and | or, loop}}: asks every condition (no
// short cut), then runs the success actions when the combination holds and the fail ones
// otherwise; true when a run action gave something other than false or nothing. False at
// once without `loop` or once the loop is spent.
Value conditionOrder(const Value& params);
// {target, oneself, type (probe modes "center", "vertext"), scaleX, scaleY}: does oneself's
// enlarged box probe strictly into the target's? False for a stopped oneself.
Value conditionItemCollision(const Value& params);
// {time {millisecond}, type {loop}}: false until a period has run out, then true (and the
// next period starts while the loop allows). State: isTimer, timer.
Value conditionItemDelay(const Value& params);
// The same state: true, then false while a cool-down runs (started while the loop allows).
Value conditionItemCooltime(const Value& params);
// {target, position {xUnit | yUnit | x | y = value}, type {"==" | ">=" | "<=" | ">" | "<"}}:
// the target's value against the given one, by the first key and the first flag present.
Value conditionItemPosition(const Value& params);
// {target, status {model {field = value}}, type {comparison flag, and | or}}: the target's
// model fields against the values; fields the model lacks are skipped, none compared is
// false; several combine by all (and, or no flag) or any (or).
Value conditionItemStatus(const Value& params);

// --- timing that a stage pause holds ---

// {name, items, type {loop}, time {millisecond}} -> an ActionRecord (`v` is the table itself)
// that calls every function of `items` with the record after each period: one period
// without `loop`, `loop` periods in all, endlessly for 0. A period in which no item gave
// anything but false ends it. Each pending period is registered in the stage's timer group.
// Operations: doFunc (start a period unless one is pending), stop (loop 1, end), getPercent
// (share of the pending period passed, 0-100), remove. Without a period length the record
// has no operations.
Value actionTimer(const Value& params);
// {displayObject (a display or view wrapper, or a getter), x, y, xScale, yScale, rotation,
// alpha, delta, time, delay, onStart, onComplete}: a transition registered in the stage's
// transition group until it completes. False without a display object, nothing otherwise.
Value actionTransition(const Value& params);

// --- bullets (actionfactory_bullet.cpp) ---

// {oneself, target (a manager), impact (an ImpactTemplate), startingPoint {position},
// destination {position}, params {moveCount, moveDuration, shootDelay, animation}, type
// {shootDelayPosition, isVisible}, listener {onStart, onFinish, onCollision, onSprite}} -> the
// impact at once, fired after `shootDelay` along `moveCount` equal steps; false for a missing
// or stopped shooter or a missing position.
Value bullet(const Value& params);
// {target, name}: getters of the entity under `name`, `name.xUnit`, `name.yUnit`,
// `name.health`; nothing without a target.
Value createEntityFunctionTable(const Value& params);

// --- strength and status (actionfactory_status.cpp) ---

Value changeStrongEnemy(const Value& entity);
Value changeStrongPlayer(const Value& ignored = {});
Value changeStrongForCombo(const Value& ignored = {});
// {target, change {field = value or arithmetic text}, toggle}: applies (toggle true) or takes
// back the changes, keeping the earlier value under the field's name + "Base".
Value changeStatusEntityModel(const Value& params);
// {target, change {model}, time {millisecond}, type {loop}, listener {start, finish}}: a
// timed change that takes itself back; its ActionRecord.
Value changeStatusEntity(const Value& params);

// --- damage, freeze, touch, sweeps (actionfactory_damage.cpp) ---

Value damageTarget(const Value& params);
Value freeze(const Value& params);
Value eventTouch(const Value& params);
// Calls `fn` with every enemy of the stage's enemy group (a snapshot of its keys).
Value doActionEnemyAll(const Value& fn);
Value drawRect(const Value& params);
Value getPlayerFunctionTable(const Value& ignored = {});

// --- movement (actionfactory_move.cpp) ---

Value moveToUnit(const Value& params);
Value moveFollow(const Value& params);
Value moveCercle(const Value& params);

// --- knockback, spawning, switching (actionfactory_entity.cpp) ---

Value spawn(const Value& params);
Value setAction(const Value& params);
Value shoot(const Value& params);
Value knockback(const Value& params);
Value selfDeternination(const Value& params);
Value soundEffect(const Value& params);
Value pause(const Value& entity);
Value resume(const Value& entity);
Value remove(const Value& params);
Value setNowAction(const Value& params);

// --- views and layers (actionfactory_view.cpp) ---

// The effect sprite: {target, displayGroup, position, size, resource {resource, motion},
// time, type, delegate, listener} -> the view (a ViewRef), false without a resource.
Value view(const Value& params);
// {view | displayObject} -> the row group index the sprite went into, or false.
Value setDisplayLayer(const Value& params);
Value addEffectTarget(const Value& params);
Value addCommonEffectTarget(const Value& params);
Value usedItem(const Value& params);
Value updateCollisionTarget(const Value& params);
Value viewTarget(const Value& params);

// The module's debug switches {all, funcName, funcContent, funcEvent, index, addKeyName}.
TablePtr debug();
// The trace: prints only when `all` and its own switch are on.
void printName(const std::string& text);
void printContent(const std::string& text);
void printEvent(const std::string& text);

}  // namespace stage::actionfactory
