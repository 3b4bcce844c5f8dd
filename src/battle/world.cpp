/*
 * Runs one battle from loading to removal. Loading waits for the weapon picture when it has to be
 * downloaded, then builds player, listeners and timers in one go and starts the clock. Actors and
 * effects report to notify, which records times and scores first and then sorts actors into sets
 * by camp and type; the world's own news goes out through dispatch as "world" events. Pauses and
 * resumes come in pairs, from which the battle time is worked out. Handlers may remove the world,
 * so methods hold a reference and test alive() again, while delayed callbacks hold it weakly.
 */
#include "battle/world.h"

#include <algorithm>
#include <cmath>

#include "battle/battleevent.h"
#include "battle/bulletsuperbomb.h"
#include "battle/player.h"
#include "battle/services.h"
#include "foundation/addeddisplay.h"
#include "foundation/addednetwork.h"
#include "foundation/preference.h"
#include "platform/runtime.h"

namespace battle {
namespace {

// This and the next three functions keep their value in a local static, built at first use, so
// registering during start-up does not depend on the order in which other statics are built.
std::shared_ptr<BossDirector>& directorSlot() {
    static std::shared_ptr<BossDirector> director;
    return director;
}

std::map<std::string, const ClassData*>& enemyClasses() {
    static std::map<std::string, const ClassData*> classes;
    return classes;
}

MakePlayer& makePlayerSlot() {
    static MakePlayer make = PlayerActor::create;
    return make;
}

ImageDownload& downloadSlot() {
    // The cached picture download, always from the network.
    static ImageDownload download = [](const std::string& address, const std::string& fileName,
                                       std::function<void(std::shared_ptr<platform::Image>)> done) {
        foundation::network::image(
            address,
            [done](const foundation::network::DownloadEvent& e) {
                // Any result but 200 becomes null, which continueLoading turns into an empty
                // picture.
                done(e.code == 200 ? e.image : nullptr);
            },
            fileName, true);
    };
    return download;
}

// Plain relative segments only: no root, no "." or "..", no backslash or NUL.
bool plainRelativePath(const std::string& path) {
    if (path.empty() || path.front() == '/') return false;
    if (path.find('\\') != std::string::npos || path.find('\0') != std::string::npos) return false;
    std::size_t start = 0;
    // The <= lets a trailing slash yield one more, empty segment: "a/" gives "a" and then "", and
    // is refused. For "a" the start moves to 2, past the size of 1, and the loop ends.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string segment = path.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        start = end + 1;
    }
    return true;
}

// The cache name of a downloaded weapon picture: the address's last folder, "_" and its
// file name, reduced to one plain segment.
std::string weaponCacheName(const std::string& address) {
    // The address must contain "://"; onLoading has checked this before calling. For example,
    // "host/swords/red.png?v=2" after the scheme loses its query and becomes "swords_red.png".
    std::string path = address.substr(address.find("://") + 3);
    auto cut = path.find_first_of("?#");
    if (cut != std::string::npos) path.resize(cut);
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    // Three parts are needed before one counts as a folder, so the host name is not used as one:
    // "host/red.png" gives just "red.png".
    std::string folder = parts.size() >= 3 ? parts[parts.size() - 2] : std::string();
    std::string file = parts.empty() ? std::string() : parts.back();
    std::string name = folder.empty() ? file : folder + "_" + file;
    std::string clean;
    // Backslashes, NULs and leading dots are dropped, so the name stays a single file name that
    // cannot climb to a parent folder.
    for (char c : name)
        if (c != '/' && c != '\\' && c != '\0') clean += c;
    while (!clean.empty() && clean.front() == '.') clean.erase(clean.begin());
    if (clean.empty()) clean = "weapon.png";
    return clean;
}

// The density suffix before the extension of the last path piece ("a/b.png" -> "a/b@2x.png").
std::string withDensitySuffix(const std::string& path) {
    const std::string suffix = foundation::imageSuffix();
    if (suffix.empty()) return path;
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    // A dot before the last slash belongs to a folder, not to an extension: "a.b/c" becomes
    // "a.b/c@2x".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + suffix;
    return path.substr(0, dot) + suffix + path.substr(dot);
}

// A minion keeps its master's handle even after the master is gone.
bool weakIsSet(const std::weak_ptr<Actor>& handle) {
    // An expired handle still differs by owner from an empty one, whereas expired() would say the
    // same of both. This tells "the master is gone" from "there was no master".
    std::weak_ptr<Actor> empty;
    return handle.owner_before(empty) || empty.owner_before(handle);
}

}  // namespace

