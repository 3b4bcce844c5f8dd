#pragma once
// The Ground King, final boss of the later stages: a standing giant that never walks. Every
// deed is played by an overlay that takes the body's place while it runs: the intro, the axe
// throw at a mark near the heroine (in timed combos of one to three), the earthquake over three
// of the four lanes that ends in a wave of minions, and a death that leaves its lower body on
// the field. Every deed is followed by a short rest.
#include <memory>
#include <string>

#include "battle/projectile.h"
#include "enemies/bossactor.h"

namespace enemies {

class ZombieGroundKing : public BossActor {
  public:
    static const battle::ClassData& classData();
    const BossEffectVersion& effectVersion() const override;
    battle::ActionResult action(const battle::ActionEvent& event) override;
    foundation::Reply notify(foundation::NotifyEvent& event) override;

    // False once removed or dead.
    bool checkAlive() const { return alive() && isAlive(); }
    // The attack overlay that runs, or null.
    std::shared_ptr<battle::ActionSprite> understudy() const { return understudy_.lock(); }
    std::shared_ptr<battle::ActionSprite> overlay(const std::string& key) const;
    battle::ProjectilePoint aimPoint() const { return aim_; }

  protected:
    bool playsMotion(const std::string& name) const override { return name == "idle"; }
    void firstMotion() override;
    void decide() override;
    std::string damageSound() const override { return "butcher_damaged.wav"; }
    void hitBlood() override;

  private:
    enum class Kind { Intro, Axe, EarthQuake, DeathUnder, DeathBody };
    std::shared_ptr<battle::ActionSprite> makeOverlay(const std::string& key, Kind kind);
    void onOverlay(Kind kind, battle::ActionSprite& overlay, foundation::NotifyEvent& event);
    void axeTurn(double t);
    void rest(double t);
    void doIntro();
    void doAxeThrowAttack();
    void doEarthQuakeAttack();
    void doDeath();
    void die();
    void showKeyed(const std::string& key, const std::string& record, double x, double y,
                   double scale = 1);
    void crackGround();
    void playOverlay(const std::string& key, const std::string& motion);

    std::weak_ptr<battle::ActionSprite> understudy_;
    battle::ProjectilePoint aim_;
};

}  // namespace enemies
