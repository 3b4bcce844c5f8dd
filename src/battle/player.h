#pragma once
// The heroine: the one actor the player drives. She stands near the left edge and moves only
// up and down, fires a shot on a tap, charges and releases her class skill while a touch is
// held, casts the wind on a swipe, takes hits, dies and can be brought back. Made without a
// world she is the equipment screens' preview figure: she only plays "idle" with her weapon.
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "battle/battleconfig.h"
#include "battle/world.h"

namespace battle {

class MeteoActor;
class BulletActor;

class PlayerActor : public Actor, public BodyMotion {
  public:
    static const ClassData& classData();
    // The world's default heroine maker.
    static std::shared_ptr<Actor> create(const ActorParams& params, const PlayerSetup& setup);
    void onNew(const ActorParams& params) override;

    ActionResult action(const ActionEvent& event) override;
    // Her body's sprite events: weapon placement and the ends of motions.
    foundation::Reply notify(foundation::NotifyEvent& event) override;
    std::string bodyMotion() const override { return body ? body->motionName() : ""; }

    // The wind for state "wind", else her class skill actor.
    std::shared_ptr<Actor> skill(const ActionEvent& event);
    // A normal shot at her position plus the shot offset, not yet flying.
    std::shared_ptr<BulletActor> bullet(const ActionEvent& event);

    std::shared_ptr<ActionSprite> body;
    std::shared_ptr<ActionSprite> effect;  // the resurrection
    std::shared_ptr<platform::DisplayObject> image;
    std::map<std::string, std::vector<WeaponView::Pose>> imagePosition;
    BulletView attackBullet;
    EffectData attackLight;
    std::optional<std::string> skillName;  // "laser", "multishot", "meteo"
    std::optional<bool> death;
    std::optional<std::string> type;  // "mage" once a meteor was cast
    using SkillRef =
        std::variant<std::monostate, std::weak_ptr<Actor>, std::vector<std::weak_ptr<MeteoActor>>>;
    SkillRef skillRef;
    std::weak_ptr<Actor> skill_wind;

  protected:
    void onRemove() override;

  private:
    void doAttack(const ActionEvent& event);
    void doSkill(const ActionEvent& event);
    void doCancel();
    // Ends a class skill in progress; `state` goes to the meteors.
    void cancelSkill(std::optional<std::string> state, bool keepFailed);
    ActionResult doHit(const ActionEvent& event);
    void doDeath();
    void doResurrection();
    void placeWeapon();
    void onEffect(foundation::NotifyEvent& event);
    void toWorld(const std::string& phase, std::optional<double> value = std::nullopt);
    void report(const std::string& phase);
    StatBlock skillStats();
    PlayerSetup setup_;
};

// Registers the heroine as the world's default and the bomb among the catalogue's classes.
void installHeroineKinds();

}  // namespace battle
