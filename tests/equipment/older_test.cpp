// The older screens (help pages, older orb picker, older item shop), their adapter onto the
// game's events and PopUp, their host's answers and the developer road, driven by touches on
// the virtual clock with the server's catalogue and texts and the real dialog and manager.
#include "equipment/elemental.h"
#include "equipment/help.h"
#include "equipment/oldershape.h"
#include "equipment/shop.h"
#include "equipfixture.h"
#include "foundation/addedformat.h"
#include "foundation/soundmanager.h"
#include "lobby/mainscene.h"
#include "platform/settings.h"
#include "play/battleground.h"

namespace equiptest {
namespace {

using equipment::HelpDialog;
using equipment::OlderDelegate;
using equipment::OlderEvent;
using equipment::OlderOrbPicker;
using equipment::OlderScreenHost;
using equipment::OlderShop;

// Records what reaches it in the older shape.
struct Recorder : OlderDelegate {
    // Events are stored as copies, so a test can still read them after the call that delivered
    // them has returned.
    std::vector<OlderEvent> events;
    void notifyOlder(OlderEvent& e) override { events.push_back(e); }
};

// Shared ground for the groups below. Screens are opened through one host, whose reports arrive in
// heard already converted to NotifyEvent. An empty heard therefore means the host reported
// nothing, even though a screen may have changed its own state.
class OlderTest : public EquipTest {
  public:
    // Created with the fixture object, so it exists before SetUp runs. gtest builds a new fixture
    // for each test, which keeps open screens from carrying over through this member.
    std::shared_ptr<OlderScreenHost> host = OlderScreenHost::create();
    std::vector<foundation::NotifyEvent> heard;

