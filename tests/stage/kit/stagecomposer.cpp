/*
 * Builds a complete stage in nine steps, plays the heroine with a simple scripted hand and logs
 * what happens. prepare() ends any stage before it, sets up the store and clears the records;
 * step() then adds one part at a time, and later parts find earlier ones through the table of
 * stageManager(). From there frame() drives everything: it runs one frame of the caller's and then
 * watch(), which compares the stage with what it saw a frame earlier, logs the differences and
 * lets the hand act. The stage ends in finish(), after the delegate's "gameover" or the death of a
 * boss of the final waves. finish() calls teardown(), so code that runs after a frame must expect
 * the parts to be gone.
 */
#include "stagecomposer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "foundation/defaultdata.h"
#include "battle/spritecache.h"
#include "foundation/addedlocation.h"
#include "foundation/preference.h"
#include "foundation/random.h"
#include "foundation/sceneglobals.h"
#include "foundation/soundmanager.h"
#include "foundation/soundobject.h"
#include "platform/bitmaptext.h"
#include "platform/runtime.h"
#include "stage/actionfactory.h"
#include "stage/consumable.h"
#include "stage/createbackground.h"
#include "stage/defaultmanager.h"
#include "stage/enemyfactory.h"
#include "stage/entityplayer.h"
#include "stage/functionfactory.h"
#include "stage/impact.h"
#include "stage/itemfactory.h"
#include "stage/stagemanager.h"
#include "stage/stageview.h"
#include "stage/tablebuilder.h"
#include "stage/tablejson.h"
#include "stage/viewevents.h"
#include "stage/wave.h"
#include "stage/entitysweep.h"

namespace stage::kit {

using foundation::TempPreference;

namespace {

// The build's download tree where the game keeps what it downloaded, as after the title
// screen's download: the item titles come only that way.
void installDownloadedSheets() {
    namespace fs = std::filesystem;
    const fs::path from = fs::path(VAROZ_DOWNLOAD_RESOURCES) / "resource";
    std::error_code ec;
    // A build without the download tree is accepted: the stage then runs without these sheets. The
    // calls that take `ec` return an error instead of throwing.
    if (!fs::is_directory(from, ec)) return;
    const fs::path to = platform::Runtime::current().resolve("resource", platform::BaseDir::Documents);
    fs::create_directories(to, ec);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
}


std::string number(double v) {
    char buf[32];
    // Whole values are written without decimals, others with two: 3 gives "3" and 2.5 gives
    // "2.50". The tolerance keeps a sum such as 2.9999999999 from showing as "3.00".
    if (std::fabs(v - std::round(v)) < 1e-9)
        std::snprintf(buf, sizeof buf, "%.0f", v);
    else
        std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// The store code of an elemental name; an unknown name is stored as it is (and reads as none).
std::string elementalCode(const std::string& name) {
    for (const auto& row : foundation::sceneGlobals().ELEMENTAL)
        if (row.name == name) return row.code;
    // Falls back to the name itself, so the store never gets an empty code in place of an unknown
    // name.
    return name;
}
std::optional<std::string> itemCode(const std::string& name) {
    for (const auto& row : foundation::sceneGlobals().ITEM)
        if (row.name == name) return row.code;
    return std::nullopt;
}

bool isTrue(const TablePtr& t, const char* key) { return t && t->get(key).truthy(); }

// Every choice is written, with null for those not made, so that the level or slots of an earlier
// stage do not carry over.
void writeStore(const ComposeOptions& options) {
    TempPreference.set("equip", "elemental", elementalCode(options.elemental));
    if (options.level)
        TempPreference.set("shop", "PROP_VAROZ_LV", static_cast<double>(*options.level));
    else
        TempPreference.set("shop", "PROP_VAROZ_LV", nullptr);
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string key = "slot_" + std::to_string(i + 1);
        // A slot beyond the list and a name without a code both end as nullopt, which clears the
        // slot.
        const auto code = i < options.slots.size() ? itemCode(options.slots[i]) : std::nullopt;
        if (code)
            TempPreference.set("shop", key, *code);
        else
            TempPreference.set("shop", key, nullptr);
    }
    if (options.slots.size() > 1) TempPreference.set("shop", "PROP_USER_ITEMSLOT", 1.0);
}

// The item names of the stored slot codes.
std::vector<std::string> storedSlots() {
    // The position in the result is the slot. An empty first slot therefore keeps its place as ""
    // when the second is filled; only empty names at the end are dropped.
    std::vector<std::string> names;
    for (const char* key : {"slot_1", "slot_2"}) {
        std::string name;
        if (auto code = TempPreference.get("shop", key))
            for (const auto& row : foundation::sceneGlobals().ITEM)
                if (row.code == *code) name = row.name;
        names.push_back(name);
    }
    while (!names.empty() && names.back().empty()) names.pop_back();
    return names;
}

}  // namespace

// --- StageLog ---

void StageLog::add(const std::string& what) {
    // Times count from `origin`, which prepare() sets, rounded to whole milliseconds. A line reads
    // like "1500 wave 5 special".
    if (!enabled) return;
    const auto ms = std::llround(platform::Runtime::current().frameTime() - origin);
    lines_.push_back(std::to_string(ms) + " " + what);
}

std::vector<std::string> StageLog::starting(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& line : lines_) {
        const auto space = line.find(' ');
        // The prefix is matched just after the first space, so it skips the time: "wave" finds
        // "1500 wave 5 special".
        if (space != std::string::npos && line.compare(space + 1, prefix.size(), prefix) == 0)
            out.push_back(line);
    }
    return out;
}

