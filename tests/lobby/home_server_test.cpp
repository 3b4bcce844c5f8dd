// The home tab after a guest sign-in against the local game server: its build, buttons,
// refresh and relay, the first-reward chest, the stage notices, the review prompt, the
// invitation bubble, the server's notices and its removal.
#include <gtest/gtest.h>

#include <map>

#include "foundation/config.h"
#include "foundation/datamanager.h"
#include "homefixture.h"
#include "lobby/menubarlayout.h"
#include "lobby/screens.h"

namespace lobby {
namespace {

using foundation::SharedPreference;
using foundation::TempPreference;
using platform::TouchPhase;
using testing::json;

// Drives the home tab by touch and checks what it shows, stores, reports and asks of a running
// game server. Tests write values into the shared and temporary preferences, then call open(),
// since the tab reads them while it is being built; later changes need refresh() or another
// open(). Touches go through the harness and take effect as its clock moves, while server answers
// need pump(), which waits for a condition. Results are read from three sides: the tab's own
// objects, the screens the manager was asked to open, and the server's log of calls. Flags that a
// notice or the chest uses up are checked in the stores afterwards.
class HomeTab : public testing::HomeFixture {
  public:
    // Runs after the base fixture's own set-up so that these values win over whatever the sign-in
    // stored. Setting nullptr clears a key, so each test starts with no chest, badge, weapon or
    // review prompt.
    void SetUp() override {
        testing::HomeFixture::SetUp();
        TempPreference.set("info", "gold", 12000);
        TempPreference.set("info", "heart", 3);
        TempPreference.set("equip", "class", "PROP_VAROZ_CLASS_GUNNER");
        TempPreference.set("equip", "weapon", nullptr);
        TempPreference.set("info", "hasmessage", nullptr);
        SharedPreference.set("first_reward", nullptr);
        SharedPreference.set("first_reward_taken", nullptr);
        SharedPreference.set("launch_count", nullptr);
        SharedPreference.set("popup_visible", nullptr);
    }
    std::shared_ptr<platform::Image> figurePicture() {
        auto f = home->figure();
        // Null both when there is no figure and when its image is of another type, so tests assert
        // it before they read the file.
        return f ? std::dynamic_pointer_cast<platform::Image>(f->image) : nullptr;
    }
    // Taps and touches at a point, delivered over the next frames.
    void click(double x, double y) {
        docs.harness.press(x, y, 40);
        // The advance outlasts the 40 ms press, so the release has been handled by the time this
        // returns.
        docs.harness.advance(120);
    }
    void chestTap() { click(kChestX, kChestY); }
    // The middle of the chest in content units: 240 - 70 + 55 = 225 across and 160 + 4 + 45 = 209
    // down.
    static constexpr double kChestX = 240 - 70 + 55, kChestY = 160 + 4 + 45;
    std::shared_ptr<platform::DisplayObject> find(const std::string& name) {
        return docs.harness.find(name);
    }
    bool shown(const std::string& name) {
        auto o = find(name);
        // An object can be found by name and still not count as shown, so being on the stage is
        // checked too.
        return o && o->isOnStage();
    }
};

TEST_F(HomeTab, BuildsFromTheStores) {
    open();
    // Its build lets the back key open the exit dialog again.
    foundation::sceneGlobals().BACK_KEY = false;
    // A second tab with its own recorder, so that the flag is seen to change through building
    // alone. It is removed at once and the checks below go on with the first tab.
    auto other = Home::init(foundation::Delegate(std::make_shared<testing::Recorder>()));
    EXPECT_TRUE(foundation::sceneGlobals().BACK_KEY);
    other->remove();
    EXPECT_EQ(vmText("txtGold"), "12,000");
    EXPECT_EQ(vmText("txtHeart"), "3");
    EXPECT_EQ(home->vm()->object("txtGold")->parent(), home->goldGroup().get());
    // The gold group hangs on the stage itself and not in the tab's view, so hiding the view
    // leaves it visible.
    EXPECT_EQ(home->goldGroup()->parent(), &docs.harness.rt().stage());
    // The figure: flipped at 0.7 in the character group, the class's big picture without a
    // weapon.
    auto f = home->figure();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->group->parent(), home->charGroup().get());
    EXPECT_DOUBLE_EQ(f->group->xScale, -0.7);
    EXPECT_DOUBLE_EQ(f->group->yScale, 0.7);
    ASSERT_TRUE(figurePicture());
    EXPECT_NE(figurePicture()->file().find("weapon_big_rifle.png"), std::string::npos);
    EXPECT_TRUE(home->board()->viewGroup()->isOnStage());

