#pragma once
// A whole stage put together as a composing scene would, for the behaviour and run suites and
// the stage benchmark. `compose` fills the stage holder in nine steps (registry, display,
// defaults, managers, background and counters, context, heroine, factory, director) on the
// current runtime and its resource folder; `teardown` takes it all down again so that the
// next compose starts from nothing. While composed, `frame`/`advance` run the clock one frame
// at a time, and after each frame the composer watches the stage: it writes the run's log,
// plays the player's hand and decides the end ("clear" or "game over").
//
//   platform::testing::Harness harness;
//   stage::kit::StageComposer composer(harness);
//   composer.compose({.stage = "STAGE_ZOMBIEHILL_02", .elemental = "ice", .seed = 5});
//   composer.advance(12000);
//   EXPECT_TRUE(composer.log().has("wave 1 base"));
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/nullaudio.h"
#include "platform/testing/harness.h"
#include "stage/entity.h"
#include "stage/entitymanager.h"
#include "stage/stagecontext.h"
#include "stage/stagescorecounter.h"
#include "stage/value.h"

namespace stage {
class DayNightBackground;
class EnemyFactory;
class WaveDirector;
}  // namespace stage

namespace stage::kit {

struct ComposeOptions {
    std::string stage = "STAGE_ZOMBIEHILL_01";  // "game"/"stage"
    std::string elemental = "none";             // none, fire, ice, lightning; others count as none
    std::optional<int> level;                   // "shop"/"PROP_VAROZ_LV"; absent counts as 1
    std::vector<std::string> slots;             // item names of slot 1, 2 ("" leaves one empty)
    std::uint64_t seed = 1;
    bool director = true;  // the table suites run without the wave director
    bool log = true;       // the benchmark runs without writing the log
    // Leave "equip" and "shop" as the test set them (elemental, level and slots are not
    // written; the slot icons follow the stored slot codes).
    bool keepStore = false;
};

// Time-stamped lines of the run: "<ms> <what>", the time in whole virtual ms since compose.
class StageLog {
  public:
    bool enabled = true;
    double origin = 0;  // the clock's frame time at compose
    void add(const std::string& what);
    const std::vector<std::string>& lines() const { return lines_; }
    // Lines whose text (after the time) starts with `prefix`.
    std::vector<std::string> starting(const std::string& prefix) const;
    bool has(const std::string& prefix) const { return !starting(prefix).empty(); }
    int count(const std::string& prefix) const { return static_cast<int>(starting(prefix).size()); }
    std::string text() const;
    void clear() { lines_.clear(); }

  private:
    std::vector<std::string> lines_;
};

// The stage's score counter: it keeps what it is told, in order, and logs it.
class ScoreCounterLog : public StageScoreCounter {
  public:
    static std::shared_ptr<ScoreCounterLog> create(StageLog* log);
    void hit() override;
    void kill(const Value& code) override;
    void score(double points) override;
    void gold(double amount) override;

    int count(const std::string& call) const;
    double totalPoints() const;
    double totalGold() const;

    std::vector<std::string> calls;  // "hit", "kill", "score", "gold"
    std::vector<Value> codes;        // killed enemies' codes
    std::vector<double> scores, golds, goldAt;  // goldAt: the clock's frame time of each

  private:
    explicit ScoreCounterLog(StageLog* log) : log_(log) {}
    StageLog* log_;
};

// The stage delegate: keeps the names of the events it hears, in order, and logs them.
class StageDelegateLog {
  public:
    explicit StageDelegateLog(StageLog* log);
    Value delegate() const { return delegate_; }
    std::vector<std::string> events;
    int count(const std::string& name) const;

  private:
    Value delegate_;
};

// The heroine's attacks and item taps, scripted on the stage's running (unpaused) time.
struct PlayerHand {
    bool idle = false;
    double attackMs = 300;    // her `attack` delay
    double boomMs = 6000;     // boomAttack at the nearest enemy
    double laserMs = 10000;   // laserAttack along her row
    struct Tap {
        double atMs;  // running time of the stage
        int slot;     // 1 or 2
    };
    std::vector<Tap> taps;
};

class StageComposer {
  public:
    // On the harness: its frames and its taps.
    explicit StageComposer(platform::testing::Harness& harness);
    // On another runtime (a screen window): one frame, and a tap at a content point.
    StageComposer(std::function<void()> frame, std::function<void(double, double)> tap);
    ~StageComposer();
    StageComposer(const StageComposer&) = delete;
    StageComposer& operator=(const StageComposer&) = delete;

