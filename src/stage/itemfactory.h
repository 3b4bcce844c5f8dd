#pragma once
// The battle items: a tappable 30 × 30 icon (a consumable) whose operation, named after the
// item, runs it. Every item opens with the item-use show `ready`; the three buff items make
// skill buffs entered in the target's BuffRegistry under the item name and shown in the buff
// tray, and a use while the buff runs lengthens it instead.
//
// Parameters of `createItem` (also handed to the operation on a tap): keyName (default
// "none"), target, targetList (the bomb's enemy manager), tDefault (the item's record,
// required), x, y (default 87, 293), delay, type {ready}, onTouch (true: the tap is handled),
// onFinish (called with a buff's "remove"; true refuses it).
#include "stage/value.h"

namespace stage::itemfactory {

// The icon (a Consumable whose `f` holds the operation for the six known names), or nothing
// without parameters or without `tDefault`.
Value createItem(const Value& params);
// Does nothing.
Value getCreatedItem(const Value& params = {});

// The common show: the sound, the two titles at the centre of `ui` and the two views on the
// target; left out when `type.ready` is false.
void ready(const Value& params);

// The item operations: true when the item took effect (only `blassofdevil` answers false).
Value hppotion(const Value& params);
Value superbomb(const Value& params);
Value magicrune(const Value& params);
Value berserktotem(const Value& params);
Value barrier(const Value& params);
Value blassofdevil(const Value& params);

// The delegate of every buff an item makes: "remove" asks `onFinish` and then takes the tray
// icon away; "sprite" flickers the reporting view.
Value itemBuffListener(const Value& params);

TablePtr module();

}  // namespace stage::itemfactory
