// The lobby's trade queue: equipment changes and gold purchases made on the device wait in
// `checkData` (and inventory changes in `isChange`) until a menu-bar press or the close of
// the inventory overlay sends them in one `trade`. One trade is out at a time: a second one
// before the first reply would carry the same entries, and the server would charge twice. Nor
// does a trade cross a box or a throw-out: the server may apply two requests in either order,
// and a trade reply that left before a new box was stored would drop the box from the device.
#include <algorithm>

#include "foundation/addedstring.h"
#include "foundation/preference.h"
#include "lobby/scenemanager.h"
#include "platform/alert.h"
#include "platform/runtime.h"

namespace lobby {

namespace network = foundation::network;

namespace {

void indicator(bool on) {
    if (platform::Runtime::currentOrNull()) platform::setActivityIndicator(on);
}

std::optional<network::TradeEntry> tradeEntryFrom(const nlohmann::json& j) {
    if (!j.is_object()) return std::nullopt;
    auto action = j.find("action");
    auto code = j.find("code");
    if (action == j.end() || !action->is_string() || code == j.end() || !code->is_string())
        return std::nullopt;
    network::TradeEntry e;
    e.action = action->get<std::string>();
    e.code = code->get<std::string>();
    if (auto slot = j.find("slot"); slot != j.end()) e.slot = *slot;
    return e;
}

// The stored weapon map as the trade sends it; "nil" when the store holds none.
nlohmann::json storedWeaponInventory() {
    auto text = foundation::SharedPreference.get("weapon_inventory");
    if (!text) return "nil";
    auto [ok, map] = foundation::json_decode(*text);
    return ok && map.is_object() ? map : nlohmann::json("nil");
}

// The stored weapon map, when it reads as one.
std::optional<nlohmann::json> deviceWeaponMap() {
    auto text = foundation::SharedPreference.get("weapon_inventory");
    if (!text) return std::nullopt;
    auto [ok, map] = foundation::json_decode(*text);
    if (!ok || !map.is_object()) return std::nullopt;
    return map;
}

bool sameField(const nlohmann::json& a, const nlohmann::json& b, const char* key) {
    auto x = a.find(key), y = b.find(key);
    const bool hasX = x != a.end(), hasY = y != b.end();
    if (!hasX || !hasY) return hasX == hasY;
    if (*x == *y) return true;
    auto n = foundation::readNumberValue(*x), m = foundation::readNumberValue(*y);
    return n && m && *n == *m;
}

}  // namespace

void SceneManager::mergeWeaponMap(nlohmann::json& serverMap) {
    if (!serverMap.is_object()) return;
    const nlohmann::json taken = serverMap;
    const auto device = deviceWeaponMap();
    bool pending = false;
    if (weaponBaseline_ && device) {
        for (const auto& [code, record] : device->items()) {
            auto base = weaponBaseline_->find(code);
            auto into = serverMap.find(code);
            if (!record.is_object() || base == weaponBaseline_->end() || !base->is_object()) continue;
            if (sameField(record, *base, "status") && sameField(record, *base, "equip_date")) continue;
            pending = true;
            // A record the server no longer has goes.
            if (into == serverMap.end() || !into->is_object()) continue;
            for (const char* key : {"status", "equip_date"})
                if (auto v = record.find(key); v != record.end()) (*into)[key] = *v;
        }
    }
    weaponBaseline_ = taken;
    if (!pending) return;
    nlohmann::json equipped;
    for (const auto& [code, record] : serverMap.items()) {
        if (!record.is_object() || record.value("status", nlohmann::json()) != "equip") continue;
        equipped = record;
        if (!equipped.contains("code")) equipped["code"] = code;
        break;
    }
    foundation::TempPreference.set("equip", "weapon", equipped.is_null() ? nlohmann::json() : nlohmann::json(equipped.dump()));
}

void SceneManager::queue(const nlohmann::json& entry) {
    if (auto e = tradeEntryFrom(entry)) checkData_.push_back({nextSerial_++, std::move(*e)});
}

void SceneManager::queueList(const nlohmann::json& entries) {
    if (!entries.is_array()) return;
    for (const auto& e : entries) queue(e);
}

void SceneManager::markChanged() {
    isChange_ = true;
    ++changes_;
}

void SceneManager::tradeSync() {
    if (!tap_.count("status") || (!isChange_ && checkData_.empty())) return;
    if (accountBusy()) {
        // Goes after what is out, with only what is still pending then.
        if (syncQueued_) return;
        syncQueued_ = true;
        auto manager = weakSelf();
        whenAccountFree([manager] {
            if (auto m = manager.lock()) {
                m->syncQueued_ = false;
                m->tradeSync();
            }
        });
        return;
    }
    sendTrade({});
}

void SceneManager::whenAccountFree(std::function<void()> start) {
    if (!accountBusy() && accountWaiting_.empty()) {
        start();
        return;
    }
    indicator(true);
    accountWaiting_.push_back(std::move(start));
}

void SceneManager::accountFreed() {
    while (!accountBusy() && !accountWaiting_.empty()) {
        auto next = std::move(accountWaiting_.front());
        accountWaiting_.pop_front();
        next();
    }
}

void SceneManager::closeOverlayWithTrade(const std::shared_ptr<play::SceneObject>& overlay) {
    if (accountBusy()) {
        std::weak_ptr<play::SceneObject> weak = overlay;
        const bool any = overlay != nullptr;
        auto manager = weakSelf();
        whenAccountFree([manager, weak, any] {
            auto m = manager.lock();
            auto o = weak.lock();
            if (m && (o || !any)) m->closeOverlayWithTrade(o);
        });
        return;
    }
    if (isChange_ || !checkData_.empty()) {
        sendTrade(overlay);
    } else if (overlay) {
        removeScreen(overlay);
        lobbyRefresh();
    }
}

void SceneManager::sendTrade(std::weak_ptr<play::SceneObject> overlay) {
    Flight f;
    std::vector<network::TradeEntry> entries;
    for (const auto& q : checkData_) {
        f.serials.push_back(q.serial);
        entries.push_back(q.entry);
    }
    f.changesAtSend = changes_;
    f.overlay = std::move(overlay);
    f.baselineAtSend = weaponBaseline_;
    if (auto sent = deviceWeaponMap()) weaponBaseline_ = std::move(sent);
    flight_ = std::move(f);
    indicator(true);
    auto manager = weakSelf();
    const std::uint64_t session = session_;
    flight_->handle = network::trade(
        foundation::Delegate([manager, session](foundation::NotifyEvent& e) {
            auto m = manager.lock();
            if (!m || m->session_ != session) return;
            m->tradeAnswered(e);
        }),
        entries, storedWeaponInventory());
}

void SceneManager::tradeAnswered(const foundation::NotifyEvent& reply) {
    indicator(false);
    if (!flight_) return;
    Flight f = std::move(*flight_);
    flight_.reset();
    const int code = reply.code.value_or(400);
    auto overlay = f.overlay;
    // What did not arrive counts as waiting again; what was refused is dropped.
    if (code != 200) weaponBaseline_ = f.baselineAtSend;
    if (code == 300) weaponBaseline_ = deviceWeaponMap();
    std::vector<std::string> refusedBuys;
    if (code == 300)
        for (const auto& q : checkData_)
            if (q.entry.action == "buy" && q.entry.code != "PROP_VAROZ_LV" &&
                std::find(f.serials.begin(), f.serials.end(), q.serial) != f.serials.end())
                refusedBuys.push_back(q.entry.code);
    if (code == 200 || code == 300) {
        // What this request carried has been settled, taken or refused; what came after waits.
        std::erase_if(checkData_, [&](const Queued& q) {
            return std::find(f.serials.begin(), f.serials.end(), q.serial) != f.serials.end();
        });
        if (changes_ == f.changesAtSend) isChange_ = false;
    }
    if (code == 200) {
        if (auto o = overlay.lock()) {
            removeScreen(o);
            lobbyRefresh();
        }
    } else if (code == 300) {
        // The device kept what the server refused: take the account's own state back. The
        // account's record names only what it owns, so a refused purchase is unmarked first.
        for (const auto& c : refusedBuys) foundation::TempPreference.set("shop", c, nullptr);
        refusedTradeRecovery(overlay);
    }

    // What was asked while this one was out goes now, in order.
    accountFreed();
}

void SceneManager::refusedTradeRecovery(std::weak_ptr<play::SceneObject> overlay) {
    indicator(true);
    auto manager = weakSelf();
    const std::uint64_t session = session_;
    recovery_ = network::userInfo(
        foundation::Delegate([manager, session, overlay](foundation::NotifyEvent& e) {
            indicator(false);
            auto m = manager.lock();
            if (!m || m->session_ != session) return;
            m->recovery_.reset();
            if (e.code.value_or(400) == 200) m->lobbyRefresh();
            // A refused close must not leave its mask over every touch.
            if (auto o = overlay.lock()) m->removeScreen(o);
        }));
}

void SceneManager::dropTrades() {
    ++session_;
    if (flight_) {
        if (flight_->handle) flight_->handle->cancel();
        flight_.reset();
        indicator(false);
    }
    if (recovery_) {
        recovery_->cancel();
        recovery_.reset();
        indicator(false);
    }
    syncQueued_ = false;
    chestOut_ = throwOut_ = false;
    if (!accountWaiting_.empty()) indicator(false);
    accountWaiting_.clear();
    checkData_.clear();
    isChange_ = false;
    // Nothing of the device's weapon map waits any more: the next record replaces it.
    weaponBaseline_ = deviceWeaponMap();
}

}  // namespace lobby