    void SetUp() override {
        EquipTest::SetUp();
        // The observer captures this, so it must not be called once the fixture is gone. TearDown
        // closes the host's screens while the fixture still exists.
        host->setObserver([this](const foundation::NotifyEvent& e) { heard.push_back(e); });
    }
    // Open screens and the developer road's host go first, while the base fixture is still up.
    // EquipTest::TearDown has to stay the last call.
    void TearDown() override {
        host->closeAll();
        equipment::resetDevScreen();
        EquipTest::TearDown();
    }
    // A null button counts as not visible, so tests may ask about buttons that were never built.
    // The parent is checked as well as the flag, because an object taken off the stage can still
    // have isVisible set.
    bool visible(const std::shared_ptr<foundation::CustomButton>& b) {
        return b && b->button() && b->button()->isVisible && b->button()->parent();
    }
    // A missing text object gives "(none)", which keeps it apart from one that exists but is
    // empty. The sale tests rely on this when they expect "" after a slot is sold.
    static std::string textOf(const std::shared_ptr<platform::Text>& t) { return t ? t->text() : "(none)"; }
    // Looks for the click sound in the sound manager's cache. It shows that the file was loaded at
    // some point in the test, not which press loaded it.
    bool soundPlayed() { return foundation::Sound() && foundation::Sound()->cache().count("resource/sound/ui_button.wav"); }
    std::size_t stageSize() { return harness.rt().stage().numChildren(); }
};

// ---- the adapter ----

TEST_F(OlderTest, OlderShapeMapsOntoNotifyEvent) {
    // The older event holds its target weakly, so d has to stay alive here for the converted event
    // to have a target to carry.
    auto d = std::make_shared<foundation::EventTarget>();
    OlderEvent help;
    help.title = "help";
    help.status = "cancel";
    help.target = d;
    auto e = equipment::toNotifyEvent(help);
    EXPECT_EQ(e.name, "help");
    EXPECT_EQ(e.phase, "cancel");
    EXPECT_EQ(e.target, d);
    // The optional fields were left unset, and none of them may turn up as an empty entry in
    // extra.
    EXPECT_TRUE(e.extra.empty());

    OlderEvent select;
    select.title = "elemental";
    select.status = "select";
    select.data = json::array({{{"action", "buy"}, {"code", "PROP_VAROZ_FIRE"}}});
    select.oldElemental = "NONE";
    select.price = json(3000);
    // In the older shape the title says which screen speaks and name says which dialog was
    // answered. NotifyEvent uses name for the title, so the dialog's name travels in extra under
    // "dialog".
    select.name = "wakeup";
    e = equipment::toNotifyEvent(select);
    EXPECT_EQ(e.name, "elemental");
    EXPECT_EQ(e.phase, "select");
    EXPECT_EQ(e.data, select.data);
    ASSERT_TRUE(e.get<std::string>("oldElemental"));
    EXPECT_EQ(*e.get<std::string>("oldElemental"), "NONE");
    ASSERT_TRUE(e.get<json>("price"));
    EXPECT_EQ(*e.get<json>("price"), 3000);
    ASSERT_TRUE(e.get<std::string>("dialog"));
    EXPECT_EQ(*e.get<std::string>("dialog"), "wakeup");
}

TEST_F(OlderTest, DialogAnswersReachTheRequesterInTheOlderShape) {
    // One row for each kind of dialog and button. Only the unlock button of the unlock dialog
    // brings a price back; a null price in the row stands for an answer without one.
    struct Case {
        const char* kind;
        const char* button;
        json price;
    };
    for (const auto& c : std::vector<Case>{{"unlock", "unlock", 3000}, {"unlock", "cancel", nullptr},
                                           {"wakeup", "ok", nullptr}, {"wakeup", "cancel", nullptr},
                                           {"nogold", "ok", nullptr}}) {
        // The rows share the same assertions, so the trace names the dialog and button in a
        // failure message.
        SCOPED_TRACE(std::string(c.kind) + " " + c.button);
        auto rec = std::make_shared<Recorder>();
        // The item code is the same for every kind, so the price in the answer depends on the
        // dialog and button, not on what was asked for.
        equipment::openOlderDialog({rec, c.kind, "message", "PROP_VAROZ_FIRE"});
        ASSERT_TRUE(popUpOpen(c.kind));
        EXPECT_EQ(popUpText(), "message");
        pressPopUp(c.button);
        ASSERT_EQ(rec->events.size(), 1u);
        const auto& e = rec->events[0];
        EXPECT_EQ(e.title, "popup");
        EXPECT_EQ(e.name.value_or(""), c.kind);
        EXPECT_EQ(e.status, c.button);
        // The answer names the dialog itself as its target, not the requester that receives it.
        EXPECT_EQ(e.target.lock().get(), &foundation::PopUp());
        // An absent price and a null one compare equal here, because value_or supplies a null
        // json. The check does not tell the two apart.
        EXPECT_EQ(e.price.value_or(json()), c.price);
        // Answering does not close the dialog by itself, so it is removed before the next row
        // opens another kind.
        foundation::PopUp().remove();
    }
    // A requester gone before the answer hears nothing, and nothing breaks.
    auto gone = std::make_shared<Recorder>();
    equipment::openOlderDialog({gone, "wakeup", "message", std::nullopt});
    // Watches the requester without keeping it alive. After the reset, the expired check proves
    // that the open dialog held no owning reference to it.
    std::weak_ptr<Recorder> weak = gone;
    gone.reset();
    pressPopUp("ok");
    EXPECT_TRUE(weak.expired());
    // Closing is left to whoever receives the answer. With the requester gone nobody does it, so
    // the dialog stays.
    EXPECT_TRUE(popUpOpen("wakeup"));
}

// ---- help pages ----

TEST_F(OlderTest, HelpPagesTurnWithinOneToFive) {
    // The host returns its screens by a common base type, so a wrong screen behind the key would
    // give null here and stop at the next line.
    auto help = std::dynamic_pointer_cast<HelpDialog>(host->open("help"));
    ASSERT_TRUE(help);
    auto mask = help->view()->as<platform::Rect>("mask");
    ASSERT_TRUE(mask);
    EXPECT_DOUBLE_EQ(mask->alpha, 0.9);
    ASSERT_TRUE(help->view()->as<platform::Image>("view"));
    EXPECT_NE(help->view()->as<platform::Image>("view")->file().find("bg_help.png"), std::string::npos);
    // Looks the text up again on each call, so it reads the current page number and not one
    // captured when the dialog opened.
    auto page = [&] { return textOf(help->view()->as<platform::Text>("txtPage")); };
    auto next = help->view()->button("next"), prev = help->view()->button("prev");

    // Checks everything that has to change together on a page turn: the counter, the picture, the
    // text and the two arrows. The ASSERT inside leaves only this lambda, so the presses after it
    // still run.
    auto expectPage = [&](int n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(help->page(), n);
        EXPECT_EQ(page(), std::to_string(n) + "/5");
        ASSERT_TRUE(help->img());
        EXPECT_NE(help->img()->file().find("img_help_" + std::to_string(n) + "p.png"), std::string::npos);
        EXPECT_EQ(textOf(help->view()->as<platform::Text>("str")),
                  foundation::localization(equipment::helpPageText(n)));
        // The arrows mark the ends of the range: page 1 shows only next, page 5 only prev, and
        // pages 2 to 4 show both.
        EXPECT_EQ(visible(prev), n > 1);
        EXPECT_EQ(visible(next), n < 5);
    };
    expectPage(1);
    // A hidden button takes no touch: pressing where prev lies keeps page 1.
    pressButton(prev);
    expectPage(1);
    for (int n = 2; n <= 5; ++n) {
        pressButton(next);
        expectPage(n);
    }
    // On page 5 next is hidden, so this press must neither wrap round to page 1 nor run on to a
    // sixth page.
    pressButton(next);
    expectPage(5);
    for (int n = 4; n >= 1; --n) {
        pressButton(prev);
        expectPage(n);
    }
    // Turning pages is the dialog's own business; the host reports none of the presses above.
    EXPECT_TRUE(heard.empty());
}

TEST_F(OlderTest, HelpTextsFollowTheLanguageAndATableWithoutThemShowsThemAsWritten) {
    // The language has to be stored and checked before the dialog opens, because the first page's
    // text is read straight after opening.
    SharedPreference.set("language", "ko");
    foundation::languageCheck();
    auto help = std::dynamic_pointer_cast<HelpDialog>(host->open("help"));
    const auto ko = serverTexts()["app"]["ko"];
    // Captures help by reference, so once help is assigned again below, the same lambda reads the
    // new dialog.
    auto str = [&] { return textOf(help->view()->as<platform::Text>("str")); };
    EXPECT_EQ(str(), foundation::localization(equipment::helpPageText(1)));
    // A lookup that finds nothing returns the text as written, so the line above would pass
    // without any translation. This line proves that one was found.
    EXPECT_NE(str(), equipment::helpPageText(1));
    pressButton(help->view()->button("next"));
    EXPECT_EQ(str(), ko["tap the screen to attack the zombies."].get<std::string>());

    SharedPreference.set("language", "en");
    foundation::languageCheck();
    // Leaves the English table present but empty, so each lookup misses and falls back to its own
    // key.
    foundation::localizationDataChange({{"app", {{"en", json::object()}}}});
    help = std::dynamic_pointer_cast<HelpDialog>(host->open("help"));
    EXPECT_EQ(str(), equipment::helpPageText(1));
    // The fallback keeps the line break inside the text, which shows that the key is displayed
    // unaltered.
    EXPECT_NE(str().find("8 minutes.\nYou may"), std::string::npos);
}

TEST_F(OlderTest, HelpCloseReportsAndTheHostRemovesEverything) {
    // The stage's child count before opening is the measure for the end: it must return to exactly
    // this number, so nothing of the screen is left behind.
    const auto before = stageSize();
    auto help = std::dynamic_pointer_cast<HelpDialog>(host->open("help"));
    EXPECT_GT(stageSize(), before);
    pressButton(help->view()->button("cancel"));
    EXPECT_TRUE(soundPlayed());
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].name, "help");
    EXPECT_EQ(heard[0].phase, "cancel");
    EXPECT_EQ(heard[0].target, help);
    // The test's own pointer keeps the object alive after the host has let go of it, so its state
    // can still be asked for.
    EXPECT_TRUE(help->isRemoved());
    EXPECT_FALSE(host->screen("help"));
    EXPECT_EQ(stageSize(), before);
    EXPECT_FALSE(help->img());
}

