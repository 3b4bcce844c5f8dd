/*
 * Keeps the process-wide state around the one SceneManager and the part of that class that opens,
 * holds and removes screens. load() fills the shared globals and ties the application events to
 * the current runtime. create() makes the manager on first use and runs start(), which forgets an
 * earlier run and opens the intro. open() gives a screen the manager as its delegate and records
 * it in held_; removeScreen() forgets all holds on a screen before removing it. The listeners and
 * hooks reach the manager through state() or a weak pointer, so they do nothing once reset() has
 * dropped it.
 */
#include "lobby/scenemanager.h"

#include <algorithm>

#include "battle/spritecache.h"
#include "foundation/addedlocalization.h"
#include "foundation/addedlog.h"
#include "foundation/main.h"
#include "foundation/popup.h"
#include "foundation/preference.h"
#include "foundation/sceneglobals.h"
#include "foundation/soundmanager.h"
#include "lobby/login.h"
#include "platform/alert.h"
#include "platform/runtime.h"
#include "play/battleground.h"

namespace lobby {

namespace scenemanager {
namespace {

// A listener id is used together with the stage it was registered under. Before an id is removed,
// its stage is compared with that of the current runtime, because an id from an earlier runtime
// would be wrong there.
struct State {
    std::weak_ptr<platform::Group> stage;  // expires with the runtime
    platform::ListenerId appListener = 0;
    std::weak_ptr<platform::Group> keyStage;
    platform::ListenerId keyListener = 0;
    int creates = 0;
    std::function<void()> spriteCacheHook;
    std::shared_ptr<SceneManager> manager;
};

// The static is built on the first call, so the state is ready however early another file's static
// initialisation asks for it.
State& state() {
    static State s;
    return s;
}

// Exactly "true", or nothing stored, is on; anything else is off.
bool storedSwitch(const char* key) {
    auto stored = foundation::SharedPreference.get(key);
    return !stored || *stored == "true";
}

// A hook replaces the battle's cache clearing; the two do not both run.
void dropSpriteCache() {
    if (state().spriteCacheHook) {
        state().spriteCacheHook();
    } else {
        battle::SpriteCache::clearCache();
    }
}

// Suspend saves as well as Exit, since a mobile system may end a suspended process without a
// further event. The save comes before the possible quit, so settings are written whichever way
// that test goes.
void onApplicationEvent(const platform::ApplicationEvent& e) {
    using T = platform::ApplicationEventType;
    switch (e.type) {
    case T::Start:
    case T::Resume:
        dropSpriteCache();
        break;
    case T::Exit:
        dropSpriteCache();
        foundation::SharedPreference.save();
        break;
    case T::Suspend:
        dropSpriteCache();
        foundation::SharedPreference.save();
        // Before any sign-in road has started there is nothing to come back to.
        if (!login::isTriggered()) foundation::quitApp();
        break;
    }
}

}  // namespace

void load() {
    auto& s = state();
    auto& g = foundation::sceneGlobals();
    foundation::installCodeTables(g);
    g.SOUND_EFFECT = storedSwitch("SOUND_EFFECT");
    g.SOUND_BGM = storedSwitch("SOUND_BGM");
    g.PUSH_NOTIFICATION = storedSwitch("PUSH_NOTIFICATION");
    g.BACK_KEY = true;
    g.GAME_START = true;
    // Empty lists rather than null, so code that walks a cache before the first server reply
    // simply finds no entries.
    for (auto* cache : {&g.PERSONAL_DATA_ALL, &g.PERSONAL_DATA_FRIENDS, &g.GROUP_DATA_ALL,
                        &g.GROUP_DATA_MY, &g.INVITE_DATA})
        *cache = nlohmann::json::array();
    foundation::loadModule("addedfacebook");
    foundation::loadModule("spritecache");

    auto* rt = platform::Runtime::currentOrNull();
    // Without a runtime the globals above are set all the same; just the event listener is left
    // out.
    if (!rt) return;
    // One rule per runtime (tests make a runtime each).
    if (auto stage = s.stage.lock(); stage && stage == rt->stagePtr())
        rt->removeListener(s.appListener);
    // Stage and id are stored as a pair. A second load() in the same runtime finds the match,
    // removes the old listener first, and so does not handle an event twice.
    s.stage = rt->stagePtr();
    s.appListener = rt->addApplicationListener(onApplicationEvent);
}

// Counts calls, not managers: a second call restarts the same object unless reset() came in
// between.
void create() {
    ++state().creates;
    instance()->start();
}

int createCount() {
    return state().creates;
}

// The hook captures a weak pointer, so it neither keeps the manager alive after reset() nor
// touches a dead one; in that case the weapon map passes through unchanged.
std::shared_ptr<SceneManager> instance() {
    auto& s = state();
    if (!s.manager) {
        s.manager = std::make_shared<SceneManager>();
        std::weak_ptr<SceneManager> weak = s.manager;
        foundation::network::setWeaponMapHook([weak](nlohmann::json& map) {
            if (auto m = weak.lock()) m->mergeWeaponMap(map);
        });
    }
    return s.manager;
}

// Drops the manager alone. Listeners, sprite hook and create count stay, and keys go unhandled
// until instance() makes the next manager.
void reset() {
    state().manager.reset();
}

void setSpriteCacheHook(std::function<void()> hook) {
    state().spriteCacheHook = std::move(hook);
}

// The key listener of the current runtime, registered once per runtime.
void listenToKeys() {
    auto& s = state();
    auto* rt = platform::Runtime::currentOrNull();
    if (!rt) return;
    if (auto stage = s.keyStage.lock(); stage && stage == rt->stagePtr())
        rt->removeListener(s.keyListener);
    s.keyStage = rt->stagePtr();
    s.keyListener = rt->addKeyListener([](const platform::KeyEvent& e) {
        // The manager is looked up at each key instead of being captured, so the listener also
        // serves a manager made after reset().
        auto& manager = state().manager;
        return manager && manager->key(e);
    });
}

}  // namespace scenemanager

// For callbacks that may run after the manager has gone: they lock the pointer and stop when it is
// empty.
std::weak_ptr<SceneManager> SceneManager::weakSelf() {
    return std::static_pointer_cast<SceneManager>(self());
}

// The names are also the module names given to open() and the phases of the "mainscene" row in the
// event table, so a new name must be a module that can be opened.
const std::vector<std::string>& SceneManager::tabNames() {
    static const std::vector<std::string> names = {"home",    "status",      "gamble",
                                                   "message", "achievement", "option"};
    return names;
}

std::vector<foundation::network::TradeEntry> SceneManager::checkData() const {
    std::vector<foundation::network::TradeEntry> out;
    for (const auto& q : checkData_) out.push_back(q.entry);
    return out;
}

// Tabs are not found here once opened, because onTab() moves them from held_ to tap_.
std::shared_ptr<play::SceneObject> SceneManager::screen(const std::string& module) const {
    auto it = held_.find(module);
    return it == held_.end() ? nullptr : it->second;
}

// The holds are just cleared; remove() is not called on the screens in them. The key listener is
// registered before the intro opens, so the back key works from the first screen on.
void SceneManager::start() {
    // A logout-like fresh start: nothing of an earlier run's road is answered any more.
    dropTrades();
    INITIALIZED = false;
    tap_.clear();
    held_.clear();
    ignored_.clear();
    inventory_.reset();
    weaponPopup_.reset();
    scenemanager::listenToKeys();
    // The battle world or the animated sprites may have made the player first; theirs stays.
    foundation::makeSound();
    onView();
}

void SceneManager::onView() {
    open("intro");
}

// Reacts to the release of the key, so one press counts once. True swallows the key; false leaves
// it to whoever handles it next, which is the case in a running battle while BACK_KEY is on.
bool SceneManager::key(const platform::KeyEvent& event) {
    if (event.phase != platform::KeyPhase::Up || event.keyName != "back") return false;
    if (!login::isTriggered()) {
        foundation::quitApp();
        return true;
    }
    // A dialog waits for its own answer: the exit dialog would replace it and lose that.
    if (foundation::PopUp().isOpen()) return true;
    if (auto* rt = platform::Runtime::currentOrNull();
        rt && !platform::Alerts::of(*rt).openAlerts().empty())
        return true;
    auto& g = foundation::sceneGlobals();
    if (!play::battleground::IS_RUNNING && g.BACK_KEY) {
        // An answer other than "ok" just closes the dialog and leaves the game running.
        foundation::PopUp().init(
            {"default2", foundation::lc("app_game_exit_confirm"), std::nullopt,
             foundation::Delegate([](foundation::NotifyEvent& e) {
                 foundation::PopUp().remove();
                 if (e.phase == "ok") foundation::quitApp();
             })});
        return true;
    }
    // With BACK_KEY off the press is swallowed, so the platform's own back action cannot leave the
    // game at such a moment.
    if (!g.BACK_KEY) return true;
    return false;
}

// ---- holding screens ----

std::shared_ptr<play::SceneObject> SceneManager::open(const std::string& module,
                                                      nlohmann::json data,
                                                      std::function<void()> callback) {
    ScreenParams params;
    params.delegate = foundation::Delegate(std::static_pointer_cast<SceneManager>(self()));
    params.data = std::move(data);
    params.callback = std::move(callback);
    // The hold is made after this call returns. A report the screen sends while it is being built
    // therefore finds it not yet in held_.
    auto screen = openScreen(module, params);
    if (!screen) return nullptr;
    // A screen that keeps its state on its module comes back as the same object.
    std::erase_if(ignored_, [&](const std::weak_ptr<play::SceneObject>& w) {
        auto s = w.lock();
        return !s || s == screen;
    });
    // Opening a module again replaces the hold under its name, without calling remove() on a
    // different screen held there before.
    held_[module] = screen;
    return screen;
}

// The list holds weak pointers, so ignoring a screen does not keep it alive. Expired entries are
// weeded out at each addition, which stops the list from growing.
void SceneManager::ignoreReportsOf(const std::shared_ptr<play::SceneObject>& screen) {
    if (!screen || isIgnored(screen.get())) return;
    std::erase_if(ignored_, [](const std::weak_ptr<play::SceneObject>& w) { return w.expired(); });
    ignored_.push_back(screen);
}

bool SceneManager::isIgnored(const play::SceneObject* screen) const {
    if (!screen) return false;
    // Each entry is locked before the addresses are compared. A new screen placed at the address
    // of a destroyed one is therefore not mistaken for it.
    for (const auto& w : ignored_)
        if (auto s = w.lock(); s && s.get() == screen) return true;
    return false;
}

// The argument must not refer to an entry of the holds themselves: those are erased below, and
// remove() is then called through the same reference. Callers pass a copy for this reason.
void SceneManager::removeScreen(const std::shared_ptr<play::SceneObject>& screen) {
    if (!screen) return;
    ignoreReportsOf(screen);
    // Forget first: remove() may report, and that report must find no hold on the screen.
    std::erase_if(held_, [&](const auto& kv) { return kv.second == screen; });
    std::erase_if(tap_, [&](const auto& kv) { return kv.second == screen; });
    if (inventory_ == screen) inventory_.reset();
    if (weaponPopup_ == screen) weaponPopup_.reset();
    screen->remove();
}

// Dialogs are not held by the manager, so they are removed directly. A target that is neither a
// dialog nor a screen casts to null, which removeScreen() accepts.
void SceneManager::removeTarget(const foundation::NotifyEvent& event) {
    if (!event.target) return;
    if (auto* dialog = dynamic_cast<foundation::PopUpDialog*>(event.target.get())) {
        dialog->remove();
        return;
    }
    auto screen = std::dynamic_pointer_cast<play::SceneObject>(event.target);
    removeScreen(screen);
}

void SceneManager::openMenuBar() {
    open("mainscene");
}

// The local copy keeps the card alive while removeScreen() clears weaponPopup_.
void SceneManager::closeWeaponCard() {
    if (auto card = weaponPopup_) removeScreen(card);
    weaponPopup_.reset();
}

void SceneManager::openWeaponCard(nlohmann::json data) {
    closeWeaponCard();
    weaponPopup_ = open("popupweapon", std::move(data));
}

// `done` may run before this returns, so callers must finish clearing the lobby first; otherwise
// they would clear what `done` opens.
void SceneManager::playTutorial(const std::string& mode, std::function<void()> done) {
    if (!hasScreen("tutorial")) {
        // Until the tutorial exists a first game goes straight on.
        foundation::dlog("no tutorial: its end runs at once");
        done();
        return;
    }
    open("tutorial", {{"mode", mode}}, std::move(done));
}

// ---- lobby refresh and clear ----

void SceneManager::lobbyRefresh() {
    // Copies: a refresh may report, and the report may change the holds.
    if (auto home = tap_.count("home") ? tap_.at("home") : nullptr) home->refresh();
    // While the overlay is open it is redrawn in place of the status tab.
    if (auto overlay = inventory_) {
        overlay->refresh();
        return;
    }
    if (auto status = tap_.count("status") ? tap_.at("status") : nullptr) status->refresh();
}

void SceneManager::lobbyClear() {
    if (auto bar = screen("mainscene")) removeScreen(bar);
    // removeScreen() erases from tap_, so the loop walks a copy. With tap_ emptied first, a report
    // sent during a removal finds no half-cleared set of tabs.
    const auto tabs = tap_;
    tap_.clear();
    for (const auto& [name, tab] : tabs) removeScreen(tab);
}

}  // namespace lobby