// Read when a world is created without a director of its own; a later change does not reach worlds
// already made.
void setBossDirector(std::shared_ptr<BossDirector> director) {
    directorSlot() = std::move(director);
}
std::shared_ptr<BossDirector> bossDirector() {
    return directorSlot();
}
// A null class takes the name out again.
void registerEnemyClass(const std::string& name, const ClassData* cls) {
    if (cls)
        enemyClasses()[name] = cls;
    else
        enemyClasses().erase(name);
}
const ClassData* enemyClass(const std::string& name) {
    auto it = enemyClasses().find(name);
    return it == enemyClasses().end() ? nullptr : it->second;
}
void setDefaultMakePlayer(MakePlayer make) {
    makePlayerSlot() = std::move(make);
}
void setImageDownload(ImageDownload download) {
    downloadSlot() = std::move(download);
}

// Adds an empty record when there is none or when the entry holds another type. The reference
// points into the event, so it must not outlive it.
WorldFields& worldFields(foundation::NotifyEvent& event) {
    auto it = event.extra.find("world");
    if (it == event.extra.end() || !std::any_cast<WorldFields>(&it->second))
        it = event.extra.insert_or_assign("world", WorldFields{}).first;
    return *std::any_cast<WorldFields>(&it->second);
}
const WorldFields* findWorldFields(const foundation::NotifyEvent& event) {
    return event.get<WorldFields>("world");
}

// ---- actor sets ----

void ActorSet::add(std::shared_ptr<Actor> actor) {
    // The display object is the key: adding an actor with a known base replaces the old entry in
    // its place, so a base occurs once. An actor without a base is not added.
    if (!actor || !actor->base()) return;
    const platform::DisplayObject* base = actor->base();
    for (auto& m : members_)
        if (m.first == base) {
            m.second = std::move(actor);
            return;
        }
    members_.emplace_back(base, std::move(actor));
}
bool ActorSet::erase(const platform::DisplayObject* base) {
    auto it = std::find_if(members_.begin(), members_.end(),
                           [&](const auto& m) { return m.first == base; });
    if (it == members_.end()) return false;
    members_.erase(it);
    return true;
}
// Searches by the actor itself and does not ask for its base.
bool ActorSet::erase(const Actor& actor) {
    auto it = std::find_if(members_.begin(), members_.end(),
                           [&](const auto& m) { return m.second.get() == &actor; });
    if (it == members_.end()) return false;
    members_.erase(it);
    return true;
}
bool ActorSet::contains(const Actor& actor) const {
    return std::any_of(members_.begin(), members_.end(),
                       [&](const auto& m) { return m.second.get() == &actor; });
}
std::shared_ptr<Actor> ActorSet::find(const platform::DisplayObject* base) const {
    for (const auto& m : members_)
        if (m.first == base) return m.second;
    return nullptr;
}
// The copy owns its actors, so a caller can loop over it while actors leave the set, and none is
// freed halfway.
std::vector<std::shared_ptr<Actor>> ActorSet::snapshot() const {
    std::vector<std::shared_ptr<Actor>> out;
    out.reserve(members_.size());
    for (const auto& m : members_) out.push_back(m.second);
    return out;
}

// ---- construction and loading ----

std::shared_ptr<World> World::create(BattleConfig config, WorldOptions options) {
    // Global defaults fill only the gaps, so a caller's own options win.
    if (!options.catalogue) options.catalogue = catalogueLookup();
    if (!options.bossDirector) options.bossDirector = bossDirector();
    if (!options.makePlayer) options.makePlayer = makePlayerSlot();
    if (!options.download) options.download = downloadSlot();
    // The item bomb's class, unless start-up registered another.
    if (!buffClass("bulletsuperbomb"))
        registerBuffClass("bulletsuperbomb", &BulletSuperBomb::classData());
    NewParams params;
    // Must come before the next line, which moves the config away.
    params.delegate = config.delegate;
    params.config = std::move(config);
    params.options = std::move(options);
    return start(std::make_shared<World>(), params);
}

void World::onNew(const NewParams& params) {
    config_ = params.config;
    options_ = params.options;
    isExited_ = false;
    isRun_ = true;
    group_ = foundation::newManagedGroup();
    enemyDeathViewGroup_ = foundation::newManagedGroup();
    backgroundGroup_ = foundation::newManagedGroup();
    group_->name = "world";
    enemyDeathViewGroup_->name = "world_dead";
    backgroundGroup_->name = "world_background";
    ui_ = config_.ui;
    // Each call puts its group on top, so the order from back to front is background, dead
    // enemies, living world, HUD and numbers.
    backgroundGroup_->toFront();
    enemyDeathViewGroup_->toFront();
    group_->toFront();
    if (ui_ && ui_->group()) ui_->group()->toFront();
    if (ui_ && ui_->numbers() && ui_->numbers()->layer()) ui_->numbers()->layer()->toFront();
    onLoading(config_);
    onTest(config_);
}