std::string StageLog::text() const {
    std::string out;
    for (const auto& line : lines_) out += line + "\n";
    return out;
}

// --- ScoreCounterLog ---

std::shared_ptr<ScoreCounterLog> ScoreCounterLog::create(StageLog* log) {
    return std::shared_ptr<ScoreCounterLog>(new ScoreCounterLog(log));
}
void ScoreCounterLog::hit() { calls.push_back("hit"); }
void ScoreCounterLog::kill(const Value& code) {
    calls.push_back("kill");
    // The code is kept as it came, text or not; only the log line turns a code that is no text
    // into "-".
    codes.push_back(code);
    if (log_) log_->add("death " + (code.isText() ? code.text() : std::string("-")));
}
void ScoreCounterLog::score(double p) {
    calls.push_back("score");
    scores.push_back(p);
    if (log_) log_->add("points " + number(p));
}
void ScoreCounterLog::gold(double amount) {
    calls.push_back("gold");
    golds.push_back(amount);
    // Written together with `golds`, so the same index gives an amount and its time.
    goldAt.push_back(platform::Runtime::current().frameTime());
    if (log_) log_->add("gold " + number(amount));
}
int ScoreCounterLog::count(const std::string& call) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}
double ScoreCounterLog::totalPoints() const {
    double sum = 0;
    for (double p : scores) sum += p;
    return sum;
}
double ScoreCounterLog::totalGold() const {
    double sum = 0;
    for (double g : golds) sum += g;
    return sum;
}

// --- StageDelegateLog ---

StageDelegateLog::StageDelegateLog(StageLog* log)
    : delegate_(T{{"notify", Function::make([this, log, alive = std::weak_ptr<int>(alive_)](const Value& e) -> Value {
                       // The stage may hold this function longer than the log lives. The weak
                       // pointer expires with `alive_`, and `this` is not touched after that.
                       // `alive_` is read while `delegate_` is being built, so it must be declared
                       // before it in the class.
                       if (alive.expired()) return {};
                       const std::string name = e["name"].isText() ? e["name"].text() : std::string();
                       events.push_back(name);
                       if (log) log->add("event " + name);
                       return {};
                   })}}) {}

int StageDelegateLog::count(const std::string& name) const {
    return static_cast<int>(std::count(events.begin(), events.end(), name));
}

// --- StageComposer ---

StageComposer::StageComposer(platform::testing::Harness& harness)
    : StageComposer([&harness] { harness.step(); }, [&harness](double x, double y) { harness.tap(x, y); }) {}

// The composer never moves the clock itself but calls `frame_`, so a test harness or a real window
// can drive it. The harness form captures its argument by reference: the harness must outlive the
// composer, whose destructor still takes the stage down.
StageComposer::StageComposer(std::function<void()> frame, std::function<void(double, double)> tap)
    : frame_(std::move(frame)), tap_(std::move(tap)) {}

StageComposer::~StageComposer() { teardown(); }

double StageComposer::now() const { return platform::Runtime::current().frameTime(); }

