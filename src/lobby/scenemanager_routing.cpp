// The event table: every screen's report and the manager's reaction to it. A report made
// while another is handled (the menu bar's own home press from its init, a tutorial that ends
// at once) is handled at once, so no reaction holds an iterator or reference into the manager's
// holds across a call into a screen.
#include <algorithm>
#include <cstdio>

#include "foundation/addedfacebook.h"
#include "foundation/addedlocalization.h"
#include "foundation/addedstring.h"
#include "foundation/popup.h"
#include "foundation/preference.h"
#include "foundation/prefix.h"
#include "foundation/random.h"
#include "foundation/sceneglobals.h"
#include "lobby/scenemanager.h"
#include "platform/alert.h"
#include "platform/runtime.h"
#include "platform/timer.h"
#include "play/battleground.h"

namespace lobby {

namespace network = foundation::network;
using foundation::NotifyEvent;
using foundation::PopUp;

namespace {

// Does nothing without a runtime, so the reactions can call it unconditionally.
void indicator(bool on) {
    if (platform::Runtime::currentOrNull()) platform::setActivityIndicator(on);
}

// Gives ids one spelling whatever JSON type they arrive in: "100001", 100001 and 100001.0 all
// become "100001". The float format drops the trailing ".0" that dump() would write.
std::string textOf(const nlohmann::json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer()) return std::to_string(v.get<long long>());
    if (v.is_number_float()) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.14g", v.get<double>());
        return buf;
    }
    return v.dump();
}

// The invited ids: a list, a table under any keys, or one id.
std::vector<std::string> idsOf(const nlohmann::json& tags) {
    // Null or a boolean, alone or inside the list, yields no id.
    std::vector<std::string> out;
    if (tags.is_array() || tags.is_object()) {
        for (const auto& id : tags)
            if (id.is_string() || id.is_number()) out.push_back(textOf(id));
    } else if (tags.is_string() || tags.is_number()) {
        out.push_back(textOf(tags));
    }
    return out;
}

// Compares as text, so a friend_fid of 12 matches the invited id "12". An entry that is no object
// or lacks the field does not match.
bool named(const std::vector<std::string>& ids, const nlohmann::json& entry) {
    if (!entry.is_object() || !entry.contains("friend_fid")) return false;
    const std::string fid = textOf(entry["friend_fid"]);
    return std::find(ids.begin(), ids.end(), fid) != ids.end();
}

// A missing field and one that is not text both come back as empty text, so callers cannot tell
// them apart.
std::string dataText(const NotifyEvent& e, const char* key) {
    if (!e.data.is_object()) return {};
    auto it = e.data.find(key);
    return it != e.data.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Null when the event has no target or when the target, such as a dialog, is no screen.
std::shared_ptr<play::SceneObject> sceneObjectOf(const NotifyEvent& e) {
    return std::dynamic_pointer_cast<play::SceneObject>(e.target);
}

}  // namespace

// One row of the event table: a sender name, the phases it answers and the reaction. The manager
// is passed in as an argument because the table is shared and outlives a single manager.
struct SceneManager::Route {
    const char* name;
    // Empty: any phase.
    std::vector<std::string> phases;
    std::function<void(SceneManager&, NotifyEvent&)> react;
};

