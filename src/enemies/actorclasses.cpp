#include "enemies/actorclasses.h"

#include <array>
#include <string>
#include <utility>

#include "battle/world.h"
#include "enemies/zombieghoul.h"
#include "enemies/zombiestandard.h"
#include "enemies/zombiestandardelite.h"
#include "enemies/zombiestandardking.h"

namespace enemies {

namespace {
using Entry = std::pair<std::string_view, const battle::ClassData* (*)()>;

// Later kinds add their rows here.
constexpr std::array kTable{
    Entry{"zombiestandard", [] { return &ZombieStandard::classData(); }},
    Entry{"zombiestandardelite", [] { return &ZombieStandardElite::classData(); }},
    Entry{"zombieghoul", [] { return &ZombieGhoul::classData(); }},
    Entry{"zombiestandardking", [] { return &ZombieStandardKing::classData(); }},
};
}  // namespace

const battle::ClassData* actorClass(std::string_view name) {
    for (const auto& [key, get] : kTable)
        if (key == name) return get();
    return nullptr;
}

void registerActorClasses() {
    for (const auto& [key, get] : kTable) battle::registerEnemyClass(std::string(key), get());
}

}  // namespace enemies