    // Unset count: "0", stored as 0.
    TempPreference.set("info", "heart", nullptr);
    open();
    EXPECT_EQ(vmText("txtHeart"), "0");
    // The fallback is -1, so reading 0 proves that the build stored a value and did not just draw
    // one.
    EXPECT_EQ(TempPreference.get("info", "heart", -1), 0);
}

TEST_F(HomeTab, FigureHoldsTheEquippedWeapon) {
    const json weapon = {{"itemCode", "WEAPON_RIFLE_01"}, {"type1", "WEAPON"},
                         {"type2", "rifle"},          {"damage_value", 700},
                         {"socket", json::array()},   {"color", json::array({1, 2, 3})}};
    auto info = foundation::DataManager::getWeaponInfo(weapon);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->itemPath, "resource/image/weapon_big_rifle_01.png");
    TempPreference.set("equip", "weapon", weapon.dump());
    open();
    ASSERT_TRUE(figurePicture());
    // Just the file name is compared, here "weapon_big_rifle_01.png", because the loaded picture's
    // path may have another folder in front.
    EXPECT_NE(figurePicture()->file().find(info->itemPath.substr(info->itemPath.rfind('/') + 1)),
              std::string::npos);
    // Broken weapon text or an unknown class.
    TempPreference.set("equip", "weapon", "{broken");
    open();
    ASSERT_TRUE(figurePicture());
    EXPECT_NE(figurePicture()->file().find("weapon_big_rifle.png"), std::string::npos);
    TempPreference.set("equip", "class", "PROP_VAROZ_CLASS_NINJA");
    open();
    // An unknown class leaves the character group empty, yet the rest of the tab is still built,
    // as the gold text below shows.
    EXPECT_FALSE(home->figure());
    EXPECT_EQ(home->charGroup()->numChildren(), 0u);
    EXPECT_EQ(vmText("txtGold"), "12,000");
}

TEST_F(HomeTab, BadgeStaysOverOtherTabsAndGoesWithItsCount) {
    TempPreference.set("info", "hasmessage", 3);
    open();
    ASSERT_TRUE(home->badgeGroup());
    EXPECT_EQ(text(home->badgeCnt()), "3");
    const auto corner = menubar::tabBounds(menubar::kMessageTab);
    const auto b = home->badgeCnt()->contentBounds();
    // The badge sits on the upper right corner of the message tab: its centre may be up to 12
    // units off the corner each way.
    EXPECT_NEAR((b.xMin + b.xMax) / 2, corner.xMax, 12);
    EXPECT_NEAR((b.yMin + b.yMax) / 2, corner.yMin, 12);
    // Hides the view as a change of tab would; the badge and the gold must stay, as they are not
    // inside it.
    home->viewGroup()->isVisible = false;
    EXPECT_TRUE(home->badgeCnt()->isOnStage());
    EXPECT_TRUE(home->goldGroup()->isOnStage());
    // Null, text and a negative number each take the badge away. The first pass removes a badge
    // that was showing, the other two must not bring it back.
    for (json bad : {json(nullptr), json("x"), json(-2)}) {
        TempPreference.set("info", "hasmessage", bad);
        home->refresh();
        EXPECT_FALSE(home->badgeGroup()) << bad.dump();
    }
}

TEST_F(HomeTab, StartAndInviteButtons) {
    open();
    auto heart = home->heartsNumber();
    const double rest = heart->y;
    const auto start = home->vm()->button("start")->button()->contentBounds();
    const double sx = (start.xMin + start.xMax) / 2, sy = (start.yMin + start.yMax) / 2;
    docs.harness.touch(TouchPhase::Began, sx, sy);
    docs.harness.step();
    // The heart number moves down 7 with the pressed button, and goes back as soon as the touch
    // leaves it.
    EXPECT_EQ(heart->y, rest + 7);
    docs.harness.touch(TouchPhase::Moved, 20, 20);
    docs.harness.step();
    EXPECT_EQ(heart->y, rest);
    docs.harness.touch(TouchPhase::Ended, 20, 20);
    docs.harness.step();
    // A press that began on the button but ended outside it must neither open the screen nor play
    // the sound.
    EXPECT_EQ(screens.count("start"), 0);
    EXPECT_EQ(audio->activePlays(), 0);

    // Released on it: the sound, then the manager opens the start screen.
    click(sx, sy);
    EXPECT_EQ(heart->y, rest);
    EXPECT_EQ(screens.count("start"), 1);
    EXPECT_TRUE(foundation::Sound()->cache().count("resource/sound/ui_button.wav"));

    // Without the social login the manager answers the invite button with its alert.
    const auto invite = home->vm()->button("invite")->button()->contentBounds();
    click((invite.xMin + invite.xMax) / 2, (invite.yMin + invite.yMax) / 2);
    ASSERT_EQ(openAlerts().size(), 1u);
    EXPECT_EQ(openAlerts()[0].title, "Facebook");
    EXPECT_EQ(screens.count("invite"), 0);
}