void StageComposer::compose(const ComposeOptions& options) {
    prepare(options);
    // Counts upwards because step() ignores a number that is not the next one.
    for (int n = 1; n <= 9; ++n) step(n);
}

// Leaves an empty stage ready for step(1). It may be called again at any time, since the former
// stage is taken down first.
void StageComposer::prepare(const ComposeOptions& options) {
    teardown();
    // Kept as a copy because the steps read it later, one by one if a test wishes.
    options_ = options;
    log_.clear();
    log_.enabled = options.log;
    log_.origin = platform::Runtime::current().frameTime();
    sounds.clear();
    dangers.clear();
    end_.clear();
    stageManager().reset();
    // Sheets are read afresh for each stage, as on a first stage of the process.
    battle::SpriteCache::reset();
    if (!options.keepStore) installDownloadedSheets();
    // Seeded before the first step, so the draws made while building repeat with the same seed
    // too.
    foundation::seedRandom(options.seed);

    // The store as the lobby leaves it for a stage.
    foundation::installCodeTables(foundation::sceneGlobals());
    // Names and codes are looked up in the tables installed just above, so this and writeStore()
    // have to come after them. With a kept store the slots come from it, not from the caller's
    // options.
    if (options.keepStore) options_.slots = storedSlots();
    TempPreference.set("game", "stage", options.stage);
    // Cleared for a kept store as well: each stage begins before wave 1.
    TempPreference.set("game", "wavecount", nullptr);
    if (!options.keepStore) writeStore(options);

    // A player for the registry's sounds when the test has none.
    if (!foundation::Sound()) {
        auto& rt = platform::Runtime::current();
        // The composer's own silent player. A set `audio_` also tells teardown() that it has a
        // player to take out again; one that the test brought is left alone.
        audio_ = std::make_shared<platform::NullAudio>(rt.clock(), rt);
        // The audio is set before makeSound(), so that the sound object is made with it in place.
        foundation::setAudio(audio_);
        foundation::resetSound();
        foundation::sceneGlobals().SOUND_EFFECT = true;
        foundation::makeSound();
    }

    counter_ = ScoreCounterLog::create(&log_);
    delegate_ = std::make_unique<StageDelegateLog>(&log_);
    // From here teardown() does its work, so a stage built only part of the way is cleared too.
    composed_ = true;
    paused_ = false;
    stepsDone_ = 0;
    // Counts only time spent unpaused. The hand's due times are measured against it, not against
    // the clock.
    running_ = 0;
    lastNow_ = now();
    lastWave_ = 0;
    seen_.clear();
    buffs_.clear();
    bossOn_ = false;
    bossWave_ = 0;
    bossStartedWave_ = 0;
    banner_.reset();
    kingSlots_ = T{};
    // The first attack is due one full period after the start, not at once.
    nextAttack_ = hand.attackMs;
    nextBoom_ = hand.boomMs;
    nextLaser_ = hand.laserMs;
    nextTap_ = 0;
}