// A downloaded weapon picture arrives later and the rest of loading waits for it; a local one is
// loaded at once and loading goes on in the same call.
void World::onLoading(const BattleConfig& config) {
    loadBackground(config);
    const std::string& image = config.player.view.weapon.image;
    if (image.find("http://") != std::string::npos) {
        std::weak_ptr<World> weak = shared();
        auto finish = [weak](std::shared_ptr<platform::Image> picture) {
            auto self = weak.lock();
            // A second answer from the downloader, or one that arrives after removal, must not
            // load the battle again.
            if (!self || !self->alive() || self->loaded_) return;
            self->continueLoading(self->config_, picture);
        };
        // The density suffix goes on both the address and the cache name, so pictures of different
        // density do not share a cached file.
        if (options_.download)
            options_.download(withDensitySuffix(image), withDensitySuffix(weaponCacheName(image)),
                              finish);
        else
            // Without a downloader the battle starts as after a failed download, next frame.
            platform::Runtime::current().performWithDelay(
                1, [finish](const platform::TimerEvent&) { finish(nullptr); });
        // Until the callback comes there is no player and no touch or frame listener.
        return;
    }
    std::shared_ptr<platform::DisplayObject> picture;
    // A path that is not plain and relative leaves the picture null, and the battle starts with an
    // empty one.
    if (plainRelativePath(image)) picture = platform::newImage(image, platform::BaseDir::Resource);
    continueLoading(config, picture);
}

void World::continueLoading(const BattleConfig& config,
                            std::shared_ptr<platform::DisplayObject> image) {
    loaded_ = true;
    const WeaponView& weapon = config.player.view.weapon;
    // A weapon picture that could not be had is an empty hidden group: the battle goes on.
    if (!image) image = platform::newGroup();
    image->isVisible = false;
    double w = image->width(), h = image->height();
    // Shifts the anchor from the middle by a share of the size: a width of 100 and a reference of
    // 20 give 0.7. An empty group has no width or height, so the division is skipped.
    if (w > 0) image->anchorX = 0.5 + weapon.xReference / w;
    if (h > 0) image->anchorY = 0.5 + weapon.yReference / h;
    image->xScale = image->yScale = weapon.scale;
    weaponImage_ = image;
    // Must be set before load, because loadPlayer hands config_.player to the function that makes
    // the player.
    config_.player.view.weapon.object = image;
    load(config_);
    if (player_ && player_->group && weaponImage_) {
        // Done only if making the player has not already put the picture into her group.
        if (weaponImage_->parent() != player_->group.get()) player_->group->insert(weaponImage_);
        if (weapon.isFront) weaponImage_->toFront();
    }
    std::weak_ptr<World> weak = shared();
    // Sent from a timer and not from here, so listeners hear "load" after this call has finished
    // and the battle is running.
    timer(1, [weak] {
        auto self = weak.lock();
        if (!self || !self->alive()) return;
        self->dispatch("load");
    });
    resume();
}

// The order matters: the HUD is connected before the player reports herself, and the elemental
// function, ability and weapon need a finished player. It ends paused, and continueLoading resumes
// once the weapon picture is in place.
void World::load(const BattleConfig& config) {
    loadWaveDesign(config);
    loadScoreListeners();
    loadUI();
    loadPlayer(config);
    loadPlayerElemental(config);
    if (player_ && player_->model) player_->model->state.elementalFunction = elementalFunction_;
    loadPlayerAbility(config);
    loadPlayerWeapon();
    loadTouchListener();
    loadFrameListener();
    loadTimer();
    pause();
}

void World::loadBackground(const BattleConfig& config) {
    background_.day = config.background.day;
    background_.night = config.background.night;
    changeBackground(background_.day);
    std::weak_ptr<World> weak = shared();
    addEventListener(
        "world", foundation::Delegate([weak](foundation::NotifyEvent& e) {
            auto self = weak.lock();
            // The design maps a wave number to true for day and false for night; a wave without an
            // entry keeps the current background.
            if (!self || !self->alive() || e.phase != "wave") return;
            auto it = self->wave_.design.sun.find(self->wave_.wave_count);
            if (it == self->wave_.design.sun.end()) return;
            self->changeBackground(it->second ? self->background_.day : self->background_.night);
        }));
}