// Built once on first use. notify() takes the first row that fits, so a row with empty phases
// would hide later rows of the same name.
const std::vector<SceneManager::Route>& SceneManager::routes() {
    using M = SceneManager;
    using E = NotifyEvent;
    static const std::vector<Route> table = {
        {"intro", {}, [](M& m, E& e) {
             // The login screen opens before the intro goes, so there is no moment without a
             // screen.
             m.open("login");
             m.playTrack(Track::ui);
             m.removeTarget(e);
         }},
        {"login", {}, [](M& m, E& e) {
             // Set before the menu bar opens: the bar reports its home press from its own init,
             // and what runs in that nested report must already see the sign-in as done.
             m.INITIALIZED = true;
             m.openMenuBar();
             m.removeTarget(e);
         }},
        {"mainscene", tabNames(), [](M& m, E& e) { m.onTab(e); }},
        {"mainscene", {"start"}, [](M& m, E&) {
             m.tradeSync();
             m.open("start");
         }},
        {"home", {"start"}, [](M& m, E&) { m.open("start"); }},
        {"home", {"invite"}, [](M& m, E&) {
             if (foundation::sceneGlobals().USING_FACEBOOK) {
                 m.open("invite");
             } else {
                 foundation::systemAlert("Facebook", foundation::lc("need_facebook"), {"OK"});
             }
         }},
        {"home", {"profil"}, [](M& m, E& e) { m.open("profil", e.data); }},
        {"home", {"reward"}, [](M& m, E& e) { m.onChest(e, true); }},
        {"profil", {"cancel"}, [](M& m, E& e) { m.removeTarget(e); }},
        {"profil", {"weapon"}, [](M& m, E& e) {
             nlohmann::json type = play::WeaponViewType{false, false, true};
             m.openWeaponCard({{"type", type}, {"weaponInfo", e.data}});
             // The card stands in the middle of the screen, over the profile.
             auto card = m.weaponPopup_;
             // The card is null when the module could not be opened; without a card, a group or a
             // runtime there is nothing to centre.
             auto group = card ? card->viewGroup() : nullptr;
             if (auto* rt = platform::Runtime::currentOrNull(); group && rt) {
                 // Moves the group by the distance between the two centres. With a content width
                 // of 320 and bounds from 40 to 240, the centres are 160 and 140, so x grows by
                 // 20. Bounds with xMax below xMin are empty and have no centre.
                 const auto b = group->contentBounds();
                 if (b.xMax >= b.xMin)
                     group->x += rt->contentWidth() / 2 - (b.xMin + b.xMax) / 2;
             }
         }},
        {"class", {"select"}, [](M& m, E& e) {
             m.queue(e.data);
             m.lobbyRefresh();
             m.removeTarget(e);
         }},
        {"class", {"cancel"}, [](M& m, E& e) { m.removeTarget(e); }},
        {"special", {"select"}, [](M& m, E& e) {
             m.queueList(e.data);
             // The picker plays out its release before it goes; its later reports would
             // append its purchases a second time.
             auto picker = sceneObjectOf(e);
             // Ignoring starts now although the removal comes later, so a second "select" sent
             // during the release is dropped in notify().
             m.ignoreReportsOf(picker);
             std::weak_ptr<play::SceneObject> weak = picker;
             auto manager = m.weakSelf();
             if (picker && platform::Runtime::currentOrNull()) {
                 // Both pointers are weak because the picker may be closed, or the manager
                 // dropped, before the timer fires; the delayed removal is then skipped.
                 platform::Runtime::current().performWithDelay(50, [weak, manager](auto&) {
                     auto p = weak.lock();
                     auto mm = manager.lock();
                     if (p && mm) mm->removeScreen(p);
                 });
             }
             m.lobbyRefresh();
         }},
        {"special", {"cancel"}, [](M& m, E& e) {
             // A cancel can also carry purchases made before it, so they are queued before the
             // picker closes.
             m.queueList(e.data);
             m.removeTarget(e);
         }},
        {"special", {"refresh"}, [](M& m, E&) { m.lobbyRefresh(); }},
        {"inventory", {"weapon"}, [](M& m, E& e) { m.openWeaponCard(e.data); }},
        {"inventory", {"refresh"}, [](M& m, E& e) {
             m.lobbyRefresh();
             m.markChanged();
             m.queue(e.data);
         }},
        {"inventory", {"cancel"}, [](M& m, E& e) { m.onInventoryCancel(e); }},
        {"status", {"weapon"}, [](M& m, E& e) { m.openWeaponCard(e.data); }},
        {"status", {"class"}, [](M& m, E&) { m.open("characterclass"); }},
        {"status", {"ability", "elemental"}, [](M& m, E& e) {
             // The phase itself, "ability" or "elemental", tells the picker what to show.
             m.open("special", {{"type", e.phase}});
         }},
        {"status", {"refresh"}, [](M& m, E& e) {
             m.lobbyRefresh();
             m.queue(e.data);
         }},
        {"weaponPopup", {"equipWeapon", "disArmWeapon", "throwOutWeapon"}, [](M& m, E& e) {
             m.queue(e.data);
             m.markChanged();
             m.lobbyRefresh();
             m.removeTarget(e);
         }},
        {"weaponPopup", {"cancel"}, [](M& m, E& e) { m.removeTarget(e); }},
        {"option", {"sound"}, [](M& m, E&) {
             // The switch is read here, not changed: the row makes the music follow its present
             // value.
             if (foundation::sceneGlobals().SOUND_BGM) {
                 m.playTrack(Track::ui);
             } else {
                 m.stopMusic();
             }
         }},
        {"option", {"logout"}, [](M& m, E& e) { m.onLogout(e); }},
        {"option", {"tutorial"}, [](M& m, E& e) {
             m.removeTarget(e);
             // The lobby must be cleared before the tutorial starts. Without a tutorial module the
             // end callback runs at once and opens the menu bar, which a later lobbyClear() would
             // take away again.
             m.lobbyClear();
             auto manager = m.weakSelf();
             m.playTutorial("option", [manager] {
                 if (auto mm = manager.lock()) mm->openMenuBar();
             });
         }},
        {"message", {"refresh"}, [](M& m, E&) { m.lobbyRefresh(); }},
        {"invite", {"send"}, [](M& m, E& e) { m.onInvite(e); }},
        {"invite", {"cancel"}, [](M& m, E& e) { m.removeTarget(e); }},
        {"boxopen", {"get"}, [](M& m, E& e) { m.removeTarget(e); }},
        {"boxopen", {"throw"}, [](M& m, E& e) { m.onThrow(e); }},
        {"gamble", {"boxopen"}, [](M& m, E& e) { m.onChest(e, false); }},
        {"popup", {"ok", "cancel"}, [](M& m, E& e) { m.removeTarget(e); }},
        {"start", {"cancel"}, [](M& m, E& e) { m.removeTarget(e); }},
        {"start", {"tutorial"}, [](M& m, E& e) { m.onStartTutorial(e); }},
        {"start", {"noheart"}, [](M&, E&) {
             // With the flag back on, the back key offers the exit dialog again once this notice
             // is closed.
             foundation::sceneGlobals().BACK_KEY = true;
             PopUp().init({"noheart", foundation::lc("error_no_heart"), std::nullopt,
                           foundation::Delegate([](E&) { PopUp().remove(); })});
         }},
        {"start", {"start"}, [](M& m, E& e) {
             m.removeTarget(e);
             m.lobbyClear();
             m.open("loading");
             foundation::sceneGlobals().GAME_START = true;
         }},
        {"loading", {}, [](M& m, E& e) { m.onLoading(e); }},
        {"pause", {"resume", "giveup"}, [](M& m, E& e) { m.onPause(e); }},
        {"battleground", {"gameend"}, [](M& m, E&) { m.onGameEnd(); }},
        {"battleground", {"pause"}, [](M& m, E&) {
             // The music is paused rather than stopped, so that onPause() can let the same track
             // go on after "resume".
             if (foundation::sceneGlobals().SOUND_BGM) m.pauseMusic();
             m.open("pause");
         }},
        {"battleground", {"error"}, [](M& m, E&) {
             play::battleground::remove();
             m.playTrack(Track::ui);
             m.openMenuBar();
         }},
        {"reward", {"reward"}, [](M& m, E& e) {
             m.removeTarget(e);
             // Just the two known fields are handed on, and a missing one stays missing instead of
             // becoming null.
             nlohmann::json data = nlohmann::json::object();
             if (e.data.is_object()) {
                 if (e.data.contains("boxCode")) data["boxCode"] = e.data["boxCode"];
                 if (e.data.contains("boxItem")) data["boxItem"] = e.data["boxItem"];
             }
             m.open("boxopen", data);
         }},
        {"reward", {"sell"}, [](M&, E&) {}},
        {"score", {"rankup"}, [](M& m, E& e) {
             m.playTrack(Track::rank);
             // The default record keeps the shape the rank-up screen expects when nothing is
             // stored or the text cannot be decoded.
             nlohmann::json record = play::RankUpRecord{};
             if (auto text = foundation::TempPreference.get("game", "rankup")) {
                 auto [ok, decoded] = foundation::json_decode(*text);
                 if (ok && decoded.is_object()) record = play::rankUpRecordFrom(decoded);
             }
             // The screen's data is the record itself.
             m.open("rankup", record);
             // The battle and the scoreboard go after the rank-up screen is up, so the change
             // leaves no gap between them.
             play::battleground::remove();
             m.removeTarget(e);
         }},
        {"score", {"mainscene"}, [](M& m, E& e) {
             foundation::sceneGlobals().BACK_KEY = true;
             m.openMenuBar();
             m.playTrack(Track::ui);
             play::battleground::remove();
             m.removeTarget(e);
         }},
        {"rankup", {"timeline"}, [](M& m, E& e) { m.onTimeline(e); }},
        {"rankup", {"ok"}, [](M& m, E& e) {
             m.removeTarget(e);
             foundation::sceneGlobals().BACK_KEY = true;
             m.openMenuBar();
             m.playTrack(Track::ui);
         }},
    };
    return table;
}