void StageComposer::step(int n) {
    // Takes only the step that follows the last one done: after step 1, both step(1) and step(3)
    // do nothing. This keeps a part from being built twice or before what it needs.
    if (!composed_ || n != stepsDone_ + 1) return;
    stepsDone_ = n;
    auto& s = *stageManager().v;
    switch (n) {
        case 1: {
            stageManager().f = functionfactory::make();
            // The registry's player, with a record of what it was asked to play.
            if (const TablePtr sound = stageManager().f->get("sound").table()) {
                // The registry's play function is wrapped, not replaced: the file is noted and the
                // call passed on. Once the composer is gone the wrapper only passes it on.
                const Value play = sound->get("play");
                sound->set(Key("play"), Function::make([this, play, alive = std::weak_ptr<int>(alive_)](const Value& file) {
                               if (alive.expired()) return play(file);
                               sounds.push_back(file.text());
                               return play(file);
                           }));
            }
            break;
        }
        case 2: {
            display_ = stageview::create();
            s.set(Key("display"), display_);
            auto group = displayAs<platform::Group>(s.get("displayGroup"));
            if (auto root = displayOf(display_["displayGroup"]); root && group) group->insert(root);
            break;
        }
        case 3: defaultmanager::create(); break;
        case 4: {
            players_ = EntityManager::create();
            enemies_ = EntityManager::create();
            // The tables for player and enemy are used without a check, so they must exist by this
            // step.
            const Value entity = s.get("entity");
            entity["player"].table()->set(Key("entityManager"), players_);
            entity["enemy"].table()->set(Key("entityManager"), enemies_);
            entity["enemy"].table()->set(Key("group"), T{});
            entity["enemy"].table()->set(Key("deathGroup"), T{});
            break;
        }
        case 5: {
            background_ = DayNightBackground::create();
            const TablePtr map = ensureTable(s, "map");
            map->set(Key("background"), background_);
            if (auto group = displayAs<platform::Group>(display_["map"])) {
                // Night goes in first and day on top of it, so the picture that is current has to
                // be raised afterwards.
                for (const auto& picture : {background_->bgNight(), background_->bgDay()})
                    if (picture) group->insert(picture);
                if (auto shown = background_->bgNow()) shown->toFront();
            }
            const TablePtr ui = ensureTable(s, "ui");
            // The record stands where the stage expects its score display, which is how hits,
            // deaths, points and gold reach the log.
            ui->set(Key("score"), counter_);
            ui->set(Key("slot"), tablejson::fromJson(foundation::defaultdata::getSlot()));
            break;
        }
        case 6: context_ = StageContext::create(delegate_->delegate(), display_); break;
        case 7: {
            heroine_ = entityplayer::spawn(T{{"stage", context_}}).as<Entity>();
            s.path({"entity", "player"}).table()->set(Key("entity"), heroine_);
            // Without a heroine the step ends here: there are no item icons and the hand never
            // acts.
            if (!heroine_) break;
            const TablePtr control = ensureTable(*heroine_->v, "control");
            const Value records = tablejson::fromJson(foundation::defaultdata::getItem());
            auto items = Table::make();
            items_.clear();
            for (std::size_t i = 0; i < options_.slots.size() && i < 2; ++i) {
                const std::string name = options_.slots[i];
                // A skipped slot leaves a gap and does not shift the others. Slot 2 keeps key 2
                // and x = 87 + 40 = 127 even when slot 1 is empty, and tapSlot() relies on that.
                if (name.empty() || !records[name].isTable()) continue;
                const Value icon = itemfactory::createItem(
                    T{{"keyName", name},
                      {"target", heroine_},
                      {"targetList", enemies_},
                      {"tDefault", records[name]},
                      {"x", 87 + 40 * static_cast<double>(i)},
                      {"onTouch", Function::make([this, name, alive = std::weak_ptr<int>(alive_)](const Value&) -> Value {
                           if (alive.expired()) return {};
                           log_.add("item " + name);
                           return {};
                       })}});
                if (const auto& o = icon.object()) items_.push_back(o);
                items->set(Key(static_cast<std::int64_t>(i + 1)), T{{name, icon}});
            }
            control->set(Key("items"), items);
            ensureTable(*control, "effect")
                ->set(Key("danger"), Function::make([this, alive = std::weak_ptr<int>(alive_)](const Value& a) -> Value {
                          // Guarded like the other callbacks, as the heroine's table may outlive
                          // the composer.
                          if (alive.expired()) return {};
                          dangers.push_back(a);
                          log_.add("danger");
                          return {};
                      }));
            break;
        }
        case 8: {
            factory_ = enemyfactory::factory();
            factory_->create(T{{"stage", context_}, {"enemyManager", enemies_}, {"playerManager", players_}});
            s.path({"entity", "enemy"}).table()->set(Key("factory"), factory_);
            break;
        }
        case 9: {
            // Last of all, because play() may send the first enemy at once and needs the factory,
            // heroine and context in place. Without a director there are no waves and no end by
            // "clear".
            if (!options_.director) break;
            director_ = wave::create(T{{"stage", context_}});
            // The stage record's first boss wave (15 when the stage has no record).
            bossWave_ = 15;
            if (director_) {
                const std::string mode = director_->v->get("mode").text();
                if (const TablePtr datas = director_->v->get("datas").table())
                    datas->forEach([&](const Key&, const Value& rec) {
                        // True goes on to the next record; false ends the walk at the first one
                        // for this stage.
                        if (rec["stage"].text() != mode) return true;
                        // Only the first entry of the list counts; one that is not a number leaves
                        // the 15.
                        if (auto first = rec["boss"][1].toNumber()) bossWave_ = static_cast<int>(*first);
                        return false;
                    });
                director_->play();
            }
            break;
        }
        default: break;
    }
}

