#include "enemies/actorclasses.h"

#include <gtest/gtest.h>

#include "battle/world.h"
#include "enemies/zombiestandard.h"
#include "enemies/zombiestandardelite.h"

namespace enemies {
namespace {

TEST(ActorClasses, FixedTableByLowerCaseName) {
    EXPECT_EQ(actorClass("zombiestandard"), &ZombieStandard::classData());
    EXPECT_EQ(actorClass("zombiestandardelite"), &ZombieStandardElite::classData());
    EXPECT_EQ(actorClass("ZombieStandard"), nullptr);  // callers lower-case first
    EXPECT_EQ(actorClass("zombieskull"), nullptr);     // not built yet
    EXPECT_EQ(actorClass("../zombiestandard"), nullptr);
    EXPECT_EQ(actorClass(""), nullptr);
}

TEST(ActorClasses, RegistersWithTheBattleCore) {
    registerActorClasses();
    registerActorClasses();
    EXPECT_EQ(battle::enemyClass("zombiestandard"), &ZombieStandard::classData());
    EXPECT_EQ(battle::enemyClass("zombiestandardelite"), &ZombieStandardElite::classData());
}

}  // namespace
}  // namespace enemies
