/*
 * Carries a social sign-in or an invitation from the call that starts it to the listener that
 * hears the result. login() and invite() leave their listener, handle or callback in one shared
 * State and then ask the social service; onSocialEvent picks them up again when the answer
 * arrives. A good login event goes on to the game server's signup with the stored listener, a bad
 * one is reported as code 400. State holds one login and one invitation at a time, so a newer one
 * replaces what the older left.
 */
#include "foundation/addedfacebook.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "foundation/addedlocalization.h"
#include "foundation/addednetwork.h"
#include "foundation/config.h"
#include "foundation/preference.h"
#include "foundation/prefix.h"
#include "foundation/sceneglobals.h"
#include "platform/social.h"
#include "platform/timer.h"

namespace foundation::facebook {

using json = nlohmann::json;

namespace {

const std::vector<std::string> kBuiltInPermissions = {
    "user_about_me",    "user_birthday",       "user_groups",     "email",         "read_mailbox",
    "read_friendlists", "user_games_activity", "publish_actions", "publish_stream"};

struct State {
    std::vector<std::string> permissions = kBuiltInPermissions;
    // The listener of the last login: signup's answer goes to it.
    Delegate loginListener;
    network::Handle loginHandle;
    // Empty while no invitation awaits its answer; a dialog event that finds it empty is ignored.
    std::optional<std::function<void(int code, const std::string& response)>> pendingInvite;
};

State& state() {
    static State s;
    return s;
}

NotifyEvent facebookEvent(const std::string& phase, int code, json data) {
    NotifyEvent ev;
    ev.name = "facebook";
    ev.phase = phase;
    ev.code = code;
    ev.data = std::move(data);
    return ev;
}

// Makes 123 and "123" the same text, without the quotes dump() would put round a string. Other
// kinds become compact JSON, with invalid UTF-8 replaced because dump() would otherwise throw on
// it.
std::string idText(const json& id) {
    if (id.is_string()) return id.get<std::string>();
    if (id.is_number_integer()) return std::to_string(id.get<std::int64_t>());
    return id.dump(-1, ' ', false, json::error_handler_t::replace);
}

void clearRankingCaches() {
    auto& g = sceneGlobals();
    g.PERSONAL_DATA_ALL = json::array();
    g.PERSONAL_DATA_FRIENDS = json::array();
    g.GROUP_DATA_ALL = json::array();
    g.GROUP_DATA_MY = json::array();
}

// Every field of an unexpected event, secrets hidden.
std::string describe(const platform::SocialEvent& e) {
    auto flag = [](bool b) { return b ? "true" : "false"; };
    std::string text;
    text += "type : " + e.type + "\n";
    text += "phase : " + e.phase + "\n";
    text += "token : " + std::string(e.token.empty() ? "" : "<redacted>") + "\n";
    text += "expiration : " + std::string(e.expiration ? "<redacted>" : "") + "\n";
    text += std::string("isError : ") + flag(e.isError) + "\n";
    text += std::string("didComplete : ") + flag(e.didComplete) + "\n";
    text += "response : " + e.response;
    return text;
}

void onSocialEvent(const platform::SocialEvent& e) {
    auto& s = state();
    if (e.type == "session" && e.phase == "login") {
        if (s.loginHandle && s.loginHandle->isCancel()) return;
        if (!e.isError && !e.token.empty() && e.expiration) {
            const std::string expiry = std::to_string(*e.expiration);
            SharedPreference.set("facebook_token", e.token);
            SharedPreference.set("facebook_expiration", expiry);
            auto signup = network::signup(e.token, expiry, s.loginListener);
            // login() handed this handle out before the signup request existed, so the two are
            // joined here.
            if (s.loginHandle) s.loginHandle->follow(signup);
        } else {
            logout();
            NotifyEvent ev = facebookEvent("login", 400, "cannot login facebook");
            notify(s.loginListener, ev);
        }
        return;
    }
    if (e.type == "session" && e.phase == "logout") {
        clearRankingCaches();
        return;
    }
    if (e.type == "dialog") {
        if (!s.pendingInvite) return;
        // Taken out and cleared before the call: the listener may start another invitation, and a
        // reset afterwards would wipe that new one.
        auto handler = std::move(*s.pendingInvite);
        s.pendingInvite.reset();
        handler(!e.isError && e.didComplete ? 200 : 400, e.response);
        return;
    }
    systemAlert("", describe(e), {"OK"});
}

}  // namespace

void changePermission(const std::vector<std::string>& extras) {
    // Starts from the built-in list, not the current one, so extras of earlier calls do not pile
    // up. With "email" and "user_photos" as extras, the first is already there and the second
    // makes the list ten long.
    std::vector<std::string> list = kBuiltInPermissions;
    for (const auto& p : extras)
        if (std::find(list.begin(), list.end(), p) == list.end()) list.push_back(p);
    state().permissions = std::move(list);
}

const std::vector<std::string>& permissions() {
    return state().permissions;
}

network::Handle login(Delegate listener) {
    sceneGlobals().USING_FACEBOOK = true;
    auto& s = state();
    s.loginListener = listener;
    auto* social = network::services().social;
    if (config().IS_SIMULATOR) return network::signup("unknown", "unknown", listener);
    s.loginHandle = std::make_shared<network::QueueHandle>();
    if (!social) {
        // No social network on this build: the login fails as a refused one would.
        auto handle = s.loginHandle;
        // Answers later rather than at once, so the caller has the handle, and the chance to
        // cancel it, before the listener runs.
        platform::performWithDelay(1, [handle, listener](const platform::TimerEvent&) {
            if (handle->isCancel()) return;
            NotifyEvent ev = facebookEvent("login", 400, "cannot login facebook");
            notify(listener, ev);
        });
        return handle;
    }
    social->login(network::services().socialAppId, s.permissions, onSocialEvent);
    return s.loginHandle;
}

bool inviteConfirmed(const std::string& response, const std::vector<std::string>& ids,
                     bool android) {
    if (android) return response.empty();
    if (response.find("fbconnect") == std::string::npos) return false;
    std::vector<std::string> words;
    std::string word;
    // Splits on anything but letters, digits, '_' and '-', so that ids match as wholes: "to=123"
    // gives "to" and "123", and the id "12" is not found in it.
    for (char c : response) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') {
            word += c;
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    // An empty id fails the check, while an empty list passes once "fbconnect" was seen.
    for (const auto& id : ids)
        if (id.empty() || std::find(words.begin(), words.end(), id) == words.end()) return false;
    return true;
}

void invite(Delegate listener, const json& ids) {
    // Too long a list ends in an alert alone: the listener is not called and an earlier pending
    // invitation stays.
    if (ids.is_array() && ids.size() > kInviteLimit) {
        systemAlert(lc("Error"), lc("fb_invite_limit_50"), {"OK"});
        return;
    }
    std::vector<std::string> invited;
    std::string to;
    if (ids.is_array()) {
        for (const auto& id : ids) {
            invited.push_back(idText(id));
            to += invited.back() + ",";
        }
    } else {
        invited.push_back(idText(ids));
        to = invited.back();
    }
    const bool android = SharedPreference.getEnviroment().platform_name == "Android";
    // Set before the dialog opens so that its answer finds the callback. `ids` is captured as it
    // came, since the event hands it back unchanged, while `invited` holds the text forms to
    // compare.
    state().pendingInvite = [listener, ids, invited, android](int code,
                                                              const std::string& response) {
        const bool ok = code == 200 && inviteConfirmed(response, invited, android);
        NotifyEvent ev = facebookEvent("invite", ok ? 200 : 400, ids);
        notify(listener, ev);
    };
    if (auto* social = network::services().social)
        social->showDialog("apprequests", {{"to", to}, {"message", "you are invited to duskvane"}});
}

void logout() {
    if (auto* social = network::services().social) social->logout();
}

void load() {
    sceneGlobals().USING_FACEBOOK = true;
    changePermission();
}

// The permission list is kept; load() is what returns it to the built-in one.
void reset() {
    state().pendingInvite.reset();
    state().loginListener = nullptr;
    state().loginHandle.reset();
}

}  // namespace foundation::facebook
