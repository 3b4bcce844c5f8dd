#pragma once
// The battle world runs one battle from the scene's configuration to its end: it builds the
// background, the display layers and the heroine, takes over the HUD, runs the 100 ms tick and
// the waves, routes every actor and effect event, turns touches into the heroine's actions,
// and pauses, resumes, defeats and exits. Actors ask it for effects, summons, sounds, timed
// modifiers and the battle clock.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "battle/actor.h"
#include "battle/battleconfig.h"
#include "battle/buffcollection.h"
#include "battle/lifecycle.h"
#include "battle/uimanager.h"
#include "foundation/managedgroup.h"
#include "platform/display.h"
#include "platform/events.h"

namespace battle {

class World;

// Brings bosses into the battle. The enemies layer registers the real one at start-up.
class BossDirector {
  public:
    virtual ~BossDirector() = default;
    // Builds the named boss with the world; `delegate` hears each of its events first.
    virtual std::shared_ptr<Actor> summonKing(World& world, const std::string& name,
                                              foundation::Delegate delegate) = 0;
    // False for a name it cannot build: the waves skip it when they pick a boss, so that a
    // battle never waits for a king that cannot come.
    virtual bool canSummon(const std::string& name) const { return true; }
};
void setBossDirector(std::shared_ptr<BossDirector> director);
std::shared_ptr<BossDirector> bossDirector();

// Enemy classes the battle core names ("zombiemushroom"), filled by the enemies layer.
void registerEnemyClass(const std::string& name, const ClassData* cls);
const ClassData* enemyClass(const std::string& name);

using MakePlayer = std::function<std::shared_ptr<Actor>(const ActorParams&, const PlayerSetup&)>;
void setDefaultMakePlayer(MakePlayer make);

// Picture downloads: the address, the cache file name, and the completion with the picture
// (null when the download or the decoding failed).
using ImageDownload = std::function<void(const std::string& address, const std::string& fileName,
                                         std::function<void(std::shared_ptr<platform::Image>)>)>;
void setImageDownload(ImageDownload download);

struct WorldOptions {
    CatalogueLookup catalogue;
    std::shared_ptr<BossDirector> bossDirector;
    MakePlayer makePlayer;
    ImageDownload download;
};

// What an enemy projectile may hit and how it is tested.
class CollisionCandidates {
  public:
    virtual ~CollisionCandidates() = default;
    virtual std::vector<std::shared_ptr<Actor>> collisionSet() const = 0;
};
// Enemies whose attack is a projectile.
class RangedAttacker {
  public:
    virtual ~RangedAttacker() = default;
    virtual void bullet() = 0;
};

// Kinds whose body motion the touch handler reads (no touches count during her "death").
class BodyMotion {
  public:
    virtual ~BodyMotion() = default;
    virtual std::string bodyMotion() const = 0;
};

// The typed fields of a WorldEvent {name "world", phase, target = the world}.
struct WorldFields {
    std::optional<std::string> state, status, code, type, gainType;
    std::weak_ptr<Actor> subject;
    std::optional<int> slotNum;
    std::shared_ptr<platform::DisplayObject> iconItem;
};
WorldFields& worldFields(foundation::NotifyEvent& event);
const WorldFields* findWorldFields(const foundation::NotifyEvent& event);

struct BattleRecord {
    struct Time {
        std::vector<std::int64_t> pause, resume, paused;
    } time;
    std::map<int, std::int64_t> wave;
    // Filled by the score and drop rules.
    std::vector<std::vector<std::int64_t>> combo, hit;
    double score = 0;
    std::optional<double> gold;
    // Per enemy: its class code, its kill score and the times of each of its event phases.
    struct ActorEntry {
        std::string code;
        double score = 0;
        std::map<std::string, std::vector<std::int64_t>> phase;
    };
    std::map<std::weak_ptr<Actor>, ActorEntry, std::owner_less<>> actor;
    // The hexadecimal text of the totals' decimal digits, from which each new total is made.
    std::optional<std::string> score_code, gold_code;
};

// Base display object -> actor, in the order of entry.
class ActorSet {
  public:
    void add(std::shared_ptr<Actor> actor);
    bool erase(const platform::DisplayObject* base);
    bool erase(const Actor& actor);
    bool contains(const Actor& actor) const;
    std::shared_ptr<Actor> find(const platform::DisplayObject* base) const;
    std::size_t size() const { return members_.size(); }
    bool empty() const { return members_.empty(); }
    // A copy to walk while members come and go.
    std::vector<std::shared_ptr<Actor>> snapshot() const;
    void clear() { members_.clear(); }