TEST_F(HomeTab, RefreshRedrawsAllButTheBoard) {
    TempPreference.set("info", "hasmessage", 2);
    open();
    auto board = home->board();
    auto before = home->figure();
    TempPreference.set("info", "gold", 1234567);
    TempPreference.set("info", "heart", 6);
    TempPreference.set("info", "hasmessage", 5);
    TempPreference.set("equip", "class", "PROP_VAROZ_CLASS_MAGE");
    home->refresh();
    EXPECT_EQ(vmText("txtGold"), "1,234,567");
    EXPECT_EQ(vmText("txtHeart"), "6");
    // Six hearts fill the five places, and the one left over is written as the number "1".
    EXPECT_EQ(home->life()->fillHearts().size(), 5u);
    EXPECT_EQ(text(home->life()->overHeart()), "1");
    EXPECT_EQ(text(home->badgeCnt()), "5");
    // The old figure must be gone and not just covered, so the group is also checked for a single
    // child.
    EXPECT_FALSE(before->alive());
    ASSERT_TRUE(home->figure());
    EXPECT_NE(home->figure(), before);
    EXPECT_EQ(home->charGroup()->numChildren(), 1u);
    EXPECT_NE(figurePicture()->file().find("weapon_big_staff.png"), std::string::npos);
    // The same board object as before: refresh() leaves it alone.
    EXPECT_EQ(home->board(), board);
}

TEST_F(HomeTab, RelaysProfileReportsOnly) {
    auto recorder = std::make_shared<testing::Recorder>();
    auto tab = Home::init(foundation::Delegate(recorder));
    struct Case {
        const char* name;
        const char* phase;
        bool relayed;
    };
    // Both the name and the phase decide: "profil" passes from "personal" and "group" but not from
    // "other", and "detail" from "group" stays inside the tab.
    const Case cases[] = {{"personal", "profil", true}, {"personal", "invite", true},
                          {"group", "profil", true},    {"group", "detail", false},
                          {"home", "start", false},     {"other", "profil", false}};
    for (const auto& c : cases) {
        // Emptied for each case, so the expected count is always one or none.
        recorder->reports.clear();
        foundation::NotifyEvent e;
        e.name = c.name;
        e.phase = c.phase;
        e.data = {{"name", "Kim"}, {"maxScore", 10}};
        foundation::notify(foundation::Delegate(tab), e);
        ASSERT_EQ(recorder->reports.size(), c.relayed ? 1u : 0u) << c.name << " " << c.phase;
        if (!c.relayed) continue;
        // The report goes up under the tab's own name, while its phase and data pass through
        // unchanged.
        EXPECT_EQ(recorder->reports[0].name, "home");
        EXPECT_EQ(recorder->reports[0].phase, c.phase);
        EXPECT_EQ(recorder->reports[0].data, e.data);
    }
    tab->remove();

    // Through the manager: a group member's profile opens the profile card with it.
    open();
    foundation::NotifyEvent e;
    e.name = "group";
    e.phase = "profil";
    e.data = {{"name", "Lee"}, {"class", "PROP_VAROZ_CLASS_MAGE"}};
    // The same report now takes the whole way: from the tab to the manager, which opens the screen
    // with the data it was given.
    foundation::notify(foundation::Delegate(home), e);
    ASSERT_EQ(screens.count("profil"), 1);
    EXPECT_EQ(screens.last("profil")->params.data, e.data);
}

