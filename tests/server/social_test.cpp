// Rankings, groups, invitations, posts, push tokens and error reports.
#include "server/server_fixture.h"

namespace server_test {
namespace {

// A "local:" social token gives an account with friends and groups; token_for() without one gives
// a guest, who has neither. The tests use both to check what a guest is refused or shown empty.
class SocialTest : public ServerTest {};

TEST_F(SocialTest, FriendsAllAndInviteRankings) {
    std::string token = token_for("ranker", "local:ranker");
    json friends = call("rank/personal/", token).data();
    // The player, 19 friends and 55 more. The invite list further down draws on those 55.
    ASSERT_EQ(friends.size(), 1u + 19 + 55);
    // Stays 0 if the player's own entry is missing, so the later check on me also proves that the
    // entry was found.
    int64_t me = 0;
    for (size_t i = 0; i < friends.size(); ++i) {
        const json& e = friends[i];
        EXPECT_EQ(e["rank"], static_cast<int>(i + 1));
        EXPECT_TRUE(e["fid"].is_number_integer());
        EXPECT_TRUE(e["friend_fid"].is_number_integer());
        EXPECT_TRUE(e["played"].is_boolean());
        EXPECT_EQ(e["img"],
                  base() + "/picture/" + std::to_string(e["friend_fid"].get<int64_t>()) + ".png");
        if (e["friend_fid"] == e["fid"]) me = e["fid"];
        // Scores are compared between neighbours who have both played. The list ends with entries
        // that have not, whose order by score means nothing.
        if (i > 0 && friends[i - 1]["played"] == e["played"] && e["played"].get<bool>())
            EXPECT_GE(friends[i - 1]["score"].get<int64_t>(), e["score"].get<int64_t>());
    }
    EXPECT_GT(me, 2000000);
    EXPECT_FALSE(friends.back()["played"].get<bool>());
    EXPECT_EQ(friends.back()["score"], 0);
    // Fixture cooldowns set at sign-up show as dates; others are 0.
    for (const auto& e : friends) {
        if (e["friend_fid"] == 1000004) EXPECT_GT(e["next_send_date"].get<int64_t>(), 0);
        if (e["friend_fid"] == 1000001) EXPECT_EQ(e["next_send_date"], 0);
        if (e["friend_fid"] == 1000020) EXPECT_GT(e["next_invite_date"].get<int64_t>(), 0);
    }

    json all = call("rank/personal/", token, {{"type", "all"}}).data();
    EXPECT_EQ(all.size(), 1u + 19 + 26);
    json invite = call("rank/personal/", token, {{"type", "invite"}}).data();
    EXPECT_EQ(invite.size(), 53u);  // two have an invitation date still ahead
    // Invite entries are a shorter record, with three fields each.
    EXPECT_EQ(invite[0].size(), 3u);
    EXPECT_EQ(call("rank/personal/", token, {{"type", "bogus"}}).code(), 400);

    std::string guest = token_for("lonely");
    // A guest is ranked alone and has nobody to invite.
    EXPECT_EQ(call("rank/personal/", guest).data().size(), 1u);
    EXPECT_EQ(call("rank/personal/", guest, {{"type", "invite"}}).data().size(), 0u);
}

TEST_F(SocialTest, Groups) {
    std::string token = token_for("grouper", "local:grouper");
    json all = call("rank/group/", token, {{"type", "all"}}).data();
    json mine = call("rank/group/", token, {{"type", "my"}}).data();
    EXPECT_EQ(all.size(), 10u);
    EXPECT_EQ(mine.size(), 3u);
    // Ten groups are listed but the last has rank 1000, so a group's rank is its own value and not
    // its place in the list, unlike the personal ranking.
    EXPECT_EQ(all.back()["rank"], 1000);
    for (const char* f : {"gid", "gname", "rank", "score", "img"})
        EXPECT_TRUE(all[0].contains(f)) << f;
    EXPECT_EQ(call("rank/group/", token_for("g-guest"), {{"type", "my"}}).data().size(), 0u);

    // Form values are strings, so the numeric gid from the list is converted before it is sent
    // back.
    Response detail =
        call("rank/group/detail/", token,
             {{"gid", std::to_string(mine[0]["gid"].get<int64_t>())}, {"type", "all"}});
    ASSERT_EQ(detail.code(), 200) << detail.body;
    EXPECT_EQ(detail.data().size(), 36u);  // 35 members and the asker
    for (const char* f : {"fid", "fname", "rank", "score", "img"})
        EXPECT_TRUE(detail.data()[0].contains(f)) << f;
    EXPECT_EQ(call("rank/group/detail/", token, {{"gid", "1"}}).code(), 400);
}

TEST_F(SocialTest, InvitationsEarnOncePerFriend) {
    std::string token = token_for("inviter", "local:inviter");
    // Of the five tags just two count, which the invite list confirms by falling from 53 to 51.
    // The others are ignored and do not make the call fail. A new account has 3000 gold, so the
    // two together earn 1000.
    Response r =
        call("facebook/inviteMessage/", token, {{"tags", "1000030,1000031,9,abc,1000001"}});
    ASSERT_EQ(r.code(), 200) << r.body;
    EXPECT_EQ(r.data()["userinfo"]["gold"], 4000);
    EXPECT_EQ(r.data()["userinfo"]["heart"], 7);
    // The tags are swapped so that this body differs from the first one, since an identical body
    // can be answered as a replay. Both friends now have a date ahead, which leaves nobody to
    // invite.
    EXPECT_EQ(call("facebook/inviteMessage/", token, {{"tags", "1000031,1000030"}}).code(), 400);
    EXPECT_EQ(call("facebook/inviteMessage/", token, {{"tags", "1000020"}}).code(),
              400);  // date ahead
    json invite = call("rank/personal/", token, {{"type", "invite"}}).data();
    EXPECT_EQ(invite.size(), 51u);

    // A day later they can be invited again, without a second reward.
    server_->set_clock_offset(86400000 + 1000);
    r = call("facebook/inviteMessage/", token, {{"tags", "1000030"}});
    ASSERT_EQ(r.code(), 200);
    EXPECT_EQ(r.data()["userinfo"]["gold"], 4000);

    std::string guest = token_for("guest-inviter");
    EXPECT_EQ(call("facebook/inviteMessage/", guest, {{"tags", "1000030"}}).code(), 400);
    EXPECT_EQ(call("facebook/postMessage/", guest).code(), 400);
    EXPECT_EQ(call("facebook/postMessage/", token).code(), 200);
}

TEST_F(SocialTest, PushTokenAndErrorReports) {
    std::string token = token_for("pusher");
    EXPECT_EQ(call("setpushtoken/", token, {{"device_token", ""}}).code(), 200);
    EXPECT_EQ(call("setpushtoken/", token, {{"device_token", "abc"}}).code(), 200);
    // An empty device_token is accepted, but leaving the field out is refused. common() does not
    // supply it.
    EXPECT_EQ(call("setpushtoken/", token).code(), 400);

    json env = {{"device_id", "pusher"}, {"device_token", "push-secret"}};
    // Reports go through request() directly, so they carry none of the fields that common() adds,
    // and their path has no final slash.
    Form report = {{"app_token", token},
                   {"environment", env.dump()},
                   {"log_message", R"({"message":"boom"})"}};
    Response first = request("POST", "/api/apperrorlog", encode(report));
    Response second = request("POST", "/api/apperrorlog", encode(report));
    Response stale =
        request("POST", "/api/apperrorlog",
                encode({{"app_token", "stale"}, {"environment", R"({"device_id":"other"})"}}));
    Response empty = request("POST", "/api/apperrorlog", "");
    // The repeated report, the one with a stale token and the empty one all get the same 200 and
    // empty object as the first. The difference shows in the server's log alone.
    for (const Response* r : {&first, &second, &stale, &empty}) {
        EXPECT_EQ(r->code(), 200) << r->body;
        EXPECT_EQ(r->data(), json::object());
    }
    // Read straight from the server object, so this adds no request of its own and the four
    // reports stay the last four records.
    auto log = server_->log();
    int limited = 0;
    for (const auto& rec : log)
        if (rec["call"] == "apperror" && rec["rate_limited"].get<bool>()) ++limited;
    EXPECT_EQ(limited, 1);
    // Fourth from the end is the first report. Its push token must be replaced inside the nested
    // environment text too.
    EXPECT_EQ(log[log.size() - 4]["fields"]["environment"]["device_token"], "<redacted>");
    // Searches the whole log, so it also covers the token that signup() sent, which starts with
    // the same words.
    EXPECT_EQ(json(log).dump().find("push-secret"), std::string::npos);
}

TEST_F(SocialTest, LongFormBodiesAreRead) {
    // A crash report's stack text easily passes 8 KiB; over the body cap is a refusal, not a hang.
    std::string token = token_for("long-report");
    json env = {{"device_id", "long-report"}};
    // The letter x needs no escaping, so the body really carries 65536 bytes of trace.
    std::string trace(64 * 1024, 'x');
    Response big = request("POST", "/api/apperrorlog",
                           encode({{"app_token", token},
                                   {"environment", env.dump()},
                                   {"log_message", json({{"message", trace}}).dump()}}));
    EXPECT_EQ(big.status, 200);
    EXPECT_EQ(big.code(), 200) << big.body;

    // Refused as too large, not as a lost session (which would make the game quit).
    Response huge = call("userinfo/", token, {{"pad", std::string(2 * 1024 * 1024, 'y')}});
    // The token is valid and the pad alone is 2 MiB, so size is the reason for the refusal. HTTP
    // says 413 while the JSON code is 400.
    EXPECT_EQ(huge.status, 413);
    EXPECT_EQ(huge.code(), 400);
}

}  // namespace
}  // namespace server_test