// ---- the older orb picker ----

class OlderOrbPickerTest : public OlderTest {
  public:
    std::shared_ptr<OlderOrbPicker> picker;
    void open() { picker = std::dynamic_pointer_cast<OlderOrbPicker>(host->open("elemental")); }
    // Goes through the view's elements and not its buttons, so it also answers for covers. An
    // unknown name, or a picker without a view, gives false.
    bool shown(const std::string& name) {
        const auto* e = picker->view() ? picker->view()->element(name) : nullptr;
        auto d = e ? e->display() : nullptr;
        return d && d->isVisible && d->parent();
    }
    void buyFire() { pressButton(picker->view()->button("buy_PROP_VAROZ_FIRE")); }
    // Folds the reports into "name:phase" strings, so one comparison checks their order, their
    // number and that nothing else was reported.
    std::vector<std::string> phases() {
        std::vector<std::string> out;
        for (const auto& e : heard) out.push_back(e.name + ":" + e.phase);
        return out;
    }
};

TEST_F(OlderOrbPickerTest, BuildsTheOrbRowsOnItsOwnBoard) {
    // Ownership is a value stored in "shop" under the orb's code. It has to be there before
    // open(), which builds the rows from it.
    TempPreference.set("shop", "PROP_VAROZ_ICE", 1);
    open();
    ASSERT_TRUE(picker);
    EXPECT_NE(picker->view()->as<platform::Image>("imgBoard")->file().find("bg_equip_pop.png"), std::string::npos);
    EXPECT_NE(picker->view()->as<platform::Image>("imgTitle")->file().find("title_orbs.png"), std::string::npos);
    EXPECT_DOUBLE_EQ(picker->view()->as<platform::Rect>("recMask")->alpha, 0.9);
    EXPECT_TRUE(shown("choose_NONE"));
    for (const char* code : {"PROP_VAROZ_FIRE", "PROP_VAROZ_LIGHTNING"}) {
        SCOPED_TRACE(code);
        // An orb not yet owned offers buy under a cover and no choose. The owned ice orb below
        // shows the reverse, choose without buy.
        EXPECT_FALSE(shown(std::string("choose_") + code));
        EXPECT_TRUE(shown(std::string("buy_") + code));
        EXPECT_TRUE(shown(std::string("cover_") + code));
    }
    EXPECT_TRUE(shown("choose_PROP_VAROZ_ICE"));
    EXPECT_FALSE(shown("buy_PROP_VAROZ_ICE"));
    EXPECT_EQ(textOf(picker->view()->as<platform::Text>("price_PROP_VAROZ_FIRE")), "6,000");
}

TEST_F(OlderOrbPickerTest, BuyingAsksWakeupAndOkChargesAndOwns) {
    // Exactly the price of the fire orb, so the purchase must leave 0.
    TempPreference.set("info", "gold", 6000);
    open();
    buyFire();
    ASSERT_TRUE(popUpOpen("wakeup"));
    EXPECT_EQ(popUpText(), foundation::lc("app_orbs_buy_message"));
    // Cancel changes nothing.
    pressPopUp("cancel");
    EXPECT_FALSE(foundation::PopUp().isOpen());
    EXPECT_EQ(TempPreference.get("info", "gold", 0.0), 6000);
    EXPECT_FALSE(TempPreference.get("shop", "PROP_VAROZ_FIRE"));
    // The list is read through the class, not the instance, so it is shared by pickers and has to
    // be empty when nothing was bought.
    EXPECT_TRUE(OlderOrbPicker::pending().empty());
    EXPECT_TRUE(heard.empty());

    buyFire();
    pressPopUp("ok");
    EXPECT_FALSE(foundation::PopUp().isOpen());
    // The default is -1, so a missing gold entry cannot pass for the expected 0.
    EXPECT_EQ(TempPreference.get("info", "gold", -1.0), 0);
    EXPECT_EQ(TempPreference.get("shop", "PROP_VAROZ_FIRE"), "1");
    EXPECT_EQ(OlderOrbPicker::pending(), json::array({{{"code", "PROP_VAROZ_FIRE"}, {"action", "buy"}}}));
    EXPECT_TRUE(shown("choose_PROP_VAROZ_FIRE"));
    EXPECT_FALSE(shown("buy_PROP_VAROZ_FIRE"));
    EXPECT_EQ(phases(), std::vector<std::string>{"elemental:refresh"});
    // The purchase is charged and owned at once but stays in the pending list. The manager's queue
    // receives it only when the picker reports select or cancel.
    EXPECT_TRUE(queued().empty());
}

TEST_F(OlderOrbPickerTest, ShortOfGoldShowsTheNoticeAtOnceAndTheHostClosesIt) {
    // One below the price of 6,000, the highest whole amount that must still be refused.
    TempPreference.set("info", "gold", 5999);
    open();
    buyFire();
    ASSERT_TRUE(popUpOpen("nogold"));
    EXPECT_EQ(popUpText(), foundation::lc("error_no_gold"));
    pressPopUp("ok");
    EXPECT_EQ(phases(), std::vector<std::string>{"elemental:nogold"});
    // This report comes from the dialog's answer, so its target is the PopUp and not the picker.
    EXPECT_EQ(heard[0].target.get(), &foundation::PopUp());
    EXPECT_FALSE(foundation::PopUp().isOpen());
    EXPECT_EQ(TempPreference.get("info", "gold", 0.0), 5999);
    EXPECT_TRUE(OlderOrbPicker::pending().empty());

    // Gold exactly the price is enough; a stored gold that is no number counts as 0.
    TempPreference.set("info", "gold", "lots");
    buyFire();
    EXPECT_TRUE(popUpOpen("nogold"));
    pressPopUp("ok");
    TempPreference.set("info", "gold", 6000);
    buyFire();
    EXPECT_TRUE(popUpOpen("wakeup"));
}