TEST_F(HomeTab, ChestCoversAllAndAsksOnceForTwoTaps) {
    SharedPreference.set("first_reward", "true");
    open();
    ASSERT_TRUE(home->reward());
    auto mask = home->reward()->set()->object("mask");
    const auto b = mask->contentBounds();
    // The mask covers the full 480 by 320 content area, and its group sits on the stage, so it
    // also lies over what the tab keeps outside its view.
    EXPECT_EQ(b.width(), 480);
    EXPECT_EQ(b.height(), 320);
    EXPECT_EQ(home->reward()->viewGroup()->parent(), &docs.harness.rt().stage());
    EXPECT_EQ(text(home->reward()->set()->as<platform::Text>("txtBubble")),
              foundation::lc("app_first_reward"));
    // A tap on the mask reaches nothing below (the start button).
    click(400, 280);
    EXPECT_EQ(screens.count("start"), 0);

    // Two taps before any answer can come.
    for (int i = 0; i < 2; ++i) {
        docs.harness.touch(TouchPhase::Began, kChestX, kChestY);
        // step() moves a single frame and doesn't wait for the network as pump() does, so the
        // second tap lands while the first request is still out.
        docs.harness.step();
        docs.harness.touch(TouchPhase::Ended, kChestX, kChestY);
        docs.harness.step();
    }
    // isClick() is the lock that turns the second tap away; it stays set until the request has
    // been settled.
    EXPECT_TRUE(home->isClick());
    ASSERT_TRUE(pump([&] { return screens.count("boxopen") == 1; }));
    settle();
    auto asks = logOf("chestitem");
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_NE(asks[0].dump().find("random"), std::string::npos);
    // 200: the box opening shows the drawn box, the overlay went, the key is spent and saved.
    const std::string box = screens.last("boxopen")->params.data.value("boxCode", "");
    // Text comparison alone would let "GAMBLE_BOX_10" through, as it sorts between 1 and 5. The
    // length of 12, eleven characters and one digit, rules it out.
    EXPECT_TRUE(box >= "GAMBLE_BOX_1" && box <= "GAMBLE_BOX_5" && box.size() == 12) << box;
    // The box is drawn on the client, so the code sent to the server and the one shown have to be
    // the same.
    EXPECT_NE(asks[0].dump().find(box), std::string::npos);
    EXPECT_TRUE(home->reward()->isRemoved());
    EXPECT_FALSE(home->isClick());
    EXPECT_FALSE(SharedPreference.get("first_reward"));
    // Loading again replaces the values in memory, which shows that the spent key was also saved.
    SharedPreference.load();
    EXPECT_FALSE(SharedPreference.get("first_reward"));
    EXPECT_EQ(SharedPreference.get("first_reward_taken", ""), "true");
    open();
    EXPECT_FALSE(home->reward());
}

TEST_F(HomeTab, BoxDrawsFollowTheWeights) {
    // The fixed seed makes the counts repeatable, so the limits can't fail by chance.
    foundation::seedRandom(3);
    std::map<std::string, int> n;
    for (int i = 0; i < 2000; ++i) ++n[firstRewardBox()];
    // 900 to 1100 of 2000 draws is about one half for the first box; 60 to 140 is about one in
    // twenty for the fifth.
    EXPECT_GE(n["GAMBLE_BOX_1"], 900);
    EXPECT_LE(n["GAMBLE_BOX_1"], 1100);
    EXPECT_GE(n["GAMBLE_BOX_5"], 60);
    EXPECT_LE(n["GAMBLE_BOX_5"], 140);
    // Five entries mean that the boxes between were drawn as well, and that no other name came up.
    EXPECT_EQ(n.size(), 5u);
}

TEST_F(HomeTab, FullInventoryKeepsTheChest) {
    SharedPreference.set("first_reward", "true");
    // Ten weapons fill the ten places.
    json full = json::object();
    for (int i = 0; i < 10; ++i)
        full["W" + std::to_string(i)] = {{"itemCode", "WEAPON_RIFLE_01"}, {"status", "inven"}};
    SharedPreference.set("weapon_inventory", full.dump());
    open();
    chestTap();
    // The room check comes before the request: a full inventory leads to this pop-up, and the log
    // below stays empty.
    ASSERT_TRUE(foundation::PopUp().isOpen());
    pressPopUp("ok");
    settle();
    EXPECT_EQ(screens.count("inventory"), 1);
    EXPECT_TRUE(logOf("chestitem").empty());
    EXPECT_FALSE(home->reward()->isRemoved());
    // The lock must be released here too, or the chest would take no further tap.
    EXPECT_FALSE(home->isClick());
    EXPECT_EQ(SharedPreference.get("first_reward", ""), "true");
    // A new entry offers it again; with room, a tap asks.
    SharedPreference.set("weapon_inventory", nullptr);
    open();
    ASSERT_TRUE(home->reward());
    chestTap();
    ASSERT_TRUE(pump([&] { return logOf("chestitem").size() == 1; }));
    settle();
}

