/*
 * Works out an account's hearts from the clock and answers the calls that list, collect and send
 * heart messages. No timer adds hearts: settle_hearts derives what has come back since
 * heart_anchor and moves the anchor on, and gift_hearts settles around each gift. Sending puts a
 * message in the receiver's stored account; collecting adds its hearts and gold and removes it, so
 * it pays once.
 */
#include "server/calls.h"

namespace server {

namespace {
constexpr size_t kMessagesKept = 50;
}

// Hearts below the cap come back one per period, counted from the anchor; at the cap the anchor
// follows the clock, so spending the last full heart starts a whole period.
void settle_hearts(const Tuning& t, Account& a, int64_t now) {
    const int64_t period = t.heart_restore_seconds * 1000;
    if (a.heart < t.heart_max && now > a.heart_anchor) {
        int64_t gained = (now - a.heart_anchor) / period;
        if (gained > 0) {
            a.heart = std::min(t.heart_max, a.heart + gained);
            // The anchor moves by whole periods, so a part already waited still counts. With a
            // period of 600 s and 1500 s gone, 2 hearts come back and 300 s of the next wait are
            // kept.
            a.heart_anchor += gained * period;
        }
    }
    if (a.heart >= t.heart_max) a.heart_anchor = now;
}

int64_t next_heart_date(const Tuning& t, const Account& a, int64_t now) {
    const int64_t period = t.heart_restore_seconds * 1000;
    return a.heart >= t.heart_max ? now + period : a.heart_anchor + period;
}

void gift_hearts(const Tuning& t, Account& a, int64_t hearts, int64_t now) {
    // Hearts already due are added first, under heart_max; the gift may then go past that, up to
    // heart_hold_max. The second settle moves the anchor to now if the gift filled the hearts.
    settle_hearts(t, a, now);
    a.heart = std::min(t.heart_hold_max, a.heart + hearts);
    settle_hearts(t, a, now);
}

Reply call_message_list(Call& c) {
    json list = json::array();
    for (const auto& m : c.account->messages)
        list.push_back({{"no", m.no},
                        {"from_fid", m.from_fid},
                        {"from_name", m.from_name},
                        {"from_img", c.ctx.picture(m.from_fid)},
                        {"heart", m.heart},
                        {"gold", money(m.gold)}});
    return ok(list);
}

Reply call_receive_heart(Call& c) {
    auto no = positive_id(c.field("message_no"));
    if (!no) return bad_request();
    Account& a = *c.account;
    auto it = std::find_if(a.messages.begin(), a.messages.end(),
                           [&](const HeartMessage& m) { return m.no == *no; });
    if (it == a.messages.end()) return refuse(400, "server_heart_taken");
    gift_hearts(c.ctx.cat.tuning(), a, it->heart, c.ctx.now);
    a.gold += it->gold;
    a.messages.erase(it);
    return ok({{"me", user_record(c.ctx, a)}});
}

Reply call_receive_heart_all(Call& c) {
    Account& a = *c.account;
    for (const auto& m : a.messages) {
        gift_hearts(c.ctx.cat.tuning(), a, m.heart, c.ctx.now);
        a.gold += m.gold;
    }
    a.messages.clear();
    return ok({{"me", user_record(c.ctx, a)}});
}

Reply call_send_heart(Call& c) {
    auto fid = positive_id(c.field("friend_fid"));
    if (!fid) return bad_request();
    Context& ctx = c.ctx;
    Account& a = *c.account;
    bool played = false;
    if (*fid == a.fid || !is_friend(ctx, a, *fid, &played) || !played)
        return refuse(400, "server_not_friend");
    auto it = a.send_dates.find(*fid);
    if (it != a.send_dates.end() && it->second > ctx.now) {
        // Rounds up, so a wait still running never shows as 0: 61000 ms gives 2 minutes, 1 ms
        // gives 1.
        int64_t minutes = (it->second - ctx.now + 59999) / 60000;
        return refuse(400, "server_heart_cooldown", {{"minutes", std::to_string(minutes)}});
    }
    int64_t next = ctx.now + ctx.cat.tuning().send_heart_cooldown_seconds * 1000;
    a.send_dates[*fid] = next;
    // A fid found in the catalogue gets no stored message, but the cooldown above applies to it
    // all the same.
    if (!ctx.cat.player(*fid)) {
        std::optional<Account> other = ctx.store.by_fid(*fid);
        if (other) {
            other->messages.push_back({ctx.store.next_counter("message"), a.fid, 1, 0, a.name});
            while (other->messages.size() > kMessagesKept)
                other->messages.erase(other->messages.begin());
            ctx.store.save(*other);
        }
    }
    return ok({{"next_send_date", next}});
}

}  // namespace server
