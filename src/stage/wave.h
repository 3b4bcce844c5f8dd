#pragma once
// The wave director: a ticker of 1000 ms counts down to the next wave on its HUD; each wave
// gets its content from the built-in wave table (day and night, the stage boss, king waves
// announced by a banner, special groups, skull and ghoul groups and a timed base run of
// ordinary enemies), all made by the stage's enemy factory. Its timers are plain engine
// timers: the stage's pause does not reach them; `stop` and `play` do.
//
// `v`: nowBg, waveData, maxSpawn, baseSpawn, nextWave, maxWave, percent, datas, list, isBoss,
// isRich, isPig, isSkull, isPause, goldMon, playTime, mode, nSpawnedAlready, TempSpawnCnt;
// `r`: stage (the StageContext), group (the HUD), bgNext, bgWave, waveTime, waveText,
// warning, textGlimmer.
#include <memory>
#include <optional>
#include <string>

#include "platform/bitmaptext.h"
#include "platform/timer.h"
#include "stage/value.h"

namespace stage {

class EnemyFactory;

// The size of a base run, before it counts up to a whole number of enemies.
double waveRunSize(double baseSpawn, bool night, double wave, double nSpawnedAlready,
                   double maxSpawn);

class WaveDirector : public Object {
  public:
    // {stage = StageContext}: reads the wave table, the factory and the stage code, makes the
    // HUD with its two images, sets "bosskill" and registers the banner font. Starts nothing.
    static std::shared_ptr<WaveDirector> create(const Value& params);

    void play();
    void stop();

    // The steps, also callable on their own.
    void waveCheck();
    void baseSpawn();
    void createEnemyForWave();
    void specialSpawn();
    void richKing();
    void pigKing();
    void skullKing();
    void bossSpawn();
    // {text, listener}: the banner of a king wave.
    void textGlimmer(const Value& params);
    void showWave(double seconds);
    void timerRemove();

    // The ticker's own countdown (seconds), for the HUD.
    int countdown() const { return countdown_; }
    bool tickerRunning() const { return ticker_.isActive() || ticker_.isPaused(); }
    bool runGoing() const { return reSpawn_.isActive() || reSpawn_.isPaused(); }
    std::shared_ptr<platform::BitmapText> banner() const;

  protected:
    // Ends everything it started: the HUD, the ticker and the base run, a blinking warning
    // with its pending special group, and a banner with its king.
    void onRemove() override;

  private:
    WaveDirector() = default;
    void startWave();
    void tick();
    void kingWave(const char* flag, const char* text, int which);
    void kingHud();
    void spawnKing(int which, const Value& deathListener);
    void setText(const char* key, double x, const std::string& words);
    Value stageRecord() const;
    int waveNumber() const;
    std::shared_ptr<EnemyFactory> factory() const;
    double livingCount() const;
    std::shared_ptr<WaveDirector> self();

    platform::TimerHandle ticker_, reSpawn_, warningFlip_, warningEnd_;
    int countdown_ = 0;
    int made_ = 0;  // enemies of the running base run
};

namespace wave {
std::shared_ptr<WaveDirector> create(const Value& params);
// The banner's start and end states (1 to 5) as the wave's banners use them.
platform::BitmapCharState bannerStart(int which, double width, double height);
platform::BitmapCharState bannerEnd(int which, double width, double height);
}  // namespace wave

}  // namespace stage