TEST_F(HomeTab, RefusedChestKeepsTheOverlayButSpendsTheKey) {
    SharedPreference.set("first_reward", "true");
    // One refusal only, so the second tap further down gets a normal answer.
    fault("chestitem", "code", 1, 0, 400, "server_error");
    open();
    chestTap();
    // The lock opening again is the sign that the refusal has been handled.
    ASSERT_TRUE(pump([&] { return !home->isClick(); }));
    settle();
    EXPECT_EQ(logOf("chestitem").size(), 1u);
    EXPECT_EQ(screens.count("boxopen"), 0);
    EXPECT_FALSE(openAlerts().empty());
    while (!openAlerts().empty()) alerts().answer(1);
    settle();
    EXPECT_FALSE(home->reward()->isRemoved());
    // The key is gone although the chest was not given. The open overlay is now the last way to
    // it, so a tab built anew would not offer the chest.
    EXPECT_FALSE(SharedPreference.get("first_reward"));
    chestTap();
    ASSERT_TRUE(pump([&] { return screens.count("boxopen") == 1; }));
    EXPECT_EQ(logOf("chestitem").size(), 2u);
}

TEST_F(HomeTab, DroppedChestThenExitKeepsTheKey) {
    SharedPreference.set("first_reward", "true");
    // Saved up front, so that the stored key is known to be there before the request is dropped.
    SharedPreference.save();
    fault("chestitem", "drop", 2);
    open();
    chestTap();
    ASSERT_TRUE(pump([&] {
        auto open = openAlerts();
        // Waits for the alert with two buttons, the one that offers a choice; an alert with a
        // single button doesn't end the wait.
        return !open.empty() && open.back().buttons.size() == 2;
    })) << openAlerts().size() << " " << logOf("chestitem").size() << " "
        << (openAlerts().empty() ? "" : openAlerts().back().message);
    alerts().answer(2);
    settle();
    EXPECT_EQ(quits, 1);
    // No answer ever came, so the lock is still set and the key has not been touched.
    EXPECT_TRUE(home->isClick());
    // Saving first writes what is in memory, so the load shows that neither the memory nor the
    // file has lost the key.
    SharedPreference.save();
    SharedPreference.load();
    EXPECT_EQ(SharedPreference.get("first_reward", ""), "true");
}

TEST_F(HomeTab, StageNoticesOneAtATime) {
    TempPreference.set("notify_open", "STAGE_ZOMBIEHILL_02", 1);
    TempPreference.set("notify_open", "STAGE_ZOMBIEHILL_03", 1);
    // The tab's own requests hold an activity veil over every touch until they are answered,
    // which on a loaded machine can outlast a tap's frames.
    auto openSettled = [&] {
        open();
        // An ASSERT inside a lambda leaves just the lambda, so after a timeout the test goes on
        // and fails at the next check as well.
        ASSERT_TRUE(pump([&] { return foundation::network::RequestQueue().open() == 0; }));
        settle();
    };
    openSettled();
    auto picture = docs.harness.findAs<platform::Image>("stage_notice_picture");
    ASSERT_TRUE(picture);
    EXPECT_NE(picture->file().find("notify_open_nightmare"), std::string::npos);
    // Two flags are set but one notice shows; the other waits for the next time the tab is opened.
    EXPECT_EQ(docs.harness.findAll("stage_notice_picture").size(), 1u);
    // The veil keeps taps from the start button.
    click(400, 280);
    EXPECT_EQ(screens.count("start"), 0);
    auto ok = find("stage_notice_ok")->contentBounds();
    click((ok.xMin + ok.xMax) / 2, (ok.yMin + ok.yMax) / 2);
    EXPECT_FALSE(find("stage_notice_picture"));
    // Closing the notice clears its own flag, which is what lets the second one have its turn.
    EXPECT_FALSE(TempPreference.get("notify_open", "STAGE_ZOMBIEHILL_02"));
    openSettled();
    picture = docs.harness.findAs<platform::Image>("stage_notice_picture");
    ASSERT_TRUE(picture);
    EXPECT_NE(picture->file().find("notify_open_hell"), std::string::npos);
    ok = find("stage_notice_ok")->contentBounds();
    click((ok.xMin + ok.xMax) / 2, (ok.yMin + ok.yMax) / 2);

    TempPreference.clear("notify_open");
    // A stage without a notice of its own shows nothing, even though its flag is set.
    TempPreference.set("notify_open", "STAGE_ZOMBIEHILL_05", 1);
    openSettled();
    EXPECT_FALSE(find("stage_notice_picture"));
}

