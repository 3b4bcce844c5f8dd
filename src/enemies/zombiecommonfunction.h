#pragma once
// The bosses' visual effects: the keyed effect view every king shares, and the five effect
// operations as functions over a king. The operations differ from king to king only in a few
// numbers, kept as one row of data per king (`BossEffectVersion`), so a new king adds a row.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "battle/actionsprite.h"
#include "battle/actor.h"

namespace battle {
class World;
}

namespace enemies {

class BossActor;

struct EffectViewType {
    bool oneTime = false;
    bool autoPlay = true;
    bool toFront = false;
    bool toBack = false;
    std::optional<double> removeTime;
};

struct EffectViewParams {
    // Called at each showing; the view is never made for an actor that is gone.
    std::function<std::shared_ptr<battle::Actor>()> actor;
    std::string keyName;
    const battle::SpriteData* spriteData = nullptr;
    platform::Group* displayGroup = nullptr;
    std::optional<double> x, y, xScale, yScale, rotation;
    EffectViewType type;
    // Sees each sprite event first; true ends its handling.
    std::function<bool(foundation::NotifyEvent&)> delegate;
};

// Made once under `keyName` in the actor's views, replayed on every later call.
void spriteEffectView(const EffectViewParams& params);

// How one king's version of the effect operations differs from the others.
struct BossEffectVersion {
    std::string_view king;
    // Dash trail: scale factors and its place in the king's group.
    double dashXScale = 0.4, dashYScale = 0.8, dashX = 0, dashY = 0;
    // Stand-alone shockwave: offset from the king; whether the call's record counts.
    double shockX = 0, shockY = -10;
    bool shockTakesRecord = false;
    // Gold aura: scale added to the body scale (else the record's), default offset from the
    // body, and whether the aura is tinted as well.
    bool goldOverBodyScale = false;
    double goldXScaleAdd = 0, goldYScaleAdd = 0;
    double goldX = 0, goldY = 0;
    bool goldTintsAura = false;
    // The aura and body go green while the king's `feature` is not "gold".
    bool goldFollowsFeature = false;
    // The flicker's highest alpha in tenths; aura and body tinted by draws of their own; a
    // second call replays the aura rather than keeping it.
    int goldAlphaMax = 10;
    bool goldSeparateTints = false;
    bool goldReplays = false;
};
// The row of the named king (lower-case module name); a neutral row for any other name.
const BossEffectVersion& bossEffectVersion(std::string_view king);

struct EffectPlace {
    std::optional<double> x, y, xScale, yScale;
};
struct BloodParams {
    std::optional<double> x, y, xScale, yScale, rotation;
    std::optional<int> countMax;
    std::optional<double> removeTime;
    std::optional<bool> fallowTarget;
};

// A new flash at every call, kept as "effectAttackReady" until its motion ends.
void showEffectAttackReady(BossActor& king, const EffectPlace& place = {});
// A shockwave on the screen itself, where the blow fell: no pause or removal stops it.
void doShowEffectShockWave(BossActor& king, const BossEffectVersion& version,
                           const EffectPlace& place = {});
// The flickering charge trail; a new one replaces the one shown. Any actor with the class's
// "effectDashSpriteData" can show one.
void doShowEffectDash(battle::Actor& actor, const BossEffectVersion& version);
void showEffectBlood(BossActor& king, const BloodParams& params = {});
// The gold aura behind the body (the actor's "body" view); it fades at its first restart after
// the actor's death.
void doEffectGold(battle::Actor& actor, const BossEffectVersion& version,
                  const EffectPlace& place = {});

// The battle world of an actor, or null once it is gone.
// A class's extra sheet that plays one motion (the kings' effect and blood records).
battle::SpriteData oneMotionSprite(std::string file, battle::MotionRow row);

battle::World* battleWorld(const battle::Actor& actor);
// Which enemies a smoke may turn. Mushroom: those with an `anti_change_mushroom` of 0; gold:
// those whose `anti_gold_chance` is not above 0.
enum class SmokeRule { Mushroom, Gold };
// A smoke's test: every enemy of the world other than `smoker` that the rule lets through and
// whose position lies strictly inside the smoke's displayed box at this moment gets a
// "collision" report from the smoke.
void smokeCollisions(battle::World& world, battle::Actor& smoke, const battle::Actor* smoker,
                     SmokeRule rule = SmokeRule::Mushroom);
// A step of a hop toward (tx, ty): relative, 100 ms in-expo, by the distance over
// max(1, floor(|dx| / 20)) on both axes; at its end "idle" when the target lay within `near` on
// both axes of where it started, else "move" again.
void hopStepToward(battle::Actor& actor, double tx, double ty, double near);
// What a smoke's "collision" does to the enemy it found: the enemy's own spark on it, then the
// mushroom transformation over `time` ms.
void smokeConvert(battle::World& world, const std::shared_ptr<battle::Actor>& enemy,
                  double time = 5000);

}  // namespace enemies
