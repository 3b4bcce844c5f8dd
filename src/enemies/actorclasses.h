#pragma once
// The fixed table of enemy classes by their lower-case module name. Names outside it give
// nothing: no class is ever loaded by name.
#include <string_view>

#include "battle/actor.h"

namespace enemies {

// The class of the lower-case name, or null.
const battle::ClassData* actorClass(std::string_view name);
// Hands every class of the table to the battle core's registry, which the effects use to
// transform one enemy into another. Safe to call more than once.
void registerActorClasses();

}  // namespace enemies