// Entry point for the reports of the screens. Reports from ignored screens end here; a sender that
// is no screen, such as a dialog, passes this test. The reply is null in each case, and an event
// without a fitting row is dropped silently.
foundation::Reply SceneManager::notify(NotifyEvent& event) {
    if (auto* sender = dynamic_cast<play::SceneObject*>(event.target.get());
        sender && isIgnored(sender))
        return nullptr;
    for (const auto& route : routes()) {
        if (event.name != route.name) continue;
        if (!route.phases.empty() &&
            std::find(route.phases.begin(), route.phases.end(), event.phase) ==
                route.phases.end())
            continue;
        // The event's target is a shared pointer, so the reporting screen stays alive while its
        // own row removes it. A nested report may enter notify() again from here, which is
        // harmless to the loop because the table does not change.
        route.react(*this, event);
        break;
    }
    return nullptr;
}

// ---- the longer rows ----

void SceneManager::onTab(NotifyEvent& e) {
    tradeSync();
    const std::string chosen = e.phase;
    // A message tab already open is refreshed at each press, while one not yet open is built
    // below.
    if (chosen == "message")
        if (auto tab = tap_.count("message") ? tap_.at("message") : nullptr) tab->refresh();
    closeWeaponCard();
    std::string before;
    // Without a "before" value the name stays empty, finds no tab, and nothing is hidden.
    if (auto* b = e.get<std::string>("before")) before = *b;
    // The old tab is hidden, not removed, so it keeps its state for the next visit. Hiding comes
    // before showing: when the same tab is pressed twice, it is hidden here and made visible again
    // below.
    if (auto tab = tap_.count(before) ? tap_.at(before) : nullptr)
        if (auto group = tab->viewGroup()) group->isVisible = false;
    std::shared_ptr<play::SceneObject> tab = tap_.count(chosen) ? tap_.at(chosen) : nullptr;
    if (tab) {
        if (auto group = tab->viewGroup()) group->isVisible = true;
    } else {
        // First visit to this tab. From home to status, for example, home is hidden and status is
        // opened and stored in tap_; going back to home later just turns its visibility on.
        tab = open(chosen);
        if (!tab) return;
        held_.erase(chosen);  // a tab lives in `tap`
        tap_[chosen] = tab;
    }
    // Behind the menu bar and any overlay.
    if (auto group = tab->viewGroup()) group->toBack();
}

