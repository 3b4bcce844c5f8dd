/*
 * Checks that actorClass finds the class data of the wave enemies by exact lower-case name, and
 * that registerActorClasses makes the same data reachable through battle::enemyClass. Results are
 * compared by address, so an equal copy of the data would not pass. The first test asks the table
 * directly, with no registration call before it.
 */
#include "enemies/actorclasses.h"

#include <gtest/gtest.h>

#include "battle/world.h"
#include "enemies/zombiemushroom.h"
#include "enemies/zombiemushroomelite.h"
#include "enemies/zombierabbit.h"
#include "enemies/zombierabbitelite.h"
#include "enemies/zombieskull.h"
#include "enemies/zombiestandard.h"
#include "enemies/zombiestandardelite.h"
#include "enemies/zombieturtle.h"
#include "enemies/zombieturtleelite.h"

namespace enemies {
namespace {

TEST(ActorClasses, FixedTableByLowerCaseName) {
    EXPECT_EQ(actorClass("zombiestandard"), &ZombieStandard::classData());
    EXPECT_EQ(actorClass("zombiestandardelite"), &ZombieStandardElite::classData());
    EXPECT_EQ(actorClass("ZombieStandard"), nullptr);  // callers lower-case first
    const std::pair<const char*, const battle::ClassData*> waves[] = {
        {"zombiemushroom", &ZombieMushroom::classData()},
        {"zombiemushroomelite", &ZombieMushroomElite::classData()},
        {"zombierabbit", &ZombieRabbit::classData()},
        {"zombierabbitelite", &ZombieRabbitElite::classData()},
        {"zombieturtle", &ZombieTurtle::classData()},
        {"zombieturtleelite", &ZombieTurtleElite::classData()},
        {"zombieskull", &ZombieSkull::classData()}};
    for (const auto& [name, cls] : waves) {
        EXPECT_EQ(actorClass(name), cls) << name;
        EXPECT_EQ(cls->name, name);  // each class is named by its module
    }
    // The name is matched whole: a path in front of a known name is not stripped, and an empty
    // name gives null like an unknown one.
    EXPECT_EQ(actorClass("../zombiestandard"), nullptr);
    EXPECT_EQ(actorClass(""), nullptr);
}

TEST(ActorClasses, RegistersWithTheBattleCore) {
    registerActorClasses();
    // Registering again must be harmless, with the lookups below still giving the same addresses.
    registerActorClasses();
    EXPECT_EQ(battle::enemyClass("zombiestandard"), &ZombieStandard::classData());
    EXPECT_EQ(battle::enemyClass("zombiestandardelite"), &ZombieStandardElite::classData());
    EXPECT_EQ(battle::enemyClass("zombiemushroom"), &ZombieMushroom::classData());
}

}  // namespace
}  // namespace enemies
