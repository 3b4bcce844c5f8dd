#pragma once
// Stand-ins for battle-world tests and benchmarks: the scene's configuration, a scene that
// records what the world tells it, a heroine and her shot until the real ones land, and a
// boss with a director that keeps the real director's order of reports.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "battle/battleconfig.h"
#include "battle/world.h"
#include "kit/sheets.h"

namespace battle::kit {

// Writes the sheets the stand-ins play and makes the HUD's and the backgrounds' pictures
// loadable in the folder.
void addBattleSheets(platform::testing::Harness& harness, SheetFolder& folder);

struct ConfigOptions {
    std::vector<std::vector<const ClassData*>> summon;  // the boss list is added
    int slots = 1;
    bool slotImages = true;
    std::string weaponImage = "resource/image/weapon_test.png";
};

// The scene's records as the battle scene fills them, over the stand-in sheets.
BattleConfig battleConfig(const ConfigOptions& options = {});
// The HUD as the scene's createUI builds it.
HudData hudData(int slots = 1, bool slotImages = true);

// The scene: records every WorldEvent, never answers false.
class RecordingScene {
  public:
    struct Heard {
        std::string phase;
        std::int64_t time;
        WorldFields fields;
    };
    foundation::Delegate delegate();
    std::vector<std::string> phases() const;
    int count(const std::string& phase) const;
    const Heard* first(const std::string& phase) const;
    std::vector<Heard> heard;
    std::shared_ptr<int> token = std::make_shared<int>(0);
};

// The heroine until the real one lands: records every action; "attack" fires a StandInShot to
// x 480 in 400 ms; "move" sets y; "hit" goes through the controller; "death" plays the death
// motion and reports "death_check" at its end; "player_death" reports "death" and leaves.
class StandInHeroine : public Actor, public BodyMotion {
  public:
    static std::shared_ptr<Actor> make(const ActorParams& params, const PlayerSetup& setup);
    void onNew(const ActorParams& params) override;
    ActionResult action(const ActionEvent& event) override;
    foundation::Reply notify(foundation::NotifyEvent& event) override;
    std::string bodyMotion() const override { return body ? body->motionName() : ""; }

    std::vector<ActionEvent> actions;
    std::vector<std::string> actionNames() const;
    std::shared_ptr<ActionSprite> body;
    PlayerSetup setup;
};

struct ShotOptions {
    double x = 60, y = 100;
    std::optional<double> toX = 480;  // nothing: it stands still
    double time = 400;
    std::optional<int> count = 1, capacity = 1;
    std::optional<bool> splash = true;
    double width = 30, height = 30;
    double attack = 10;
    std::optional<std::string> name;
    bool ignoreBullet = false;
    bool manualCollision = false;
    std::optional<EffectData> effect;  // the spark where it lands
};
// A heroine projectile announced to the world.
std::shared_ptr<Actor> makeShot(World& world, const ShotOptions& options = {});

// An enemy projectile that hits what it is given; every "collision" it hears is kept.
class TestEnemyShot : public Actor, public CollisionCandidates {
  public:
    static std::shared_ptr<TestEnemyShot> make(World& world, double x, double y,
                                               std::vector<std::shared_ptr<Actor>> candidates,
                                               std::optional<std::string> collisionType);
    std::vector<std::shared_ptr<Actor>> collisionSet() const override;
    foundation::Reply notify(foundation::NotifyEvent& event) override;
    std::vector<std::weak_ptr<Actor>> candidates;
    std::vector<std::weak_ptr<Actor>> touched;
};

// code "MST_BOSS_TEST", health 1000; reports "hit" with the shooter and "death".
class TestKing : public Actor {
  public:
    static const ClassData& classData();
    void onNew(const ActorParams& params) override;
    ActionResult action(const ActionEvent& event) override;
    bool dead = false;
};

// Builds a TestKing at (400, 150): every event goes to the given delegate first, then "new",
// "exit" and "death" to the world; at "death" every other live enemy first gets no drop and
// dies, and after the world the delegate hears "deathKing".
class StandInDirector : public BossDirector {
  public:
    std::shared_ptr<Actor> summonKing(World& world, const std::string& name,
                                      foundation::Delegate delegate) override;
    std::vector<std::string> names;
    std::vector<std::weak_ptr<Actor>> kings;
};

}  // namespace battle::kit
