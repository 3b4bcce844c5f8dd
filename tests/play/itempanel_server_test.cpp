// The start screen's item panel: slots, shop, info box and level bar, with the server's
// catalogue prices and a signed-in player's gold.
#include <gtest/gtest.h>

#include "foundation/addedformat.h"
#include "foundation/addedlocalization.h"
#include "foundation/datamanager.h"
#include "play/start_fixture.h"

namespace play::testing {
namespace {

// The server's price; the tests below derive the sale value of 150 and the balance of 2,700 from
// it.
constexpr const char* kPotion = "ITEM_SHOP_BLOOD50";  // 300 gold

// The helpers look into the screen's own button maps, so they work only once open() has built the
// screen. Preferences have to be written before open(), because several tests check what the
// screen makes of stored values.
class ItemPanel : public StartFixture {
  public:
    // The base fixture runs first, so the 3000 gold is written on top of the state it prepares. A
    // test that needs another balance overwrites it before open().
    void SetUp() override {
        StartFixture::SetUp();
        TempPreference.set("info", "gold", "3000");
    }
    // at() throws for an unknown name, so a missing button fails the test at once instead of
    // handing a null pointer to press() or visible().
    std::shared_ptr<foundation::CustomButton> ui(const std::string& name) {
        return screen->item.btnUi.at(name);
    }
    std::shared_ptr<foundation::CustomButton> grid(const std::string& code) {
        return screen->item.btnItem.at(code);
    }
    // Unlike ui() and grid(), a missing name gives null here. Unlocking takes "lock" out of the
    // map, and the tests check for exactly that.
    std::shared_ptr<foundation::CustomButton> slot(const std::string& name) {
        auto it = screen->item.btnSlot.find(name);
        return it == screen->item.btnSlot.end() ? nullptr : it->second;
    }
    // The tests store gold as text; the numeric default makes this read a number, with 0 when
    // nothing is stored.
    double gold() const { return TempPreference.get("info", "gold", 0.0); }
    // Comparing the whole JSON also catches a surplus or absent field, such as a "slot" on an
    // unlock entry, which has none.
    static json entryJson(const foundation::network::TradeEntry& e) {
        return foundation::network::toJson(e);
    }
};

TEST_F(ItemPanel, OpensWithTheFirstSlotSelected) {
    TempPreference.set("shop", "slot_1", kPotion);
    open();
    // "default" is the selection key of the first slot, as "lock" is that of the locked one.
    EXPECT_EQ(screen->selectItem, "default");
    EXPECT_TRUE(visible(ui("sell")));
    EXPECT_FALSE(visible(ui("buy")));
    EXPECT_TRUE(screen->border->isVisible);
    // Half the price, the price it sells for.
    EXPECT_EQ(screen->itemName->text(), "Health potion");
    EXPECT_EQ(screen->price->text(), "150");
    EXPECT_TRUE(screen->defaultSlotItem);
    // Without a stored PROP_USER_ITEMSLOT the lock stands in for the second slot, so just one of
    // the two shows.
    EXPECT_TRUE(visible(slot("lock")));
    EXPECT_FALSE(visible(slot("second")));
    EXPECT_EQ(screen->txtLevel->text(), "Lv.1");
}

TEST_F(ItemPanel, GridTapSelectsTheItem) {
    open();
    press(grid(kPotion));
    EXPECT_EQ(screen->selectItem, kPotion);
    // The border marks the selection, so it has to move to the tapped button's own position.
    EXPECT_EQ(screen->border->x, grid(kPotion)->params().x);
    EXPECT_EQ(screen->border->y, grid(kPotion)->params().y);
    EXPECT_TRUE(visible(ui("buy")));
    EXPECT_FALSE(visible(ui("sell")));
    EXPECT_FALSE(visible(ui("unlock")));
    EXPECT_EQ(screen->itemName->text(), "Health potion");
    EXPECT_EQ(screen->description->text(), "Restores health.");
    EXPECT_EQ(screen->price->text(), "300");
}

TEST_F(ItemPanel, BuyFillsTheFirstFreeUsableSlot) {
    open();
    press(grid(kPotion));
    press(ui("buy"));
    EXPECT_EQ(TempPreference.get("shop", "slot_1", std::string()), kPotion);
    // 3000 - 300 = 2700. The stored gold and the label are checked apart, since one could change
    // without the other.
    EXPECT_EQ(gold(), 2700);
    EXPECT_EQ(screen->txtGold->text(), "2,700");
    EXPECT_TRUE(screen->defaultSlotItem);
    // A trade adds one entry to check; the size is asserted first because the next line indexes
    // it.
    ASSERT_EQ(screen->check.size(), 1u);
    EXPECT_EQ(entryJson(screen->check[0]),
              json::parse(R"({"action":"buy","code":"ITEM_SHOP_BLOOD50","slot":1})"));
    // The second slot is locked: the next buy takes nothing.
    press(ui("buy"));
    // 2700 gold would pay for another potion, so only the lack of a usable slot can stop this
    // purchase.
    EXPECT_EQ(gold(), 2700);
    EXPECT_EQ(screen->check.size(), 1u);
    EXPECT_EQ(TempPreference.get("shop", "slot_2", std::string()), "");
}

TEST_F(ItemPanel, UnlockThenBuyIntoTheSecondSlot) {
    // 5000 covers the 3000 for the unlock and leaves 2000, enough for the potion bought
    // afterwards.
    TempPreference.set("info", "gold", "5000");
    // With the first slot taken, the potion bought later has nowhere to go but the second one.
    TempPreference.set("shop", "slot_1", "ITEM_SHOP_BARRIER");
    open();
    press(slot("lock"));
    EXPECT_TRUE(visible(ui("unlock")));
    EXPECT_EQ(screen->price->text(), "3,000");
    // This press only opens the dialog. The gold is taken and the slot opened by the dialog's own
    // unlock button.
    press(ui("unlock"));
    ASSERT_TRUE(foundation::PopUp().isOpen());
    EXPECT_EQ(foundation::PopUp().kind(), "unlock");
    pressDialog("unlock");
    EXPECT_FALSE(foundation::PopUp().isOpen());
    ASSERT_EQ(screen->check.size(), 1u);
    EXPECT_EQ(entryJson(screen->check[0]),
              json::parse(R"({"action":"buy","code":"PROP_USER_ITEMSLOT"})"));
    EXPECT_EQ(gold(), 2000);
    EXPECT_TRUE(visible(slot("second")));
    // The lock button is gone from the map, not just hidden, so slot() gives null.
    EXPECT_FALSE(slot("lock"));
    EXPECT_EQ(TempPreference.get("shop", "PROP_USER_ITEMSLOT", std::string()), "1");
    EXPECT_EQ(screen->selectItem, "lock");
    EXPECT_TRUE(visible(ui("sell")));
    // "lock" stays selected, so this sells nothing.
    press(ui("sell"));
    EXPECT_EQ(screen->check.size(), 1u);

    // Tapping a grid item moves the selection off "lock"; without it there would be no item to
    // buy.
    press(grid(kPotion));
    press(ui("buy"));
    EXPECT_EQ(TempPreference.get("shop", "slot_2", std::string()), kPotion);
    EXPECT_TRUE(screen->secondSlotItem);
    EXPECT_EQ(screen->check.size(), 2u);
    // The unlock entry stays at index 0, so the purchase is the second entry, and it names slot 2.
    EXPECT_EQ(screen->check[1].slot, 2);
}

TEST_F(ItemPanel, SellTheFirstSlot) {
    TempPreference.set("shop", "slot_1", kPotion);
    // A fraction shows that neither the sum nor the label rounds: 1000.25 + 150 = 1150.25.
    TempPreference.set("info", "gold", "1000.25");
    open();
    EXPECT_EQ(screen->txtGold->text(), "1,000.25");
    press(ui("sell"));
    EXPECT_FALSE(screen->defaultSlotItem);
    // Read without a default, to show that the sale leaves nothing stored under the key.
    EXPECT_FALSE(TempPreference.get("shop", "slot_1"));
    EXPECT_EQ(gold(), 1150.25);
    EXPECT_EQ(screen->txtGold->text(), "1,150.25");
    ASSERT_EQ(screen->check.size(), 1u);
    EXPECT_EQ(entryJson(screen->check[0]),
              json::parse(R"({"action":"sell","code":"ITEM_SHOP_BLOOD50","slot":1})"));
    EXPECT_EQ(screen->itemName->text(), "");
    // Nothing left to sell.
    press(ui("sell"));
    EXPECT_EQ(screen->check.size(), 1u);
}

TEST_F(ItemPanel, StoredCodeOutsideTheTableShowsNothingAndCannotBeSold) {
    // This code is no shop item, so the slot counts as empty although the preference holds a
    // value.
    TempPreference.set("shop", "slot_1", "PROP_VAROZ_FIRE");
    // A value that is no number does not count as unlocked, so the lock still shows.
    TempPreference.set("shop", "PROP_USER_ITEMSLOT", "abc");
    open();
    EXPECT_FALSE(screen->defaultSlotItem);
    EXPECT_TRUE(visible(slot("lock")));
    press(ui("sell"));
    EXPECT_TRUE(screen->check.empty());
    // The refused sale leaves the stored code as it was instead of clearing it.
    EXPECT_EQ(TempPreference.get("shop", "slot_1", std::string()), "PROP_VAROZ_FIRE");
}

TEST_F(ItemPanel, TooLittleGold) {
    // 100 is less than the potion's 300, so the purchase must end in the dialog with gold, slot
    // and trade list unchanged.
    TempPreference.set("info", "gold", "100");
    open();
    press(grid(kPotion));
    press(ui("buy"));
    ASSERT_TRUE(foundation::PopUp().isOpen());
    EXPECT_EQ(foundation::PopUp().kind(), "nogold");
    EXPECT_EQ(gold(), 100);
    EXPECT_TRUE(screen->check.empty());
    EXPECT_FALSE(screen->defaultSlotItem);
    EXPECT_EQ(TempPreference.get("shop", "slot_1", std::string()), "");
    pressDialog("ok");
    EXPECT_FALSE(foundation::PopUp().isOpen());
}

// In these rows a level costs 200 times its number. An unset level counts as 1, so confirming
// takes 200 from 3000 and then shows 400 for level 2. A level of 25 is shown as 20, but the stored
// value stays 25.
TEST_F(ItemPanel, LevelUp) {
    struct Case {
        const char* what;
        const char* level;  // null: unset
        const char* answer;  // the dialog's button; null: no dialog expected
        const char* levelAfter;
        double goldAfter;
        std::size_t entries;
        const char* shownLevel;
        const char* shownPrice;
    };
    const Case cases[] = {
        {"confirmed", nullptr, "ok", "2", 2800, 1, "Lv.2", "400"},
        {"cancelled", "3", "cancel", "3", 3000, 0, "Lv.3", "600"},
        {"at the top", "20", nullptr, "20", 3000, 0, "Lv.20", "MAX LEVEL"},
        {"past the top", "25", nullptr, "25", 3000, 0, "Lv.20", "MAX LEVEL"},
        {"no number", "abc", "ok", "2", 2800, 1, "Lv.2", "400"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The screen of the case before has to go first, or its buttons would lie under the new
        // ones.
        if (screen) screen->remove();
        // A new manager starts with no gold checks or reports; the cases without a dialog expect a
        // count of 0 after earlier cases have asked for gold.
        manager = std::make_shared<TestManager>();
        TempPreference.set("info", "gold", "3000");
        TempPreference.set("shop", "PROP_VAROZ_LV", c.level ? json(c.level) : json());
        open();
        press(ui("level_up"));
        if (c.answer) {
            ASSERT_TRUE(foundation::PopUp().isOpen());
            EXPECT_EQ(foundation::PopUp().kind(), "default2");
            // Read while the dialog is open, because confirming raises the level and with it the
            // price.
            const auto level = foundation::DataManager::getLevel();
            EXPECT_EQ(manager->lastGold.msg,
                      foundation::lc("popup_level_up_confirm",
                                     {{"price", foundation::comma_value(level.price.get<double>())}}));
            // Levelling up leaves confirm unset, while buying an item passes false.
            EXPECT_FALSE(manager->lastGold.confirm.has_value());
            pressDialog(c.answer);
        } else {
            EXPECT_FALSE(foundation::PopUp().isOpen());
            EXPECT_EQ(manager->goldChecks, 0);
        }
        EXPECT_EQ(TempPreference.get("shop", "PROP_VAROZ_LV", std::string()), c.levelAfter);
        EXPECT_EQ(gold(), c.goldAfter);
        // This has to stop the test on a mismatch, because the next check indexes the first entry.
        ASSERT_EQ(screen->check.size(), c.entries);
        if (c.entries)
            EXPECT_EQ(entryJson(screen->check[0]),
                      json::parse(R"({"action":"buy","code":"PROP_VAROZ_LV"})"));
        EXPECT_EQ(manager->reports, c.entries ? std::vector<std::string>{"status refresh"}
                                              : std::vector<std::string>{});
        EXPECT_EQ(screen->txtLevel->text(), c.shownLevel);
        EXPECT_EQ(screen->levelPrice->text(), c.shownPrice);
    }
}

TEST_F(ItemPanel, WhatTheCatalogueLacksIsNeverSoldForNothing) {
    auto catalogue = serverCatalogue();
    // Each code goes from both maps, so no lookup can still find a price in the other.
    for (const char* code : {"ITEM_SHOP_SBULLET", "PROP_USER_ITEMSLOT"}) {
        catalogue.versions.erase(code);
        catalogue.items.erase(code);
    }
    foundation::gamedata::install(catalogue);
    open();
    press(grid("ITEM_SHOP_SBULLET"));
    EXPECT_EQ(screen->itemName->text(), "");
    EXPECT_EQ(screen->price->text(), "");
    press(ui("buy"));
    // The purchase stops before the manager is even asked for gold, although 3000 is there to
    // spend.
    EXPECT_EQ(manager->goldChecks, 0);
    EXPECT_TRUE(screen->check.empty());
    EXPECT_EQ(gold(), 3000);

    // The unlock dialog shows no price, and its unlock takes nothing.
    press(slot("lock"));
    press(ui("unlock"));
    ASSERT_EQ(foundation::PopUp().kind(), "unlock");
    EXPECT_FALSE(foundation::PopUp().text("price"));
    pressDialog("unlock");
    EXPECT_TRUE(screen->check.empty());
    EXPECT_TRUE(slot("lock"));
    EXPECT_EQ(gold(), 3000);
}

TEST_F(ItemPanel, BuyAndUnlockAskForGoldWithoutADialog) {
    open();
    press(grid(kPotion));
    press(ui("buy"));
    // The optional has to hold a value before it is read; false in it is what asks for the gold
    // without a dialog.
    ASSERT_TRUE(manager->lastGold.confirm.has_value());
    EXPECT_FALSE(*manager->lastGold.confirm);
    EXPECT_EQ(manager->lastGold.price, 300);
}

TEST_F(ItemPanel, TouchesBetweenButtonsReachNothingBelow) {
    int below = 0;
    // Created before open(), so the screen lies on top of it, and large enough to lie under both
    // points touched below.
    auto under = platform::newRect(0, 0, 480, 320);
    under->addTouchListener([&](const platform::TouchEvent&) {
        ++below;
        return true;
    });
    under->addTapListener([&](const platform::TapEvent&) {
        ++below;
        return true;
    });
    open();
    // Touch and tap are separate events with a listener each, so each is tried at its own point
    // outside the buttons.
    docs.harness.press(5, 315);
    docs.harness.tap(290, 20);
    settle(6);
    EXPECT_EQ(below, 0);
    EXPECT_EQ(screen->selectItem, "default");
    // The listeners hold a reference to the local counter, so the rectangle must not outlive this
    // test.
    under->removeSelf();
}

}  // namespace
}  // namespace play::testing