void StageComposer::teardown() {
    if (!composed_) return;
    // Lowered before anything is removed, so a call that comes back here from a listener returns
    // at once.
    composed_ = false;
    paused_ = false;
    // The director goes first, so that no new enemy comes while the others are being removed.
    if (director_ && director_->live()) director_->remove();
    director_.reset();
    testing::removeLiveEntities(enemies_);
    testing::removeLiveEntities(players_);
    // The heroine may already have gone with the players' list, hence the question before
    // remove(). The same holds for the parts below.
    if (heroine_ && heroine_->live()) heroine_->remove();
    for (const auto& item : items_)
        if (item && item->live()) item->remove();
    items_.clear();
    if (factory_ && factory_->live()) factory_->remove();
    if (background_ && background_->live()) background_->remove();
    if (context_ && context_->live()) context_->remove();
    // The heroine's module keeps the last stage's owner record: forget it.
    if (const TablePtr owner = entityplayer::module())
        for (const char* key : {"stage", "delegate", "entity"}) owner->set(Key(key), Value());
    // The manager follows the parts, so their removal still finds its registries. The two entity
    // lists come after it and are removed only if still live.
    stageManager().remove();
    for (auto* m : {&players_, &enemies_})
        if (*m && (*m)->live()) (*m)->remove();
    players_.reset();
    enemies_.reset();
    heroine_.reset();
    factory_.reset();
    background_.reset();
    context_.reset();
    display_ = Value();
    kingSlots_ = Value();
    if (audio_) {
        // The sound object is dropped before the audio it was made with.
        foundation::resetSound();
        foundation::setAudio(nullptr);
        audio_.reset();
    }
}

// Stops the source of new enemies first, then the shared timers, then each entity and impact.
// While `paused_` is set, watch() adds no running time and the hand rests.
void StageComposer::pause() {
    if (!composed_ || paused_) return;
    paused_ = true;
    if (director_ && director_->live()) director_->stop();
    stageManager().pause();
    for (const auto& e : liveEnemies()) actionfactory::pause(Value(e));
    if (heroine_ && heroine_->live()) actionfactory::pause(Value(heroine_));
    if (const TablePtr impacts = stageManager().group("impactGroup"))
        impacts->forEach([](const Key&, const Value& i) {
            if (auto impact = i.as<Impact>(); impact && impact->live()) impact->pause();
        });
    log_.add("pause");
}

// Goes through the parts in the reverse order of pause(), so the director starts sending again
// only when everything else is moving.
void StageComposer::resume() {
    if (!composed_ || !paused_) return;
    log_.add("resume");
    if (const TablePtr impacts = stageManager().group("impactGroup"))
        impacts->forEach([](const Key&, const Value& i) {
            if (auto impact = i.as<Impact>(); impact && impact->live()) impact->resume();
        });
    if (heroine_ && heroine_->live()) actionfactory::resume(Value(heroine_));
    for (const auto& e : liveEnemies()) actionfactory::resume(Value(e));
    stageManager().resume();
    if (director_ && director_->live()) director_->play();
    paused_ = false;
    // Keeps time that passed without a frame() during the pause out of the running time.
    lastNow_ = now();
}

void StageComposer::frame() {
    frame_();
    // The frame itself may have ended the stage, so this is asked after it.
    if (composed_) watch();
}

void StageComposer::advance(double ms) {
    // Runs whole frames, so it can end up to one frame late; the small margin prevents an extra
    // frame caused by rounding. `frame_` has to move the clock, or the loop would not end.
    const double until = now() + ms;
    while (now() + 1e-9 < until) frame();
}

std::string StageComposer::runToEnd(double limitMs) {
    // Stops at the end of the stage or at the limit, and in the latter case returns "". `end_`
    // outlives teardown() and is cleared by the next prepare().
    const double until = now() + limitMs;
    while (composed_ && end_.empty() && now() < until) frame();
    return end_;
}

int StageComposer::wave() const {
    return static_cast<int>(TempPreference.get("game", "wavecount", 0.0));
}

