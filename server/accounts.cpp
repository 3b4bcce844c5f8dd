/*
 * Turns sign-up and profile requests into account records and JSON replies. A sign-up maps its
 * token and device to a login key, finds or creates the account under that key, gives it a new
 * session token and answers with the player's record. A profile request answers from the
 * catalogue's fixture players first, then from the store. Both put the player's items in the reply
 * as a JSON text inside the JSON, under user_items.datajson. The week helpers name a week by the
 * millisecond its Monday begins in UTC, and a stored week score counts only while its week_start
 * equals the current one.
 */
#include <regex>

#include "server/calls.h"

namespace server {

namespace {

constexpr int64_t kDayMs = 86400000;
constexpr int64_t kWeekMs = 7 * kDayMs;

// Gives the first weapon whose status is "equip" in the container's order, or an empty record, so
// callers can embed the result without a test.
json equipped_weapon(const Account& a) {
    for (const auto& [code, w] : a.weapons)
        if (w.value("status", "") == "equip") return w;
    return json::object();
}

// Which account a signup names: guests by device, the local provider by its id.
std::optional<std::pair<std::string, std::string>> login_key(const std::string& token,
                                                             const std::string& device) {
    // The prefix keeps the kinds of login apart: one device gives "guest:X" here and "dev:X" for
    // "unknown", so two separate accounts.
    if (token == "n/a") return std::make_pair("guest:" + device, std::string("guest"));
    if (token == "unknown") return std::make_pair("dev:" + device, std::string("social"));
    static const std::regex local("local:[A-Za-z0-9]{1,64}");
    // The social token names the account; only its digest is kept.
    if (std::regex_match(token, local))
        return std::make_pair("local:" + sha256_hex(token), std::string("social"));
    // Any other token names no account, and call_signup refuses it with server_bad_login.
    return std::nullopt;
}

Account new_account(Context& ctx, const std::string& key, const std::string& kind,
                    const std::string& token) {
    const Tuning& t = ctx.cat.tuning();
    Account a;
    a.login_key = key;
    a.kind = kind;
    if (kind == "guest") {
        a.name = a.first_name = "Guest";
    } else if (token == "unknown") {
        a.name = "Developer";
        a.first_name = "Developer";
    }
    a.gold = static_cast<double>(t.start_gold);
    a.heart = t.start_heart;
    a.heart_anchor = ctx.now;
    a.regdate = a.last_game_date = ctx.now;
    a.week_start = week_start(ctx.now);
    a.class_code = "PROP_VAROZ_CLASS_GUNNER";
    // A new player starts with the first stage alone. front() on an empty list is undefined, hence
    // the test.
    if (!ctx.cat.stage_codes().empty()) a.stages.push_back(ctx.cat.stage_codes().front());
    // Must come before the naming below, which reads a.fid. Fields set after this point reach the
    // store through the save at the end of call_signup.
    ctx.store.create(a);
    if (a.social() && token != "unknown") {
        // Named by number: the social token must not reach other players' screens.
        a.first_name = "Player";
        a.last_name = std::to_string(a.fid);
        a.name = a.first_name + " " + a.last_name;
    }
    // Social accounts start with the fixture gifts as messages and with the fixture friends'
    // waiting times, counted from now.
    if (a.social()) {
        for (const auto& g : ctx.cat.gifts()) {
            const FixturePlayer* from = ctx.cat.player(g.from_fid);
            a.messages.push_back({ctx.store.next_counter("message"), g.from_fid, g.heart, g.gold,
                                  from ? from->name : ""});
        }
        // A zero cooldown stores no date, which has_invitable reads as free to invite at once; 60
        // seconds stores now + 60000.
        for (const auto& p : ctx.cat.players()) {
            if (!p.friend_) continue;
            if (p.send_cooldown_seconds)
                a.send_dates[p.fid] = ctx.now + p.send_cooldown_seconds * 1000;
            if (p.invite_cooldown_seconds)
                a.invite_dates[p.fid] = ctx.now + p.invite_cooldown_seconds * 1000;
        }
    }
    return a;
}

// True at the first friend who has not played and whose invite date is absent or reached; a date
// equal to now counts as reached.
bool has_invitable(const Context& ctx, const Account& a) {
    for (const auto& p : ctx.cat.players()) {
        if (!p.friend_ || p.played) continue;
        auto it = a.invite_dates.find(p.fid);
        if (it == a.invite_dates.end() || it->second <= ctx.now) return true;
    }
    return false;
}

// Builds the short form of datajson used for other players. A fixture's weapon may be null, which
// becomes an empty record here.
json profile(const json& weapon, int64_t level, const std::string& cls, const std::string& ability,
             const std::string& elemental) {
    json d = {
        {"equip", {{"weapon", weapon.is_object() ? weapon : json::object()}}},
        {"items", {{"PROP_VAROZ_LV", level}}},
        {"slot_items", {{"class_type", cls}, {"ability", ability}, {"elemental", elemental}}}};
    return d;
}

}  // namespace

// Day 4, Monday 5 January 1970, gives (4 + 3) % 7 = 0 and stays; day 10, the Sunday after, gives 6
// and goes back to day 4. Expects a time from 1970 on.
int64_t week_start(int64_t now) {
    int64_t days = now / kDayMs;
    int64_t since_monday = (days + 3) % 7;  // 1970-01-01 was a Thursday
    return (days - since_monday) * kDayMs;
}

// Reads a stale week as 0 without resetting it; the reset is left to record_score.
int64_t week_score(const Account& a, int64_t now) {
    return a.week_start == week_start(now) ? a.week_score : 0;
}

// The reset comes before the max, or last week's score would win. With 900 from last week and a
// new 300, the week score becomes 300 and the best score stays 900.
void record_score(Account& a, int64_t score, int64_t now) {
    int64_t ws = week_start(now);
    if (a.week_start != ws) {
        a.week_start = ws;
        a.week_score = 0;
    }
    a.week_score = std::max(a.week_score, score);
    a.score = std::max(a.score, score);
}

std::optional<int64_t> positive_id(const std::string* text) {
    if (!text) return std::nullopt;
    auto n = whole_number(*text);
    if (!n || *n == 0) return std::nullopt;
    return n;
}

// Owned codes and stages are lists in the account but records here, with the code as key and 1 as
// value.
std::string datajson(const Context& ctx, const Account& a) {
    json items = {{"PROP_VAROZ_LV", a.level},
                  {"PROP_USER_ITEMSLOT", a.itemslot},
                  {"PROP_WEAPON_INVENTORY", a.places}};
    for (const auto& code : a.owned) items[code] = 1;
    json modes = json::object();
    for (const auto& s : a.stages) modes[s] = 1;
    json inventory = json::object();
    for (const auto& [code, w] : a.weapons) inventory[code] = w;
    json d = {{"equip", {{"weapon", equipped_weapon(a)}}},
              {"items", items},
              {"slot_items",
               {{"1", a.slot1},
                {"2", a.slot2},
                {"class_type", a.class_code},
                {"ability", a.ability},
                {"elemental", a.elemental}}},
              {"game_mode", modes},
              {"weapon_inventory", inventory}};
    return dump(d);
}

json user_record(const Context& ctx, Account& a) {
    const Tuning& t = ctx.cat.tuning();
    // Settles first, so that the heart count and the next restore date below describe the same
    // moment. This changes the account, so a caller that wants to keep it must save.
    settle_hearts(t, a, ctx.now);
    return {{"name", a.name},
            {"first_name", a.first_name},
            {"last_name", a.last_name},
            {"gold", money(a.gold)},
            {"heart", a.heart},
            {"current_date_time", ctx.now},
            {"next_heart_restore_date", next_heart_date(t, a, ctx.now)},
            {"clear_score_day", week_start(ctx.now) + kWeekMs},
            {"next_invite_date", a.next_invite_date > ctx.now ? a.next_invite_date : 0},
            {"score", a.score},
            {"regdate", a.regdate},
            {"last_game_date", a.last_game_date},
            {"has_message", static_cast<int64_t>(a.messages.size())},
            {"user_items", {{"datajson", datajson(ctx, a)}}}};
}

// Works on a copy of the account, which reaches the store in the save near the end.
Reply call_signup(Call& c) {
    const std::string* device = c.field("device_id");
    const std::string* token = c.field("facebook_token");
    if (!device || device->empty() || !token) return bad_request();
    auto key = login_key(*token, *device);
    if (!key) return refuse(400, "server_bad_login");
    Context& ctx = c.ctx;
    std::optional<Account> found = ctx.store.by_key(key->first);
    Account a = found ? *found : new_account(ctx, key->first, key->second, *token);
    a.device_id = *device;
    // An absent field keeps the stored push token, an empty one clears it, and another value is
    // kept as its digest.
    if (const std::string* push = c.field("device_token"))
        a.device_token = push->empty() ? "" : sha256_hex(*push);
    std::string issued = random_hex(16);
    if (issued.empty()) return refuse(400, "server_error");
    // The store gets the digest; the plain token leaves once, as app_token in this reply.
    ctx.store.set_token(a.fid, sha256_hex(issued));
    json record = user_record(ctx, a);
    json notices = json::array();
    for (const auto& n : ctx.cat.notices()) {
        json entry = {{"img_url", ctx.base_url() + n.img}};
        if (!n.link.empty()) entry["link_url"] = ctx.base_url() + n.link;
        notices.push_back(entry);
    }
    json popup = {{"notice", notices}};
    if (a.social() && has_invitable(ctx, a)) popup["invite"] = 1;
    record["popup"] = popup;
    record["app_token"] = issued;
    // Saved after user_record, so the settled hearts are kept too.
    ctx.store.save(a);
    Reply r = ok(record);
    r.fid = a.fid;
    return r;
}

// Without a fid the caller gets the full record; with one, the short profile of that player.
Reply call_userinfo(Call& c) {
    Context& ctx = c.ctx;
    const std::string* fid_text = c.field("fid");
    if (!fid_text) return ok(user_record(ctx, *c.account));
    auto fid = positive_id(fid_text);
    if (!fid) return bad_request();
    // Fixture players come first, so a fixture fid hides a stored account with the same number.
    if (const FixturePlayer* p = ctx.cat.player(*fid)) {
        json d = profile(p->weapon, p->level, p->class_code, p->ability, p->elemental);
        return ok({{"name", p->name},
                   {"max_score", p->max_score},
                   {"user_items", {{"datajson", dump(d)}}}});
    }
    std::optional<Account> other = *fid == c.account->fid ? *c.account : ctx.store.by_fid(*fid);
    if (!other) return refuse(400, "server_unknown_code");
    json d = profile(equipped_weapon(*other), other->level, other->class_code, other->ability,
                     other->elemental);
    return ok({{"name", other->name},
               {"max_score", other->score},
               {"user_items", {{"datajson", dump(d)}}}});
}

}  // namespace server