TEST_F(OlderOrbPickerTest, BuyThenChooseDeliversOnceAndTheHostQueuesTheEquip) {
    TempPreference.set("info", "gold", 6000);
    open();
    buyFire();
    pressPopUp("ok");
    pressButton(picker->view()->button("choose_PROP_VAROZ_FIRE"));
    EXPECT_EQ(TempPreference.get("equip", "elemental"), "PROP_VAROZ_FIRE");
    ASSERT_EQ(phases(), (std::vector<std::string>{"elemental:refresh", "elemental:select"}));
    // The event carries the orb that was worn before the choice, although the stored value has
    // already changed to the new one.
    EXPECT_EQ(*heard[1].get<std::string>("oldElemental"), "NONE");
    EXPECT_EQ(heard[1].data, json::array({{{"code", "PROP_VAROZ_FIRE"}, {"action", "buy"}}}));
    // The event's data holds only the purchase, yet two entries are queued: the host adds the
    // equip itself, after the buy, so an orb is bought before it is put on.
    EXPECT_EQ(queued(), (std::vector<json>{{{"action", "buy"}, {"code", "PROP_VAROZ_FIRE"}},
                                           {{"action", "equip"}, {"code", "PROP_VAROZ_FIRE"}, {"slot", "elemental"}}}));
    // A second release after "select" reports nothing.
    pressButton(picker->view()->button("choose_NONE"));
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_EQ(TempPreference.get("equip", "elemental"), "PROP_VAROZ_FIRE");
    // Select does not remove the picker at once. It stays for kSelfRemoveMs on the virtual clock,
    // which is why the extra press above could still reach it.
    EXPECT_FALSE(picker->isRemoved());
    harness.advance(OlderOrbPicker::kSelfRemoveMs);
    EXPECT_TRUE(picker->isRemoved());
    EXPECT_TRUE(OlderOrbPicker::pending().empty());
    // The removal empties the pending list without handing it over a second time, so the queue
    // keeps its two entries.
    EXPECT_EQ(queued().size(), 2u);
}

TEST_F(OlderOrbPickerTest, ChoosingWhatIsEquippedQueuesNothingAndNoneQueuesTheEmptyCode) {
    // What is worn, which row is pressed, and what the manager's queue must then hold. Only a real
    // change is queued, and taking the orb off is sent as an empty code, not as "NONE".
    struct Case {
        const char* equipped;
        const char* row;
        std::vector<json> queued;
    };
    for (const auto& c : std::vector<Case>{
             {"NONE", "NONE", {}},
             {"PROP_VAROZ_ICE", "PROP_VAROZ_ICE", {}},
             {"PROP_VAROZ_ICE", "NONE", {{{"action", "equip"}, {"code", ""}, {"slot", "elemental"}}}}}) {
        SCOPED_TRACE(std::string(c.equipped) + " -> " + c.row);
        freshRow();
        // heard belongs to this fixture, so it is cleared by hand for each row; the count of one
        // below depends on it.
        heard.clear();
        TempPreference.set("shop", "PROP_VAROZ_ICE", 1);
        TempPreference.set("equip", "elemental", c.equipped);
        open();
        pressButton(picker->view()->button(std::string("choose_") + c.row));
        ASSERT_EQ(heard.size(), 1u);
        // Nothing was bought, so the data is an empty array and not null.
        EXPECT_EQ(heard[0].data, json::array());
        EXPECT_EQ(queued(), c.queued);
        // The stored value keeps the row's own name, so "NONE" is stored even where the queue was
        // given "".
        EXPECT_EQ(TempPreference.get("equip", "elemental"), c.row);
        // Lets the picker's removal timer run out, so it cannot fire during the next row.
        harness.advance(OlderOrbPicker::kSelfRemoveMs);
    }
}

TEST_F(OlderOrbPickerTest, CloseAfterAPurchaseDeliversItAndTheHostRemovesThePicker) {
    TempPreference.set("info", "gold", 6000);
    open();
    buyFire();
    pressPopUp("ok");
    pressButton(picker->view()->button("btnClose"));
    ASSERT_EQ(phases(), (std::vector<std::string>{"elemental:refresh", "elemental:cancel"}));
    EXPECT_EQ(heard[1].data, json::array({{{"code", "PROP_VAROZ_FIRE"}, {"action", "buy"}}}));
    EXPECT_EQ(queued(), (std::vector<json>{{{"action", "buy"}, {"code", "PROP_VAROZ_FIRE"}}}));
    // Closing removes the picker at once, with no time advanced here, unlike the delayed removal
    // after select.
    EXPECT_TRUE(picker->isRemoved());
    EXPECT_FALSE(host->screen("elemental"));
    // Buying does not put the orb on; leaving without a choice keeps "NONE" worn while the orb
    // stays owned.
    EXPECT_EQ(TempPreference.get("equip", "elemental"), "NONE");
    EXPECT_TRUE(TempPreference.get("shop", "PROP_VAROZ_FIRE"));
    // A new opening starts with an empty list; its late timer of nothing does nothing.
    open();
    EXPECT_TRUE(OlderOrbPicker::pending().empty());
}

TEST_F(OlderOrbPickerTest, ForeignAnswersAndAnswersAfterTheRemovalDoNothing) {
    TempPreference.set("info", "gold", 6000);
    open();
    buyFire();
    // The answer is built by hand to test the filter one field at a time: first a foreign title
    // with the right name, then the right title with a foreign name.
    OlderEvent stray;
    stray.title = "other";
    stray.name = "wakeup";
    stray.status = "ok";
    picker->notifyOlder(stray);
    stray.title = "popup";
    stray.name = "unlock";
    picker->notifyOlder(stray);
    EXPECT_TRUE(OlderOrbPicker::pending().empty());
    // Neither stray answer may close the dialog that is really open.
    EXPECT_TRUE(popUpOpen("wakeup"));
    // Opened anew while the dialog shows: the old picker is gone and its answer lost.
    auto old = picker;
    // Opening the same key again replaces the earlier screen, so picker now points to a new object
    // while old holds the removed one.
    open();
    EXPECT_TRUE(old->isRemoved());
    // The answer is now one that a live picker would accept, so only the removal can be the reason
    // it has no effect.
    stray.name = "wakeup";
    old->notifyOlder(stray);
    EXPECT_TRUE(OlderOrbPicker::pending().empty());
    EXPECT_EQ(TempPreference.get("info", "gold", 0.0), 6000);
    EXPECT_TRUE(heard.empty());
}