// Asks the server to open a chest, from the home tab or the gamble tab, and shows the contents
// when the answer comes. The request waits its turn among those that change the account. Screens
// and manager are captured weakly, since the answer may outlive them.
void SceneManager::onChest(NotifyEvent& e, bool fromHome) {
    const std::string boxCode = dataText(e, "boxCode");
    std::weak_ptr<play::SceneObject> chest = fromHome ? sceneObjectOf(e) : nullptr;
    auto manager = weakSelf();
    // Taken when the chest is pressed. A logout in the meantime changes session_, and both the
    // waiting start and the reply then stop without touching the next account's screens.
    const std::uint64_t session = session_;
    indicator(true);
    auto answered = [manager, session, chest, boxCode, fromHome](NotifyEvent& reply) {
        // Stands before the checks, so the indicator also goes off when the reply is no longer
        // wanted.
        indicator(false);
        auto m = manager.lock();
        if (!m || m->session_ != session) return;
        m->chestOut_ = false;
        // A reply without a code counts as 400, that is, as failed.
        const bool ok = reply.code.value_or(400) == 200;
        const nlohmann::json* item = reply.get<nlohmann::json>("item");
        if (fromHome) {
            if (ok) {
                if (item) m->open("boxopen", {{"boxCode", boxCode}, {"boxItem", *item}});
                if (auto c = chest.lock()) m->removeScreen(c);
                // Nothing to reveal: the absorbed record still holds the new weapon.
                if (!item) m->lobbyRefresh();
            }
            // Done on success and failure alike, so a failed request does not leave the home tab's
            // click state set.
            if (auto home = m->tap_.count("home") ? m->tap_.at("home") : nullptr)
                home->setClick(false);
        } else if (ok) {
            m->lobbyRefresh();
            if (item) m->open("boxopen", {{"boxCode", boxCode}, {"boxItem", *item}});
        }
        // Comes last and also after a failure: the requests waiting behind this one start from
        // here, and they should find this reply's screens and flags settled.
        m->accountFreed();
    };
    whenAccountFree([manager, session, answered, boxCode, fromHome] {
        auto m = manager.lock();
        if (!m || m->session_ != session) return;
        // Set when the request really leaves, not while it waits; until the reply clears it,
        // accountBusy() holds back the other account requests.
        m->chestOut_ = true;
        // Turned on a second time because the reply to the request that was out before may have
        // switched it off while this one waited.
        indicator(true);
        if (fromHome) {
            network::chestitem(foundation::Delegate(answered), boxCode, std::string("random"));
        } else {
            network::chestitem(foundation::Delegate(answered), boxCode);
        }
    });
}