    // The store and the generator as the lobby leaves them, then the nine steps.
    void compose(const ComposeOptions& options = {});
    // The same one piece at a time: `prepare`, then `step(1)` to `step(9)` in order.
    void prepare(const ComposeOptions& options);
    void step(int n);
    bool composed() const { return composed_; }
    // Everything of the stage removed; the holder fresh. Nothing when not composed.
    void teardown();

    // Holds the director, the registered timers, views and transitions, every live entity
    // and the hand; `resume` undoes it in reverse.
    void pause();
    void resume();
    bool paused() const { return paused_; }

    // Whole frames, each followed by the composer's watch. The stage may end (and be torn
    // down) on the way; the remaining frames still run on the empty holder.
    void frame();
    void advance(double ms);
    // Frames until the end, or `limitMs` of virtual time; gives the end ("" at the limit).
    std::string runToEnd(double limitMs = 900000);
    // "clear", "game over", or "" while the stage runs.
    const std::string& end() const { return end_; }

    // Hooks for screenshots at events: after every frame's watch while composed, and at the
    // end just before the teardown.
    std::function<void()> afterFrame;
    std::function<void(const std::string&)> beforeEnd;

    PlayerHand hand;
    StageLog& log() { return log_; }
    const ComposeOptions& options() const { return options_; }
    const std::shared_ptr<ScoreCounterLog>& counter() const { return counter_; }
    StageDelegateLog& delegate() { return *delegate_; }
    std::vector<std::string> sounds;  // files played through the registry, in order

    Value display() const { return display_; }
    const std::shared_ptr<EntityManager>& players() const { return players_; }
    const std::shared_ptr<EntityManager>& enemies() const { return enemies_; }
    const std::shared_ptr<StageContext>& context() const { return context_; }
    const std::shared_ptr<Entity>& heroine() const { return heroine_; }
    const std::shared_ptr<EnemyFactory>& factory() const { return factory_; }
    const std::shared_ptr<WaveDirector>& director() const { return director_; }
    const std::shared_ptr<DayNightBackground>& background() const { return background_; }
    // The slot icons of the heroine's items (consumables), by slot.
    std::vector<ObjectPtr> items() const { return items_; }
    // The danger calls the heroine made, in order.
    std::vector<Value> dangers;
    // Running time of the stage: virtual ms since compose, less the paused time.
    double runningMs() const { return running_; }
    int wave() const;
    // Live enemies in the enemy manager.
    std::vector<std::shared_ptr<Entity>> liveEnemies() const;
    // Taps a slot item's icon with a real tap; false when the slot holds no live item.
    bool tapSlot(int slot);

  private:
    void watch();
    void watchWave();
    void watchSpawns();
    void watchKings();
    void watchBuffs();
    void playHand();
    void finish(const std::string& end);
    double now() const;

    std::function<void()> frame_;
    std::function<void(double, double)> tap_;
    ComposeOptions options_;
    StageLog log_;
    std::shared_ptr<platform::NullAudio> audio_;
    std::shared_ptr<ScoreCounterLog> counter_;
    std::unique_ptr<StageDelegateLog> delegate_;
    Value display_;
    std::shared_ptr<EntityManager> players_, enemies_;
    std::shared_ptr<StageContext> context_;
    std::shared_ptr<Entity> heroine_;
    std::shared_ptr<EnemyFactory> factory_;
    std::shared_ptr<WaveDirector> director_;
    std::shared_ptr<DayNightBackground> background_;
    std::vector<ObjectPtr> items_;
    bool composed_ = false, paused_ = false;
    int stepsDone_ = 0;
    std::string end_;
    double running_ = 0, lastNow_ = 0;
    // What the watch saw last.
    int lastWave_ = 0;
    std::set<std::int64_t> seen_;  // enemy manager positions of the spawns logged
    std::set<std::string> buffs_;
    Value kingSlots_;
    bool bossOn_ = false;
    int bossWave_ = 0;
    int bossStartedWave_ = 0;
    std::weak_ptr<platform::DisplayObject> banner_;
    double nextAttack_ = 0, nextBoom_ = 0, nextLaser_ = 0;
    std::size_t nextTap_ = 0;
};

}  // namespace stage::kit
