// The hearts bar: what it draws from the stored count and due time, its countdown on the
// virtual clock, and its restore request against the local game server.
#include <gtest/gtest.h>

#include "homefixture.h"
#include "foundation/addedformat.h"
#include "lobby/life.h"

namespace lobby {
namespace {

using foundation::TempPreference;
using testing::json;

// The bar's owner: a hearts number kept in step.
class Owner : public foundation::EventTarget, public HeartsNumberOwner {
  public:
    std::shared_ptr<platform::Text> number = platform::newText({.text = "?"});
    std::shared_ptr<platform::Text> heartsNumber() const override { return number; }
};

class HeartsBar : public testing::HomeFixture {
  public:
    std::shared_ptr<platform::Group> group;
    std::shared_ptr<Owner> owner;
    std::shared_ptr<Life> bar;

    void TearDown() override {
        if (bar) bar->remove();
        bar.reset();
        testing::HomeFixture::TearDown();
    }
    std::shared_ptr<Life> make() {
        group = platform::newGroup();
        owner = std::make_shared<Owner>();
        bar = Life::init({group, foundation::Delegate(owner)});
        return bar;
    }
    void store(std::optional<json> heart, std::optional<json> due) {
        TempPreference.set("info", "heart", heart ? *heart : json());
        TempPreference.set("info", "next_heart_restore_date", due ? *due : json());
    }
    std::string time() const { return text(bar->countdown()->time()); }
    std::string over() const { return text(bar->overHeart()); }
    int full() const { return static_cast<int>(bar->fillHearts().size()); }
    std::size_t requests() const { return logOf("userInfo").size(); }
    // The server's clock in ms since the epoch, `offset` ahead of the real one.
    static double serverMs(double offset) {
        using namespace std::chrono;
        return static_cast<double>(
                   duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count()) +
               offset;
    }
    // A userInfo reply carrying a count and the server's due time and clock.
    static server::Fault heartReply(int heart, double due, double serverNow) {
        json body = {{"code", 200},
                     {"message", ""},
                     {"data",
                      {{"heart", heart},
                       {"next_heart_restore_date", due},
                       {"current_date_time", serverNow}}}};
        return ntest::makeFault("userInfo", "body", 1, 0, 200, body.dump());
    }
    // The countdown's text for a due time in the store.
    std::string dueText(double due) {
        return foundation::countdownText(
            static_cast<long long>(std::round(due + 2 - std::floor(now()))));
    }
    bool waitRequests(std::size_t n) {
        return pump([&] { return requests() >= n; });
    }
};

TEST_F(HeartsBar, FullCountsShowMaxAndAskNothing) {
    struct Case {
        json heart;
        int full;
        const char* over;
    };
    for (const Case& c : {Case{7, 5, "2"}, Case{5, 5, "0"}, Case{"6", 5, "1"}}) {
        SCOPED_TRACE(c.heart.dump());
        const auto before = requests();
        store(c.heart, now() + 95);
        make();
        EXPECT_EQ(full(), c.full);
        EXPECT_EQ(bar->backHearts().size(), 5u);
        EXPECT_EQ(over(), c.over);
        EXPECT_EQ(time(), "MAX");
        EXPECT_EQ(text(owner->number), foundation::numberText(c.heart.is_number()
                                                                  ? c.heart.get<double>()
                                                                  : 6));
        docs.harness.advance(200000);
        settle();
        EXPECT_EQ(requests(), before);
        EXPECT_EQ(time(), "MAX");
        bar->remove();
    }
}

TEST_F(HeartsBar, CountdownEndsInOneRequestAndTheReplyRedraws) {
    store(3, now() + 95);
    const auto before = requests();
    make();
    EXPECT_EQ(full(), 3);
    EXPECT_EQ(over(), "0");
    EXPECT_EQ(time(), "1 : 37");
    docs.harness.advance(1000);
    EXPECT_EQ(time(), "1 : 36");
    docs.harness.advance(95000);
    settle();
    EXPECT_EQ(requests(), before);
    // The restore reply: 4 hearts, the next one 300 s on the server's clock (an hour ahead).
    const double serverNow = serverMs(3600000);
    fault(heartReply(4, serverNow + 300000, serverNow));
    docs.harness.advance(1100);
    ASSERT_TRUE(waitRequests(before + 1));
    ASSERT_TRUE(pump([&] { return full() == 4; }));
    settle();
    EXPECT_EQ(requests(), before + 1);
    EXPECT_EQ(text(owner->number), "4");
    EXPECT_EQ(bar->countdown()->time()->parent(), bar->display().get());
    // Counting to the new due time + 2 s, on the device's clock.
    const double next = TempPreference.get("info", "next_heart_restore_date", 0.0);
    EXPECT_NEAR(next - now(), 300, 2);
    docs.harness.advance(1000);
    // The tick falls within the second: the text is this second's or the one before.
    const std::string shown = time();
    EXPECT_TRUE(shown == dueText(next) || shown == dueText(next + 1)) << shown;
    EXPECT_TRUE(bar->countdown()->isTicking());
    docs.harness.advance(60000);
    settle();
    EXPECT_EQ(requests(), before + 1);
}

TEST_F(HeartsBar, RestoreReplyAtFiveStopsForGood) {
    store(4, now() + 3);
    make();
    EXPECT_EQ(full(), 4);
    const auto before = requests();
    // The server holds 5 for this player: its reply brings the count up.
    docs.harness.advance(6000);
    ASSERT_TRUE(waitRequests(before + 1));
    ASSERT_TRUE(pump([&] { return time() == "MAX"; }));
    EXPECT_EQ(full(), 5);
    EXPECT_EQ(text(owner->number), "5");
    EXPECT_FALSE(bar->countdown()->isTicking());
    docs.harness.advance(600000);
    settle();
    EXPECT_EQ(requests(), before + 1);
}

TEST_F(HeartsBar, FailedRestoreLeavesTheBarWaiting) {
    struct Case {
        const char* what;
        server::Fault fault;
    };
    const Case cases[] = {
        {"400", ntest::makeFault("userInfo", "code", 1, 0, 400, "server_error")},
        {"malformed", ntest::makeFault("userInfo", "body", 1, 0, 200, "{not json")},
        {"no heart", ntest::makeFault("userInfo", "body", 1, 0, 200,
                                      R"({"code":200,"data":{"gold":10},"message":""})")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store(2, now() + 1);
        fault(c.fault);
        make();
        const auto before = requests();
        docs.harness.advance(4000);
        ASSERT_TRUE(waitRequests(before + 1));
        settle();
        // The client showed its alert; the bar shows nothing more and asks no more.
        if (!openAlerts().empty()) alerts().answer(1);
        settle();
        EXPECT_EQ(time(), "");
        EXPECT_EQ(full(), 2);
        docs.harness.advance(120000);
        settle();
        EXPECT_EQ(requests(), before + 1);
        bar->remove();
        while (!openAlerts().empty()) alerts().dismiss();
    }
}

TEST_F(HeartsBar, UnsetDueTimeAsksAfterTheFirstSecond) {
    for (std::optional<json> due : {std::optional<json>(), std::optional<json>("soon")}) {
        store(3, due);
        const auto before = requests();
        make();
        EXPECT_EQ(time(), "");
        docs.harness.advance(900);
        settle(2);
        EXPECT_EQ(requests(), before);
        docs.harness.advance(200);
        ASSERT_TRUE(waitRequests(before + 1));
        settle();
        bar->remove();
    }
}

TEST_F(HeartsBar, UnsetCountDrawsNoHeartAndStillCounts) {
    store(std::nullopt, now() + 30);
    make();
    EXPECT_EQ(full(), 0);
    EXPECT_EQ(over(), "0");
    EXPECT_EQ(time(), "32 sec");
    EXPECT_EQ(text(owner->number), "0");
}

TEST_F(HeartsBar, RedrawAfterHeartsArrivedElsewhere) {
    store(4, now() + 300);
    make();
    EXPECT_TRUE(bar->countdown()->isTicking());
    TempPreference.set("info", "heart", 6);
    bar->drawHeart();
    EXPECT_EQ(full(), 5);
    EXPECT_EQ(over(), "1");
    EXPECT_EQ(time(), "MAX");
    EXPECT_FALSE(bar->countdown()->isTicking());
    EXPECT_EQ(text(owner->number), "6");
    // Redrawing never starts a countdown again.
    TempPreference.set("info", "heart", 2);
    bar->drawHeart();
    EXPECT_EQ(full(), 2);
    EXPECT_FALSE(bar->countdown()->isTicking());
}

TEST_F(HeartsBar, ServerClockAheadStillCountsDeviceTime) {
    // A record whose heart is due 95 s from the server's now, the server an hour ahead: the
    // device counts what is left, not the server's moment.
    server->set_clock_offset(3600000);
    const double serverNow = serverMs(3600000);
    fault(heartReply(3, serverNow + 95000, serverNow));
    std::vector<ntest::Heard> heard;
    foundation::network::userInfo(recorder(heard));
    ASSERT_TRUE(pump([&] { return !heard.empty(); }));
    const double due = TempPreference.get("info", "next_heart_restore_date", 0.0);
    EXPECT_NEAR(due - now(), 95, 1);
    make();
    EXPECT_EQ(full(), 3);
    EXPECT_EQ(time(), "1 : 37");
}

TEST_F(HeartsBar, RemovedWhileTheRequestIsDelayed) {
    store(3, now() + 1);
    fault("userInfo", "delay", 1, 800);
    make();
    const auto before = requests();
    docs.harness.advance(3100);
    auto shown = bar->countdown()->time();
    auto hearts = bar->fillHearts();
    bar->remove();
    EXPECT_TRUE(shown->isRemoved());
    ASSERT_TRUE(waitRequests(before + 1));
    settle(60);
    EXPECT_TRUE(openAlerts().empty());
    EXPECT_TRUE(docs.harness.errors().empty());
    EXPECT_EQ(group->numChildren(), 0u);
    for (auto& h : hearts) EXPECT_TRUE(h->isRemoved());
    // A second removal is harmless.
    bar->remove();
}

}  // namespace
}  // namespace lobby
