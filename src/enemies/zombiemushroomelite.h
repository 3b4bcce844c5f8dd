#pragma once
// The mushroom zombie's elite: it shoots the same spores, stands for three standby cycles and
// then, four times in ten, blows a smoke that drifts back over its neighbours and turns the
// standard zombies it covers into mushroom zombies.
#include <memory>
#include <vector>

#include "battle/bulletsmoke.h"
#include "enemies/zombiemushroom.h"

namespace enemies {

class ZombieMushroomElite : public ZombieMushroom {
  public:
    static const battle::ClassData& classData();

    // Adds "attackMushroomSmokeShot".
    battle::ActionResult action(const battle::ActionEvent& event) override;

    // The last smoke it blew, while it drifts.
    std::shared_ptr<battle::BulletSmoke> smoke() const {
        auto s = smoke_.lock();
        return s && s->alive() ? s : nullptr;
    }

  protected:
    // Smokes still drifting go with the elite: nothing is left for them to find.
    void onRemove() override;
    void afterStanding() override;
    bool onBodyEvent(const std::string& motion, int frame, const std::string& phase) override;

  private:
    void blowSmoke();

    std::weak_ptr<battle::BulletSmoke> smoke_;
    // The smokes are filed nowhere else, so that a pause does not stop them.
    std::vector<std::shared_ptr<battle::BulletSmoke>> smokes_;
};

}  // namespace enemies