void World::changeBackground(const std::string& path) {
    if (!backgroundGroup_ || !backgroundGroup_->isLive()) return;
    // A fade still running ends now, so only the newest image and its predecessor remain.
    if (background_.oldGroup) {
        background_.oldGroup->removeSelf();
        background_.oldGroup.reset();
        if (background_.group) {
            background_.group->transition({});
            background_.group->alpha = 1;
        }
    }
    auto fresh = foundation::newManagedGroup(backgroundGroup_.get());
    fresh->name = "background";
    if (plainRelativePath(path)) {
        if (auto image =
                platform::newImage(path, platform::BaseDir::Resource, 480, 320, fresh.get())) {
            image->anchorX = image->anchorY = 0;
            image->name = "background_image";
        }
    }
    // The first background appears at once, as there is nothing to fade from.
    if (!background_.group) {
        background_.group = fresh;
        return;
    }
    // The new group starts invisible above the old one and fades in over it for 2000 ms; only then
    // is the old one removed, so no gap shows between them.
    fresh->alpha = 0;
    background_.oldGroup = background_.group;
    background_.group = fresh;
    std::weak_ptr<World> weak = shared();
    std::weak_ptr<foundation::ManagedGroup> old = background_.oldGroup;
    platform::TransitionParams fade;
    fade.alpha = 1;
    fade.time = 2000;
    fade.onComplete = [weak, old] {
        auto self = weak.lock();
        auto group = old.lock();
        if (group) group->removeSelf();
        // Compared first, because a later change may have put another group here that is still in
        // use.
        if (self && self->background_.oldGroup == group) self->background_.oldGroup.reset();
    };
    fresh->transition(fade);
}

void World::loadUI() {
    if (!ui_) return;
    std::weak_ptr<World> weak = shared();
    ui_->setDelegate(foundation::Delegate([weak](foundation::NotifyEvent& e) -> foundation::Reply {
        auto self = weak.lock();
        if (!self || !self->alive()) return nullptr;
        return self->onHud(e);
    }));
}

// True means the input was dealt with here; null leaves it to others. Input without HUD fields is
// left alone.
foundation::Reply World::onHud(foundation::NotifyEvent& event) {
    const HudInput* input = findHudInput(event);
    if (!input) return nullptr;
    const std::string& name = input->element;
    if (event.name == "tap") {
        if (name == "pause_rect") {
            // One button toggles both ways, but only the pause is announced to the world's
            // listeners.
            if (isRun_) {
                pause();
                dispatch("pause");
            } else {
                resume();
            }
            return true;
        }
        // A tap on "slot_2" sends an "item" event with slot number 2. Taps on other elements
        // change nothing but still answer true.
        for (int n = 1; n <= 2; ++n) {
            if (name != "slot_" + std::to_string(n)) continue;
            WorldFields f;
            f.state = "use";
            f.type = "touch";
            f.slotNum = n;
            if (ui_ && ui_->elements()) f.iconItem = ui_->elements()->object(name);
            dispatch("item", f);
        }
        return true;
    }
    if (event.name == "touch") {
        // Swallows touches on a slot's backing, such as "slot_1_back".
        if (name.rfind("slot_", 0) == 0 && name.size() > 5 &&
            name.compare(name.size() - 5, 5, "_back") == 0)
            return true;
    }
    return nullptr;
}

void World::loadPlayer(const BattleConfig& config) {
    if (!options_.makePlayer) return;
    ActorParams p;
    p.x = 60;
    p.y = 100;
    p.world = std::static_pointer_cast<ActorWorld>(shared());
    p.model = config.player.model;
    ActorState state = config.player.state;
    // These two overrule the config, because onActorNew sorts actors by them and only a player
    // entity enters playerGroup_.
    state.type = "entity";
    state.camp = "player";
    p.state = state;
    std::weak_ptr<World> weak = shared();
    p.delegate = foundation::Delegate([weak](foundation::NotifyEvent& e) -> foundation::Reply {
        auto self = weak.lock();
        if (!self || !self->alive() || e.name != "actor") return nullptr;
        // Only these four phases are passed on to the world from this delegate.
        if (e.phase == "new" || e.phase == "death" || e.phase == "exit" || e.phase == "death_check")
            self->notify(e);
        return nullptr;
    });
    auto made = options_.makePlayer(p, config_.player);
    // Being in playerGroup_ shows that her "new" report went through notify while she was being
    // made. Otherwise player_ stays empty, and the loaders that need her return early.
    if (made && made->alive() && playerGroup_.contains(*made)) player_ = made;
}