TEST_F(HomeTab, ReviewPrompt) {
    struct Case {
        std::optional<json> count;
        std::optional<std::string> visible;
        bool prompt;
    };
    // The prompt needs more than five launches: 6 asks and 5 does not. A stored "false" silences
    // it at any count, and an unset or non-numeric count is treated as too few.
    const Case cases[] = {{6, std::nullopt, true},
                          {5, std::nullopt, false},
                          {9, "false", false},
                          {std::nullopt, std::nullopt, false},
                          {"many", std::nullopt, false}};
    for (const auto& c : cases) {
        // An empty json value is null, which clears the key, so the unset cases don't inherit the
        // value of the case before.
        SharedPreference.set("launch_count", c.count ? *c.count : json());
        SharedPreference.set("popup_visible", c.visible ? json(*c.visible) : json());
        open();
        auto open = openAlerts();
        EXPECT_EQ(open.size(), c.prompt ? 1u : 0u) << (c.count ? c.count->dump() : "unset");
        if (!c.prompt) continue;
        EXPECT_EQ(open[0].title, "");
        EXPECT_EQ(open[0].message, foundation::lc("popup_review"));
        EXPECT_EQ(open[0].buttons,
                  (std::vector<std::string>{foundation::lc("app_yes"), foundation::lc("app_no"),
                                            foundation::lc("app_late")}));
        // The alert is closed before the next case, or it would be counted there.
        alerts().dismiss();
        settle(2);
    }

    struct Answer {
        int index;
        const char* visible;
    };
    foundation::config().storeUrlAndroid = "https://store.example/android";
    // Answers count from 1 in the order yes, no, later. Yes and no both store "false" and end the
    // prompt for good; later stores nothing, so it can come back.
    for (const Answer& a : {Answer{3, ""}, Answer{2, "false"}, Answer{1, "false"}}) {
        SharedPreference.set("launch_count", 6);
        SharedPreference.set("popup_visible", nullptr);
        opened.clear();
        open();
        answerAlert(a.index);
        SharedPreference.load();
        // Whatever the answer, the launch count starts again from 0, so after "later" it takes
        // another six launches.
        EXPECT_EQ(SharedPreference.get("launch_count", ""), "0") << a.index;
        EXPECT_EQ(SharedPreference.get("popup_visible", ""), a.visible) << a.index;
        // Linux has no store page.
        EXPECT_TRUE(opened.empty());
        open();
        EXPECT_TRUE(openAlerts().empty());
        // Six launches again: the prompt returns after answer 3 and stays away after 1 and 2.
        SharedPreference.set("launch_count", 6);
        open();
        EXPECT_EQ(openAlerts().size(), a.index == 3 ? 1u : 0u);
        while (!openAlerts().empty()) alerts().dismiss();
        settle(2);
    }
    foundation::config().storeUrlAndroid.clear();
}

TEST_F(HomeTab, InvitationBubble) {
    open();
    EXPECT_FALSE(home->notice());
    // Being set is what counts, not the value: 0 shows the bubble just as 1 does below.
    TempPreference.set("notify_open", "invite", 0);
    open();
    ASSERT_TRUE(home->notice());
    auto words = home->notice()->as<platform::Text>("txtInvite");
    EXPECT_EQ(text(words), foundation::lc("popup_invite_description"));
    // More than one line shows that the text was wrapped, and the next check that it stays within
    // the right edge of the background.
    EXPECT_GT(words->layout().lines.size(), 1u);
    EXPECT_LE(words->contentBounds().xMax,
              home->notice()->object("bg")->contentBounds().xMax);
    auto close = home->notice()->object("close")->contentBounds();
    docs.harness.tap((close.xMin + close.xMax) / 2, (close.yMin + close.yMax) / 2);
    docs.harness.advance(50);
    // Closing hides the bubble and clears its flag, but the object stays with the tab until that
    // is removed.
    EXPECT_FALSE(home->notice()->group()->isVisible);
    EXPECT_FALSE(TempPreference.get("notify_open", "invite"));
    // A touch that ends on it closes it too.
    TempPreference.set("notify_open", "invite", 1);
    open();
    // Uses the bounds from the first bubble, as the new one opens in the same place.
    docs.harness.touch(TouchPhase::Began, (close.xMin + close.xMax) / 2, close.yMin + 4);
    docs.harness.touch(TouchPhase::Ended, (close.xMin + close.xMax) / 2, close.yMin + 4);
    docs.harness.advance(50);
    EXPECT_FALSE(home->notice()->group()->isVisible);
}

