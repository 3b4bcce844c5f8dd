/*
 * Runs the waves of a stage: a one-second ticker counts down to the next wave, and each new wave
 * is settled as a boss, a king, a warned special group, or groups followed by a run of single
 * enemies. State is split between the `v` table (flags, sizes, wave data), the `r` table (display
 * wrappers) and the timer handles, while the wave number itself lives in the preferences. `play`
 * starts or resumes all this and `stop` pauses it. A king or boss cancels the ticker and the run,
 * and its death listener clears the flag and calls `play`, which starts the next wave. Timers and
 * listeners hold the director weakly and check `live()` before they touch it.
 */
#include "stage/wave.h"

#include <cmath>

#include "battle/spritecache.h"
#include "foundation/addeddisplay.h"
#include "foundation/defaultdata.h"
#include "foundation/preference.h"
#include "foundation/random.h"
#include "stage/actionfactory.h"
#include "stage/createbackground.h"
#include "stage/enemyfactory.h"
#include "stage/entitymanager.h"
#include "stage/stagemanager.h"
#include "stage/tablebuilder.h"
#include "stage/tablejson.h"

namespace stage {

namespace {

using foundation::randomInt;
using foundation::TempPreference;

constexpr const char* kFont = "SMALL";
constexpr const char* kWarningSound = "resource/sound/wave_warning.wav";
constexpr double kCentreX = 240, kCentreY = 160;

// The font is registered even when the cache gives no sheet; `sheet` is then null. The offsets
// that follow are set by font name, so they come after the registration.
void registerBannerFont() {
    std::shared_ptr<platform::ImageSheet> sheet;
    if (auto s = battle::SpriteCache::imageSheetFromFilePath("resource/sprite/font_small4_gold"))
        sheet = s->sheet;
    platform::registerBitmapFont(
        kFont, sheet,
        {.characters = "0123456789AaBCDEFGHIJKLMNOoPQRSTUuVWXYZ'*@():,$.!-%+?;#/_",
         .spaceWidth = 16,
         .charSpacing = -5,
         .lineSpacing = -4});
    for (const auto& [c, dy] : {std::pair{":", 4}, {",", 8}, {".", 8}, {"'", -4}, {"-", 2}, {"_", 9}})
        platform::setBitmapCharOffset(kFont, c, dy);
}

// Whether the list has an entry equal to `n`. An entry that is no number converts to an empty
// optional, which equals nothing, and a value that is no table holds nothing. The callback returns
// false to end the walk at the first match.
bool listHolds(const Value& list, double n) {
    bool found = false;
    if (const auto& t = list.table())
        t->forEach([&](const Key&, const Value& v) {
            if (v.toNumber() == n) found = true;
            return !found;
        });
    return found;
}

bool flag(const TablePtr& v, const char* key) { return v && v->get(key).truthy(); }

}  // namespace

// Size of a wave's run of single enemies, capped so that it and the groups already counted stay
// within `maxSpawn`. For example, base 10 at night in wave 25 gives 10 * 1.2 + 2 = 14; with 4
// already spawned and a maximum of 12 that is cut to 8. The result may be a fraction, and it falls
// below 0 when the groups alone exceed the maximum; `baseSpawn` then makes nobody.
double waveRunSize(double baseSpawn, bool night, double wave, double nSpawnedAlready,
                   double maxSpawn) {
    double size = baseSpawn * (night ? 1.2 : 1.0) + std::floor(wave / 10);
    if (size + nSpawnedAlready > maxSpawn) size = maxSpawn - nSpawnedAlready;
    return size;
}

namespace wave {

std::shared_ptr<WaveDirector> create(const Value& params) { return WaveDirector::create(params); }

// The state a banner's characters come in from, chosen by a draw of 1 to 5, where 5 takes the
// default case. Fields not named keep the defaults of `BitmapCharState`. Offsets are in banner
// sizes, so `h` must be measured from the text actually shown.
platform::BitmapCharState bannerStart(int which, double w, double h) {
    (void)w;  // no start state moves across
    switch (which) {
        case 1: return {.y = -h, .xScale = 4, .yScale = 4, .time = 500};
        case 2: return {.x = 0, .y = 0, .xScale = 0.1, .yScale = 0.1, .time = 750};
        case 3: return {.y = h, .rotation = 360, .time = 750};
        case 4: return {.y = -h, .xScale = -1, .time = 750};
        default: return {.y = -h, .xScale = -4, .yScale = 4, .time = 750};
    }
}

// The counterpart for leaving. It is drawn apart from the start state, so any entrance can meet
// any exit.
platform::BitmapCharState bannerEnd(int which, double w, double h) {
    switch (which) {
        case 1: return {.x = -w, .y = h, .xScale = 4, .yScale = 4, .time = 500};
        case 2: return {.y = h, .rotation = 180, .time = 750};
        case 3: return {.x = w, .y = h, .time = 750};
        case 4: return {.y = h, .xScale = -4, .yScale = 4, .time = 750};
        default: return {.x = -w, .xScale = -4, .yScale = 4, .time = 1000};
    }
}

}  // namespace wave

// Needs a director already owned by a shared_ptr, which `create` sees to; it can't be used from
// the constructor.
std::shared_ptr<WaveDirector> WaveDirector::self() {
    return std::static_pointer_cast<WaveDirector>(shared_from_this());
}

std::shared_ptr<WaveDirector> WaveDirector::create(const Value& params) {
    std::shared_ptr<WaveDirector> d(new WaveDirector());
    auto& v = *d->v;
    d->r->set(Key("stage"), params["stage"]);
    const Value data = tablejson::fromJson(foundation::defaultdata::getWave());
    v.set(Key("nowBg"), "day");
    v.set(Key("waveData"), data);
    v.set(Key("maxSpawn"), data["maxSpawn"]);
    v.set(Key("baseSpawn"), data["baseSpawn"]);
    // The wave data's `cooltime` becomes the countdown between waves, counted in ticks of one
    // second.
    v.set(Key("nextWave"), data["cooltime"]);
    v.set(Key("maxWave"), data["maxWave"]);
    for (const char* key : {"percent", "datas", "list"}) v.set(Key(key), data[key]);
    // Without a stage manager no factory is stored, and `factory()` then gives null; the spawning
    // methods check for that.
    if (const auto& s = stageManager().v)
        v.set(Key("factory"), s->path({"entity", "enemy", "factory"}));
    for (const char* key : {"isBoss", "isRich", "isPig", "isSkull", "isPause"}) v.set(Key(key), false);
    v.set(Key("goldMon"), 0);
    // Counted down by `tick`; when it is used up the boss comes, whatever the wave number.
    v.set(Key("playTime"), 20);
    v.set(Key("nSpawnedAlready"), 0);
    // `stageRecord` compares this text with the `stage` field of each record to find the stage's
    // own wave data.
    v.set(Key("mode"), TempPreference.get("game", "stage", "no data"));

    auto group = platform::newGroup();
    group->name = "waveHud";
    d->r->set(Key("group"), Value(DisplayRef::wrap(group)));
    d->r->set(Key("bgNext"), Value(DisplayRef::wrap(foundation::imageResize(
                                 "resource/image/bg_nextwave.png", 290, 300, 94, 18, group.get()))));
    d->r->set(Key("bgWave"), Value(DisplayRef::wrap(foundation::imageResize(
                                 "resource/image/bg_wave.png", 385, 300, 94, 18, group.get()))));
    TempPreference.set("game", "bosskill", true);
    registerBannerFont();
    return d;
}

// Read afresh from the preferences at each call, so it changes as soon as `startWave` adds to the
// counter.
int WaveDirector::waveNumber() const {
    return static_cast<int>(TempPreference.get("game", "wavecount", 1.0));
}

// Null when the director or the factory has been removed, so callers need only one test.
std::shared_ptr<EnemyFactory> WaveDirector::factory() const {
    auto f = live() ? v->get("factory").as<EnemyFactory>() : nullptr;
    return f && f->live() ? f : nullptr;
}

// The first record whose `stage` equals the mode, or nil when none does. The walk goes on only
// while nothing is found, so a later duplicate is ignored.
Value WaveDirector::stageRecord() const {
    Value found;
    if (!live()) return found;
    const std::string mode = v->get("mode").text();
    if (const auto& datas = v->get("datas").table())
        datas->forEach([&](const Key&, const Value& rec) {
            if (rec["stage"].text() == mode) found = rec;
            return found.isNil();
        });
    return found;
}

std::shared_ptr<platform::BitmapText> WaveDirector::banner() const {
    return live() ? displayAs<platform::BitmapText>(r->get("textGlimmer")) : nullptr;
}

// --- running ---

void WaveDirector::play() {
    if (!live()) return;
    const bool kingOn = flag(v, "isBoss") || flag(v, "isRich") || flag(v, "isPig") || flag(v, "isSkull");
    if (!kingOn) {
        if (tickerRunning()) {
            if (flag(v, "isPause")) {
                if (ticker_.isPaused()) ticker_.resume();
                if (reSpawn_.isPaused()) reSpawn_.resume();
            }
        } else {
            v->set(Key("isPause"), false);
            startWave();
        }
    } else if (auto b = banner()) {
        b->restart();
    }
    // Asked again because starting a wave spawns enemies at once, and the director may have been
    // removed on the way.
    if (live()) v->set(Key("isPause"), false);
}

// Pauses the timers rather than cancelling them, so that `play` can go on with the same countdown
// and run. A second call leaves the timers alone.
void WaveDirector::stop() {
    if (!live()) return;
    if (auto b = banner()) b->stop();
    if (!flag(v, "isPause")) {
        if (ticker_.isActive()) ticker_.pause();
        if (reSpawn_.isActive()) reSpawn_.pause();
        v->set(Key("isPause"), true);
    }
}

void WaveDirector::startWave() {
    // Raised before `waveCheck`, which reads the number to choose what this wave holds.
    TempPreference.add("game", "wavecount", 1);
    // One ticker serves many waves. The countdown is set here only for a new ticker; when a
    // running one starts the wave, `tick` sets it after the call.
    if (!tickerRunning()) {
        std::weak_ptr<WaveDirector> weak = self();
        countdown_ = static_cast<int>(v->get("nextWave").number());
        ticker_ = platform::performWithDelay(
            1000,
            [weak](const platform::TimerEvent&) {
                if (auto d = weak.lock(); d && d->live()) d->tick();
            },
            0);
    }
    waveCheck();
}

// Enemies still alive, as `tick` needs it to see a cleared field. The 100 stands for "not
// cleared": during a run the field may be empty between two spawns, and without a manager nothing
// can be counted. Any number above 0 would do.
double WaveDirector::livingCount() const {
    if (runGoing()) return 100;
    auto f = factory();
    auto manager = f ? f->value("entityManager").as<EntityManager>() : nullptr;
    if (!manager || !manager->live()) return 100;
    // Live entries only: a list with holes would never fall to 0.
    double n = 0;
    manager->list()->forEach([&](const Key&, const Value& e) {
        if (const auto& o = e.object(); o && o->live()) ++n;
    });
    return n;
}

void WaveDirector::tick() {
    const double playTime = v->get("playTime").number();
    // A playTime of 20 falls to 0 over 20 ticks, and the 21st calls the boss. Time spent on a king
    // doesn't count, since the ticker is cancelled then.
    if (playTime <= 0) {
        bossSpawn();
        return;
    }
    v->set(Key("playTime"), playTime - 1);
    const double living = livingCount();
    // A cleared field brings the next wave early, but only once the countdown is at 10 or less;
    // below 1 the wave comes however many are left.
    if ((living <= 0 && countdown_ < 11) || countdown_ < 1) {
        startWave();
        // The new wave may have removed the director, so `v` is not touched before this check.
        if (!live()) return;
        countdown_ = static_cast<int>(v->get("nextWave").number());
    }
    // The flags are read after `startWave`, because the new wave may itself be a king or boss;
    // showing the countdown would then overwrite the "-" that `kingHud` put there.
    if (!(flag(v, "isBoss") || flag(v, "isRich") || flag(v, "isPig") || flag(v, "isSkull"))) {
        showWave(countdown_);
        --countdown_;
    }
}

// Settles what the current wave holds, first match first: a listed boss, a king on a roll of 1, a
// warned special group on a roll of 2 from wave 5, else the skull and ghoul groups. The first
// three return early, so `baseSpawn` runs only for an ordinary wave or a stage without a record.
void WaveDirector::waveCheck() {
    if (!live()) return;
    const int wave = waveNumber();
    const auto roll = randomInt(1, 10);
    // Cleared for each wave, since `baseSpawn` subtracts it from the room under `maxSpawn`.
    v->set(Key("nSpawnedAlready"), 0);
    const Value rec = stageRecord();
    if (rec.isTable()) {
        if (listHolds(rec["bg"], wave)) {
            const auto& s = stageManager().v;
            auto bg = s ? s->path({"map", "background"}).as<DayNightBackground>() : nullptr;
            if (bg && bg->live()) {
                // The background change comes before the spawning because `baseSpawn` reads
                // `nowBg`, and "night" makes the run a fifth larger.
                v->set(Key("nowBg"), bg->onChange());
                auto map = s->path({"display", "map"});
                auto group = displayAs<platform::Group>(map);
                if (auto now = bg->bgNow(); now && group) {
                    group->insert(now);
                    now->toFront();
                }
            }
        }
        if (listHolds(rec["boss"], wave)) {
            bossSpawn();
            return;
        }
        bool groups = true;
        if (roll == 1) {
            const auto which = static_cast<int>(randomInt(1, 3));
            // The first king comes whenever the roll is 1, a chance of 1 in 10. Once `goldMon` is
            // above 0 a second draw of 1 in 10 must succeed too, which makes it 1 in 100 per wave.
            if (v->get("goldMon").number() == 0 || randomInt(1, 10) == 1) {
                if (which == 1)
                    richKing();
                else if (which == 2)
                    pigKing();
                else
                    skullKing();
                return;
            }
            // A roll of 1 that brings no king also goes without the groups; the wave then has its
            // base run alone.
            groups = false;
        } else if (roll == 2 && wave >= 5) {
            actionfactory::soundEffect(T{{"resource", kWarningSound}});
            auto warning = foundation::imageResize("resource/image/warning1.png", kCentreX - 79.0 / 2,
                                                   kCentreY - 67.0 / 2, 79, 67);
            if (warning) warning->name = "waveWarning";
            r->set(Key("warning"), Value(DisplayRef::wrap(warning)));
            std::weak_ptr<WaveDirector> weak = self();
            warningFlip_ = platform::performWithDelay(
                100,
                [weak](const platform::TimerEvent&) {
                    auto d = weak.lock();
                    if (!d || !d->live()) return;
                    if (auto w = displayOf(d->r->get("warning"))) w->isVisible = !w->isVisible;
                },
                0);
            // Ends the blinking before the image goes, then clears the entry in `r` so that
            // `onRemove` finds no warning left to remove. The special group takes the place of
            // this wave's base run.
            warningEnd_ = platform::performWithDelay(1500, [weak](const platform::TimerEvent&) {
                auto d = weak.lock();
                if (!d || !d->live()) return;
                d->warningFlip_.cancel();
                if (auto w = displayOf(d->r->get("warning"))) w->removeSelf();
                d->r->set(Key("warning"), Value());
                d->specialSpawn();
            });
            return;
        }
        if (groups) {
            auto f = factory();
            const double maxWave = v->get("maxWave").number();
            // Spawns one named group if the stage lists it for this wave. An entry sets the count
            // between `minCnt` and `maxCnt`, and the first entry for the wave wins. A wave past
            // `maxWave` without an entry draws 0 to 4, while an earlier one gets no group.
            auto group = [&](const char* name, double ms, bool elite) {
                const Value list = rec[name];
                const auto& t = list.table();
                if (!t || t->length() == 0) return;  // an empty list is no list
                std::optional<double> count;
                t->forEach([&](const Key&, const Value& e) {
                    if (e["wave"].toNumber() == wave)
                        count = static_cast<double>(randomInt(
                            static_cast<std::int64_t>(e["minCnt"].number()),
                            static_cast<std::int64_t>(e["maxCnt"].number())));
                    return !count;
                });
                // Tests for a missing entry, not for a count of 0: an entry that draws 0 stays at
                // 0.
                if (!count && wave > maxWave) count = static_cast<double>(randomInt(0, 4));
                if (!count) return;
                if (*count >= 1 && f) {
                    T g{{"name", name}, {"type", T{{"loop", *count}}}, {"time", T{{"millisecond", ms}}}};
                    if (elite) g.ptr()->set(Key("feature"), L{"elite"});
                    f->spawnEnemyGroup(g);
                }
                // Adds up over both groups: 3 skulls and 2 ghouls leave 5 fewer places under
                // `maxSpawn` for the base run.
                v->set(Key("nSpawnedAlready"), v->get("nSpawnedAlready").number() + *count);
            };
            group("skull", 500, true);
            group("ghoul", 300, false);
        }
    }
    baseSpawn();
}

// Spawns the wave's single enemies one after another: the first at once, each later one from a
// timer that the previous step set. The gap is drawn once, so it is the same throughout a run.
void WaveDirector::baseSpawn() {
    if (!live()) return;
    const int wave = waveNumber();
    if (auto f = factory()) f->setWaveCount(wave);
    const auto gap = static_cast<double>(randomInt(400, 600));
    const double size =
        waveRunSize(v->get("baseSpawn").number(), v->get("nowBg").text() == "night", wave,
                    v->get("nSpawnedAlready").number(), v->get("maxSpawn").number());
    v->set(Key("TempSpawnCnt"), size);
    // A run left over from the wave before is ended here, as both would count in `made_`.
    reSpawn_.cancel();
    reSpawn_ = {};
    made_ = 0;
    // Rounded up, so a size of 13.2 makes 14 enemies; a size of 0 or less makes none.
    const int target = static_cast<int>(std::ceil(size));
    std::weak_ptr<WaveDirector> weak = self();
    auto step = std::make_shared<std::function<void()>>();
    *step = [weak, target, gap, wstep = std::weak_ptr<std::function<void()>>(step)] {
        auto d = weak.lock();
        if (!d || !d->live() || d->made_ >= target) return;
        d->createEnemyForWave();
        // Spawning calls out to the factory, so the director may be gone when it returns.
        if (!d->live()) return;
        // The first enemy of a run raises the base size by 1 for later waves, up to `maxSpawn`.
        // This run keeps the target worked out before.
        if (++d->made_ == 1 && d->v->get("baseSpawn").number() < d->v->get("maxSpawn").number())
            d->v->set(Key("baseSpawn"), d->v->get("baseSpawn").number() + 1);
        if (d->made_ >= target) {
            d->reSpawn_ = {};
            return;
        }
        auto next = wstep.lock();
        d->reSpawn_ = platform::performWithDelay(gap, [weak, next](const platform::TimerEvent&) {
            auto dd = weak.lock();
            if (!dd || !dd->live()) return;
            if (flag(dd->v, "isPause")) {
                dd->reSpawn_ = {};  // a firing while paused ends the run
                return;
            }
            (*next)();
        });
    };
    // The pending timer's callback keeps the step alive; the step refers to itself weakly.
    (*step)();
}

// Picks a kind by one roll of 1 to 100 against rising thresholds. With a row of 50, 80, 95, 100 a
// roll of 62 passes over 50 and stops at 80, the second kind of `list`. If no threshold reaches
// the roll nobody is spawned, though the run still counts the step.
void WaveDirector::createEnemyForWave() {
    auto f = factory();
    if (!f) return;
    const int wave = waveNumber();
    const auto roll = static_cast<double>(randomInt(1, 100));
    // Rows go from 1 to 11; later waves all use row 11.
    const Value row = v->get("percent")[std::min(std::max(wave, 1), 11)];
    const Value list = v->get("list");
    for (int i = 1; i <= 4; ++i) {
        // A threshold of 0 means the kind is not in play for this row.
        const double threshold = row[i].number();
        if (threshold != 0 && threshold >= roll) {
            const std::string kind = list[i].text();
            if (kind == "standard")
                f->spawnStandard();
            else if (kind == "mushroom")
                f->spawnMushroom();
            else if (kind == "rabbit")
                f->spawnRabbit();
            else if (kind == "turtle")
                f->spawnTurtle();
            return;
        }
    }
}

// Spawns one group of a kind drawn evenly among those with a count other than 0. Drawing again
// until such a kind comes up is what gives them equal chances.
void WaveDirector::specialSpawn() {
    if (!live()) return;
    const Value rec = stageRecord();
    const Value counts = rec["specialCnt"];
    const Value list = v->get("list");
    bool any = false;
    for (int i = 1; i <= 4; ++i) any = any || counts[i].number() != 0;
    // Every count 0: no kind can come up, so no group rather than a draw without end.
    if (!any) return;
    int k = 0;
    do {
        k = static_cast<int>(randomInt(1, 4));
    } while (counts[k].number() == 0);
    if (auto f = factory())
        f->spawnEnemyGroup(T{{"name", list[k]},
                             {"time", T{{"millisecond", 100}}},
                             {"type", T{{"loop", counts[k]}}},
                             {"feature", T{{"normal", 50}, {"elite", 25}, {"gold", 25}}}});
}

// --- kings and the boss ---

void WaveDirector::setText(const char* key, double x, const std::string& words) {
    if (auto t = displayAs<platform::Text>(r->get(key))) {
        t->setText(words);
        return;
    }
    auto group = displayAs<platform::Group>(r->get("group"));
    if (!group) return;
    auto t = platform::newText({.text = words, .x = x, .y = 309, .font = "bold", .fontSize = 11,
                                .align = platform::TextAlign::Center, .parent = group.get()});
    t->name = key;
    r->set(Key(key), Value(DisplayRef::wrap(t)));
}

void WaveDirector::showWave(double seconds) {
    if (!live()) return;
    setText("waveText", 450, TempPreference.get("game", "wavecount", ""));
    setText("waveTime", 364, numberText(seconds) + "s");
}

void WaveDirector::kingHud() {
    setText("waveText", 450, numberText(TempPreference.get("game", "wavecount", 0.0)));
    setText("waveTime", 364, "-");
}

// Spawns king 1 to 3, or the ground king for any other number, and sees that the wave goes on even
// if none appears. The shared `called` flag tells whether the death was already reported during
// the spawn call; without it a nil result could run the listener twice and start two waves.
void WaveDirector::spawnKing(int which, const Value& deathListener) {
    auto f = factory();
    auto called = std::make_shared<bool>(false);
    const Value listener = Function::make([deathListener, called](const Value& e) -> Value {
        *called = true;
        return deathListener(e);
    });
    Value king;
    if (f) {
        const Value p = T{{"deathListener", listener}};
        switch (which) {
            case 1: king = f->spawnRichKing(p); break;
            case 2: king = f->spawnGoldPigKing(p); break;
            case 3: king = f->spawnSkullKing(p); break;
            default: king = f->spawnGroundKing(p); break;
        }
    }
    // A king that could not be made is never reported dead: go on as at its death.
    if (king.isNil() && !*called) listener();
}

// Stages a king's wave: the timers stop, the banner plays, the king is spawned when the banner
// ends, and his death starts the next wave. The flag is set first and stays up throughout, so that
// a `play` in between only restarts the banner.
void WaveDirector::kingWave(const char* flagKey, const char* text, int which) {
    v->set(Key(flagKey), true);
    // Makes later kings rarer; see the second draw in `waveCheck`.
    v->set(Key("goldMon"), v->get("goldMon").number() + 1);
    timerRemove();
    kingHud();
    actionfactory::soundEffect(T{{"resource", kWarningSound}});
    std::weak_ptr<WaveDirector> weak = self();
    // A copy, because the listener runs long after this call and must not depend on the caller's
    // pointer.
    const std::string flagName = flagKey;
    const Value deathListener = Function::make([weak, flagName](const Value&) -> Value {
        auto d = weak.lock();
        if (!d || !d->live()) return {};
        if (d->v->get("baseSpawn").number() < d->v->get("maxSpawn").number())
            d->v->set(Key("baseSpawn"), d->v->get("baseSpawn").number() + 1);
        // Must come before `play`, which would otherwise still see a king and start no wave.
        d->v->set(Key(flagName), false);
        d->play();
        return {};
    });
    textGlimmer(T{{"text", text}, {"listener", Function::make([weak, which, deathListener](const Value&) -> Value {
                                       auto d = weak.lock();
                                       if (!d || !d->live()) return {};
                                       // The finished banner is forgotten before the king appears,
                                       // so a later `play` doesn't restart it and spawn a second
                                       // king.
                                       d->r->set(Key("textGlimmer"), Value());
                                       d->spawnKing(which, deathListener);
                                       return {};
                                   })}});
}

// The number passed by each of these three selects the king in `spawnKing`.
void WaveDirector::richKing() {
    if (live()) kingWave("isRich", "RICH KING!!", 1);
}
void WaveDirector::pigKing() {
    if (live()) kingWave("isPig", "PIG KING!!", 2);
}
void WaveDirector::skullKing() {
    if (live()) kingWave("isSkull", "SKULL KING!!", 3);
}

// Works like a king's wave but without a banner: the boss is spawned at once, and `goldMon` is
// left alone. It can be called from the ticker's own callback, which `timerRemove` then cancels.
void WaveDirector::bossSpawn() {
    if (!live()) return;
    v->set(Key("isBoss"), true);
    timerRemove();
    kingHud();
    std::weak_ptr<WaveDirector> weak = self();
    spawnKing(4, Function::make([weak](const Value&) -> Value {
                  auto d = weak.lock();
                  if (!d || !d->live()) return {};
                  if (d->v->get("baseSpawn").number() < d->v->get("maxSpawn").number())
                      d->v->set(Key("baseSpawn"), d->v->get("baseSpawn").number() + 1);
                  TempPreference.set("game", "bosskill", true);
                  d->v->set(Key("isBoss"), false);
                  d->play();
                  return {};
              }));
}

// Shows one banner at a time and calls `listener` once it has come in and gone out. It has no
// parent group, so `onRemove` removes it separately.
void WaveDirector::textGlimmer(const Value& params) {
    if (!live()) return;
    const std::string text = params["text"].text();
    if (auto old = banner()) old->removeSelf();
    auto b = platform::BitmapText::create(
        {.text = text,
         .font = kFont,
         .x = kCentreX,
         .y = kCentreY,
         .wrapWidth = 400,
         .color = text == "SKULL KING!!" ? platform::Color{255, 0, 0, 255} : platform::Color{}});
    b->name = "waveBanner";
    r->set(Key("textGlimmer"), Value(DisplayRef::wrap(b)));
    // Measured after the text is made, since the start and end states are offset by its size.
    const double w = b->contentWidth(), h = b->contentHeight();
    const auto from = static_cast<int>(randomInt(1, 5));
    const auto to = static_cast<int>(randomInt(1, 5));
    const Value listener = params["listener"];
    b->inOut({.inDelay = 1000,
              .inCharDelay = 40,
              .start = wave::bannerStart(from, w, h),
              .outDelay = 1000,
              .outCharDelay = 40,
              .end = wave::bannerEnd(to, w, h),
              .onComplete = [listener] { listener(); }});
}

// Cancels the countdown and the run but not the two warning timers, which `onRemove` cancels
// itself.
void WaveDirector::timerRemove() {
    ticker_.cancel();
    ticker_ = {};
    reSpawn_.cancel();
    reSpawn_ = {};
}

// Timers go first so that none fires during the teardown. The base call comes last, after `live()`
// and `r` have been used to find what is on screen.
void WaveDirector::onRemove() {
    timerRemove();
    warningFlip_.cancel();
    warningEnd_.cancel();
    if (live()) {
        if (auto b = banner()) {
            b->stop();
            b->removeSelf();
        }
        for (const char* key : {"warning", "group"})
            if (auto d = displayOf(r->get(key))) d->removeSelf();
    }
    Object::onRemove();
}

}  // namespace stage