std::vector<std::shared_ptr<Entity>> StageComposer::liveEnemies() const {
    // Returns a list of its own that shares ownership, so a caller may pause or kill enemies while
    // going through it.
    std::vector<std::shared_ptr<Entity>> out;
    if (!enemies_ || !enemies_->live()) return out;
    enemies_->list()->forEach([&](const Key&, const Value& e) {
        if (auto entity = e.as<Entity>(); entity && entity->live()) out.push_back(entity);
    });
    return out;
}

bool StageComposer::tapSlot(int slot) {
    // Slots count from 1 while the list counts from 0, so slot 2 reads slots[1]. The range is
    // checked before that access.
    if (slot < 1 || static_cast<std::size_t>(slot) > options_.slots.size() || !heroine_ || !heroine_->live())
        return false;
    const Value icon = heroine_->v->path({"control", "items", slot, options_.slots[slot - 1]});
    auto consumable = icon.as<Consumable>();
    if (!consumable || !consumable->live()) return false;
    auto image = displayOf(consumable->r->get("display"));
    if (!image) return false;
    // Taps the screen where the icon is and does not call the item, so the touch takes the
    // player's path. True says only that the tap was sent, not that the item was used.
    tap_(image->x, image->y);
    return true;
}

void StageComposer::finish(const std::string& end) {
    // The first end stands; later ones are ignored.
    if (!end_.empty()) return;
    end_ = end;
    log_.add("end " + end);
    // Called while the stage is still whole, the last moment for a test to look at its parts.
    if (beforeEnd) beforeEnd(end);
    teardown();
}

void StageComposer::watch() {
    const double t = now();
    if (!paused_) running_ += t - lastNow_;
    lastNow_ = t;
    // These three only write to the log, so they are left out when it is off. watchKings() always
    // runs, because it also finds the end by "clear".
    if (log_.enabled) {
        watchWave();
        watchSpawns();
        watchBuffs();
    }
    watchKings();
    // watchKings() may just have taken the stage down. playHand() then returns for want of a
    // heroine, and the check after it leaves the frame.
    if (!paused_ && !hand.idle) playHand();
    if (!composed_) return;
    if (delegate_->count("gameover") > 0) {
        finish("game over");
        return;
    }
    if (afterFrame) afterFrame();
}

void StageComposer::watchWave() {
    const int w = wave();
    // Without a live director the wave is not marked as seen, so it is still logged once there is
    // one.
    if (w == lastWave_ || !director_ || !director_->live()) return;
    lastWave_ = w;
    const TablePtr v = director_->v;
    // The kind is read from what the director has set by the first frame of the wave; "base"
    // remains when no flag and no warning is found.
    std::string kind = "base";
    if (isTrue(v, "isBoss"))
        kind = "boss";
    else if (isTrue(v, "isRich") || isTrue(v, "isPig") || isTrue(v, "isSkull"))
        kind = "king";
    else if (!director_->r->get("warning").isNil())
        kind = "special";
    log_.add("wave " + std::to_string(w) + " " + kind);
}

void StageComposer::watchSpawns() {
    if (!enemies_ || !enemies_->live()) return;
    enemies_->list()->forEach([&](const Key& k, const Value& e) {
        // `seen_` holds positions in the enemies' list, not the enemies themselves, which is why
        // the loop at the end has to free them again.
        if (!k.isInteger() || seen_.count(k.integer())) return;
        auto entity = e.as<Entity>();
        if (!entity || !entity->live()) return;
        seen_.insert(k.integer());
        const Value name = entity->v->path({"model", "name"});
        // A ghoul is a standard that rises where it was summoned, immune while it rises.
        const bool ghoul = entity->v->path({"model", "quality", "immunity"}) == Value(100) &&
                           name.isText() && name.text().rfind("standard", 0) == 0;
        // The place in whole units as "column,row"; it stays empty for an enemy without a view.
        std::string cell;
        if (auto view = entity->view())
            cell = number(std::round(view->data().xUnit)) + "," + number(std::round(view->data().yUnit));
        log_.add(std::string("spawn ") + (ghoul ? "ghoul " : "") + (name.isText() ? name.text() : std::string("-")) +
                 " " + cell);
    });
    // Positions are used again after a hole: forget the ones that are empty now.
    for (auto it = seen_.begin(); it != seen_.end();) {
        // If the enemy at position 3 dies and another takes its place later, the newcomer is
        // logged only because 3 was forgotten here.
        const Value e = enemies_->list()->get(*it);
        auto entity = e.as<Entity>();
        if (!entity || !entity->live())
            it = seen_.erase(it);
        else
            ++it;
    }
}

