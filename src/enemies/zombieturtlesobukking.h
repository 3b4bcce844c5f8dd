#pragma once
// The turtle kings, bosses that fight behind gold defenders. `TurtleKing` is the pair's one
// design: the walk step, the earthquake motion, the hit and the death. The Sobuk King, a final
// boss, calls defenders every 10 s, shakes the ground, charges to x 100 and fires power waves.
#include "enemies/bossactor.h"

namespace enemies {

class TurtleKing : public BossActor {
  public:
    // The pair's class record over the king's own sheet, motions and tuning.
    static battle::ClassData classRecord(const std::string& code, battle::SpriteData body,
                                         battle::StatBlock tuning);

  protected:
    bool onBodyMotion(const std::string& motion, int frame, const std::string& phase) override;
    std::string damageSound() const override { return "pigzombieboss_damaged.wav"; }
    void hitBlood() override;
    void deathBlood() override;
    // The earthquake's shockwave, 50 px left of and 20 px below the king.
    virtual void quakeShockWave() = 0;
    // A walk step toward (`move_pos_x_end`, `move_pos_y_end`): half the way in 1000 ms.
    void walkStep();
};

class ZombieTurtleSobukKing : public TurtleKing {
  public:
    static const battle::ClassData& classData();
    const BossEffectVersion& effectVersion() const override;

  protected:
    bool playsMotion(const std::string& name) const override;
    void decide() override;
    bool onBodyMotion(const std::string& motion, int frame, const std::string& phase) override;
    void quakeShockWave() override;
};

}  // namespace enemies