// ---- the older item shop ----

// The server's catalogue with the barrier at 75 and the devil's bless without a price.
class OlderShopTest : public OlderTest {
  public:
    std::shared_ptr<OlderShop> shop;
    // The altered catalogue is installed after the base SetUp and before any shop opens. The 75 is
    // odd on purpose of the sale test, where half of it is 37.5, and "free" gives an item whose
    // price is no number.
    void SetUp() override {
        OlderTest::SetUp();
        auto c = play::testing::serverCatalogue();
        c.versions["ITEM_SHOP_BARRIER"]["price"] = 75;
        c.versions["ITEM_SHOP_DEVILBLASS"]["price"] = "free";
        foundation::gamedata::install(c);
        TempPreference.set("info", "gold", 5000);
    }
    void open() { shop = std::dynamic_pointer_cast<OlderShop>(host->open("shop")); }
    double gold() { return TempPreference.get("info", "gold", -1.0); }
    // An empty slot reads as "(unset)", which no item code equals.
    std::string slot(int n) { return TempPreference.get("shop", "slot_" + std::to_string(n), std::string("(unset)")); }
    // Visibility in the order buy, unlock, sell. It is compared with the three constants below,
    // each of which has exactly one button showing.
    std::vector<bool> actions() { return {visible(shop->btn("buy")), visible(shop->btn("unlock")), visible(shop->btn("sell"))}; }
    void release(const std::string& code) { pressButton(shop->btnItem(code)); }
    std::string name() { return textOf(shop->itemName()); }
    std::string description() { return textOf(shop->description()); }
    std::string price() { return textOf(shop->price()); }
    // Takes the expected text from the installed catalogue, so the tests do not repeat its
    // wording. An unknown code gives an empty string.
    static std::string itemText(const std::string& code, bool description) {
        auto item = foundation::itemByCode(code);
        return item ? (description ? *item->description : *item->name) : "";
    }
};

const std::vector<bool> kBuy{true, false, false}, kUnlock{false, true, false}, kSell{false, false, true};

TEST_F(OlderShopTest, BuildsTheSlotsItemsAndGold) {
    open();
    ASSERT_TRUE(shop);
    EXPECT_TRUE(visible(shop->btnSlot("lock")));
    EXPECT_FALSE(visible(shop->btnSlot("second")));
    EXPECT_TRUE(visible(shop->btnSlot("default")));
    const auto& items = foundation::sceneGlobals().ITEM;
    ASSERT_EQ(items.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(items[i].code);
        auto b = shop->btnItem(items[i].code);
        ASSERT_TRUE(visible(b));
        // The first-row button in the same column. The items stand three to a row: for i = 4 this
        // is item 1, which item 4 must lie below, while item 3 must lie to its left.
        auto first = shop->btnItem(items[i % 3].code)->button()->contentBounds();
        auto box = b->button()->contentBounds();
        // The bounds may overlap by up to one unit, which leaves room for rounding.
        if (i >= 3) EXPECT_GT(box.yMin, first.yMax - 1);
        if (i % 3) EXPECT_GT(box.xMin, shop->btnItem(items[i - 1].code)->button()->contentBounds().xMax - 1);
        auto icon = shop->view()->as<platform::Image>("icon_" + items[i].code);
        ASSERT_TRUE(icon);
        // Compares only the part after the last slash. A path without a slash is used whole,
        // because npos + 1 wraps round to 0.
        EXPECT_EQ(icon->file().find(items[i].path.substr(items[i].path.rfind('/') + 1)) != std::string::npos, true);
    }
    EXPECT_EQ(textOf(shop->txtGold()), "5,000");
    EXPECT_GT(shop->txtGold()->contentBounds().xMax, harness.rt().contentWidth() - 30);
    EXPECT_LT(shop->txtGold()->contentBounds().yMax, 40);
    // The selection border already exists but is fully transparent until an item is chosen.
    EXPECT_DOUBLE_EQ(shop->border()->alpha, 0);
    // Before any selection the action that shows is sell, and it changes nothing.
    EXPECT_EQ(actions(), kSell);
    pressButton(shop->btn("sell"));
    EXPECT_TRUE(shop->check().empty());
    EXPECT_EQ(gold(), 5000);
    EXPECT_FALSE(foundation::PopUp().isOpen());
}

TEST_F(OlderShopTest, StoredSlotsAreShown) {
    struct Case {
        json unlocked;
        bool second;
        json slot1;
        bool image1;
    };
    // Only a stored 1 opens the second slot; "0" and "yes" leave it locked. A null or unknown code
    // in slot 1 gives no picture.
    for (const auto& c : std::vector<Case>{{"1", true, "ITEM_SHOP_BARRIER", true},
                                           {"0", false, nullptr, false},
                                           {"yes", false, "BANANA", false}}) {
        SCOPED_TRACE(c.unlocked.dump());
        shop.reset();
        TempPreference.set("shop", "PROP_USER_ITEMSLOT", c.unlocked);
        TempPreference.set("shop", "slot_1", c.slot1);
        TempPreference.set("shop", "slot_2", "ITEM_SHOP_BLOOD50");
        open();
        // Compares two truths, so it checks both ways: the lock is absent when the slot is open
        // and present when it is not.
        EXPECT_EQ(shop->btnSlot("lock") == nullptr, c.second);
        EXPECT_EQ(visible(shop->btnSlot("second")), c.second);
        EXPECT_EQ(shop->slotItem(1) != nullptr, c.image1);
        if (c.second) {
            ASSERT_TRUE(shop->slotItem(2));
            EXPECT_NE(shop->slotItem(2)->file().find("item_hp_potion.png"), std::string::npos);
        }
    }
}