void StageComposer::watchBuffs() {
    if (!heroine_ || !heroine_->live()) return;
    // Comparing two sets gives both kinds of line: from {a} to {b} it logs "buff on b" and "buff
    // off a". A missing list counts as empty and switches all earlier buffs off.
    std::set<std::string> nowOn;
    if (const TablePtr list = heroine_->v->path({"control", "buff", "list"}).table())
        list->forEach([&](const Key&, const Value& name) {
            if (name.isText()) nowOn.insert(name.text());
        });
    for (const auto& name : nowOn)
        if (!buffs_.count(name)) log_.add("buff on " + name);
    for (const auto& name : buffs_)
        if (!nowOn.count(name)) log_.add("buff off " + name);
    buffs_ = std::move(nowOn);
}

// The first half only logs banners and kings. The second half follows the director's boss flag and
// decides the end, so it does not depend on the log.
void StageComposer::watchKings() {
    if (log_.enabled && director_ && director_->live()) {
        auto banner = director_->banner();
        // Compared by object, so a banner that directly replaces another is logged too. The weak
        // pointer does not keep a finished banner alive.
        if (banner && banner.get() != banner_.lock().get()) {
            const TablePtr v = director_->v;
            log_.add(std::string("banner ") + (isTrue(v, "isRich")  ? "rich"
                                              : isTrue(v, "isPig")  ? "pig"
                                              : isTrue(v, "isSkull") ? "skull"
                                                                     : "king"));
        }
        banner_ = banner;
        // King slots that changed hands.
        if (const TablePtr boss = stageManager().v ? stageManager().v->path({"entity", "boss"}).table() : nullptr)
            boss->forEach([&](const Key& k, const Value& king) {
                // "entity" holds the ground king, which is logged through the boss flag below, and
                // "isVisible" holds no king.
                if (k.isInteger() || k.text() == "entity" || k.text() == "isVisible") return;
                auto o = king.object();
                const bool on = o && o->live();
                const TablePtr slots = kingSlots_.table();
                const bool was = slots && slots->get(k.text()).truthy();
                if (on != was) log_.add(std::string("king ") + k.text() + (on ? " arrives" : " leaves"));
                if (slots) slots->set(k, on);
            });
    }
    // The ground king's death listener lowers the director's boss flag: that ends the stage
    // when the king came at the boss wave or later.
    if (!director_ || !director_->live()) return;
    const bool on = isTrue(director_->v, "isBoss");
    if (on && !bossOn_) log_.add("boss " + std::to_string(wave()));
    if (!on && bossOn_) {
        log_.add("boss dies");
        // With a boss wave of 15, a king that came in wave 15 ends the stage when it dies; one
        // that came in wave 12 only gets its log line.
        if (bossStartedWave_ >= bossWave_) {
            // Set before finish(), which takes the director away; nothing below may run after
            // that.
            bossOn_ = false;
            finish("clear");
            return;
        }
    }
    // Remembers the wave in which the king arrived, so that a count raised before its death does
    // not matter.
    if (on && !bossOn_) bossStartedWave_ = wave();
    bossOn_ = on;
}

