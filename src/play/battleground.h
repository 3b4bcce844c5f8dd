#pragma once
// The battle scene: it turns the stored equipment, the chosen stage and the catalogue into the
// battle configuration, starts the world, relays the battle's end (after the stage-clear or
// game-over banner) and its pause requests to the scene manager, and carries out the
// manager's resume and give-up. There is only ever one battle: the scene is a singleton.
#include <memory>
#include <optional>
#include <string>

#include "battle/battleconfig.h"
#include "battle/world.h"
#include "foundation/addedvalidation.h"
#include "play/leveldesign.h"
#include "play/sceneobject.h"

namespace play {

// The battle scene's name for the screens it closes on the manager's orders.
using Screen = SceneObject;

namespace battleground {

// True from the end of `create` until `remove`.
extern bool IS_RUNNING;

// The class view entry of a class code, or nothing for a code outside the three classes.
struct ClassView {
    std::string code;
    std::string skill;
    battle::PlayerViewData view;
};
std::optional<ClassView> classView(const std::string& classCode);
// "varoz_" + elemental word + "_attack_" + class word + ".wav".
std::string attackSound(const std::string& elementalCode, const std::string& classCode);
battle::BattleConfig::Background background(int stageIndex);

// The configuration from the stores and the catalogue, without the HUD and the delegate; or
// the record and field that refuse the battle ("equip class", "STAGE_ZOMBIEHILL_01
// raw.data.health").
struct BuiltConfig {
    std::optional<battle::BattleConfig> config;
    std::string fault;
};
BuiltConfig buildConfig();

// Builds the configuration and starts the world. Catalogue data it cannot read refuses the
// battle: an "Error" alert, then {name "battleground", phase "error"} to the delegate.
void create(foundation::Delegate delegate);
// Ends the scene; harmless when repeated.
void remove();
// The world's events and the scene manager's orders. Answers nothing, so the world's own
// listeners of the same event still run.
foundation::Reply notify(foundation::NotifyEvent& event);
// The HUD's element overrides from the stores and the catalogue.
battle::HudData hudData();
// The HUD built from them.
std::shared_ptr<battle::UiManager> createUI();

// The scene, the target of its reports.
std::shared_ptr<foundation::EventTarget> scene();
// The world of the last `create` (removed after `remove`), or null.
std::shared_ptr<battle::World> world();
// World options the scene passes on (tests and the benchmark choose the heroine and the
// boss director here); empty fields take the world's defaults.
void setWorldOptions(battle::WorldOptions options);

}  // namespace battleground
}  // namespace play
