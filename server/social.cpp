/*
 * Answers the calls about rankings, groups, invitations, posts and push tokens. Player rankings
 * are built anew for each call as a vector of Row, mixing catalogue players, other accounts'
 * stored rank rows and the caller's own account; sort_rows orders it, and the position in the
 * vector becomes the rank. Invitations share the invitable filter, so the list a player is shown
 * and the list call_invite accepts follow the same rule. Handlers change the Account in hand and
 * do not call Store::save themselves.
 */
#include <algorithm>
#include <sstream>

#include "server/calls.h"

namespace server {

namespace {

constexpr size_t kTopPlayers = 100;

// One line of a ranking, whatever its source. self marks the caller's own row, which is sorted and
// reported as played even before a first game.
struct Row {
    int64_t fid = 0;
    std::string name;
    int64_t score = 0;
    bool played = false;
    bool self = false;
};

// Players first by this week's best, never-played ones last; ties by fid.
void sort_rows(std::vector<Row>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) {
        bool px = x.played || x.self, py = y.played || y.self;
        if (px != py) return px;
        if (x.score != y.score) return x.score > y.score;
        return x.fid < y.fid;
    });
}

// A stored week score counts only in the week it was made. Once week_start(now) has moved on, the
// old value reads as 0 without the row being rewritten.
int64_t row_score(const RankRow& r, int64_t now) {
    return r.week_start == week_start(now) ? r.week_score : 0;
}

// Reads the account in hand rather than its row in the ranks table, so changes made during this
// call are included.
Row self_row(const Account& a, int64_t now) {
    return {a.fid, a.name, week_score(a, now), a.played, true};
}

// An account that is not social sees only itself. The others see the catalogue's friends and every
// other social account; their own fid is skipped in the stored rows because self_row has already
// added it.
std::vector<Row> friend_rows(Context& ctx, const Account& a) {
    std::vector<Row> rows{self_row(a, ctx.now)};
    if (!a.social()) return rows;
    for (const auto& p : ctx.cat.players())
        if (p.friend_) rows.push_back({p.fid, p.name, p.played ? p.score : 0, p.played, false});
    for (const RankRow& other : ctx.store.social_ranks())
        if (other.fid != a.fid)
            rows.push_back({other.fid, other.name, other.played ? row_score(other, ctx.now) : 0,
                            other.played, false});
    sort_rows(rows);
    return rows;
}

// Returns the date while it is still ahead, else 0. A date equal to now has already run out, and a
// fid without an entry also gives 0.
int64_t pending(const std::map<int64_t, int64_t>& dates, int64_t fid, int64_t now) {
    auto it = dates.find(fid);
    return it != dates.end() && it->second > now ? it->second : 0;
}

json rank_entry(const Context& ctx, const Account& a, const Row& r, size_t rank) {
    return {{"fid", a.fid},
            {"friend_fid", r.fid},
            {"friend_name", r.name},
            {"rank", static_cast<int64_t>(rank)},
            {"score", r.score},
            {"img", ctx.picture(r.fid)},
            {"played", r.played || r.self},
            {"next_send_date", r.self ? 0 : pending(a.send_dates, r.fid, ctx.now)},
            {"next_invite_date", r.self ? 0 : pending(a.invite_dates, r.fid, ctx.now)}};
}

// A friend can be invited while they have not played and no earlier invitation is still cooling
// down.
std::vector<const FixturePlayer*> invitable(const Context& ctx, const Account& a) {
    std::vector<const FixturePlayer*> out;
    if (!a.social()) return out;
    for (const auto& p : ctx.cat.players())
        if (p.friend_ && !p.played && pending(a.invite_dates, p.fid, ctx.now) == 0)
            out.push_back(&p);
    return out;
}

}  // namespace

json friends_ranking(Context& ctx, Account& a) {
    json list = json::array();
    auto rows = friend_rows(ctx, a);
    for (size_t i = 0; i < rows.size(); ++i) list.push_back(rank_entry(ctx, a, rows[i], i + 1));
    return list;
}

// *played is written only when the result is true, so callers must not read it after false. The
// caller's own fid is not a friend, and an account that is not social has none.
bool is_friend(Context& ctx, const Account& a, int64_t fid, bool* played) {
    for (const auto& r : friend_rows(ctx, a))
        if (r.fid == fid && !r.self) {
            *played = r.played;
            return true;
        }
    return false;
}

// Without a type this is the friends ranking, "invite" lists who can be invited, and "all" ranks
// everybody who has played. Other values are refused.
Reply call_personal_rank(Call& c) {
    Context& ctx = c.ctx;
    Account& a = *c.account;
    const std::string* type = c.field("type");
    if (!type) return ok(friends_ranking(ctx, a));
    if (*type == "invite") {
        json list = json::array();
        for (const FixturePlayer* p : invitable(ctx, a))
            list.push_back(
                {{"friend_fid", p->fid}, {"friend_name", p->name}, {"img", ctx.picture(p->fid)}});
        return ok(list);
    }
    if (*type != "all") return bad_request();
    std::vector<Row> rows;
    for (const auto& p : ctx.cat.players())
        if (p.played) rows.push_back({p.fid, p.name, p.score, true, false});
    for (const RankRow& other : ctx.store.played_ranks())
        if (other.fid != a.fid)
            rows.push_back({other.fid, other.name, row_score(other, ctx.now), true, false});
    // Added even if the caller has not played yet, so the reply can always show their place.
    rows.push_back(self_row(a, ctx.now));
    sort_rows(rows);
    json list = json::array();
    bool self_listed = false;
    for (size_t i = 0; i < rows.size(); ++i) {
        // The list stops at kTopPlayers, but a caller further down is appended with their true
        // rank. At index 249 that gives 101 entries, the last one with rank 250.
        if (i < kTopPlayers) {
            list.push_back(rank_entry(ctx, a, rows[i], i + 1));
            self_listed = self_listed || rows[i].self;
        } else if (rows[i].self && !self_listed) {
            list.push_back(rank_entry(ctx, a, rows[i], i + 1));
        }
    }
    return ok(list);
}