void World::loadPlayerElemental(const BattleConfig& config) {
    // The config's code comes first, then the stored preference. A function given in the config
    // beats both, and a code not in the table, such as "NONE", leaves no effect.
    std::string code = config.elemental
                           ? config.elemental->code
                           : foundation::TempPreference.get("equip", "elemental", "NONE");
    if (config.elemental && config.elemental->actionFunction) {
        elementalFunction_ = config.elemental->actionFunction;
        return;
    }
    static const std::map<std::string, std::string> words{
        {"PROP_VAROZ_FIRE", "newFireElemental"},
        {"PROP_VAROZ_ICE", "newIceElemental"},
        {"PROP_VAROZ_LIGHTNING", "newLightningElemental"}};
    auto it = words.find(code);
    if (it == words.end()) return;
    std::string word = it->second;
    // Looked up at each hit, so a function registered later still counts.
    elementalFunction_ = [word](BuffParams& p) { callBuff(word, p); };
}

void World::loadPlayerAbility(const BattleConfig& config) {
    std::string code = config.ability ? config.ability->code
                                      : foundation::TempPreference.get("equip", "ability", "NONE");
    if (config.ability && config.ability->actionFunction) {
        abilityFunction_ = config.ability->actionFunction;
    } else {
        static const std::map<std::string, std::string> words{{"PROP_VAROZ_PIERCE", "penetrate"},
                                                              {"PROP_VAROZ_BERSERK", "berserk"},
                                                              {"PROP_VAROZ_REGEN", "hpregen"}};
        auto it = words.find(code);
        if (it == words.end()) return;
        std::string word = it->second;
        abilityFunction_ = [word](BuffParams& p) { callBuff(word, p); };
    }
    if (!player_) return;
    BuffParams p;
    p.world = shared();
    p.actor = player_;
    // Unlike the elemental function, which is kept on the player's model for her hits, the ability
    // runs once here, when the player exists.
    abilityFunction_(p);
}

void World::loadPlayerWeapon() {
    if (!player_) return;
    BuffParams p;
    p.world = shared();
    p.actor = player_;
    p.keyName = "weapon";
    callBuff("weapon", p);
}

foundation::ManagedTimerRef World::timer(double ms, std::function<void()> fn, int iterations) {
    // Gives null after removal or without a live group, so a caller that keeps the handle must
    // check it.
    if (!alive() || !group_ || !group_->isLive()) return nullptr;
    return group_->timer(
        ms, [fn = std::move(fn)](const platform::TimerEvent&) { fn(); }, iterations);
}

void World::dispatch(const std::string& phase, const WorldFields& fields) {
    if (!alive()) return;
    // A listener may remove the world during the dispatch; this keeps the object alive until the
    // call is over.
    auto hold = shared();
    auto event = makeEvent("world", phase, hold);
    worldFields(event) = fields;
    dispatchEvent(event);
}

void World::sound(const std::string& file) {
    if (!file.empty()) playSound(file);
}

// True means that `each` stopped the walk; `end` runs only if the walk was not stopped and the
// world is still alive.
bool World::actionEnemyAll(const std::function<bool(const std::shared_ptr<Actor>&)>& each,
                           const std::function<void()>& end) {
    if (!alive() || !each) return false;
    for (auto& enemy : enemyGroup_.snapshot()) {
        // An earlier call in this loop may have killed or removed an enemy that is still in the
        // copy.
        if (!enemy->alive() || !enemyGroup_.contains(*enemy)) continue;
        if (each(enemy)) return true;
        if (!alive()) return false;
    }
    if (end) end();
    return false;
}

// ---- router ----

void World::recordEvent(foundation::NotifyEvent& event) {
    if (event.name == "time") {
        std::int64_t at = event.data.is_number() ? event.data.get<std::int64_t>() : now();
        if (event.phase == "pause") {
            record_.time.pause.push_back(at);
        } else if (event.phase == "resume") {
            record_.time.resume.push_back(at);
            std::size_t n = record_.time.resume.size();
            // The nth resume belongs to the nth pause. Pauses at 1000 and 4000 with resumes at
            // 1500 and 4200 give spans of 500 and 200. Each span is sent through notify and comes
            // back here as "paused" to be stored.
            if (n <= record_.time.pause.size()) {
                auto span = makeEvent("time", "paused", shared());
                span.data = record_.time.resume[n - 1] - record_.time.pause[n - 1];
                notify(span);
            }
        } else if (event.phase == "paused") {
            record_.time.paused.push_back(at);
        }
        return;
    }
    if (event.name == "wave" && event.phase == "next") record_.wave[wave_.wave_count] = now();
    recordScore(event);
}