void StageComposer::playHand() {
    if (!heroine_ || !heroine_->live()) return;
    // Most frames have nothing due: they look nothing up.
    const bool due = running_ >= nextAttack_ || running_ >= nextBoom_ || running_ >= nextLaser_ ||
                     (nextTap_ < hand.taps.size() && running_ >= hand.taps[nextTap_].atMs);
    if (!due) return;
    const auto view = heroine_->view();
    if (!view) return;
    const double hx = view->data().xUnit, hy = view->data().yUnit;
    // Straight distance in units from the heroine. Enemies without a view are passed over, the
    // first in the list wins a tie, and an empty field gives null.
    auto nearest = [&]() -> std::shared_ptr<Entity> {
        std::shared_ptr<Entity> best;
        double bestD = std::numeric_limits<double>::infinity();
        for (const auto& e : liveEnemies()) {
            auto v = e->view();
            if (!v) continue;
            const double d = std::hypot(v->data().xUnit - hx, v->data().yUnit - hy);
            if (d < bestD) {
                bestD = d;
                best = e;
            }
        }
        return best;
    };
    const TablePtr impacts = heroine_->v->path({"control", "impact"}).table();
    if (!impacts) return;
    const Value target = T{{"target", enemies_}};

    // A loop, so that a long frame catches up: with a period of 300 ms, a jump of 700 makes at
    // least two attacks due. The period must be above 0 or the loop would not end.
    while (running_ >= nextAttack_) {
        // Raised before the checks that skip a turn, so an attack without a target is dropped and
        // not saved up.
        nextAttack_ += hand.attackMs;
        auto e = nearest();
        const TablePtr tmpl = impacts->get("attack").table();
        if (!e || !tmpl || tmpl->get("flag").truthy()) continue;
        const double row = e->view()->data().yUnit;
        const TablePtr tview = ensureTable(*tmpl, "view");
        // Starts 1.2 units ahead of the heroine, but in the enemy's row, not in hers.
        const double startX = hx + foundation::unitX(1.2);
        tview->set(Key("xUnit"), startX);
        tview->set(Key("yUnit"), row);
        auto moves = Table::make();
        const double stepX = foundation::unitX(1);
        // One move of 60 ms per unit up to the right edge. A start four units short of X_MAX gives
        // k = 0 to 4, five moves and 300 ms. The margin keeps the last column when the sum lands
        // just above the edge.
        for (int k = 0;; ++k) {
            const double column = startX + stepX * k;
            if (column > foundation::X_MAX + 1e-9) break;
            moves->append(T{{"duration", 60}, {"xUnit", column}, {"yUnit", row}});
        }
        ensureTable(*tmpl, "model")->set(Key("move"), moves);
        heroine_->impact("attack", target);
        // The impact may have cost the heroine her life, and the loop would use her again.
        if (!heroine_ || !heroine_->live()) return;
    }
    while (running_ >= nextBoom_) {
        nextBoom_ += hand.boomMs;
        auto e = nearest();
        const TablePtr tmpl = impacts->get("boomAttack").table();
        if (!e || !tmpl || tmpl->get("flag").truthy()) continue;
        const TablePtr tview = ensureTable(*tmpl, "view");
        const double size = numberOr(tview->get("xSize"), 0);
        // Half the width is taken off so that the blast is centred on the enemy: with a size of 3
        // and an enemy at 6 it starts at 4.5. A template without a size counts as 0.
        const double x = e->view()->data().xUnit - size / 2, y = e->view()->data().yUnit;
        tview->set(Key("xUnit"), x);
        tview->set(Key("yUnit"), y);
        // A single move to the place where it already is: the blast stays there for 100 ms.
        ensureTable(*tmpl, "model")->set(Key("move"), L{T{{"duration", 100}, {"xUnit", x}, {"yUnit", y}}});
        heroine_->impact("boomAttack", target);
        log_.add("hand boomAttack");
        if (!heroine_ || !heroine_->live()) return;
    }
    while (running_ >= nextLaser_) {
        nextLaser_ += hand.laserMs;
        const TablePtr tmpl = impacts->get("laserAttack").table();
        if (!tmpl || tmpl->get("flag").truthy()) continue;
        const TablePtr tview = ensureTable(*tmpl, "view");
        // Needs no enemy: it crosses the heroine's own row to the right edge in 300 ms.
        const double x = hx + foundation::unitX(1.2);
        tview->set(Key("xUnit"), x);
        tview->set(Key("yUnit"), hy);
        ensureTable(*tmpl, "model")
            ->set(Key("move"), L{T{{"duration", 300}, {"xUnit", foundation::X_MAX}, {"yUnit", hy}}});
        heroine_->impact("laserAttack", target);
        log_.add("hand laserAttack");
        if (!heroine_ || !heroine_->live()) return;
    }
    // Taps are taken in list order, so they must be sorted by time: one that is not yet due holds
    // back those after it. Each is used up even if its slot has no item.
    while (nextTap_ < hand.taps.size() && running_ >= hand.taps[nextTap_].atMs) {
        const int slot = hand.taps[nextTap_++].slot;
        // tapSlot() runs while the line is still being put together, so anything the tap logs at
        // once stands before it.
        log_.add("hand tap " + std::to_string(slot) + (tapSlot(slot) ? "" : " (no item)"));
    }
}

}  // namespace stage::kit