TEST_F(OlderShopTest, AnItemChosenThenBoughtIntoTheFreeSlot) {
    // The potion costs 300, so one purchase leaves 500, which would still pay for a second.
    TempPreference.set("info", "gold", 800);
    open();
    release("ITEM_SHOP_BLOOD50");
    auto item = shop->btnItem("ITEM_SHOP_BLOOD50")->button()->contentBounds();
    EXPECT_DOUBLE_EQ(shop->border()->alpha, 1);
    // The border is placed by its centre, so its position is compared with the middle of the
    // item's bounds.
    EXPECT_NEAR(shop->border()->x, (item.xMin + item.xMax) / 2, 0.5);
    EXPECT_NEAR(shop->border()->y, (item.yMin + item.yMax) / 2, 0.5);
    EXPECT_EQ(actions(), kBuy);
    EXPECT_EQ(name(), itemText("ITEM_SHOP_BLOOD50", false));
    EXPECT_EQ(description(), itemText("ITEM_SHOP_BLOOD50", true));
    EXPECT_EQ(price(), "300");
    EXPECT_EQ(shop->selectItem(), "ITEM_SHOP_BLOOD50");

    pressButton(shop->btn("buy"));
    EXPECT_EQ(gold(), 500);
    EXPECT_EQ(slot(1), "ITEM_SHOP_BLOOD50");
    EXPECT_EQ(shop->check(), json::array({{{"code", "ITEM_SHOP_BLOOD50"}, {"slot", 1}, {"action", "buy"}}}));
    ASSERT_TRUE(shop->slotItem(1));
    EXPECT_NE(shop->slotItem(1)->file().find("item_hp_potion.png"), std::string::npos);
    EXPECT_EQ(textOf(shop->txtGold()), "500");
    // The second slot is locked: no free slot, nothing changes.
    pressButton(shop->btn("buy"));
    // The 500 left would cover another 300, and no gold notice opens, so it is the missing slot
    // that stops this purchase.
    EXPECT_EQ(gold(), 500);
    EXPECT_EQ(shop->check().size(), 1u);
    EXPECT_FALSE(foundation::PopUp().isOpen());
}

TEST_F(OlderShopTest, WithTheSecondSlotOpenOneItemFillsBoth) {
    // Opens the second slot before the shop is built. Two purchases at 300 from 1,000 gold then
    // leave 400, filling slot 1 first and slot 2 second.
    TempPreference.set("shop", "PROP_USER_ITEMSLOT", 1);
    TempPreference.set("info", "gold", 1000);
    open();
    release("ITEM_SHOP_BLOOD50");
    pressButton(shop->btn("buy"));
    pressButton(shop->btn("buy"));
    EXPECT_EQ(slot(1), "ITEM_SHOP_BLOOD50");
    EXPECT_EQ(slot(2), "ITEM_SHOP_BLOOD50");
    EXPECT_EQ(gold(), 400);
    EXPECT_TRUE(shop->slotItem(2));
    EXPECT_EQ(shop->check()[1], (json{{"code", "ITEM_SHOP_BLOOD50"}, {"slot", 2}, {"action", "buy"}}));
}

TEST_F(OlderShopTest, WhatCannotBePaidIsNotBought) {
    // Short of gold: the notice without a message.
    TempPreference.set("info", "gold", 299);
    open();
    release("ITEM_SHOP_BLOOD50");
    pressButton(shop->btn("buy"));
    ASSERT_TRUE(popUpOpen("nogold"));
    EXPECT_FALSE(foundation::PopUp().text("msg"));
    pressPopUp("ok");
    EXPECT_FALSE(foundation::PopUp().isOpen());
    // An item whose price is no number cannot be bought; a stored gold that is no number is 0.
    TempPreference.set("info", "gold", 5000);
    release("ITEM_SHOP_DEVILBLASS");
    // An item without a numeric price gets no price text at all, as opposed to an empty one.
    EXPECT_FALSE(shop->price());
    pressButton(shop->btn("buy"));
    // Buying it does nothing, not even the gold notice, although 5,000 gold is at hand.
    EXPECT_FALSE(foundation::PopUp().isOpen());
    TempPreference.set("info", "gold", "rich");
    release("ITEM_SHOP_BARRIER");
    pressButton(shop->btn("buy"));
    EXPECT_TRUE(popUpOpen("nogold"));
    pressPopUp("ok");
    EXPECT_TRUE(shop->check().empty());
    EXPECT_EQ(slot(1), "(unset)");
}

TEST_F(OlderShopTest, ASaleGivesHalfThePriceBackUnrounded) {
    TempPreference.set("shop", "slot_1", "ITEM_SHOP_BARRIER");
    open();
    pressButton(shop->btnSlot("default"));
    EXPECT_EQ(actions(), kSell);
    // For a slot the selection is the slot's own name, not the code of the item inside; the texts
    // still describe that item.
    EXPECT_EQ(shop->selectItem(), "default");
    EXPECT_EQ(name(), itemText("ITEM_SHOP_BARRIER", false));
    EXPECT_EQ(description(), itemText("ITEM_SHOP_BARRIER", true));
    EXPECT_EQ(price(), "37.5");
    pressButton(shop->btn("sell"));
    // Half of 75 is 37.5, credited as it is: 5,000 becomes 5,037.5, and the gold text keeps the
    // fraction too.
    EXPECT_EQ(gold(), 5037.5);
    EXPECT_EQ(textOf(shop->txtGold()), "5,037.5");
    EXPECT_EQ(slot(1), "(unset)");
    EXPECT_FALSE(shop->slotItem(1));
    EXPECT_EQ(shop->check(), json::array({{{"code", "ITEM_SHOP_BARRIER"}, {"slot", 1}, {"action", "sell"}}}));
    // The texts stay in place but empty; a missing text would read "(none)".
    EXPECT_EQ(name(), "");
    EXPECT_EQ(description(), "");
    EXPECT_EQ(price(), "");
    // Selling the empty slot again changes nothing.
    pressButton(shop->btn("sell"));
    EXPECT_EQ(shop->check().size(), 1u);
    EXPECT_EQ(gold(), 5037.5);
}

