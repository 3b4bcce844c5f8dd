#pragma once
// The on-hit effects that a striking impact's `type` record names: the heroine's three
// elementals (ice slows, fire burns once more, lightning stuns), the gold and mushroom
// transforms, the self-destruct gate and the push back. A key's value is its chance in
// percent; a list word stands for 100.
#include "stage/value.h"

namespace stage::elementalmanager {

// {oneself, impact}: runs every effect the impact's type names; nothing without an impact.
void doDamage(const Value& params);
// The same record with `damageType` (with an impact) and `exception` {"immunity"}; nothing
// for nothing.
Value updateParamsForDamage(const Value& params);

// Each takes the record with `key` and `percent` set. The elementals answer true when they
// got past their chance and exceptions.
bool iceElemental(const Value& params);
bool fireElemental(const Value& params);
bool lightningElemental(const Value& params);
void changeFeatureGold(const Value& params);
void changeMushroom(const Value& params);
void selfDeternination(const Value& params);
void knockback(const Value& params);

}  // namespace stage::elementalmanager
