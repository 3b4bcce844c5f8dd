// Hearts: spending, lazy regeneration on the server clock, gifts between friends.
#include "server/server_fixture.h"

namespace server_test {
namespace {

// Checks how hearts are spent, regained and given away, reading each result from the account
// record. Waiting is replaced by moving the server's clock: a heart takes 480000 ms, which is
// eight minutes, and each offset is counted from real time and not from the previous offset. Gifts
// arrive as messages that must be collected before they count, and a repeated call carries an
// extra field so that it is not taken for a retry.
class HeartsTest : public ServerTest {};

// Both times come from the same record, so time spent between requests does not affect the
// difference. The result is in milliseconds.
int64_t restore_in(const json& record) {
    return record["next_heart_restore_date"].get<int64_t>() -
           record["current_date_time"].get<int64_t>();
}

TEST_F(HeartsTest, SpendingAndRegeneration) {
    std::string token = token_for("hearts");
    Response r = call("gamestart/", token);
    ASSERT_EQ(r.code(), 200) << r.body;
    EXPECT_EQ(r.data()["heart"], 4);
    // Dropping from five hearts to four starts the countdown with a whole period.
    EXPECT_EQ(restore_in(r.data()), 480000);
    EXPECT_NE(r.data()["last_game_date"], r.data()["regdate"]);

    server_->set_clock_offset(480000);
    json later = user(token);
    EXPECT_EQ(later["heart"], 5);
    // At five hearts the countdown reads a whole period to the millisecond, so it is not running.
    EXPECT_EQ(restore_in(later), 480000);

    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(call("gamestart/", token, {{"n", std::to_string(i)}}).code(), 200);
    // The five starts above took the hearts from 5 to 0, leaving none for this one.
    Response none = call("gamestart/", token, {{"n", "last"}});
    EXPECT_EQ(none.code(), 400);
    EXPECT_EQ(user(token)["heart"], 0);

    // Two periods and a bit bring two hearts; the next one is due a period after the second.
    server_->set_clock_offset(480000 + 2 * 480000 + 1000);
    json two = user(token);
    EXPECT_EQ(two["heart"], 2);
    EXPECT_LE(restore_in(two), 480000 - 1000);
    // The lower bound leaves most of a minute for a slow test run, since real time shortens the
    // countdown too.
    EXPECT_GT(restore_in(two), 480000 - 60000);
}

TEST_F(HeartsTest, SendingToAFriendAndItsCooldown) {
    std::string token = token_for("sender", "local:100");
    // Readings before and after the send bracket its time on the server's own clock.
    int64_t before = user(token)["current_date_time"];
    Response sent = call("message/sendheart/", token, {{"friend_fid", "1000001"}});
    int64_t after = user(token)["current_date_time"];
    ASSERT_EQ(sent.code(), 200) << sent.body;
    // The reply carries no clock of its own: the send happened between the two readings.
    int64_t sent_at = sent.data()["next_send_date"].get<int64_t>() - 3600000;
    EXPECT_GE(sent_at, before);
    EXPECT_LE(sent_at, after);
    // The extra x makes this a new request, so the cooldown answers it and not the kept reply of
    // the first.
    Response again = call("message/sendheart/", token, {{"friend_fid", "1000001"}, {"x", "1"}});
    EXPECT_EQ(again.code(), 400);
    EXPECT_NE(again.reply["message"].get<std::string>().find("60"), std::string::npos)
        << again.body;

    struct Case {
        const char* fid;
        const char* why;
    } refused[] = {{"1000004", "fixture cooldown"},
                   {"1000020", "never played"},
                   {"1000080", "not a friend"},
                   {"abc", "not an id"}};
    for (const auto& c : refused)
        EXPECT_EQ(call("message/sendheart/", token, {{"friend_fid", c.fid}}).code(), 400) << c.why;

    // A guest has no friends.
    EXPECT_EQ(call("message/sendheart/", token_for("guest"), {{"friend_fid", "1000001"}}).code(),
              400);
}

TEST_F(HeartsTest, RealFriendsReceiveHeartMessages) {
    std::string alice = token_for("alice", "local:alice");
    std::string bob = token_for("bob", "local:bob");
    // The record carries the account id as text in last_name. The 0 used when it is missing fails
    // the next assertion.
    int64_t bob_fid = user(bob)["last_name"].is_string()
                          ? std::stoll(user(bob)["last_name"].get<std::string>())
                          : 0;
    // Accounts made by signup have ids above 2000000, well apart from the fixture friends used
    // here, which start at 1000001.
    ASSERT_GT(bob_fid, 2000000);
    bool listed = false;
    json ranking = call("rank/personal/", alice).data();
    for (const auto& e : ranking)
        listed = listed || (e["friend_fid"] == bob_fid && e["friend_name"] == user(bob)["name"]);
    EXPECT_TRUE(listed);  // every other social account is a friend
    EXPECT_EQ(call("message/sendheart/", alice, {{"friend_fid", std::to_string(bob_fid)}}).code(),
              400);  // not played
    ASSERT_EQ(call("gamestart/", bob).code(), 200);
    // The friend id is the same as in the refused send, so the change of answer comes from Bob
    // having played.
    Response sent = call("message/sendheart/", alice, {{"friend_fid", std::to_string(bob_fid)}});
    ASSERT_EQ(sent.code(), 200) << sent.body;
    json list = call("message/list/", bob).data();
    ASSERT_EQ(list.size(), 4u);  // three fixture gifts and Alice's heart
    // The newest message is last in the list.
    EXPECT_EQ(list.back()["from_name"], user(alice)["name"]);
    EXPECT_EQ(list.back()["heart"], 1);
    EXPECT_EQ(list.back()["gold"], 0);
}

TEST_F(HeartsTest, ReceivingMessages) {
    std::string token = token_for("receiver", "local:200");
    json list = call("message/list/", token).data();
    ASSERT_EQ(list.size(), 3u);
    for (const auto& m : list) {
        EXPECT_GT(m["no"].get<int64_t>(), 0);
        EXPECT_GT(m["from_fid"].get<int64_t>(), 0);
        EXPECT_NE(m["from_img"].get<std::string>().find("/picture/"), std::string::npos);
    }
    std::string no = std::to_string(list[0]["no"].get<int64_t>());
    Response got = call("message/getheart/", token, {{"message_no", no}});
    ASSERT_EQ(got.code(), 200) << got.body;
    // A new account holds five hearts, so a gift can take it past the five that regeneration stops
    // at.
    EXPECT_EQ(got.data()["me"]["heart"], 6);
    EXPECT_EQ(got.data()["me"]["has_message"], 2);
    // The message was used up by the first call. The x keeps this from being answered as a retry.
    EXPECT_EQ(call("message/getheart/", token, {{"message_no", no}, {"x", "1"}}).code(), 400);
    EXPECT_EQ(call("message/getheart/", token, {{"message_no", "-3"}}).code(), 400);

    Response all = call("message/getheartall/", token);
    ASSERT_EQ(all.code(), 200);
    // The two remaining messages bring two hearts and 100 gold together: 6 to 8 and 3000 to 3100.
    EXPECT_EQ(all.data()["me"]["heart"], 8);
    EXPECT_EQ(all.data()["me"]["gold"], 3100);
    EXPECT_EQ(all.data()["me"]["has_message"], 0);
    // Collecting from an empty list is no error, unlike asking for one message that is gone.
    EXPECT_EQ(call("message/getheartall/", token, {{"x", "again"}}).code(), 200);
}

}  // namespace
}  // namespace server_test
