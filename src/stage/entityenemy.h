#pragma once
// The stage's enemy entities and the delegate each of them reports to. An enemy delegate
// (`EnemyDelegate`, a table) first asks every listener of its `eventListener` group (the
// views, buffs and items that follow the enemy), then passes the event on to the common
// enemy delegate, except sprite frames other than "ended".
//
// EnemyDelegate: {eventListener (key -> function of the event), displayGroup (the enemy's row
// layer), listener {move, health, damage, death}, delegate (where events go on to), notify}.
#include "stage/value.h"

namespace stage::entityenemy {

// {manager, model, view, control, posSpawnX, posSpawnY, delegate, moveListener,
// healthListener, damageListener, deathListener, and the stat fields standing in for a
// missing model} -> the entity, scaled by 0.9 + initative / 40, placed and playing "move".
Value createEntity(const Value& params);
// {delegate, moveListener, healthListener, damageListener, deathListener} -> an
// EnemyDelegate, nothing without params.
Value createDelegate(const Value& params);
// Stores an impact template under its model name in the entity's `control.impact`.
void addSkill(const Value& entity, const Value& impact);
// Does nothing (kept for the entity's operation set).
inline void createBullet() {}

}  // namespace stage::entityenemy