void SceneManager::onInventoryCancel(NotifyEvent& e) {
    closeWeaponCard();
    auto overlay = sceneObjectOf(e);
    // A cancel without a screen as its target is taken to mean the overlay the manager holds.
    if (!overlay) overlay = inventory_;
    if (!isChange_) {
        if (overlay) removeScreen(overlay);
        // Also clears the hold when the screen just closed was a different one.
        inventory_.reset();
        return;
    }
    // The close goes with the next trade, after what is out now.
    closeOverlayWithTrade(overlay);
}

// Runs in three steps, each depending on the one before: the Facebook invitation, the message to
// the game server, then the update of the local caches. A failure in either request ends the
// chain, leaves the caches as they were and keeps the invite dialog open.
void SceneManager::onInvite(NotifyEvent& e) {
    std::weak_ptr<play::SceneObject> dialog = sceneObjectOf(e);
    // The ids come under "tags" or as the data itself, and idsOf() takes either form.
    const nlohmann::json tags = e.data.is_object() && e.data.contains("tags") ? e.data["tags"]
                                                                              : e.data;
    const std::vector<std::string> ids = idsOf(tags);
    nlohmann::json list = nlohmann::json::array();
    for (const auto& id : ids) list.push_back(id);
    auto manager = weakSelf();
    const std::uint64_t session = session_;
    foundation::facebook::invite(
        foundation::Delegate([manager, session, dialog, ids](NotifyEvent& invited) {
            if (invited.code.value_or(400) != 200) return;
            auto m = manager.lock();
            if (!m || m->session_ != session) return;
            std::string joined;
            // The server gets the ids as one text: "12" and "34" become "12,34". Facebook got them
            // as a JSON list.
            for (const auto& id : ids) joined += (joined.empty() ? "" : ",") + id;
            indicator(true);
            network::inviteMessage(
                foundation::Delegate([manager, session, dialog, ids](NotifyEvent& reply) {
                    indicator(false);
                    auto m = manager.lock();
                    if (!m || m->session_ != session || reply.code.value_or(400) != 200) return;
                    auto& g = foundation::sceneGlobals();
                    if (g.INVITE_DATA.is_array()) {
                        // The invited friends leave the invite list. The remaining entries are
                        // copied to a new list, which avoids erasing from the array while walking
                        // it.
                        nlohmann::json kept = nlohmann::json::array();
                        for (const auto& entry : g.INVITE_DATA)
                            if (!named(ids, entry)) kept.push_back(entry);
                        g.INVITE_DATA = std::move(kept);
                    }
                    // The same friends stay in the ranking list but are marked there, so the
                    // redraw below can show them as invited.
                    if (g.PERSONAL_DATA_FRIENDS.is_array())
                        for (auto& entry : g.PERSONAL_DATA_FRIENDS)
                            if (named(ids, entry)) entry["isInvite"] = true;
                    if (m->tap_.count("home")) m->lobbyRefresh();
                    PopUp().init({"default1", foundation::lc("popup_invite_sent"), std::nullopt,
                                  foundation::Delegate([manager, dialog](NotifyEvent&) {
                                      // The invite dialog stays under the notice and closes with
                                      // it, whatever the answer.
                                      PopUp().remove();
                                      auto mm = manager.lock();
                                      if (auto d = dialog.lock(); d && mm) mm->removeScreen(d);
                                  })});
                }),
                joined);
        }),
        list);
}

