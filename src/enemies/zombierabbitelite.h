#pragma once
// The rabbit zombie's elite: once it has left a crouch it sprints without stopping, a long
// step at the start of every cycle of its endless run.
#include "enemies/zombierabbit.h"

namespace enemies {

class ZombieRabbitElite : public ZombieRabbit {
  public:
    static const battle::ClassData& classData();

    foundation::Reply notify(foundation::NotifyEvent& event) override;
};

}  // namespace enemies
