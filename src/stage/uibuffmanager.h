#pragma once
// The buff tray: a row of small icons along the bottom edge, one per buff name, left to
// right in the order they were added. A timed buff's icon carries a dark disc whose mask
// slides down as the buff's time runs out; a permanent one is a plain picture.
//
// BuffRegistry, the `buff` slot of an entity's `control`: count (always the length of
// list), list (buff names in order), group (name -> the buff record, or an empty
// placeholder), ui (the BuffTray).
// BuffTray: list (names shown, slot order), timer (name -> the icon's progress timer),
// group (name -> the continuousTime given; an entry means the icon is shown), effectGroup,
// displayGroup (name -> the icon's group), rect {x 65, y, width 35, height 25}.
#include "stage/value.h"

namespace stage::uibuffmanager {

// Does nothing.
Value create(const Value& params = {});
// {target, name, resourceIcon, buff, continuousTime}: lists the name and shows its icon
// (once per name); false for a missing or removed target, nothing otherwise.
Value add(const Value& params);
// {target, name}: takes the icon away, closes the row and delists the name. The icon's
// timer stops itself once its buff record is emptied.
void del(const Value& params);

// The entity's BuffRegistry, made when it has none; null for a missing or removed entity.
TablePtr buffRegistry(const Value& entity);

TablePtr module();

}  // namespace stage::uibuffmanager
