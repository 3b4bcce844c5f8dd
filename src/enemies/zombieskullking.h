#pragma once
// The Skull King, a gold boss of the later stages: it drifts on an ellipse around (350, 150),
// calls a skull into three of the four lanes at a cost to itself, sends its skulls at the
// heroine when it has more than five, and when nearly spent makes a last dash along its row
// that ends with its death off the field.
#include "enemies/bossactor.h"

namespace enemies {

class ZombieSkullKing : public BossActor {
  public:
    static const battle::ClassData& classData();
    const BossEffectVersion& effectVersion() const override;
    void onNew(const battle::ActorParams& params) override;
    battle::ActionResult action(const battle::ActionEvent& event) override;

    int moveCount() const { return moveCount_; }

  protected:
    bool playsMotion(const std::string& name) const override;
    void firstMotion() override { play("intro"); }
    bool reportsHitSource() const override { return true; }
    bool hasHead() const override { return false; }
    void hitBlood() override {}
    void deathBlood() override {}
    void onDeathEnded() override;
    void decide() override;
    bool onBodyMotion(const std::string& motion, int frame, const std::string& phase) override;
    std::string damageSound() const override { return "skullboss_damaged.wav"; }

  private:
    // Tells every listed skull that still exists to dash; the walk is over a copy.
    void petsDash();
    void step();
    void finalDash();
    void dieWithoutDrop();
    int moveCount_ = 0;
};

}  // namespace enemies