TEST_F(HomeTab, ServerNoticesOneAfterTheOther) {
    // The notice list comes from the answer to the sign-up, so this test depends on the fixture
    // having signed in as a new guest.
    ASSERT_TRUE(signupNotice);
    TempPreference.set("notify_open", "notice", *signupNotice);
    const json list = json::parse(*signupNotice);
    ASSERT_EQ(list.size(), 2u);
    open();
    // The flag is cleared as soon as the tab has taken the list, before any picture has arrived.
    EXPECT_FALSE(TempPreference.get("notify_open", "notice"));
    EXPECT_EQ(docs.harness.findAll("notice_area").size(), 1u);
    // The close image stays hidden until the picture is there.
    EXPECT_FALSE(find("notice_close")->isVisible);
    ASSERT_TRUE(pump([&] { return find("notice_picture") != nullptr; }));
    EXPECT_TRUE(find("notice_close")->isVisible);
    auto area = find("notice_area")->contentBounds();
    docs.harness.tap((area.xMin + area.xMax) / 2, (area.yMin + area.yMax) / 2);
    docs.harness.advance(50);
    ASSERT_EQ(opened.size(), 1u);
    // The tap opens the link and also ends this notice, which starts the next one.
    EXPECT_EQ(opened[0], list[0]["link_url"]);
    // The second, without a link.
    ASSERT_TRUE(pump([&] { return find("notice_picture") != nullptr; }));
    EXPECT_EQ(docs.harness.findAll("notice_area").size(), 1u);
    docs.harness.tap((area.xMin + area.xMax) / 2, (area.yMin + area.yMax) / 2);
    docs.harness.advance(50);
    // Still one link opened: a tap on a notice without a link just closes it.
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_FALSE(find("notice_area"));
    EXPECT_FALSE(find("notice_veil"));
}

TEST_F(HomeTab, NoticeLinksAndPicturesThatFail) {
    const std::string picture = base() + "/picture/notice_update.png";
    // Links that are no web address open nothing.
    json list = json::array({{{"img_url", picture}, {"link_url", "javascript:alert(1)"}},
                             {{"img_url", picture}, {"link_url", "file:///etc/passwd"}},
                             {{"img_url", picture}, {"link_url", 7}}});
    TempPreference.set("notify_open", "notice", list.dump());
    open();
    // Three passes reach the end of the list, because a tap on a refused link still moves on to
    // the next notice.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(pump([&] { return find("notice_picture") != nullptr; })) << i;
        auto area = find("notice_area")->contentBounds();
        docs.harness.tap((area.xMin + area.xMax) / 2, (area.yMin + area.yMax) / 2);
        docs.harness.advance(50);
    }
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(find("notice_area"));

    // A broken picture skips its notice; entries that are no records or have no address are
    // left out; a bad list shows nothing and the flag is cleared all the same.
    fault("picture/notice_bad.png", "body", 1, 0, 200, "not a png");
    list = json::array({{{"img_url", base() + "/picture/notice_bad.png"}},
                        7,
                        {{"link_url", picture}},
                        {{"img_url", "ftp://x/y.png"}},
                        {{"img_url", picture}}});
    TempPreference.set("notify_open", "notice", list.dump());
    open();
    // Of the five entries, just the last has both a usable address and a good picture. After it is
    // closed no area is left, so the others were passed over and not merely delayed.
    ASSERT_TRUE(pump([&] { return find("notice_picture") != nullptr; }));
    auto close = find("notice_close")->contentBounds();
    docs.harness.tap((close.xMin + close.xMax) / 2, (close.yMin + close.yMax) / 2);
    docs.harness.advance(50);
    EXPECT_FALSE(find("notice_area"));
    // Text that doesn't parse, an object, an empty list and a plain string: four ways to have no
    // notices.
    for (const char* bad : {"{not json", "{}", "[]", "\"x\""}) {
        TempPreference.set("notify_open", "notice", bad);
        open();
        EXPECT_FALSE(find("notice_area")) << bad;
        EXPECT_FALSE(TempPreference.get("notify_open", "notice"));
    }

    // A picture held back keeps the spinner, and the area takes no tap meanwhile.
    fault("picture/notice_slow.png", "delay", 1, 1500);
    TempPreference.set("notify_open", "notice",
                       json::array({{{"img_url", base() + "/picture/notice_slow.png"},
                                     {"link_url", picture}}})
                           .dump());
    open();
    // Lets some real time pass, but far less than the 1500 ms the picture is held back.
    settle(5);
    auto area = find("notice_area")->contentBounds();
    docs.harness.tap((area.xMin + area.xMax) / 2, (area.yMin + area.yMax) / 2);
    docs.harness.advance(50);
    EXPECT_TRUE(opened.empty());
    // The early tap must neither open the link nor close the notice, which would skip it unseen.
    EXPECT_TRUE(find("notice_area"));
    ASSERT_TRUE(pump([&] { return find("notice_picture") != nullptr; }));
    close = find("notice_close")->contentBounds();
    docs.harness.tap((close.xMin + close.xMax) / 2, (close.yMin + close.yMax) / 2);
    docs.harness.advance(50);
    EXPECT_FALSE(find("notice_area"));
}

