// The checks the screens ask of their delegate: a gold price, room in the weapon inventory
// and a rise in the friends' ranking after a game.
#include <cmath>
#include <optional>

#include "foundation/addedlocalization.h"
#include "foundation/addedstring.h"
#include "foundation/datamanager.h"
#include "foundation/popup.h"
#include "foundation/preference.h"
#include "foundation/sceneglobals.h"
#include "lobby/scenemanager.h"

namespace lobby {

namespace {

using foundation::PopUp;

// Whatever the answer is, it closes the notice.
void showNoGold() {
    PopUp().init({"nogold", foundation::lc("error_no_gold"), std::nullopt,
                  foundation::Delegate([](foundation::NotifyEvent&) { PopUp().remove(); })});
}

// Every stored record counts, thrown-out ones included; anything but a map counts as none.
int storedWeaponCount() {
    auto text = foundation::SharedPreference.get("weapon_inventory");
    if (!text) return 0;
    auto [ok, map] = foundation::json_decode(*text);
    // A result of 0 for missing or unreadable text lets checkInven() pass whenever the inventory
    // count is above zero.
    return ok && map.is_object() ? static_cast<int>(map.size()) : 0;
}

// A whole number from a number or its numeric text.
std::optional<long long> wholeNumber(const nlohmann::json& v) {
    if (v.is_number_integer()) return v.get<long long>();
    if (v.is_number_float()) {
        // 12.0 gives 12, while 12.5, infinity and NaN give nothing.
        const double d = v.get<double>();
        if (std::isfinite(d) && d == std::floor(d)) return static_cast<long long>(d);
        return std::nullopt;
    }
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        if (s.empty()) return std::nullopt;
        // `used` tells how far the parse came: "12" is used up and gives 12, but "12a" stops after
        // 2 of 3 characters and is refused. Text without a number, or one out of range, makes
        // stoll throw and ends in the empty result.
        std::size_t used = 0;
        try {
            const long long n = std::stoll(s, &used);
            if (used == s.size()) return n;
        } catch (...) {
        }
    }
    return std::nullopt;
}

// An entry is the player's own when both ids are equal as whole numbers, so fid 7 matches
// friend_fid "7". A missing or non-numeric id makes it false.
bool isOwnEntry(const nlohmann::json& entry) {
    if (!entry.is_object()) return false;
    auto fid = wholeNumber(entry.value("fid", nlohmann::json()));
    auto friendFid = wholeNumber(entry.value("friend_fid", nlohmann::json()));
    return fid && friendFid && *fid == *friendFid;
}

// The entry must be an object, which callers ensure by asking isOwnEntry() first. 100 stands for
// having no rank, as in checkRankup().
double rankOf(const nlohmann::json& entry) {
    auto rank = entry.value("rank", nlohmann::json());
    if (rank.is_number()) return rank.get<double>();
    if (auto n = wholeNumber(rank)) return static_cast<double>(*n);
    return 100;
}

// An empty list for a missing or wrongly typed field lets the callers loop without checks of their
// own.
nlohmann::json listField(const nlohmann::json& data, const char* key) {
    if (!data.is_object()) return nlohmann::json::array();
    auto it = data.find(key);
    return it != data.end() && it->is_array() ? *it : nlohmann::json::array();
}

}  // namespace

// The callback is called with true or not at all: a cancelled dialog and a lack of gold both end
// without it. Nothing is deducted here, so paying is up to the callback.
void SceneManager::checkGold(std::function<void(bool)> callback, play::GoldRequest request) {
    const double price = request.price;
    auto pay = [price, callback = std::move(callback)] {
        // The gold is read when the payment goes ahead, not when the dialog opens. A price equal
        // to the gold passes: 500 out of 500 is enough.
        if (price > foundation::TempPreference.get("info", "gold", 0.0)) return showNoGold();
        if (callback) callback(true);
    };
    // The mere presence of `confirm` skips the question, whatever value it holds.
    if (request.confirm.has_value()) return pay();
    PopUp().init({"default2", request.msg, std::nullopt,
                  foundation::Delegate([pay](foundation::NotifyEvent& e) {
                      // The question is closed before pay() runs, because pay() may open the
                      // no-gold notice, and a later remove() would close that instead.
                      PopUp().remove();
                      if (e.phase == "ok") pay();
                  })});
}

void SceneManager::checkInven(std::function<void(bool)> callback) {
    // Strictly greater, so that one more weapon fits: with a count of 20, 19 stored records pass
    // and 20 do not. Refusal is reported when the notice is answered, not at once.
    if (foundation::DataManager::getInventoryCount() > storedWeaponCount()) {
        if (callback) callback(true);
        return;
    }
    auto manager = weakSelf();
    PopUp().init({"default1", foundation::lc("popup_no_inventory"), std::nullopt,
                  foundation::Delegate([manager, callback](foundation::NotifyEvent&) {
                      if (callback) callback(false);
                      if (auto m = manager.lock()) {
                          nlohmann::json type = play::WeaponViewType{true, true, false};
                          // Kept in inventory_ so that lobbyRefresh() redraws the overlay and
                          // onInventoryCancel() can find it.
                          m->inventory_ = m->open("inventory",
                                                  {{"type", type},
                                                   {"x", play::kInventoryBoardCentre.x},
                                                   {"y", play::kInventoryBoardCentre.y}});
                      }
                      PopUp().remove();
                  })});
}

bool SceneManager::checkRankup(const nlohmann::json& data) {
    auto& g = foundation::sceneGlobals();
    // The friends' cache takes the new list whether or not the rank has risen.
    if (data.is_object() && data.contains("newrank") && data["newrank"].is_array())
        g.PERSONAL_DATA_FRIENDS = data["newrank"];
    // A player missing from the old list starts at 100, so a first appearance at rank 4 counts as
    // a rise. Should there be several own entries, the last one decides.
    double oldRank = 100;
    for (const auto& entry : listField(data, "oldrank"))
        if (isOwnEntry(entry)) oldRank = rankOf(entry);
    double newRank = 100;
    std::optional<play::RankUpRecord> record;
    for (const auto& entry : listField(data, "newrank")) {
        if (!isOwnEntry(entry)) continue;
        newRank = rankOf(entry);
        play::RankUpRecord r;
        r.rank = static_cast<int>(newRank);
        if (auto img = entry.value("img", nlohmann::json()); img.is_string())
            r.img = img.get<std::string>();
        r.score = entry.value("score", nlohmann::json());
        if (auto name = entry.value("friend_name", nlohmann::json()); name.is_string())
            r.name = name.get<std::string>();
        record = r;
    }
    // A lower number is better: from 5 to 3 is a rise, from 3 to 3 is not. A new rank of 100 or
    // more is not reported even if the old one was worse.
    if (record && newRank < oldRank && newRank < 100) {
        // Stored as JSON text, which the "score" row for "rankup" decodes when it opens the
        // rank-up screen.
        foundation::TempPreference.set("game", "rankup", nlohmann::json(*record).dump());
        return true;
    }
    // Replaces the record of an earlier game, which that row would otherwise show again.
    foundation::TempPreference.set("game", "rankup", nullptr);
    return false;
}

}  // namespace lobby
