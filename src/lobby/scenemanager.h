#pragma once
// The scene manager: router and delegate of every top-level screen. Loading it installs the
// process-wide code tables, the switches, the flow flags, the ranking caches and the
// application-event rule; `create` is the manager's `new`, which start-up calls once: it
// registers the back key, makes the effect player and opens the splash. Its `notify` decides
// every screen change and keeps the lobby's queue of trades for the game server.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/addednetwork.h"
#include "foundation/addedvalidation.h"
#include "lobby/screens.h"
#include "play/scenechecks.h"
#include "play/sceneobject.h"
#include "platform/events.h"

namespace lobby {

class SceneManager final : public foundation::EventTarget,
                           public foundation::Notifier,
                           public play::SceneChecks {
  public:
    enum class Track { ui, game1, game2, rank, score };
    // The file a track plays, relative to the resource (or documents) folder.
    static const char* trackFile(Track track);

    // The lobby tabs, in the menu bar's order.
    static const std::vector<std::string>& tabNames();

    // ---- state (Part of what the routing owns; read by tests and screens) ----
    // True from the login screen's completed sign-in on; never false again.
    bool INITIALIZED = false;
    bool isChange() const { return isChange_; }
    std::vector<foundation::network::TradeEntry> checkData() const;
    // Open tabs by name.
    const std::map<std::string, std::shared_ptr<play::SceneObject>>& tap() const { return tap_; }
    // The weapon-inventory overlay opened by checkInven, while it is open.
    std::shared_ptr<play::SceneObject> inventory() const { return inventory_; }
    // The weapon card opened last, while it is open.
    std::shared_ptr<play::SceneObject> weaponPopup() const { return weaponPopup_; }
    // The screen opened last under a module name that the manager still holds ("login",
    // "mainscene", "start" ...), or null.
    std::shared_ptr<play::SceneObject> screen(const std::string& module) const;
    // Whether a `trade` is out.
    bool tradeInFlight() const { return flight_.has_value(); }
    // Takes an account's weapon map in while weapon changes wait for a trade: the device's
    // status and equip date of every record changed since the map was last sent or taken win,
    // and "equip"/"weapon" follows the merged map. With nothing waiting the map is left alone.
    void mergeWeaponMap(nlohmann::json& serverMap);

    // ---- start-up and keys ----
    // The manager's `new`: fresh state, the key listener, the effect player, the splash.
    void start();
    void onView();
    // The back key's rule; true when the key is consumed.
    bool key(const platform::KeyEvent& event);

    // ---- routing ----
    foundation::Reply notify(foundation::NotifyEvent& event) override;

    // ---- for screens outside the event table (the older screens' host) ----
    // Queues trade entries as the routing rows do; what is no entry is skipped.
    void appendTrades(const nlohmann::json& entries) { queueList(entries); }
    // Redraws the open lobby screens as the routing rows do.
    void lobbyRefresh();

    // ---- checks ----
    void checkGold(std::function<void(bool)> callback, play::GoldRequest request) override;
    void checkInven(std::function<void(bool)> callback) override;
    bool checkRankup(const nlohmann::json& data) override;

    // ---- music ----
    // Plays the track looping when SOUND_BGM is on: the documents copy when it plays, else the
    // resource copy; a track that cannot be opened leaves the channel silent.
    void playTrack(Track track);
    void stopMusic();
    void pauseMusic();
    void resumeMusic();

  private:
    struct Queued {
        std::uint64_t serial = 0;
        foundation::network::TradeEntry entry;
    };
    struct Flight {
        foundation::network::Handle handle;
        std::vector<std::uint64_t> serials;
        std::uint64_t changesAtSend = 0;
        // The overlay's close waits for this reply.
        std::weak_ptr<play::SceneObject> overlay;
        // The weapon baseline before this send, put back when the send fails.
        std::optional<nlohmann::json> baselineAtSend;
    };
    struct Route;
    static const std::vector<Route>& routes();

    // Opens a module's screen with the manager as delegate and holds it under the module.
    std::shared_ptr<play::SceneObject> open(const std::string& module,
                                            nlohmann::json data = nlohmann::json::object(),
                                            std::function<void()> callback = nullptr);
    // Removes a screen and forgets every hold on it; its later reports are ignored.
    void removeScreen(const std::shared_ptr<play::SceneObject>& screen);
    void removeTarget(const foundation::NotifyEvent& event);
    void ignoreReportsOf(const std::shared_ptr<play::SceneObject>& screen);
    bool isIgnored(const play::SceneObject* screen) const;
    void openMenuBar();
    void openWeaponCard(nlohmann::json data);
    void closeWeaponCard();
    void playTutorial(const std::string& mode, std::function<void()> done);

    // The recurring steps (and the lobby refresh above).
    void lobbyClear();
    void tradeSync();
    void sendTrade(std::weak_ptr<play::SceneObject> overlay);
    void tradeAnswered(const foundation::NotifyEvent& reply);
    void refusedTradeRecovery(std::weak_ptr<play::SceneObject> overlay);
    void dropTrades();
    // The requests that change the account (trade, chestitem, itemthrow) go one at a time, in
    // the order asked: one asked while another is out waits for that reply.
    bool accountBusy() const { return flight_.has_value() || chestOut_ || throwOut_; }
    void whenAccountFree(std::function<void()> start);
    void accountFreed();
    void closeOverlayWithTrade(const std::shared_ptr<play::SceneObject>& overlay);

    // Queue changes.
    void queue(const nlohmann::json& entry);
    void queueList(const nlohmann::json& entries);
    void markChanged();

    // The rows of the event table that need more than a line.
    void onTab(foundation::NotifyEvent& event);
    void onChest(foundation::NotifyEvent& event, bool fromHome);
    void onInventoryCancel(foundation::NotifyEvent& event);
    void onInvite(foundation::NotifyEvent& event);
    void onThrow(foundation::NotifyEvent& event);
    void onTimeline(foundation::NotifyEvent& event);
    void onLogout(foundation::NotifyEvent& event);
    void onStartTutorial(foundation::NotifyEvent& event);
    void onPause(foundation::NotifyEvent& event);
    void onLoading(foundation::NotifyEvent& event);
    void onGameEnd();

    std::weak_ptr<SceneManager> weakSelf();

    bool isChange_ = false;
    std::vector<Queued> checkData_;
    std::uint64_t nextSerial_ = 1;
    std::uint64_t changes_ = 0;
    std::optional<Flight> flight_;
    bool chestOut_ = false, throwOut_ = false;
    // A sync waits at most once in `accountWaiting_`.
    bool syncQueued_ = false;
    std::deque<std::function<void()>> accountWaiting_;
    // Raised at every logout, so that replies of the road before it are dropped.
    std::uint64_t session_ = 0;
    foundation::network::Handle recovery_;
    // The weapon map as last sent in a trade or taken from a record (none before either).
    std::optional<nlohmann::json> weaponBaseline_;

    std::map<std::string, std::shared_ptr<play::SceneObject>> tap_;
    std::shared_ptr<play::SceneObject> inventory_;
    std::shared_ptr<play::SceneObject> weaponPopup_;
    std::map<std::string, std::shared_ptr<play::SceneObject>> held_;
    std::vector<std::weak_ptr<play::SceneObject>> ignored_;
};

namespace scenemanager {

// Module load; a second call in the same runtime changes nothing but re-reads the switches.
void load();
// The manager's `new`.
void create();
// Calls of `create` so far in this process.
int createCount();
// The one manager (made at first use).
std::shared_ptr<SceneManager> instance();
// A fresh manager for the next `create` (tests that run more than one game in a process).
void reset();

// Replaces how the sprite cache is emptied on the application events (null: the battle's
// cache).
void setSpriteCacheHook(std::function<void()> hook);

}  // namespace scenemanager
}  // namespace lobby