TEST_F(OlderShopTest, OddSlotsSellAsTheyCan) {
    // An unpriced item: the slot empties and the sale is queued, crediting nothing here.
    TempPreference.set("shop", "slot_1", "ITEM_SHOP_DEVILBLASS");
    // A code that is none of the six: no image, and its sale only empties the texts.
    TempPreference.set("shop", "PROP_USER_ITEMSLOT", 1);
    TempPreference.set("shop", "slot_2", "BANANA");
    open();
    pressButton(shop->btnSlot("default"));
    pressButton(shop->btn("sell"));
    EXPECT_EQ(slot(1), "(unset)");
    // Without a numeric price there is nothing to halve, so the gold stays at 5,000 while the sale
    // is still recorded.
    EXPECT_EQ(gold(), 5000);
    EXPECT_EQ(shop->check(), json::array({{{"code", "ITEM_SHOP_DEVILBLASS"}, {"slot", 1}, {"action", "sell"}}}));
    EXPECT_FALSE(shop->slotItem(2));
    pressButton(shop->btnSlot("second"));
    pressButton(shop->btn("sell"));
    // The unknown code stays stored in its slot, and the list keeps only the sale from slot 1.
    EXPECT_EQ(slot(2), "BANANA");
    EXPECT_EQ(shop->check().size(), 1u);
}

TEST_F(OlderShopTest, UnlockingTheSecondSlot) {
    struct Case {
        double gold;
        bool unlocked;
    };
    // The price is 3,000: the rows take an amount above it, the exact amount, which leaves 0, and
    // one below, which is refused.
    for (const auto& c : std::vector<Case>{{5000, true}, {3000, true}, {2999, false}}) {
        SCOPED_TRACE(c.gold);
        host->closeAll();
        foundation::PopUp().remove();
        // Undoes the unlock of the row before; otherwise the next shop would open without a lock
        // to press.
        TempPreference.set("shop", "PROP_USER_ITEMSLOT", nullptr);
        TempPreference.set("info", "gold", c.gold);
        open();
        pressButton(shop->btnSlot("lock"));
        EXPECT_EQ(actions(), kUnlock);
        EXPECT_EQ(price(), "3,000");
        EXPECT_EQ(name(), itemText("PROP_USER_ITEMSLOT", false));
        pressButton(shop->btn("unlock"));
        ASSERT_TRUE(popUpOpen("unlock"));
        EXPECT_EQ(popUpText(), itemText("PROP_USER_ITEMSLOT", true));
        pressPopUp("unlock");
        if (c.unlocked) {
            EXPECT_FALSE(foundation::PopUp().isOpen());
            EXPECT_EQ(gold(), c.gold - 3000);
            EXPECT_EQ(TempPreference.get("shop", "PROP_USER_ITEMSLOT", 0.0), 1);
            // The unlock is recorded as a plain purchase and carries no slot number, unlike the
            // items.
            EXPECT_EQ(shop->check(), json::array({{{"code", "PROP_USER_ITEMSLOT"}, {"action", "buy"}}}));
            EXPECT_TRUE(visible(shop->btnSlot("second")));
            EXPECT_FALSE(shop->btnSlot("lock"));
            // The unlocked shop falls back to its state before any selection: sell shows and the
            // texts are empty.
            EXPECT_EQ(actions(), kSell);
            EXPECT_EQ(name(), "");
            EXPECT_EQ(textOf(shop->txtGold()), foundation::comma_value(c.gold - 3000));
        } else {
            // The refusal comes only after the player confirms, when the notice takes the place of
            // the unlock dialog.
            ASSERT_TRUE(popUpOpen("nogold"));
            EXPECT_EQ(popUpText(), foundation::lc("error_no_gold"));
            pressPopUp("ok");
            EXPECT_FALSE(foundation::PopUp().isOpen());
            EXPECT_EQ(gold(), c.gold);
            EXPECT_TRUE(shop->check().empty());
            EXPECT_TRUE(shop->btnSlot("lock"));
            EXPECT_FALSE(visible(shop->btnSlot("second")));
        }
    }
}

TEST_F(OlderShopTest, UnlockAnswersWithoutAPriceOrAfterTheUnlockOnlyClose) {
    // Every code now answers with a name but no price, so the unlock answer reaches the shop
    // without one.
    foundation::setPopUpCatalogue([](const std::string&) { return json{{"name", "Slot"}}; });
    open();
    pressButton(shop->btnSlot("lock"));
    pressButton(shop->btn("unlock"));
    pressPopUp("unlock");
    EXPECT_FALSE(foundation::PopUp().isOpen());
    EXPECT_TRUE(shop->btnSlot("lock"));
    EXPECT_TRUE(shop->check().empty());
    // The X answers "cancel".
    pressButton(shop->btn("unlock"));
    pressPopUp("cancel");
    EXPECT_FALSE(foundation::PopUp().isOpen());
    foundation::setPopUpCatalogue(nullptr);
    // A second unlock answer once the lock is gone.
    pressButton(shop->btn("unlock"));
    OlderEvent again;
    again.title = "popup";
    again.name = "unlock";
    again.status = "unlock";
    again.price = json(3000);
    // The first answer takes 3,000 from 5,000 and leaves 2,000. The second finds no lock and
    // neither charges nor records anything.
    shop->notifyOlder(again);
    shop->notifyOlder(again);
    EXPECT_EQ(gold(), 2000);
    EXPECT_EQ(shop->check().size(), 1u);
    // Answers of another shape or kind are ignored.
    again.title = "shop";
    shop->notifyOlder(again);
    again.title = "popup";
    again.name = "wakeup";
    shop->notifyOlder(again);
    EXPECT_EQ(shop->check().size(), 1u);
}

