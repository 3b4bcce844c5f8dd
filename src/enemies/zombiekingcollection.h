#pragma once
// The boss director: builds a boss by name with its spawn point, stats and pet cap, stands
// between the boss and the battle as its relay (caller first, then the boss bar and health,
// then the world), turns the boss's skill events into projectiles and minions, and on the
// boss's death clears the field before the world and the caller hear of it. It keeps no state
// of its own: all of it lives on the boss.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "battle/actor.h"
#include "battle/world.h"

namespace enemies {

// One row of the boss table: the values before the stage's health factor.
struct KingBranch {
    std::string_view name;
    std::string_view module;  // the class's name in the actor table
    std::string_view code;
    std::string_view role;  // "final", "gold"
    double x = 480, y = 150;
    double health = 1500, attack = 10;
    int petCap = 40;
    enum class Attack { None, World, PowerWave } attack_kind = Attack::None;
    bool antiKnockbackInClass = false;  // the Ground King's class carries it itself
    bool knockbackForbidden = false;    // the rabbit kings are never pushed
    bool sweepWithoutMark = false;      // the gas kings' cleared enemies still drop and score
};
// The row of a boss name, or null.
const KingBranch* kingBranch(std::string_view name);

struct KingRequest {
    std::weak_ptr<battle::World> world;
    std::string name;
    foundation::Delegate delegate;
};

class ZombieKingCollection : public battle::BossDirector {
  public:
    std::shared_ptr<battle::Actor> summonKing(battle::World& world, const std::string& name,
                                              foundation::Delegate delegate) override;
    // A name of the table whose class is in the actor table.
    bool canSummon(const std::string& name) const override;

    // Null for a name outside the table or a king whose class is not in the actor table.
    static std::shared_ptr<battle::Actor> createKing(const KingRequest& request);
    // The boss bar and the health factor, for every boss.
    static void commonDelegate(foundation::NotifyEvent& event);
    // The class of a module name in any letter case, or null.
    static const battle::ClassData* requireActor(std::string_view name);
};

// The lane volley: one of the four lanes (y 100, 155, 210, 265) drawn and left out, the other
// three handed to `each` top first, until it answers false.
void laneVolley(const std::function<bool(double)>& each);

// Installs the director for every world made without one of its own.
void registerBossDirector();

}  // namespace enemies
