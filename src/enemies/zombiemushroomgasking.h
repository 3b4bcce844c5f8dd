#pragma once
// The gas kings: they creep in from the right edge and fight through the director, asking for
// smoke that turns other zombies, for spores at the heroine and for minions. `GasKing` is the
// pair's one design (the decision and its deeds); the Mushroom Gas King is a final boss and
// the Gold Gas King a gold boss that switches between a gold and a green phase.
#include "enemies/bossactor.h"

namespace enemies {

class GasKing : public BossActor {
  public:
    // The numbers a king of the pair differs in.
    struct Tuning {
        double advanceStep;  // the destination of an advance lies this far left
        double advanceMs;    // the advance's transition
        bool phases;         // the gold and green phases on the 5000 ms clock
    };
    // The shared class record of the pair, with the king's own sheet, cooldowns and flash.
    static battle::ClassData classRecord(const std::string& module, const std::string& code,
                                         const std::string& sheet, double columnCooltime,
                                         double rowCooltime, bool gold);

  protected:
    virtual const Tuning& gasTuning() const = 0;
    bool playsMotion(const std::string& name) const override;
    void decide() override;
    bool onBodyMotion(const std::string& motion, int frame, const std::string& phase) override;
    std::string damageSound() const override { return "mushroomboss_damaged.wav"; }
    bool hasHead() const override { return false; }

  private:
    // The row shot's replayed passes: drawn at the first pass, counted at each pass's end.
    bool rowShotPass(int frame, const std::string& phase);
    void advance();
    void flipPhase();
};

class ZombieMushroomGasKing : public GasKing {
  public:
    static const battle::ClassData& classData();
    const BossEffectVersion& effectVersion() const override;

  protected:
    const Tuning& gasTuning() const override;
};

}  // namespace enemies
