#pragma once
// The effect catalogue: every change that items, abilities, elementals, weapon options and the
// spawn protection make to a battle actor, as functions named by the words the catalogue's
// item records give as `actionFunctionName`. Each takes one BuffParams; numbers come from the
// caller's record, else from the built-in tuning tables.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "battle/actor.h"

namespace battle {

// A running sprite's sheet, motions and placement; its first motion is played.
struct EffectSpriteData {
    SpriteData sprite;
    double x = 0, y = 0, xScale = 1, yScale = 1;
};

// Per-field replacements for the barrier's hit flash.
struct HitSpriteData {
    std::optional<std::string> filename;
    std::optional<std::vector<MotionRow>> motion;
    std::optional<double> xScale, yScale, x, y;
    foundation::Delegate delegate;
};

struct BuffParams {
    std::shared_ptr<ActorWorld> world;
    std::shared_ptr<Actor> actor;    // what the effect goes on
    std::shared_ptr<Actor> oneself;  // what causes it; its anti_ values enter the immunity roll
    std::optional<std::string> keyName;
    nlohmann::json defaultData;  // the effect's numbers; null: the built-in record
    std::optional<double> time, cooltime;
    std::optional<double> health;  // a barrier's absorption limit; absent or 0: none
    StatBlock model;               // values that take the place of derived ones
    std::optional<EffectSpriteData> effectActiveSpriteData;
    std::optional<HitSpriteData> effectHitSpriteData;
    foundation::Delegate delegate;  // hears every event of the effect's modifiers first
};

// A boss that keeps a count of its pets.
class PetMaster {
  public:
    virtual ~PetMaster() = default;
    virtual foundation::Delegate summonPetDelegate() = 0;
};

// The words of the catalogue and what they run. The catalogue's own functions stand under
// their names from the start; registering a word replaces its function, an empty one drops it.
using BuffFn = std::function<void(BuffParams&)>;
void registerBuff(const std::string& word, BuffFn fn);
const BuffFn* findBuff(const std::string& word);
// Runs the word's function; false when no function stands under it.
bool callBuff(const std::string& word, BuffParams& params);
void clearBuffs();

// Classes the catalogue makes by name ("bulletsuperbomb"), registered by their modules.
void registerBuffClass(const std::string& name, const ClassData* cls);
const ClassData* buffClass(const std::string& name);

// One socket option of the equipped weapon: its stat word, value and second number.
struct WeaponOption {
    std::string model;
    double value = 0;
    std::optional<double> option_value;
};
// The equipped weapon's options, in socket order; empty without a weapon. Without a source set
// they come from the player state's equipped weapon.
using WeaponOptionSource = std::function<std::vector<WeaponOption>()>;
void setWeaponOptionSource(WeaponOptionSource source);

struct BuffCheck {
    std::shared_ptr<Actor> target;
    std::shared_ptr<Actor> oneself;
    std::vector<std::string> exception;
};
// True when the effect may go on, false when the target refuses it.
bool checkBuffException(const BuffCheck& check);

// Every function gives true, except the elementals, which give false when refused.
bool summonImmunity(const BuffParams& params);

bool newChangeMushroom(const BuffParams& params);
bool newChangeGold(const BuffParams& params);

bool newIceElemental(const BuffParams& params);
bool newLightningElemental(const BuffParams& params);
bool newFireElemental(const BuffParams& params);

bool barrier(const BuffParams& params);
bool newBarrier(const BuffParams& params);
bool magicrune(const BuffParams& params);
bool berserktotem(const BuffParams& params);
bool superbomb(const BuffParams& params);
bool hppotion(const BuffParams& params);
bool mppotion(const BuffParams& params);
bool blassofdevil(const BuffParams& params);
// A title banner at the screen centre and an icon over the actor. Nothing calls it.
bool showBuffItemTitleEffect(const BuffParams& params);

bool hpregen(const BuffParams& params);
bool berserk(const BuffParams& params);
bool penetrate(const BuffParams& params);
bool weapon(const BuffParams& params);

namespace buffdetail {

// Every catalogue word with its function.
std::map<std::string, BuffFn> catalogueWords();

// A number of an outside record: numbers and numeric text; anything else is absent.
std::optional<double> number(const nlohmann::json& record, const char* key);
// The caller's record when it is one, else the built-in record of `word` in `table`.
nlohmann::json numbers(const BuffParams& params, const nlohmann::json& table,
                       const std::string& word);
std::string keyWord(const BuffParams& params, const char* own);
// Passes the event to the caller's delegate when that is a function.
void passOn(const foundation::Delegate& delegate, foundation::NotifyEvent& event);
// A sprite on `actor`'s group from `data` (or `override`), playing its first motion.
std::shared_ptr<ActionSprite> runningSprite(Actor& actor, const EffectSpriteData& data,
                                            const std::optional<EffectSpriteData>& override,
                                            platform::Group* parent,
                                            foundation::Delegate delegate = {});
void tintBody(Actor& actor, platform::Color tint);
// Tint back to white, time scale back to 1.
void resetBody(Actor& actor);
std::shared_ptr<ActionSprite> bodyOf(Actor& actor);
// The weapon's option set over the heroine's own stats, with the derived keys added.
StatBlock weaponStats(const std::vector<WeaponOption>& options, const StatBlock& own);
// Raises each of the first three coin weights above 0 by `value` and lowers the fourth by
// the sum of the raises; a shorter row changes only the weights it has.
void raiseGoldWeights(std::vector<double>& normal, double value);
// The battle world's services the catalogue needs: an enemy of a registered class (null when
// the class or the world is unknown), and the gold option on the world's wave design.
std::shared_ptr<Actor> summonEnemy(ActorWorld* world, const std::string& className, double x,
                                   double y, foundation::Delegate delegate);
void raiseWorldGold(ActorWorld* world, double value);

}  // namespace buffdetail

}  // namespace battle