  private:
    std::vector<std::pair<const platform::DisplayObject*, std::shared_ptr<Actor>>> members_;
};

// The running copy of the wave design with the wave director's counters.
struct WaveRun {
    WaveDesign design;
    int wave_count = 0;
    int summon_count = 0;
    int bossCountNow = 0;
    std::optional<int> bossRandomCountNow;
    bool finishBossRandom = false;
    double nextWave = 0;
    double game_start_time = 0;
    foundation::ManagedTimerRef waveTimer, summonTimer;
    int bossCountMax() const { return design.bossCountMax.value_or(1); }
    int lists() const { return static_cast<int>(design.summon.size()); }
};

class World : public Lifecycle, public ActorWorld {
  public:
    static std::shared_ptr<World> create(BattleConfig config, WorldOptions options = {});

    struct NewParams {
        BattleConfig config;
        WorldOptions options;
        foundation::Delegate delegate;
    };
    virtual void onNew(const NewParams& params);

    // ActorWorld
    void buffer(const BufferRequest& request) override;
    void effect(const EffectData& effect, platform::DisplayObject& at, double scale) override;
    // The router: every actor, effect and animation event of the battle.
    void notify(foundation::NotifyEvent& event) override;

    // The effect at `at` with a random size of 0.9, 1.0 or 1.1.
    void effect(const EffectData& effect, platform::DisplayObject& at);
    std::shared_ptr<Actor> summonBasic(const ClassData* cls, std::optional<double> x = std::nullopt,
                                       std::optional<double> y = std::nullopt,
                                       foundation::Delegate delegate = {});
    void sound(const std::string& file);
    // Calls `each` for every live enemy until one answers true (then true); after a full pass
    // calls `end` when given.
    bool actionEnemyAll(const std::function<bool(const std::shared_ptr<Actor>&)>& each,
                        const std::function<void()>& end = {});
    void pause();
    void resume();
    void defeat();
    void exit();
    void skill(std::optional<std::string> state = std::nullopt);
    // Dispatches a WorldEvent through the scene and the world's listeners.
    void dispatch(const std::string& phase, const WorldFields& fields = {});
    // A timer of the world's field group (paused with the battle); null once removed.
    foundation::ManagedTimerRef timer(double ms, std::function<void()> fn, int iterations = 1);

    // What actors, enemies and later layers read.
    std::int64_t selfTime() const { return selfTime_; }
    std::int64_t pausedTime() const { return pausedTime_; }
    std::shared_ptr<Actor> player() const { return player_; }
    const ActorSet& actorGroup() const { return actorGroup_; }
    const ActorSet& playerGroup() const { return playerGroup_; }
    const ActorSet& playerBulletGroup() const { return playerBulletGroup_; }
    const ActorSet& enemyGroup() const { return enemyGroup_; }
    const ActorSet& enemyBulletGroup() const { return enemyBulletGroup_; }
    const ActorSet& enemyDeathActorGroup() const { return enemyDeathActorGroup_; }
    const std::vector<std::shared_ptr<ActionSprite>>& effectGroup() const { return effectGroup_; }
    foundation::ManagedGroup* group() const { return group_.get(); }
    foundation::ManagedGroup* enemyDeathViewGroup() const { return enemyDeathViewGroup_.get(); }
    foundation::ManagedGroup* backgroundGroup() const { return backgroundGroup_.get(); }
    platform::Group* backgroundImage() const { return background_.group.get(); }
    WaveRun& wave() { return wave_; }
    const WaveRun& wave() const { return wave_; }
    const std::shared_ptr<UiManager>& ui() const { return ui_; }
    const BattleRecord& record() const { return record_; }
    BattleRecord& record() { return record_; }
    bool isRun() const { return isRun_; }
    bool isExited() const { return isExited_; }
    bool isBossTime() const { return isBossTime_; }
    int restMon() const { return restMon_; }
    double shakeAmount() const { return shakeamount_; }
    std::optional<int> endTime() const { return endTime_; }
    const CatalogueLookup& catalogue() const { return options_.catalogue; }
    const BuffFn* elementalFunction() const {
        return elementalFunction_ ? &elementalFunction_ : nullptr;
    }
    const BuffFn* abilityFunction() const { return abilityFunction_ ? &abilityFunction_ : nullptr; }
    std::shared_ptr<World> shared() { return std::static_pointer_cast<World>(shared_from_this()); }

    // The bonus of a kill run's n-th kill ("combo"), of a hit ("hit"); nothing for other kinds.
    std::optional<double> calculation(const std::string& kind, std::size_t n) const;

