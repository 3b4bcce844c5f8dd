/*
 * Turns each server call into a form request and its reply into one "network" event for the
 * listener. Most public calls fill a CallSpec and pass it to call, which adds the login token,
 * queues the request and, on the reply, runs the filter, takes the player's record into the stores
 * and notifies. Signup keeps the token that later calls send, so it comes before them.
 * Localization handles its reply itself, and apperror goes straight to the platform's http. The
 * endpoint addresses depend on load having set the domain.
 */
#include <algorithm>
#include <cctype>
#include <cmath>

#include "foundation/addedlocalization.h"
#include "foundation/addedlog.h"
#include "foundation/addednetwork.h"
#include "foundation/addednetwork_internal.h"
#include "foundation/addedstring.h"
#include "foundation/config.h"
#include "foundation/jsonparse.h"
#include "foundation/main.h"
#include "foundation/preference.h"
#include "foundation/prefix.h"
#include "foundation/sceneglobals.h"
#include "platform/runtime.h"
#include "platform/social.h"

namespace foundation::network {

using json = nlohmann::json;

namespace {

// A function static exists from its first use, whatever the order of start-up. While it is empty,
// rewardWeapon gives nothing and the calls that need a weapon are refused.
RewardWeaponGenerator& generator() {
    static RewardWeaponGenerator g;
    return g;
}

// Where in a reply's data the player's record lies; None means the reply must not touch the
// stores.
enum class RecordAt { None, Data, DataUserinfo, DataMe, DataUserinfoElseData };

// The result points into `data`, so it is valid only as long as that reply is. Null means there is
// no record to take in.
const json* recordOf(const json& data, RecordAt where) {
    auto inside = [&](const char* key) -> const json* {
        if (!data.is_object()) return nullptr;
        auto it = data.find(key);
        return it == data.end() ? nullptr : &*it;
    };
    switch (where) {
        case RecordAt::None:
            return nullptr;
        case RecordAt::Data:
            return &data;
        case RecordAt::DataUserinfo:
            return inside("userinfo");
        case RecordAt::DataMe:
            return inside("me");
        case RecordAt::DataUserinfoElseData:
            // A "userinfo" key wins whenever it is present, even with a null value; the whole data
            // is used only when the key is missing.
            if (const json* r = inside("userinfo")) return r;
            return &data;
    }
    return nullptr;
}

// The won weapon of a reply: its `reward_item`, a JSON text or a record.
std::optional<json> rewardItemOf(const json& data) {
    if (!data.is_object()) return std::nullopt;
    auto it = data.find("reward_item");
    if (it == data.end()) return std::nullopt;
    if (it->is_object()) return *it;
    // Text that does not parse to an object counts as no weapon, the same as a missing key.
    if (it->is_string()) {
        auto decoded = parseJsonText(it->get_ref<const std::string&>());
        if (decoded && decoded->is_object()) return decoded;
    }
    return std::nullopt;
}

NotifyEvent callEvent(const std::string& phase, const Result& r) {
    NotifyEvent ev;
    ev.name = "network";
    ev.phase = phase;
    ev.code = r.code;
    ev.data = r.data;
    ev.message = r.message;
    return ev;
}

// The defaults describe the usual call: a POST with the token, taking in no record. `params` must
// stay an object, since call adds the token to it by key.
struct CallSpec {
    CallSpec(std::string endpointName, std::string callPhase)
        : endpoint(std::move(endpointName)), phase(std::move(callPhase)) {}
    std::string endpoint;
    std::string phase;
    json params = json::object();
    RecordAt record = RecordAt::None;
    std::string method = "POST";
    bool token = true;
    ResultFilter filter;
    // Runs on code 200 before the record is taken in.
    std::function<void(const Result&)> before;
    // Runs after basicCallback whatever the code, before the listener hears.
    std::function<void(NotifyEvent&, const Result&)> after;
};

Handle call(CallSpec spec, Delegate listener) {
    // The token is read when the call is made, not when its turn in the queue comes. Without one
    // the request still goes, just without the field.
    if (spec.token)
        if (auto token = hasToken()) spec.params["app_token"] = *token;
    const std::string address = endpoint(spec.endpoint);
    // The handler keeps its own copy of the spec, because the parameters and method are still read
    // from the original below.
    auto handler = [spec, listener](const platform::HttpEvent& e) {
        Result r = basicCallback(e, spec.filter);
        if (r.code == 200) {
            if (spec.before) spec.before(r);
            if (const json* record = recordOf(r.data, spec.record)) absorbUserRecord(*record);
        }
        // The event is built before `after` runs so that the hook can add fields to it, as addItem
        // does.
        NotifyEvent ev = callEvent(spec.phase, r);
        if (spec.after) spec.after(ev, r);
        notify(listener, ev);
    };
    return send_request(address, std::move(handler), spec.params, spec.method);
}

// A call that cannot be made: its alert now, its listener on the next frame.
Handle refuse(const std::string& phase, Delegate listener) {
    const std::string text = builtinText(Text::Failed);
    systemAlert(builtinText(Text::TitleError), text, {"OK"});
    // This handle belongs to no queue; `deliver` holds it and checks it itself, so cancelling
    // still silences the listener.
    auto handle = std::make_shared<QueueHandle>();
    auto deliver = [handle, phase, listener, text] {
        if (handle->isCancel()) return;
        Result r;
        r.code = 400;
        r.data = text;
        r.message = text;
        NotifyEvent ev = callEvent(phase, r);
        notify(listener, ev);
    };
    // The delay lets the caller receive the handle, and cancel it, before the listener runs.
    // Without a runtime the listener runs inside this call.
    if (auto* rt = platform::Runtime::currentOrNull()) {
        rt->performWithDelay(1, [deliver](const platform::TimerEvent&) { deliver(); });
    } else {
        deliver();
    }
    return handle;
}

// The box level is the third field of the code: GAMBLE_BOX_3 gives 3.
std::optional<json> rewardWeapon(const std::string& boxCode) {
    auto fields = split(boxCode, '_');
    // Nothing is returned for a code with fewer than three fields, an unreadable level, a missing
    // generator or a weapon that is not an object; callers then refuse to send.
    if (fields.size() < 3 || !generator()) return std::nullopt;
    auto level = readNumber(fields[2]);
    // Infinity and NaN have no int value, so they are stopped before the cast, which drops any
    // fraction.
    if (!level || !std::isfinite(*level)) return std::nullopt;
    auto weapon = generator()(static_cast<int>(*level));
    if (!weapon || !weapon->is_object()) return std::nullopt;
    return weapon;
}

// Used as an `after` hook, so it also looks at failed replies; without a usable weapon the event
// simply has no "item".
void addItem(NotifyEvent& ev, const Result& r) {
    if (auto item = rewardItemOf(r.data)) ev.set("item", *item);
}

std::string gameText(const std::string& key, const std::string& def) {
    return TempPreference.get("game", key, def);
}

// The default stands in only for an absent key; a stored zero or empty value is sent as it is.
json storedOr(const std::string& section, const std::string& key, const json& def) {
    auto v = TempPreference.get(section, key);
    return v ? json(*v) : def;
}

}  // namespace

void setRewardWeaponGenerator(RewardWeaponGenerator g) {
    generator() = std::move(g);
}

json toJson(const TradeEntry& entry) {
    json j = {{"action", entry.action}, {"code", entry.code}};
    // An absent slot is left out rather than sent as null, so a plain sale holds just "action" and
    // "code".
    if (!entry.slot.is_null()) j["slot"] = entry.slot;
    return j;
}

GameEndReport GameEndReport::fromStores() {
    GameEndReport r;
    double playMs = TempPreference.get("game", "play_time", 0.0);
    // The play time is stored in milliseconds and reported in whole seconds: 65900 gives 65.
    r.play = {{"totalscore", storedOr("game", "score_total", 0)},
              {"score", storedOr("game", "score", 0)},
              {"acquiregold", storedOr("game", "gain_gold", 0)},
              {"playtime", std::floor(playMs / 1000)},
              {"stage", gameText("stage", "none")},
              {"maxcombo", storedOr("game", "combo_max_kill", 0)},
              {"lastwave", storedOr("game", "last_wave_count", 0)}};
    // One slot always exists and the shop property adds more: a value of 2 reports slots 1 to 3,
    // while a missing or negative one reports slot 1 alone.
    const int extra = static_cast<int>(TempPreference.get("shop", "PROP_USER_ITEMSLOT", 0.0));
    for (int slot = 1; slot <= 1 + std::max(0, extra); ++slot) {
        json entry = {{"action", "use"}, {"slot", slot}};
        // A slot with nothing used stays in the list without a "code", so the list always covers
        // each slot.
        if (auto code = TempPreference.get("game", "slot_" + std::to_string(slot) + "_use"))
            entry["code"] = *code;
        r.items.push_back(entry);
    }
    if (auto log = TempPreference.get("game", "event_log")) {
        auto decoded = parseJsonText(*log);
        // A log that is unreadable or not a table leaves `monsters` as the empty object it starts
        // as.
        if (decoded && (decoded->is_object() || decoded->is_array())) r.monsters = *decoded;
    }
    return r;
}

json GameEndReport::toJson() const {
    return {{"play", play}, {"items", items}, {"monsters", monsters}};
}

Handle signup(const std::string& token, const std::string& expiration, Delegate listener) {
    CallSpec s{"SIGNUP", "login"};
    s.token = false;
    // This replaces the whole parameter object, so it must come before the fields set below.
    s.params = foundation::toJson(SharedPreference.getEnviroment());
    const bool social = sceneGlobals().USING_FACEBOOK;
    s.params["facebook_token"] = social ? token : "n/a";
    s.params["facebook_expiration"] = social ? expiration : "n/a";
    s.record = RecordAt::Data;
    // A 200 without a non-empty text "app_token" is turned into a 400 and clears the stored token,
    // so call takes in no record. Replies that already failed pass unchanged and leave the stored
    // token alone.
    s.filter = [](Result r) {
        if (r.code != 200) return r;
        const json* t =
            r.data.is_object() && r.data.contains("app_token") ? &r.data["app_token"] : nullptr;
        if (t && t->is_string() && !t->get_ref<const std::string&>().empty()) {
            detail::setToken(t->get<std::string>());
        } else {
            detail::setToken(std::nullopt);
            r.code = 400;
            r.message = "this connection is unauthorized";
        }
        return r;
    };
    // After a failed login the social session is ended too. The flag is the one read when the call
    // was made, even if the global changes before the reply.
    s.after = [social](NotifyEvent&, const Result& r) {
        if (r.code != 200 && social && services().social) services().social->logout();
    };
    return call(std::move(s), std::move(listener));
}

Handle userInfo(Delegate listener, const std::optional<std::string>& fid) {
    CallSpec s{"USERINFO", "userinfo"};
    // With a `fid` the record setting stays None, so the requested user's data reaches the
    // listener without overwriting this player's stores.
    if (fid) {
        s.params["fid"] = *fid;
    } else {
        s.record = RecordAt::Data;
    }
    return call(std::move(s), std::move(listener));
}

Handle gamestart(Delegate listener) {
    CallSpec s{"GAMESTART", "gamestart"};
    s.record = RecordAt::Data;
    // Cleared only once the server has accepted the start; a failed start leaves the earlier value
    // in place.
    s.before = [](const Result&) { TempPreference.set("game", "gain_reward", nullptr); };
    return call(std::move(s), std::move(listener));
}

Handle gameend(Delegate listener, const std::optional<std::string>& boxCode, bool keepBox) {
    CallSpec s{"GAMEEND", "gameend"};
    // The stores are read once here, so the score and gold fields agree with the copies inside
    // "data" even if the stores change while the request waits.
    const GameEndReport report = GameEndReport::fromStores();
    s.params["score"] = report.play["totalscore"];
    s.params["gold"] = report.play["acquiregold"];
    s.params["data"] = report.toJson();
    if (boxCode) {
        s.params["reward"] = *boxCode;
        // A weapon is made only for a box that is kept: GAMBLE_BOX_3 then sends that code plus the
        // level 3 weapon as JSON text. If none can be made, nothing is sent at all. Without a box
        // code `keepBox` has no effect.
        if (keepBox) {
            auto weapon = rewardWeapon(*boxCode);
            if (!weapon) return refuse("gameend", std::move(listener));
            s.params["reward_item"] = detail::dump(*weapon);
        }
    }
    s.record = RecordAt::DataUserinfo;
    s.after = addItem;
    return call(std::move(s), std::move(listener));
}

Handle chestitem(Delegate listener, const std::string& boxCode,
                 const std::optional<std::string>& type) {
    CallSpec s{"ITEM_CHEST", "chestitem"};
    // Here the weapon is not optional as it is in gameend: a code that yields none is refused
    // before any request is queued.
    auto weapon = rewardWeapon(boxCode);
    if (!weapon) return refuse("chestitem", std::move(listener));
    s.params["reward"] = boxCode;
    s.params["reward_item"] = detail::dump(*weapon);
    if (type) s.params["type"] = *type;
    s.record = RecordAt::DataUserinfo;
    s.after = addItem;
    return call(std::move(s), std::move(listener));
}

Handle itemthrow(Delegate listener, const std::string& itemcode) {
    CallSpec s{"ITEM_THROW", "itemthrow"};
    s.params["itemcode"] = itemcode;
    s.record = RecordAt::DataUserinfo;
    return call(std::move(s), std::move(listener));
}

Handle trade(Delegate listener, const std::vector<TradeEntry>& entries,
             const json& weaponInventory) {
    CallSpec s{"SHOP_TRADE", "trade"};
    // The list is always sent, as "[]" when there are no entries.
    json list = json::array();
    for (const auto& e : entries) list.push_back(toJson(e));
    s.params["data"] = detail::dump(list);
    // Text goes unchanged because dumping it would add quotes and escapes. A value that is neither
    // text, object nor array is left out, like null.
    if (weaponInventory.is_string()) {
        s.params["weapon_inventory"] = weaponInventory;
    } else if (weaponInventory.is_object() || weaponInventory.is_array()) {
        s.params["weapon_inventory"] = detail::dump(weaponInventory);
    }
    s.record = RecordAt::DataUserinfo;
    return call(std::move(s), std::move(listener));
}

Handle groupRank(Delegate listener, const std::optional<std::string>& kind) {
    CallSpec s{"RANK_GROUP", "grouprank"};
    std::string k = kind.value_or("");
    // "MY" and "My" both count as "my"; a missing or different kind asks for "all". The unsigned
    // char parameter matters because tolower is undefined for negative char values.
    std::transform(k.begin(), k.end(), k.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    s.params["type"] = k == "my" ? "my" : "all";
    return call(std::move(s), std::move(listener));
}

Handle personalRank(Delegate listener, const std::optional<std::string>& gid,
                    const std::optional<std::string>& type) {
    // The group id also picks the endpoint: with one the group's detail is asked for, without one
    // the personal ranking.
    CallSpec s{gid ? "RANK_GROUP_DETAIL" : "RANK_PERSONAL", "personalrank"};
    if (gid) s.params["gid"] = *gid;
    if (type) s.params["type"] = *type;
    return call(std::move(s), std::move(listener));
}

Handle receiveHeart(Delegate listener, const json& messageNo) {
    CallSpec s{"MSG_RECEIVE_HEART", "receiveheart"};
    s.params["message_no"] = messageNo;
    // The heart calls that receive return the player's record under "me", not under "userinfo" as
    // the shop and item calls do.
    s.record = RecordAt::DataMe;
    return call(std::move(s), std::move(listener));
}

Handle receiveHeartAll(Delegate listener) {
    CallSpec s{"MSG_RECEIVE_HEART_ALL", "receiveheartall"};
    s.record = RecordAt::DataMe;
    return call(std::move(s), std::move(listener));
}

Handle sendHeart(Delegate listener, const std::string& friendFid) {
    CallSpec s{"MSG_SEND_HEART", "sendheart"};
    s.params["friend_fid"] = friendFid;
    return call(std::move(s), std::move(listener));
}

Handle messageList(Delegate listener) {
    return call(CallSpec{"MSG_LIST", "messagelist"}, std::move(listener));
}

Handle inviteMessage(Delegate listener, const std::string& tags) {
    CallSpec s{"FB_INVITE", "invitemessage"};
    s.params["tags"] = tags;
    // Accepts both reply shapes: a record under "userinfo", or data that is itself the record.
    s.record = RecordAt::DataUserinfoElseData;
    return call(std::move(s), std::move(listener));
}

Handle post(Delegate listener) {
    return call(CallSpec{"POST_MESSAGE", "post"}, std::move(listener));
}

Handle registPushToken(Delegate listener, const std::string& deviceToken) {
    CallSpec s{"REGIST_PUSH_TOKEN", "registpushtoken"};
    s.params["device_token"] = deviceToken;
    return call(std::move(s), std::move(listener));
}

void apperror(Delegate listener, const json& errorEvent) {
    // A value that is not a table is dropped without an answer, so the listener is not called.
    if (!isTable(errorEvent)) return;
    json form = json::object();
    // The form is built by hand because this path skips send_request, which would add the common
    // fields.
    if (auto token = hasToken()) form["app_token"] = *token;
    form["environment"] = detail::dump(foundation::toJson(SharedPreference.getEnviroment()));
    form["log_message"] = detail::dump(errorEvent);
    const std::string address = endpoint("APP_ERROR_LOG");
    auto done = [listener](const platform::HttpEvent& e) {
        Result r = basicCallback(e);
        NotifyEvent ev = callEvent("app_error_log", r);
        notify(listener, ev);
    };
    // A copy, so that setting the body leaves the shared limits untouched.
    platform::HttpOptions options = services().requestLimits;
    options.body = formEncode(form);
    // Without an http service a made-up failure goes through the same handler, so the listener
    // still gets its answer, here before apperror returns.
    if (!services().http) {
        platform::HttpEvent e;
        e.isError = true;
        e.status = platform::kStatusFailed;
        e.url = address;
        done(e);
        return;
    }
    services().http->request(address, "POST", done, options);
}

Handle gamedata(Delegate listener) {
    printTrace();
    CallSpec s{"GAMEDATA", "gamedata"};
    // Needs no login: the request is a GET without the token, and its reply changes no stored
    // record.
    s.method = "GET";
    s.token = false;
    return call(std::move(s), std::move(listener));
}

Handle localization(Delegate listener) {
    // The reply is the text table itself, not the usual wrapper, so basicCallback is not used.
    // Other statuses go to the listener with the raw response as message and raise no alert here;
    // a 200 that holds no object becomes a 400 with one.
    auto handler = [listener](const platform::HttpEvent& e) {
        Result r;
        r.code = e.status;
        r.message = e.response;
        if (e.status == 200) {
            auto table = parseJsonText(e.response);
            if (table && table->is_object()) {
                // The new texts are installed before the listener is told, so it can already use
                // them.
                localizationDataChange(*table);
                r.data = *table;
            } else {
                r.code = 400;
                r.message = builtinText(Text::InvalidResponse);
                systemAlert(builtinText(Text::TitleError), r.message, {"OK"});
            }
        }
        NotifyEvent ev = callEvent("localization", r);
        notify(listener, ev);
    };
    return send_request(endpoint("LOCALIZATION"), std::move(handler), nullptr, "GET");
}

void load() {
    const auto& c = config();
    std::string folder;
    // The dots are dropped from the build to name its folder: "1.2.3" gives "123/".
    for (char ch : c.APP_BUILD)
        if (ch != '.') folder += ch;
    changeDomain(c.DOMAIN_API, c.DOMAIN, folder + "/");
    // A sender installed before start-up (a test's) stays.
    if (hasErrorReportSender()) return;
    setErrorReportSender(
        [](const platform::UnhandledErrorEvent& event, std::function<void()> answered) {
            json report = {{"message", event.message}, {"stackTrace", event.stackTrace}};
            apperror(
                [answered](NotifyEvent& e) {
                    // A reply with code 500 does not count as answered; any other code does,
                    // failures such as 400 included.
                    if (e.code && *e.code != 500 && answered) answered();
                },
                report);
        });
}

}  // namespace foundation::network
