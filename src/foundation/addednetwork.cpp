/*
 * Builds and queues requests to the game's server, turns replies into results and copies user
 * records into the preference stores. changeDomain must have filled the endpoint table before
 * endpoint() can give an address to send_request, which adds the common fields, encodes the form
 * and pushes the exchange onto RequestQueue. basicCallback reads a reply into code, data and
 * message, and raises an alert for a code other than 200. absorbUserRecord spreads a user record
 * over the stores field by field. The endpoints, the token, the services and the weapon hook are
 * process-wide state.
 */
#include "foundation/addednetwork.h"

#include <cmath>
#include <limits>

#include "foundation/addedformat.h"
#include "foundation/addedlog.h"
#include "foundation/addednetwork_internal.h"
#include "foundation/addedstring.h"
#include "foundation/config.h"
#include "foundation/debugio.h"
#include "foundation/jsonparse.h"
#include "foundation/main.h"
#include "foundation/preference.h"
#include "foundation/prefix.h"
#include "foundation/translatejson.h"
#include "platform/alert.h"
#include "platform/runtime.h"
#include "platform/system.h"

namespace foundation::network {

using json = nlohmann::json;

namespace {

Services& servicesRef() {
    static Services s;
    return s;
}

// The two parts live differently: changeDomain replaces the endpoints as a whole, while reset()
// drops the token and leaves the endpoints alone.
struct State {
    std::map<std::string, std::string> endpoints;
    std::optional<std::string> token;
};

State& state() {
    static State s;
    return s;
}

// Compact, on one line. Invalid UTF-8 becomes the replacement character; with the library's
// default handler it would throw.
std::string dumpText(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Compared exactly, case included. A new secret field has to be added here, or the debug log will
// print its value.
constexpr const char* kRedactedKeys[] = {"app_token", "facebook_token", "facebook_expiration",
                                         "device_token"};
constexpr const char* kRedacted = "<redacted>";

bool redactedKey(std::string_view key) {
    for (const char* k : kRedactedKeys)
        if (key == k) return true;
    return false;
}

// Works on a copy, so the caller's value stays as it was. A listed key loses its whole value, even
// when that is a record or an array.
json redactJson(const json& value, int depth = 0) {
    // Bounds the recursion: whatever lies deeper than 64 levels is replaced as a whole.
    if (depth > 64) return kRedacted;
    if (value.is_object()) {
        json out = json::object();
        for (auto it = value.begin(); it != value.end(); ++it)
            out[it.key()] = redactedKey(it.key()) ? json(kRedacted) : redactJson(*it, depth + 1);
        return out;
    }
    if (value.is_array()) {
        json out = json::array();
        for (const auto& v : value) out.push_back(redactJson(v, depth + 1));
        return out;
    }
    return value;
}

// Form text or the query of an address: the values of secret keys replaced.
std::string redactForm(const std::string& text) {
    // Cuts at "?" and "&" and copies the separators back. "p?gold=5&app_token=abc" falls into "p",
    // "gold=5" and "app_token=abc", and just the last has its value replaced. Keys are compared
    // undecoded, which suits formEncode, as it writes them unchanged.
    std::string out;
    std::size_t start = 0;
    // Start may equal the size: "a=1&" ends with an empty piece at 4, after which start becomes 5
    // and the loop ends.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("&?", start);
        if (end == std::string::npos) end = text.size();
        std::string pair = text.substr(start, end - start);
        auto eq = pair.find('=');
        if (eq != std::string::npos && redactedKey(pair.substr(0, eq)))
            pair = pair.substr(0, eq + 1) + kRedacted;
        out += pair;
        if (end < text.size()) out += text[end];
        start = end + 1;
    }
    return out;
}

// A response for the debug log: JSON without its secrets; other text as it came.
std::string redactResponse(const std::string& response) {
    if (auto parsed = parseJsonText(response)) return dumpText(redactJson(*parsed));
    return response;
}

// The text of a form value. Strings come without the quotes a JSON dump would add; records and
// arrays go in as JSON text.
std::string textOf(const json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    if (value.is_number()) return numberText(value.get<double>());
    return dumpText(value);
}

struct Texts {
    const char* en;
    const char* ko;
    const char* ja;
};

// Indexed by the number of the enum value, so the rows must stand in the order of Text, and a new
// value needs its row at the same place.
const Texts& textsOf(Text which) {
    static const Texts table[] = {
        {"Is the type of response that is not valid.", "유효하지 않은 형식의 응답입니다.",
         "無効な形式の応答です。"},
        {"the internet connection appears to be offline.", "인터넷 연결이 오프라인인 것 같습니다.",
         "インターネット接続がオフラインであるように見える。"},
        {"the request timeout, please check the state of the network.",
         "요청시간이 초과되었습니다, 네트워크 상태를 확인해주세요.",
         "要求がタイムアウトしましたネットワークの状態を確認してください。"},
        {"Oops, something went wrong. Please try again.",
         "죄송합니다, 뭔가 잘못 됐어요. 다시 시도하십시오.",
         "おっと、何かが間違っていました。もう一度やり直してください。"},
        {"Network error", "네트워크 오류", "ネットワークエラー"},
        {"Notification", "알림", "通知"},
        {"Session duplicate. Application will terminate",
         "다른곳에서 접속중입니다. 앱을 종료합니다.",
         "他の所で接続しています。アプリを終了します。"},
    };
    return table[static_cast<int>(which)];
}

void hideIndicator() {
    // A reply may arrive when no runtime exists; then there is no indicator to hide.
    if (auto* rt = platform::Runtime::currentOrNull())
        platform::Alerts::of(*rt).setActivityIndicator(false);
}

bool isWebAddress(const std::string& address) {
    auto lowered = address.substr(0, 8);
    for (auto& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered.rfind("http://", 0) == 0 || lowered.rfind("https://", 0) == 0;
}

// A number that is a whole code; anything else is no code.
std::optional<int> codeOf(const json& value) {
    auto n = readNumberValue(value);
    // 200.0 is the code 200, while 200.5 is none. Infinities and NaN are turned away before floor
    // compares them.
    if (!n || !std::isfinite(*n) || std::floor(*n) != *n) return std::nullopt;
    // The range is tested before the cast, because converting a double that does not fit an int is
    // undefined.
    if (*n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*n);
}

}  // namespace

void setServices(Services services) {
    servicesRef() = std::move(services);
}

const Services& services() {
    return servicesRef();
}

// Waiting requests and downloads are dropped together with the token. Endpoints and services stay,
// so new requests can follow without another changeDomain.
void reset() {
    RequestQueue().clear();
    DownloadQueue().clear();
    state().token.reset();
}

// ---- endpoints and the token ----

void changeDomain(const std::string& apiAddress, const std::string& siteAddress,
                  const std::string& buildFolder) {
    // The pieces are joined as they are, so both addresses must end in a slash, and so must a
    // build folder that is not empty: "dev/" leads to "data/gamedata/dev/language".
    const std::string api = apiAddress + "api/";
    state().endpoints = {
        {"SIGNUP", api + "signup/"},
        {"USERINFO", api + "userinfo/"},
        {"ITEM_THROW", api + "inventory/trash"},
        {"ITEM_CHEST", api + "inventory/chest"},
        {"GAMEDATA", api + "gamedata2/"},
        {"POST_MESSAGE", api + "facebook/postMessage/"},
        {"GAMESTART", api + "gamestart/"},
        {"GAMEEND", api + "gameend/"},
        {"RANK_PERSONAL", api + "rank/personal/"},
        {"RANK_GROUP", api + "rank/group/"},
        {"RANK_GROUP_DETAIL", api + "rank/group/detail/"},
        {"MSG_RECEIVE_HEART", api + "message/getheart/"},
        {"MSG_RECEIVE_HEART_ALL", api + "message/getheartall/"},
        {"MSG_SEND_HEART", api + "message/sendheart/"},
        {"MSG_LIST", api + "message/list/"},
        {"SHOP_TRADE", api + "shop/trade/"},
        {"FB_INVITE", api + "facebook/inviteMessage/"},
        {"REGIST_PUSH_TOKEN", api + "setpushtoken/"},
        {"APP_ERROR_LOG", api + "apperrorlog"},
        {"LOCALIZATION", siteAddress + "data/gamedata/" + buildFolder + "language"},
    };
}

// An unknown name gives an empty string, which send_request refuses with an exception.
std::string endpoint(const std::string& name) {
    auto it = state().endpoints.find(name);
    return it == state().endpoints.end() ? std::string() : it->second;
}

std::optional<std::string> hasToken() {
    return state().token;
}

namespace detail {
void setToken(std::optional<std::string> token) {
    state().token = std::move(token);
}
std::string redactedForm(const std::string& text) {
    return redactForm(text);
}
json redacted(const json& value) {
    return redactJson(value);
}
std::string dump(const json& value) {
    return dumpText(value);
}
}  // namespace detail

std::string builtinText(Text which) {
    const auto& t = textsOf(which);
    // Asked at each call, so a change of language shows in the next text. Languages other than ko
    // and ja get English.
    const std::string lang = currentLanguage();
    if (lang == "ko") return t.ko;
    if (lang == "ja") return t.ja;
    return t.en;
}

// ---- encoding ----

std::string formEncode(const json& params) {
    std::string out;
    if (!params.is_object()) return out;
    // Walks the keys in sorted order, as the library's default objects keep them. Nulls are left
    // out: {"b": true, "a": "x", "c": null} gives "a=x&b=true". Values are escaped but keys are
    // not, so a key must already be fit for a form.
    for (auto it = params.begin(); it != params.end(); ++it) {
        if (it->is_null()) continue;
        if (!out.empty()) out += '&';
        out += it.key();
        out += '=';
        out += urlEncode(textOf(*it));
    }
    return out;
}

Handle send_request(const std::string& address, HttpListener listener, const json& params,
                    const std::string& method) {
    // The four checks come before anything is built or queued, so a bad call throws and leaves the
    // queue untouched.
    if (!isWebAddress(address))
        throw std::logic_error("send_request: address must begin with http:// or https://");
    if (!listener) throw std::logic_error("send_request: listener must be a function");
    if (!params.is_null() && !params.is_object())
        throw std::logic_error("send_request: params must be a map");
    if (method != "GET" && method != "POST")
        throw std::logic_error("send_request: method must be GET or POST");

    // A copy, so the caller's params do not change. The common fields are set afterwards and
    // replace params of the same name.
    json form = params.is_object() ? params : json::object();
    const auto& env = SharedPreference.getEnviroment();
    const std::string lang = currentLanguage();
    form["os_seed"] = std::floor(debugWallSeconds());
    form["app_build"] = config().APP_BUILD;
    form["ui_language"] = lang.empty() ? "unknown" : lang;
    form["platform_name"] = env.platform_name.empty() ? "unknown" : env.platform_name;
    form["app_flag"] = config().APP_FLAG;
    const std::string text = formEncode(form);

    ExchangeQueue::Exchange exchange;
    exchange.method = method;
    if (method == "GET") {
        // An address that already has a query is continued with "&"; otherwise "?" opens one.
        exchange.address = address + (address.find('?') == std::string::npos ? "?" : "&") + text;
    } else {
        exchange.address = address;
        exchange.body = text;
    }
    if (config().IS_DEBUG) {
        // Logging waits for the reply, so a request and its response stand together, and it comes
        // before the caller's listener, so the lines are out even if that throws. The text and the
        // form are captured for this; with IS_DEBUG off neither is kept.
        exchange.listener = [listener = std::move(listener), address = exchange.address, text,
                             form](const platform::HttpEvent& e) {
            log("request", redactForm(address));
            log("form", redactForm(text));
            log("params", dumpText(redactJson(form)));
            log("response", redactResponse(e.response));
            listener(e);
        };
    } else {
        exchange.listener = std::move(listener);
    }
    return RequestQueue().push(std::move(exchange));
}

// ---- replies ----

Result basicCallback(const platform::HttpEvent& event, const ResultFilter& filter) {
    // Done first, so the indicator goes away for a good reply as well as a failed one.
    hideIndicator();
    Result r;
    if (event.isError) {
        // A failed transfer has no reply to parse: its text becomes the data, and the filter is
        // not asked.
        r.code = 500;
        r.data = event.response;
        r.message = builtinText(Text::InvalidResponse);
    } else {
        auto parsed = parseJsonText(event.response);
        if (parsed && parsed->is_object()) {
            // A reply without a whole-number code counts as 400, so {"data": {}} ends in an alert
            // even though it parsed.
            r.code = codeOf(parsed->value("code", json())).value_or(400);
            r.data = parsed->value("data", json());
            const json message = parsed->value("message", json());
            r.message = message.is_string() ? message.get<std::string>() : "";
        } else {
            r.code = 400;
            r.data = builtinText(Text::InvalidResponse);
            r.message = builtinText(Text::InvalidResponse);
            log("invalid response", redactResponse(event.response));
        }
        // Runs for unreadable replies too, and before the code is tested: a filter that sets the
        // code to 200 suppresses the alert, and one that sets another code raises it.
        if (filter) r = filter(std::move(r));
    }
    if (r.code != 200) {
        log("network error", event.url.empty() ? "" : redactForm(event.url), event.status,
            redactResponse(event.response));
        Text title = r.code == 301   ? Text::TitleNotice
                     : r.code == 401 ? Text::TitleSession
                                     : Text::TitleError;
        // Copied, because the alert's callback may run after this function has returned and its
        // result is gone.
        const int code = r.code;
        const json data = r.data;
        systemAlert(builtinText(title), r.message, {"OK"}, [code, data](int) {
            // Hidden again when the alert is answered, as a request may have shown it in the
            // meantime.
            hideIndicator();
            if (code == 401) {
                quitApp();
            } else if (code == 301 && data.is_string()) {
                const std::string address = data.get<std::string>();
                // With 301 the reply's data is the address to open. Without a system service, or
                // when isOpenableUrl refuses the address, the alert just closes.
                auto* system = services().system;
                if (system && platform::isOpenableUrl(address)) system->openURL(address);
            }
        });
    }
    return r;
}

// ---- the user record ----

namespace {

// Stores a reply value as the text the stores keep; nothing is ever cleared from here.
void put(const std::string& section, const std::string& key, const json& value) {
    if (value.is_null()) return;
    // Booleans are kept as the words "true" and "false", the same form absorbUserRecord writes for
    // firstgame.
    if (value.is_boolean()) {
        TempPreference.set(section, key, value.get<bool>() ? "true" : "false");
        return;
    }
    TempPreference.set(section, key, value);
}

// Points into the record, so it must not outlive it. Null means the key is missing; a key holding
// a JSON null still gives a pointer.
const json* member(const json& record, const char* key) {
    auto it = record.find(key);
    return it == record.end() ? nullptr : &*it;
}

std::optional<double> numberAt(const json& record, const char* key) {
    const json* v = member(record, key);
    return v ? readNumberValue(*v) : std::nullopt;
}

void putNumber(const json& record, const char* key, const std::string& section,
               const std::string& to) {
    // The number test decides whether to store, but the value goes in as it came. A missing or
    // unreadable one leaves the stored value alone.
    const json* v = member(record, key);
    if (v && readNumberValue(*v)) put(section, to, *v);
}

void putText(const json& record, const char* key, const std::string& section,
             const std::string& to) {
    const json* v = member(record, key);
    if (v && v->is_string()) put(section, to, *v);
}

// Equipment may arrive as JSON text or as a record; both are kept as JSON text.
WeaponMapHook& weaponMapHook() {
    static WeaponMapHook hook;
    return hook;
}

void putEquipment(const std::string& key, const json& value) {
    // Null and booleans go straight to put, so a null leaves the stored equipment unchanged.
    if (value.is_null() || value.is_boolean()) {
        put("equip", key, value);
    } else {
        put("equip", key, Json.execute(value));
    }
}

// Each part is optional, and one of the wrong type is skipped without touching the others.
// Equipment in slot_items is handled after equip, so for the same key the later value wins.
void absorbItems(const json& items) {
    if (const json* equip = member(items, "equip"); equip && equip->is_object())
        for (auto it = equip->begin(); it != equip->end(); ++it) putEquipment(it.key(), *it);
    if (const json* owned = member(items, "items"); owned && owned->is_object())
        for (auto it = owned->begin(); it != owned->end(); ++it) put("shop", it.key(), *it);
    if (const json* slots = member(items, "slot_items"); slots && slots->is_object()) {
        for (auto it = slots->begin(); it != slots->end(); ++it) {
            // Three kinds of key share this record: a number such as "3" is a shop slot stored
            // under "slot_3", class_type is stored as the equipment "class", and other keys are
            // equipment under their own name.
            if (auto n = readNumber(it.key())) {
                put("shop", "slot_" + numberText(*n), *it);
            } else if (it.key() == "class_type") {
                putEquipment("class", *it);
            } else {
                putEquipment(it.key(), *it);
            }
        }
    }
    if (const json* modes = member(items, "game_mode"); modes && modes->is_object())
        for (auto it = modes->begin(); it != modes->end(); ++it) put("game", it.key(), *it);
    if (const json* weapons = member(items, "weapon_inventory"); weapons && weapons->is_object()) {
        // The hook may rewrite the map before it is stored; it gets a copy, so the reply stays
        // unchanged. Unlike the other parts, this one goes to SharedPreference as a single JSON
        // text.
        json map = *weapons;
        if (const auto& hook = weaponMapHook()) hook(map);
        SharedPreference.set("weapon_inventory", dumpText(map));
    }
}

}  // namespace

void setWeaponMapHook(WeaponMapHook hook) { weaponMapHook() = std::move(hook); }

void absorbUserRecord(const json& record) {
    if (!record.is_object()) return;
    // Read once, so the dates below are reckoned from the same moment. Fields absent from the
    // record leave their stored values in place, which lets a partial record be absorbed.
    const double now = debugWallSeconds();
    putText(record, "name", "info", "user_name");
    putText(record, "first_name", "info", "user_first_name");
    putText(record, "last_name", "info", "user_last_name");
    putNumber(record, "gold", "info", "gold");
    putNumber(record, "heart", "info", "heart");
    // Stores the distance from now in seconds, not a date: with now at 1000, a day of 1060000
    // milliseconds gives 60.
    if (auto day = numberAt(record, "clear_score_day"))
        TempPreference.set("info", "clear_score_date", *day / 1000 - now);

    // The first name wins by being present. If its value cannot be read as a number, the second
    // name is not tried and no restore date is stored.
    auto restore = member(record, "next_heart_restore_date")
                       ? numberAt(record, "next_heart_restore_date")
                       : numberAt(record, "heart_restore_date");
    auto serverNow = numberAt(record, "current_date_time");
    if (restore && serverNow) {
        // The time left on the server's clock, counted from the device's now.
        double date = now + (*restore / 1000 - *serverNow / 1000);
        // With now at 5000, a restore at 1030000 and a server time of 1000000 leave 30 seconds, so
        // the date is 5030. A restore at 990000 would lie 10 seconds back and becomes 5060, a
        // minute ahead.
        if (date - now < 0) {
            date = now + 60;
            log("WARNING : HEART RESTORE DATE IS PAST");
        }
        TempPreference.set("info", "next_heart_restore_date", date);
    }
    // Same choice of names as above, but this date stays on the server's clock, merely turned from
    // milliseconds into seconds.
    auto invite = member(record, "next_invite_date") ? numberAt(record, "next_invite_date")
                                                     : numberAt(record, "invite_date");
    if (invite) TempPreference.set("info", "next_invite_date", *invite / 1000);

    putNumber(record, "score", "game", "bestscore");
    auto last = numberAt(record, "last_game_date");
    auto reg = numberAt(record, "regdate");
    // Equal dates set the flag; unequal ones do not take an earlier flag away.
    if (last && reg && *last == *reg) TempPreference.set("info", "firstgame", "true");
    // A zero is not written, so it leaves an earlier stored value standing.
    if (auto has = numberAt(record, "has_message"); has && *has != 0)
        put("info", "hasmessage", *member(record, "has_message"));

    if (const json* popup = member(record, "popup"); popup && popup->is_object())
        for (auto it = popup->begin(); it != popup->end(); ++it) put("notify_open", it.key(), *it);

    if (const json* userItems = member(record, "user_items"); userItems && userItems->is_object()) {
        // The items come either as a record or as JSON text holding one. Text that does not decode
        // to a record is passed over, and the fields stored above remain.
        if (const json* data = member(*userItems, "datajson")) {
            if (data->is_object()) {
                absorbItems(*data);
            } else if (data->is_string()) {
                auto decoded = parseJsonText(data->get_ref<const std::string&>());
                if (decoded && decoded->is_object()) absorbItems(*decoded);
            }
        }
    }
}

}  // namespace foundation::network