// Asks before an item from an opened box is thrown away. The question stays open while the request
// is out: success closes it together with the box screen, and failure leaves both, so the player
// can press OK again or cancel.
void SceneManager::onThrow(NotifyEvent& e) {
    std::weak_ptr<play::SceneObject> opening = sceneObjectOf(e);
    const std::string code = dataText(e, "code");
    auto manager = weakSelf();
    // One throw at a time: a second OK while the first is out would ask twice.
    auto busy = std::make_shared<bool>(false);
    PopUp().init(
        {"default2", foundation::lc("popup_item_trash"), std::nullopt,
         foundation::Delegate([manager, opening, code, busy](NotifyEvent& answer) {
             if (answer.phase != "ok") {
                 PopUp().remove();
                 return;
             }
             // The flag is behind a shared pointer because the callbacks are copied. The reply
             // handler below must release the same flag that this answer sets.
             if (*busy) return;
             *busy = true;
             auto m = manager.lock();
             if (!m) return;
             // The session is taken at the OK, so a logout while the request waits or is out
             // cancels what would follow.
             const std::uint64_t session = m->session_;
             m->whenAccountFree([manager, opening, busy, code, session] {
                 auto mm = manager.lock();
                 if (!mm || mm->session_ != session) return;
                 mm->throwOut_ = true;
                 indicator(true);
                 network::itemthrow(
                     foundation::Delegate([manager, opening, busy, session](NotifyEvent& reply) {
                         // Indicator and flag are released before the session check, since neither
                         // belongs to a particular account.
                         indicator(false);
                         *busy = false;
                         auto m = manager.lock();
                         if (!m || m->session_ != session) return;
                         m->throwOut_ = false;
                         if (reply.code.value_or(400) == 200) {
                             PopUp().remove();
                             m->lobbyRefresh();
                             if (auto o = opening.lock()) m->removeScreen(o);
                         }
                         // Runs after a refusal too; otherwise the requests queued behind this one
                         // would stay waiting.
                         m->accountFreed();
                     }),
                     code);
             });
         })});
}

// Posts to the timeline and goes back to the lobby once the notice is answered. It does not wait
// for the account requests, and a failed post leaves the rank-up screen open for another try or
// its "ok".
void SceneManager::onTimeline(NotifyEvent& e) {
    std::weak_ptr<play::SceneObject> screen = sceneObjectOf(e);
    auto manager = weakSelf();
    indicator(true);
    network::post(foundation::Delegate([manager, screen](NotifyEvent& reply) {
        indicator(false);
        if (reply.code.value_or(400) != 200 || !manager.lock()) return;
        PopUp().init({"default1", foundation::lc("popup_timeline"), std::nullopt,
                      foundation::Delegate([manager, screen](NotifyEvent&) {
                          auto m = manager.lock();
                          if (!m) return;
                          if (auto s = screen.lock()) m->removeScreen(s);
                          PopUp().remove();
                          foundation::sceneGlobals().BACK_KEY = true;
                          m->openMenuBar();
                          m->playTrack(Track::ui);
                      })});
    }));
}

