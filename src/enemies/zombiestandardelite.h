#pragma once
// The standard zombie's elite: on the right of the field it dashes 100 px at each move motion,
// leaving a flickering trail, and walks like its normal kind once it is past x 300.
#include "enemies/zombiestandard.h"

namespace enemies {

class ZombieStandardElite : public ZombieStandard {
  public:
    static const battle::ClassData& classData();

    foundation::Reply notify(foundation::NotifyEvent& event) override;

    std::shared_ptr<battle::ActionSprite> effectDash() const { return effectDash_.lock(); }

  private:
    void dash();

    std::weak_ptr<battle::ActionSprite> effectDash_;
};

}  // namespace enemies
