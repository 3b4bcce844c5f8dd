/*
 * Carries one request through the API as plain values: a call gets a Call, which borrows the
 * Context, the parsed fields and perhaps an account, and returns a Reply built with ok or refuse.
 * Context and Call own none of the objects behind their references and pointer, so they must not
 * outlive them. user_record and record_score change the Account in memory and leave saving to the
 * caller.
 */
#pragma once
// What the API calls share: the request in hand, its reply and the account rules used by more
// than one call.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "server/catalogue.h"
#include "server/http.h"
#include "server/store.h"

namespace server {

struct Context {
    const Catalogue& cat;
    Store& store;
    // The sign-up and profile code takes its time from here, not from the clock, so the times
    // within one reply agree.
    int64_t now = 0;  // server clock, ms
    int port = 0;

    // Ends in a slash, so callers append a relative path that does not start with one.
    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
    std::string picture(const std::string& name) const {
        return base_url() + "picture/" + name + ".png";
    }
    std::string picture(int64_t fid) const { return picture(std::to_string(fid)); }
};

struct Reply {
    int code = 200;
    json data = json::object();
    std::string key;  // server_* text for a refusal
    std::map<std::string, std::string> params;
    int64_t fid = 0;  // the account a sign-up reached, for the log
};

inline Reply ok(json data = json::object()) {
    Reply r;
    r.data = std::move(data);
    return r;
}

// Sets data to null, where ok leaves an empty record by default.
inline Reply refuse(int code, std::string key, std::map<std::string, std::string> params = {}) {
    Reply r;
    r.code = code;
    r.data = nullptr;
    r.key = std::move(key);
    r.params = std::move(params);
    return r;
}

inline Reply bad_request() {
    return refuse(400, "server_invalid_request");
}

struct Call {
    Context& ctx;
    const Fields& fields;
    // call_userinfo uses this without a null test, so it must be set before that call.
    Account* account = nullptr;  // the token's account, for calls that need one

    // Null means the field was not sent, which differs from sent but empty. The pointer leads into
    // fields and lasts as long as that entry.
    const std::string* field(const std::string& key) const {
        auto it = fields.find(key);
        return it == fields.end() ? nullptr : &it->second;
    }
};

// Accounts and the player's record.
Reply call_signup(Call& c);
Reply call_userinfo(Call& c);
json user_record(const Context& ctx, Account& a);
std::string datajson(const Context& ctx, const Account& a);
int64_t week_start(int64_t now);
int64_t week_score(const Account& a, int64_t now);
void record_score(Account& a, int64_t score, int64_t now);
std::optional<int64_t> positive_id(const std::string* text);

// Hearts.
void settle_hearts(const Tuning& t, Account& a, int64_t now);
int64_t next_heart_date(const Tuning& t, const Account& a, int64_t now);
void gift_hearts(const Tuning& t, Account& a, int64_t hearts, int64_t now);
Reply call_receive_heart(Call& c);
Reply call_receive_heart_all(Call& c);
Reply call_send_heart(Call& c);
Reply call_message_list(Call& c);

// Weapons.
std::optional<json> check_reward_weapon(const Catalogue& cat, const std::string& box,
                                        const std::string& text);
std::string store_weapon(Context& ctx, Account& a, json weapon);
bool weapon_room(const Account& a);
void settle_equipped(const Catalogue& cat, Account& a);
Reply call_chest_item(Call& c);
Reply call_item_throw(Call& c);

Reply call_trade(Call& c);
Reply call_gamestart(Call& c);
Reply call_gameend(Call& c);

// Social.
json friends_ranking(Context& ctx, Account& a);
bool is_friend(Context& ctx, const Account& a, int64_t fid, bool* played);
Reply call_group_rank(Call& c);
Reply call_personal_rank(Call& c);
Reply call_group_detail(Call& c);
Reply call_invite(Call& c);
Reply call_post(Call& c);
Reply call_push_token(Call& c);
Reply call_gamedata(Call& c);

}  // namespace server