void SceneManager::onLogout(NotifyEvent& e) {
    foundation::facebook::logout();
    // Removing the reporting screen also takes it out of tap_, so lobbyClear() does not remove it
    // a second time.
    removeTarget(e);
    lobbyClear();
    // The next account must not be sent this one's purchases and weapon map.
    dropTrades();
    // Stored before the login screen opens, so the new value is in place by the time that screen
    // could look at it.
    foundation::SharedPreference.set("auto_login", "false");
    foundation::sceneGlobals().BACK_KEY = true;
    open("login");
}

void SceneManager::onStartTutorial(NotifyEvent& e) {
    removeTarget(e);
    // The lobby is cleared before playTutorial(), whose end callback may run at once and start the
    // game request.
    lobbyClear();
    auto manager = weakSelf();
    playTutorial("main", [manager] {
        auto m = manager.lock();
        if (!m) return;
        // Taken when the tutorial ends, so a logout between the request and its reply makes the
        // reply void.
        const std::uint64_t session = m->session_;
        indicator(true);
        network::gamestart(foundation::Delegate([manager, session](NotifyEvent& reply) {
            indicator(false);
            auto mm = manager.lock();
            if (!mm || mm->session_ != session) return;
            if (reply.code.value_or(400) == 200) {
                mm->open("loading");
            } else {
                // The lobby is gone: bring it back rather than strand the player.
                mm->openMenuBar();
            }
            // Set on both outcomes, so a refused start leaves the flag the same as a successful
            // one.
            foundation::sceneGlobals().GAME_START = true;
        }));
    });
}

void SceneManager::onLoading(NotifyEvent& e) {
    // The battle is created before the loading screen goes, so that screen covers the creation.
    // The manager is the battle's delegate, which is how "gameend", "pause" and "error" reach the
    // event table.
    play::battleground::create(foundation::Delegate(std::static_pointer_cast<SceneManager>(self())));
    removeTarget(e);
    // The bounds are inclusive: 1 picks game1 and 2 picks game2.
    playTrack(foundation::randomInt(1, 2) == 1 ? Track::game1 : Track::game2);
}

void SceneManager::onPause(NotifyEvent& e) {
    // The battle gets the player's choice as a new event under the manager's name. The phase says
    // "resume" or "giveup", and the target carries the pause screen that the battle is to remove.
    NotifyEvent order;
    order.name = "scenemanager";
    order.phase = e.phase;
    order.target = e.target;
    // The battle scene removes the pause screen: forget it first.
    if (auto pause = sceneObjectOf(e)) {
        // Does the bookkeeping of removeScreen() without the remove() call, which is left to the
        // battle. Reports the screen sends while it goes are then dropped.
        ignoreReportsOf(pause);
        std::erase_if(held_, [&](const auto& kv) { return kv.second == pause; });
    }
    // The battle acts first, so on "giveup" the menu bar opens after it has dealt with the order.
    play::battleground::notify(order);
    if (e.phase == "giveup") {
        playTrack(Track::ui);
        openMenuBar();
    } else if (foundation::sceneGlobals().SOUND_BGM) {
        // Mirrors the "pause" row, which paused the music under the same switch.
        resumeMusic();
    }
}

void SceneManager::onGameEnd() {
    playTrack(Track::score);
    open("scoreboard");
    // Missing and empty text both mean that the game brought no reward. Otherwise the reward
    // screen opens after the scoreboard, and the two are held at the same time under their own
    // names.
    if (auto box = foundation::TempPreference.get("game", "gain_reward"); box && !box->empty())
        open("reward", {{"boxCode", *box}});
}

}  // namespace lobby