void World::notify(foundation::NotifyEvent& event) {
    if (!alive()) return;
    auto hold = shared();
    // Recording comes first, since a handler below may remove the world.
    recordEvent(event);
    if (event.name == "actor") {
        auto actor = std::dynamic_pointer_cast<Actor>(event.target);
        if (!actor) return;
        if (event.phase == "new") {
            onActorNew(actor);
        } else if (event.phase == "death") {
            onActorDeath(actor);
        } else if (event.phase == "death_check") {
            // Without the resurrection item she falls for good.
            if (!resurrect(actor)) actor->action(ActionEvent{"player_death"});
        } else if (event.phase == "exit") {
            onActorExit(actor);
        } else if (event.phase == "hit") {
            onActorHit(actor);
        } else if (event.phase == "attack") {
            onActorAttack(actor);
        }
    } else if (event.name == "effect") {
        onEffect(event);
    } else if (event.name == "animation") {
        if (event.phase == "shake") {
            double value = 0;
            // The strength may come as a number, as text or in the battle fields; text that is not
            // a number counts as 0.
            if (event.data.is_number()) {
                value = event.data.get<double>();
            } else if (event.data.is_string()) {
                try {
                    value = std::stod(event.data.get<std::string>());
                } catch (...) {
                    value = 0;
                }
            } else if (const auto* fields = findBattleFields(event); fields && fields->value) {
                value = *fields->value;
            }
            // Text such as "nan" or "inf" parses without an error, and a NaN would pass through
            // the clamp and spoil the running sum.
            if (!std::isfinite(value)) value = 0;
            // One event adds at most 20 and takes nothing away: 35 adds 20 and -3 adds 0.
            shakeamount_ += std::clamp(value, 0.0, 20.0);
        } else if (event.phase == "hpwarn") {
            if (ui_) ui_->hp_warning(true);
        }
    }
}

void World::onActorNew(const std::shared_ptr<Actor>& actor) {
    // The sets are keyed by the base, so an actor without one cannot be entered.
    if (!actor->base()) return;
    actorGroup_.add(actor);
    if (actor->group && group_ && group_->isLive()) group_->insert(actor->group);
    const std::string camp = actor->state.camp.value_or("");
    const std::string type = actor->state.type.value_or("");
    if (camp == "player" && type == "entity") {
        playerGroup_.add(actor);
        // The player gets a barrier as soon as she enters, with a time of 500.
        BufferRequest barrier;
        barrier.name = "barrier";
        barrier.target = actor;
        barrier.time = 500;
        buffer(barrier);
    } else if (camp == "player" && type == "bullet") {
        playerBulletGroup_.add(actor);
    } else if (camp == "enemy" && type == "entity") {
        enemyGroup_.add(actor);
    } else if (camp == "enemy" && type == "bullet") {
        enemyBulletGroup_.add(actor);
    }
}

void World::onActorDeath(const std::shared_ptr<Actor>& actor) {
    if (actor->state.type.value_or("") != "entity") return;
    if (actor->state.camp.value_or("") == "player") {
        // She leaves the group, but player_ stays set until her "exit", because defeat still moves
        // her.
        playerGroup_.erase(*actor);
        defeat();
        return;
    }
    // A second report of one death counts nothing twice.
    if (enemyDeathActorGroup_.contains(*actor)) return;
    if (actor->group) actor->group->rotation = static_cast<double>(randomInt(-15, 15));
    std::weak_ptr<Actor> weak = actor;
    // The body stays for 5000 ms. The weak handle keeps the timer from holding the actor alive.
    actor->timer(5000, [weak](const platform::TimerEvent&) {
        if (auto a = weak.lock()) a->remove();
    });
    // Minions and bosses do not count towards the wave. Waves count from 1 and the list from 0, so
    // a kill in wave 3 raises entry 2.
    if (!weakIsSet(actor->state.masterActor) && !actor->state.boss_type) {
        if (monCnt_ && wave_.wave_count >= 1 &&
            wave_.wave_count <= static_cast<int>(monCnt_->size()))
            ++(*monCnt_)[wave_.wave_count - 1];
        // The enemy is still in enemyGroup_ while the listeners run; it moves to the dead only
        // further down.
        dispatch("check_wave");
        if (!alive()) return;
    }
    // Only a reward that is present and marked as none stops the drop; a missing one still sends
    // "drop".
    bool noDrop =
        actor->model && actor->model->state.indemnity && actor->model->state.indemnity->isNone();
    if (!noDrop) {
        WorldFields f;
        f.state = "drop";
        f.subject = actor;
        dispatch("indemnity", f);
        if (!alive()) return;
    }
    enemyGroup_.erase(*actor);
    enemyDeathActorGroup_.add(actor);
    // Moves the body to the layer behind the living world.
    if (actor->group && actor->alive() && enemyDeathViewGroup_ && enemyDeathViewGroup_->isLive())
        enemyDeathViewGroup_->insert(actor->group);
}