TEST_F(OlderShopTest, BackHandsTheChecksToTheManagerInOrder) {
    TempPreference.set("info", "gold", 5000);
    open();
    pressButton(shop->btnSlot("lock"));
    pressButton(shop->btn("unlock"));
    pressPopUp("unlock");
    release("ITEM_SHOP_BLOOD50");
    pressButton(shop->btn("buy"));
    pressButton(shop->btn("buy"));
    pressButton(shop->btnSlot("default"));
    pressButton(shop->btn("sell"));
    // Counted while the shop is open, so the count must be lower after back.
    const auto before = stageSize();
    // One unlock, two purchases and one sale. Starting from 5,000, the 3,000 and twice 300 are
    // covered, so no step is refused.
    ASSERT_EQ(shop->check().size(), 4u);
    pressButton(shop->btn("back"));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].name, "shop");
    EXPECT_EQ(heard[0].phase, "back");
    // The queue follows the order of the player's actions. The sale from slot 1 must come after
    // the purchase into it, or it would sell an item not yet bought.
    EXPECT_EQ(queued(), (std::vector<json>{{{"action", "buy"}, {"code", "PROP_USER_ITEMSLOT"}},
                                           {{"action", "buy"}, {"code", "ITEM_SHOP_BLOOD50"}, {"slot", 1}},
                                           {{"action", "buy"}, {"code", "ITEM_SHOP_BLOOD50"}, {"slot", 2}},
                                           {{"action", "sell"}, {"code", "ITEM_SHOP_BLOOD50"}, {"slot", 1}}}));
    EXPECT_TRUE(shop->isRemoved());
    EXPECT_FALSE(host->screen("shop"));
    EXPECT_LT(stageSize(), before);
}

// ---- the developer road ----

class DevScreenTest : public OlderTest {
  public:
    void SetUp() override {
        OlderTest::SetUp();
        // The screens the lobby can show in these tests; the home screen among them is later used
        // to check the stacking order.
        screens.add({"home", "status", "gamble", "message", "achievement", "option", "start"});
    }
    void TearDown() override {
        // The menu bar is the module's own and would outlive this runtime.
        if (auto bar = lobby::mainscene::current()) bar->remove();
        OlderTest::TearDown();
    }
    std::vector<std::string> warnings;
    // Builds settings from two values. Any complaint made while reading them goes to warnings, so
    // a test can count them.
    platform::Settings settings(const std::string& environment, const std::string& screen) {
        return platform::Settings::fromMap({{"environment", environment}, {"dev_screen", screen}},
                                           [this](const std::string& w) { warnings.push_back(w); });
    }
    // Reports the finished login and then moves the virtual clock, since what follows the login
    // needs time to pass.
    void signIn() {
        report("login", "complete");
        harness.advance(100);
    }
};

TEST_F(DevScreenTest, TheSettingOpensItsScreenOnceOverTheLobby) {
    struct Case {
        const char* environment;
        const char* screen;
        bool opens;
    };
    for (const auto& c : std::vector<Case>{{"simulator", "shop", true},
                                           {"simulator", "help", true},
                                           {"simulator", "elemental", true},
                                           {"device", "shop", false},
                                           {"simulator", "banana", false},
                                           {"simulator", "", false}}) {
        SCOPED_TRACE(std::string(c.environment) + " " + c.screen);
        freshRow();
        warnings.clear();
        equipment::installDevScreen(settings(c.environment, c.screen));
        // Only an unknown screen name is worth a warning. An empty name, or a known one outside
        // the simulator, quietly opens nothing.
        EXPECT_EQ(warnings.size(), std::string(c.screen) == "banana" ? 1u : 0u);
        harness.advance(100);
        EXPECT_FALSE(equipment::devScreenHost());  // not before the sign-in
        signIn();
        auto host = equipment::devScreenHost();
        ASSERT_EQ(host != nullptr, c.opens);
        if (!c.opens) continue;
        auto screen = host->screen(c.screen);
        ASSERT_TRUE(screen);
        auto& stage = harness.rt().stage();
        // The screen's group comes later among the stage's children than the home screen's, which
        // puts it on top.
        EXPECT_GT(stage.indexOf(*screen->viewGroup()), stage.indexOf(*screens.last("home")->group));
        // Once: a second menu bar opens nothing more.
        report("login", "complete");
        harness.advance(100);
        // Both comparisons are by pointer, so a screen closed and built anew would not pass as the
        // same one.
        EXPECT_EQ(equipment::devScreenHost(), host);
        EXPECT_EQ(host->screen(c.screen), screen);
    }
}

TEST_F(DevScreenTest, TheShopWaitsForTheBattleAndBackLeavesTheLobbyWorking) {
    equipment::installDevScreen(settings("simulator", "shop"));
    // A flag shared by the whole program, so it must be set back to false before the test ends. It
    // is set before the sign-in so that the first attempt to open already meets it.
    play::battleground::IS_RUNNING = true;
    signIn();
    EXPECT_FALSE(equipment::devScreenHost());
    play::battleground::IS_RUNNING = false;
    // No new event is sent here: the waiting opening looks at the flag again by itself, within
    // these 50 ms.
    harness.advance(50);
    auto host = equipment::devScreenHost();
    ASSERT_TRUE(host);
    auto shop = std::dynamic_pointer_cast<OlderShop>(host->screen("shop"));
    ASSERT_TRUE(shop);
    pressButton(shop->btn("back"));
    EXPECT_TRUE(shop->isRemoved());
    EXPECT_FALSE(host->screen("shop"));
    // The menu bar's tabs still answer.
    foundation::NotifyEvent e;
    e.name = "mainscene";
    e.phase = "option";
    // A tab change names the tab being left as well as the one being opened.
    e.set("before", std::string("home"));
    manager()->notify(e);
    EXPECT_TRUE(manager()->tap().count("option"));
}

}  // namespace
}  // namespace equiptest