    // The seconds left on the battle clock, as the last tick saw them.
    double bossSpawnTime() const { return wave_.design.game_boss_spawn_time; }

  protected:
    void onRemove() override;
    // A hook run at the end of construction.
    virtual void onTest(const BattleConfig&) {}

  private:
    // Loading
    void onLoading(const BattleConfig& config);
    void continueLoading(const BattleConfig& config,
                         std::shared_ptr<platform::DisplayObject> image);
    void load(const BattleConfig& config);
    void loadBackground(const BattleConfig& config);
    void changeBackground(const std::string& path);
    void loadWaveDesign(const BattleConfig& config);
    void loadUI();
    void loadPlayer(const BattleConfig& config);
    void loadPlayerElemental(const BattleConfig& config);
    void loadPlayerAbility(const BattleConfig& config);
    void loadPlayerWeapon();
    void loadTouchListener();
    void loadFrameListener();
    void loadTimer();
    foundation::Reply onHud(foundation::NotifyEvent& event);

    // Score, drops, items and result
    void recordScore(foundation::NotifyEvent& event);
    void addScore(double delta);
    void addGold(double delta);
    void loadScoreListeners();
    void loadIndemnity(foundation::NotifyEvent& event);
    void loadGameItems(foundation::NotifyEvent& event);
    // The heroine's death check: true when the resurrection item saves her.
    bool resurrect(const std::shared_ptr<Actor>& heroine);
    void writeResult();
    foundation::Delegate asDelegate();

    // Router parts
    void recordEvent(foundation::NotifyEvent& event);
    void onActorNew(const std::shared_ptr<Actor>& actor);
    void onActorDeath(const std::shared_ptr<Actor>& actor);
    void onActorExit(const std::shared_ptr<Actor>& actor);
    void onActorHit(const std::shared_ptr<Actor>& actor);
    void onActorAttack(const std::shared_ptr<Actor>& actor);
    void onEffect(foundation::NotifyEvent& event);

    // Waves
    foundation::Reply onWaveEvent(foundation::NotifyEvent& event);
    int waveTotal(int waveNumber) const;
    int waveDeaths(int waveNumber) const;
    void nextWave();
    void summon();
    void summonRandom();
    void summonKingInStageFinish();
    void summonKingInStageRandom();
    // The names of a boss list that the director can build, in their order.
    std::vector<std::string> summonable(const std::vector<std::string>& names) const;
    void announceKing(const std::string& alertName, const std::string& name,
                      const foundation::Delegate& kingDelegate);
    void updateWaveTime();
    double pausedSum() const;

    // Tick
    void tick();
    void updateUI();
    void updateCollision();
    void collision(const std::shared_ptr<Actor>& projectile);
    void updateDisplayGroupSort();

    // Touch and frame
    bool onTouch(const platform::TouchEvent& event);
    void onFrame();

    BattleConfig config_;
    WorldOptions options_;
    std::shared_ptr<foundation::ManagedGroup> group_, enemyDeathViewGroup_, backgroundGroup_;
    ActorSet actorGroup_, playerGroup_, playerBulletGroup_, enemyGroup_, enemyBulletGroup_,
        enemyDeathActorGroup_;
    std::vector<std::shared_ptr<ActionSprite>> effectGroup_;
    std::shared_ptr<Actor> player_;
    std::shared_ptr<UiManager> ui_;
    struct Background {
        std::string day, night;
        std::shared_ptr<foundation::ManagedGroup> group, oldGroup;
    } background_;
    WaveRun wave_;
    BattleRecord record_;
    bool isRun_ = true;
    bool isExited_ = false;
    bool loaded_ = false;
    std::int64_t selfTime_ = 0, pausedTime_ = 0;
    std::optional<std::vector<int>> monCnt_;
    int restMon_ = 0;
    bool isBossTime_ = false;
    std::string state_;
    std::optional<int> endTime_;
    double shakeamount_ = 0;
    struct LastTouch {
        platform::TouchPhase phase = platform::TouchPhase::Ended;
        double x = 0, y = 0;
    };
    std::optional<LastTouch> lastTouchEvent_;
    foundation::ManagedTimerRef lastTouchTimer_;
    std::int64_t lastBullet_ = 0;
    bool recastRequested_ = false;
    std::optional<std::int64_t> lastComboId_, lastHitId_;
    platform::ListenerId touchListener_ = 0, frameListener_ = 0;
    BuffFn elementalFunction_, abilityFunction_;
    std::shared_ptr<platform::DisplayObject> weaponImage_;
};

}  // namespace battle