void World::onActorExit(const std::shared_ptr<Actor>& actor) {
    actorGroup_.erase(*actor);
    const std::string camp = actor->state.camp.value_or("");
    const std::string type = actor->state.type.value_or("");
    if (actor == player_ || (camp == "player" && type == "entity")) {
        playerGroup_.erase(*actor);
        if (actor == player_) {
            player_.reset();
            std::weak_ptr<World> weak = shared();
            // The end of the battle is put off to a timer, so the current exit report is finished
            // first.
            timer(1, [weak] {
                if (auto self = weak.lock()) self->exit();
            });
        }
    } else if (camp == "player" && type == "bullet") {
        playerBulletGroup_.erase(*actor);
        // No touch at all counts as lifted. If the finger is still down when a "skill" bullet
        // goes, the skill starts again.
        bool lifted = !lastTouchEvent_ || lastTouchEvent_->phase == platform::TouchPhase::Ended ||
                      lastTouchEvent_->phase == platform::TouchPhase::Cancelled;
        if (actor->state.name.value_or("") == "skill" && !lifted) skill();
    } else if (camp == "enemy" && type == "entity") {
        enemyGroup_.erase(*actor);
    } else if (camp == "enemy" && type == "bullet") {
        enemyBulletGroup_.erase(*actor);
    }
}

void World::onEffect(foundation::NotifyEvent& event) {
    auto sprite = std::dynamic_pointer_cast<ActionSprite>(event.target);
    if (!sprite) return;
    if (event.phase == "new") {
        const std::string* position = event.get<std::string>("position");
        // An effect tied to the player goes into her group, so it moves with her, and rises by 60
        // in 100 ms. It is not entered in effectGroup_.
        if (position && *position == "player") {
            if (player_ && player_->group && sprite->group()) {
                player_->group->insert(sprite->group());
                platform::TransitionParams rise;
                rise.y = -60;
                rise.delta = true;
                rise.time = 100;
                sprite->group()->transition(rise);
            }
            return;
        }
        if (sprite->group() && group_ && group_->isLive()) group_->insert(sprite->group());
        if (std::find(effectGroup_.begin(), effectGroup_.end(), sprite) == effectGroup_.end())
            effectGroup_.push_back(sprite);
        // Paused with the battle: an effect that starts during a pause waits for the resume.
        if (!isRun_) sprite->pause();
    } else if (event.phase == "exit") {
        effectGroup_.erase(std::remove(effectGroup_.begin(), effectGroup_.end(), sprite),
                           effectGroup_.end());
    }
}

void World::buffer(const BufferRequest& request) {
    if (!alive()) return;
    // The target may be gone by now, in which case the buff is called with a null actor.
    auto target = request.target.lock();
    BuffParams p;
    p.world = shared();
    p.actor = target;
    p.time = request.time;
    // Copies the common fields, sets its own time of 300 and passes the amount as a single stat; a
    // missing amount counts as 0.
    auto potion = [&](const std::string& word, const std::string& key,
                      std::optional<double> value) {
        BuffParams q = p;
        q.time = 300;
        q.model = StatBlock{{key, value.value_or(0)}};
        callBuff(word, q);
    };
    if (request.name == "barrier") {
        callBuff("barrier", p);
    } else if (request.name == "superbomb") {
        std::optional<nlohmann::json> item =
            options_.catalogue ? options_.catalogue("ITEM_SHOP_HGRANADE") : std::nullopt;
        if (!item || !item->is_object()) return;
        // Each level is tested to be an object before it is read, so an odd catalogue entry ends
        // in a return and not in an exception.
        nlohmann::json pick = item->value("raw", nlohmann::json::object());
        pick = pick.is_object() ? pick.value("pick", nlohmann::json()) : nlohmann::json();
        if (!pick.is_object()) return;
        // A missing or non-numeric factor leaves the record as the catalogue gave it.
        std::optional<double> add;
        if (pick.contains("addPercent")) {
            const auto& v = pick["addPercent"];
            if (v.is_number()) {
                add = v.get<double>();
            } else if (v.is_string()) {
                try {
                    std::size_t used = 0;
                    double d = std::stod(v.get<std::string>(), &used);
                    // The whole text has to be a number: "50%" stops after two of three characters
                    // and is refused.
                    if (used == v.get<std::string>().size()) add = d;
                } catch (...) {
                }
            }
        }
        // Doubles for each step of the gap: 50 with a gap of 3 becomes 50 * 8 = 400, and without a
        // gap it stays 50.
        if (add) pick["addPercent"] = *add * std::pow(2.0, wave_.design.super_bomb_gap.value_or(0));
        p.defaultData = pick;
        callBuff("superbomb", p);
    } else if (request.name == "hppotion") {
        potion("hppotion", "health_damage", request.value);
    } else if (request.name == "mppotion") {
        potion("mppotion", "mana_damage", request.value);
    } else if (request.name == "drain_dual") {
        // Each half falls back to the shared value: a value of 10 with only hpValue set to 30
        // gives mana 10 and health 30.
        potion("mppotion", "mana_damage", request.spValue ? request.spValue : request.value);
        potion("hppotion", "health_damage", request.hpValue ? request.hpValue : request.value);
    }
}