TEST_F(HomeTab, RemoveLeavesNothing) {
    SharedPreference.set("first_reward", "true");
    TempPreference.set("info", "hasmessage", 3);
    TempPreference.set("notify_open", "invite", 1);
    // Holds the heart answer back for 800 ms, long enough to remove the tab while the request is
    // still open.
    fault("userInfo", "delay", 1, 800);
    TempPreference.set("info", "heart", 3);
    // Restoring falls due one second from now, so moving the clock by 3100 ms below makes the tab
    // ask for it.
    TempPreference.set("info", "next_heart_restore_date", now() + 1);
    // The board draws its ranking from the cache, so the restore request is the only one out.
    foundation::sceneGlobals().PERSONAL_DATA_ALL =
        json::array({{{"fid", 1}, {"friend_fid", 2}, {"friend_name", "A"}, {"rank", 1}, {"score", 10}}});
    auto& stage = docs.harness.rt().stage();
    // Counted before the tab exists, so the same number afterwards proves that nothing of it
    // stayed on the stage.
    const auto before = stage.numChildren();
    open();
    EXPECT_GT(stage.numChildren(), before);
    // The board may still ask for its ranking as it is built: let that answer first.
    ASSERT_TRUE(pump([&] { return foundation::network::RequestQueue().open() == 0; }));
    docs.harness.advance(3100);
    // The restore request is out; its answer comes after the tab is gone.
    ASSERT_EQ(foundation::network::RequestQueue().open(), 1);
    auto figure = home->figure();
    auto countdown = home->life()->countdown();
    // Held here so that each object can still be asked whether it was removed once the tab has let
    // go of it.
    std::vector<std::shared_ptr<platform::DisplayObject>> parts = {
        home->viewGroup(), home->goldGroup(), home->badgeGroup(), home->reward()->viewGroup(),
        home->notice()->group()};
    home->remove();
    EXPECT_EQ(stage.numChildren(), before);
    for (auto& p : parts) EXPECT_TRUE(p->isRemoved());
    EXPECT_FALSE(figure->alive());
    EXPECT_FALSE(countdown->isTicking());
    // A second removal must do no harm, since an owner may call it on a tab that is already gone.
    home->remove();
    ASSERT_TRUE(pump([&] { return foundation::network::RequestQueue().open() == 0; }));
    settle(10);
    // The late answer still reaches the store, raising the hearts from 3 to 5, but must not touch
    // the removed tab: no errors and no alerts follow.
    EXPECT_EQ(TempPreference.get("info", "heart", 0), 5);
    EXPECT_TRUE(docs.harness.errors().empty());
    EXPECT_TRUE(openAlerts().empty());
    home.reset();
}

TEST_F(HomeTab, WebNoticeOpensTheBrowserBehindItsVeil) {
    // Called without an open tab: the function needs none and puts its veil and close image on the
    // stage itself.
    Home::showWebPopup("https://example.com/event");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://example.com/event");
    ASSERT_TRUE(find("home_web_notice"));
    auto close = find("web_notice_close")->contentBounds();
    docs.harness.tap((close.xMin + close.xMax) / 2, (close.yMin + close.yMax) / 2);
    docs.harness.advance(50);
    // One tap takes away both the veil and the close image, so nothing is left to block later
    // touches.
    EXPECT_FALSE(find("home_web_notice"));
    EXPECT_FALSE(find("web_notice_close"));
}

TEST_F(HomeTab, RegisteredUnderHome) {
    ScreenParams p;
    auto recorder = std::make_shared<testing::Recorder>();
    p.delegate = foundation::Delegate(recorder);
    // Goes through the screen registry by name, as a caller would that doesn't know the class; the
    // cast then shows which type was built.
    auto screen = openScreen("home", p);
    ASSERT_TRUE(screen);
    auto tab = std::dynamic_pointer_cast<Home>(screen);
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->viewGroup()->name, "home");
    screen->remove();
}

}  // namespace
}  // namespace lobby
