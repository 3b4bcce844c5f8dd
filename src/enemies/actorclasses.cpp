/*
 * Maps lower-case enemy names to their class data through one constant table that both functions
 * read. Each row pairs a name with a small function that fetches the class data, so nothing is
 * fetched until a lookup or the registration asks for it. A lookup calls the function of the
 * matching row, while the registration walks the whole table and passes each class to the battle
 * core. A new kind therefore needs one row to be known to both.
 */
#include "enemies/actorclasses.h"

#include <array>
#include <string>
#include <utility>

#include "battle/world.h"
#include "enemies/zombieghoul.h"
#include "enemies/zombiegroundking.h"
#include "enemies/zombiemushroom.h"
#include "enemies/zombiemushroomelite.h"
#include "enemies/zombiemushroomgasking.h"
#include "enemies/zombiemushroomgoldgasking.h"
#include "enemies/zombierabbit.h"
#include "enemies/zombierabbitbullking.h"
#include "enemies/zombierabbitelite.h"
#include "enemies/zombierabbitrichking.h"
#include "enemies/zombieskull.h"
#include "enemies/zombieskullking.h"
#include "enemies/zombiestandard.h"
#include "enemies/zombiestandardelite.h"
#include "enemies/zombiestandardking.h"
#include "enemies/zombieturtle.h"
#include "enemies/zombieturtleelite.h"
#include "enemies/zombieturtlegolddefender.h"
#include "enemies/zombieturtlegoldpigking.h"
#include "enemies/zombieturtlesobukking.h"

namespace enemies {

namespace {
using Entry = std::pair<std::string_view, const battle::ClassData* (*)()>;

// Later kinds add their rows here.
constexpr std::array kTable{
    Entry{"zombiestandard", [] { return &ZombieStandard::classData(); }},
    Entry{"zombiestandardelite", [] { return &ZombieStandardElite::classData(); }},
    Entry{"zombieghoul", [] { return &ZombieGhoul::classData(); }},
    Entry{"zombiestandardking", [] { return &ZombieStandardKing::classData(); }},
    Entry{"zombiemushroom", [] { return &ZombieMushroom::classData(); }},
    Entry{"zombiemushroomelite", [] { return &ZombieMushroomElite::classData(); }},
    Entry{"zombierabbit", [] { return &ZombieRabbit::classData(); }},
    Entry{"zombierabbitelite", [] { return &ZombieRabbitElite::classData(); }},
    Entry{"zombieturtle", [] { return &ZombieTurtle::classData(); }},
    Entry{"zombieturtleelite", [] { return &ZombieTurtleElite::classData(); }},
    Entry{"zombieskull", [] { return &ZombieSkull::classData(); }},
    Entry{"zombiegroundking", [] { return &ZombieGroundKing::classData(); }},
    Entry{"zombierabbitbullking", [] { return &ZombieRabbitBullKing::classData(); }},
    Entry{"zombierabbitrichking", [] { return &ZombieRabbitRichKing::classData(); }},
    Entry{"zombieskullking", [] { return &ZombieSkullKing::classData(); }},
    Entry{"zombiemushroomgasking", [] { return &ZombieMushroomGasKing::classData(); }},
    Entry{"zombiemushroomgoldgasking", [] { return &ZombieMushroomGoldGasKing::classData(); }},
    Entry{"zombieturtlegolddefender", [] { return &ZombieTurtleGoldDefender::classData(); }},
    Entry{"zombieturtlesobukking", [] { return &ZombieTurtleSobukKing::classData(); }},
    Entry{"zombieturtlegoldpigking", [] { return &ZombieTurtleGoldPigKing::classData(); }},
};
}  // namespace

// Compares the name with the rows in table order and stops at the first match. The match is exact,
// so a capital letter or an extra space gives null, which the caller must handle.
const battle::ClassData* actorClass(std::string_view name) {
    for (const auto& [key, get] : kTable)
        if (key == name) return get();
    return nullptr;
}

// Must run before anything looks up an enemy class in the battle registry.
void registerActorClasses() {
    // The key is a view into the table, so an owned string is made from it for the registry.
    for (const auto& [key, get] : kTable) battle::registerEnemyClass(std::string(key), get());
}

}  // namespace enemies