// A missing type means "all". With "my", an account that is not social gets an empty list, not an
// error. The rank sent is the catalogue's own; sorting only puts the groups in that order.
Reply call_group_rank(Call& c) {
    const std::string* type = c.field("type");
    bool mine = type && *type == "my";
    if (type && !mine && *type != "all") return bad_request();
    std::vector<const FixtureGroup*> groups;
    for (const auto& g : c.ctx.cat.groups())
        if (!mine || (g.my && c.account->social())) groups.push_back(&g);
    std::stable_sort(
        groups.begin(), groups.end(),
        [](const FixtureGroup* x, const FixtureGroup* y) { return x->rank < y->rank; });
    json list = json::array();
    for (const FixtureGroup* g : groups)
        list.push_back({{"gid", g->gid},
                        {"gname", g->gname},
                        {"rank", g->rank},
                        {"score", g->score},
                        {"img", c.ctx.picture("group_" + std::to_string(g->gid))}});
    return ok(list);
}

// A gid that is missing or malformed is a bad request, while a well-formed one that matches no
// group gets its own error code. Members the catalogue does not know are left out, and ranks are
// counted over the rows that remain.
Reply call_group_detail(Call& c) {
    auto gid = positive_id(c.field("gid"));
    if (!gid) return bad_request();
    const FixtureGroup* group = nullptr;
    for (const auto& g : c.ctx.cat.groups())
        if (g.gid == *gid) group = &g;
    if (!group) return refuse(400, "server_unknown_code");
    std::vector<Row> rows;
    for (int64_t fid : group->members) {
        const FixturePlayer* p = c.ctx.cat.player(fid);
        if (p) rows.push_back({p->fid, p->name, p->played ? p->score : 0, p->played, false});
    }
    if (group->my && c.account->social()) rows.push_back(self_row(*c.account, c.ctx.now));
    sort_rows(rows);
    json list = json::array();
    for (size_t i = 0; i < rows.size(); ++i)
        list.push_back({{"fid", rows[i].fid},
                        {"fname", rows[i].name},
                        {"rank", static_cast<int64_t>(i + 1)},
                        {"score", rows[i].score},
                        {"img", c.ctx.picture(rows[i].fid)}});
    return ok(list);
}

// Invites those friends named in the comma-separated tags that are invitable now; the other ids
// are passed over in silence. The call is refused only if none is left, and by then nothing in the
// account has changed.
Reply call_invite(Call& c) {
    Context& ctx = c.ctx;
    Account& a = *c.account;
    if (!a.social()) return refuse(400, "server_social_only");
    const std::string* tags = c.field("tags");
    if (!tags) return bad_request();
    std::set<int64_t> asked;
    std::stringstream ss(*tags);
    for (std::string id; std::getline(ss, id, ',');) {
        id.erase(0, id.find_first_not_of(' '));
        // For a piece made only of spaces the search returns npos, and npos + 1 wraps to 0, so the
        // erase is still valid. The set folds repeated ids into one.
        id.erase(id.find_last_not_of(' ') + 1);
        if (auto fid = positive_id(&id)) asked.insert(*fid);
    }
    const Tuning& t = ctx.cat.tuning();
    const json reward = ctx.cat.entry("SYSTEM_REWARD_FB_INVITE")->content["raw"]["reward"];
    bool any = false;
    for (const FixturePlayer* p : invitable(ctx, a)) {
        if (!asked.count(p->fid)) continue;
        any = true;
        // ctx.now is in milliseconds, the tuning value in seconds.
        a.invite_dates[p->fid] = ctx.now + t.invite_cooldown_seconds * 1000;
        // insert().second is true only the first time, so each friend earns the reward once.
        // Inviting the same friend again after the cooldown renews the date and pays nothing.
        if (a.invite_rewarded.insert(p->fid).second) {
            gift_hearts(t, a, reward.value("heart", 0), ctx.now);
            a.gold += reward.value("gold", 0.0);
        }
    }
    if (!any) return refuse(400, "server_not_invitable");
    a.next_invite_date = ctx.now + t.invite_cooldown_seconds * 1000;
    return ok({{"userinfo", user_record(ctx, a)}});
}

// Only checks that the account is social; a post is acknowledged without changing or paying
// anything.
Reply call_post(Call& c) {
    if (!c.account->social()) return refuse(400, "server_social_only");
    return ok();
}

Reply call_push_token(Call& c) {
    const std::string* token = c.field("device_token");
    if (!token) return bad_request();
    c.account->device_token = token->empty() ? "" : sha256_hex(*token);  // never kept in the clear
    return ok();
}

Reply call_gamedata(Call& c) {
    return ok(c.ctx.cat.game_data_index());
}

}  // namespace server