// ---- pause, resume, end, removal ----

void World::pause() {
    // A second pause is ignored, which keeps the recorded pauses and resumes in pairs.
    if (!alive() || !isRun_) return;
    auto hold = shared();
    auto event = makeEvent("time", "pause", hold);
    notify(event);
    if (group_) group_->pause();
    for (auto& actor : actorGroup_.snapshot())
        if (actor->alive()) actor->pause();
    // Loops over a copy, because an effect may leave the list while it is being paused.
    for (auto effect : std::vector(effectGroup_)) effect->pause();
    if (background_.group) background_.group->pause();
    isRun_ = false;
}

double World::pausedSum() const {
    double sum = 0;
    for (auto span : record_.time.paused) sum += static_cast<double>(span);
    return sum;
}

void World::resume() {
    if (!alive() || isRun_) return;
    auto hold = shared();
    auto event = makeEvent("time", "resume", hold);
    // Has to come before pausedSum, since it closes the current pause and stores its span.
    notify(event);
    pausedTime_ = static_cast<std::int64_t>(pausedSum());
    // The clock without the pauses: at 10000 with 700 spent paused it reads 9300.
    selfTime_ = now() - pausedTime_;
    if (group_) group_->resume();
    for (auto& actor : actorGroup_.snapshot())
        if (actor->alive()) actor->resume();
    for (auto effect : std::vector(effectGroup_)) effect->resume();
    if (background_.group) background_.group->resume();
    isRun_ = true;
}

void World::defeat() {
    if (!alive()) return;
    pause();
    // The battle stays paused, but effects play on, and the player is resumed below so that her
    // fall can be seen.
    for (auto effect : std::vector(effectGroup_)) effect->resume();
    if (ui_) {
        ui_->hp(0);
        ui_->sp(0);
    }
    if (auto heroine = player_) {
        platform::TransitionParams fall;
        fall.y = 160;
        fall.time = 100;
        heroine->transition(fall);
        if (heroine->base()) heroine->base()->toFront();
        heroine->resume();
    }
}

void World::exit() {
    if (!alive() || isExited_) return;
    // Set before the work begins, so the end is reported once even if exit is called again from
    // inside it.
    isExited_ = true;
    updateUI();
    pause();
    // The result is written before "gameend" goes out, so listeners find it ready.
    writeResult();
    dispatch("gameend");
}

void World::onRemove() {
    pause();
    if (touchListener_) platform::Runtime::current().removeListener(touchListener_);
    if (frameListener_) platform::Runtime::current().removeListener(frameListener_);
    touchListener_ = frameListener_ = 0;
    if (ui_) ui_->remove();
    ui_.reset();
    // Dropped before the actors are removed, so her exit report no longer matches player_ and does
    // not start the end of the battle.
    player_.reset();
    for (ActorSet* set : {&playerGroup_, &playerBulletGroup_, &enemyGroup_, &enemyBulletGroup_}) {
        for (auto& actor : set->snapshot()) actor->remove();
        set->clear();
    }
    for (auto effect : std::vector(effectGroup_)) effect->remove();
    effectGroup_.clear();
    // The general set comes after the sorted ones and also catches actors whose camp and type
    // fitted none of them.
    for (ActorSet* set : {&actorGroup_, &enemyDeathActorGroup_}) {
        for (auto& actor : set->snapshot()) actor->remove();
        set->clear();
    }
    if (backgroundGroup_) backgroundGroup_->removeSelf();
    if (group_) group_->removeSelf();
    if (enemyDeathViewGroup_) enemyDeathViewGroup_->removeSelf();
    background_.group.reset();
    background_.oldGroup.reset();
    wave_.waveTimer.reset();
    wave_.summonTimer.reset();
    lastTouchTimer_.reset();
    // Removed by itself, because without a player the picture was not put into her group.
    if (weaponImage_) weaponImage_->removeSelf();
    Lifecycle::onRemove();
}

}  // namespace battle
