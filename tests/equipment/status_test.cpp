// The status tab, its equip panel, the class picker, the ability and elemental picker and the
// gamble tab on the null backends, with the real scene manager's checks and routing.
#include "equipment/characterclass.h"
#include "equipment/equip.h"
#include "equipment/gamble.h"
#include "equipment/special.h"
#include "equipment/status.h"
#include "equipfixture.h"
#include "foundation/addedformat.h"
#include "foundation/datamanager.h"
#include "foundation/defaultdata.h"

namespace equiptest {
namespace {

using equipment::ClassPicker;
using equipment::EquipPanel;
using equipment::GambleTab;
using equipment::SpecialPicker;
using equipment::StatusTab;

// Holds the tab a test opened itself and removes it before the base fixture is torn down. A tab
// opened through the manager is not held here.
class StatusTabTest : public EquipTest {
  public:
    std::shared_ptr<StatusTab> tab;
    void TearDown() override {
        if (tab) tab->remove();
        EquipTest::TearDown();
    }
    void open() {
        if (tab) tab->remove();
        tab = StatusTab::init(delegate());
    }
    // Reads from the equip panel inside the tab, because the level, damage and price texts belong
    // to the panel's view.
    std::string text(const char* name) {
        auto t = tab->panel()->view()->as<platform::Text>(name);
        return t ? t->text() : "(none)";
    }
    // Only presses the button. Nothing is charged until the test answers the confirmation with
    // pressPopUp("ok").
    void levelUp() { pressButton(tab->panel()->levelUpButton()); }
};

// One purchase from start to end: the price is shown, confirmed, taken from the gold, the level
// stored, the texts redrawn, and the same entry both reported and queued.
TEST_F(StatusTabTest, LevelUpAsksChargesAndQueues) {
    TempPreference.set("shop", "PROP_VAROZ_LV", 5);
    TempPreference.set("info", "gold", 1000);
    open();
    EXPECT_EQ(text("textCharLevelUp"), "1,000");
    levelUp();
    ASSERT_TRUE(popUpOpen("default2"));
    EXPECT_EQ(popUpText(), foundation::lc("popup_level_up_confirm", {{"price", "1,000"}}));
    // Drops whatever was reported before the answer, so the count below covers the purchase alone.
    spy->reports.clear();
    pressPopUp("ok");
    EXPECT_EQ(TempPreference.get("shop", "PROP_VAROZ_LV", 0.0), 6);
    // The price at level 5 is 1,000 and the gold was 1,000: having exactly the price is enough,
    // and 0 remains. The fallback of -1 would show a missing value.
    EXPECT_EQ(TempPreference.get("info", "gold", -1.0), 0);
    EXPECT_EQ(text("txtLevel"), "Lv.6");
    // The price shown is the one for the next step, so it moves from 1,000 to 2,200 as soon as
    // level 6 is stored.
    EXPECT_EQ(text("textCharLevelUp"), "2,200");
    EXPECT_EQ(text("txtDamage"), foundation::lc("app_damage") + " : " +
                                     foundation::numberText(foundation::DataManager::getDamage().total));
    ASSERT_EQ(spy->reports.size(), 1u);
    EXPECT_EQ(spy->reports[0].name, "status");
    EXPECT_EQ(spy->reports[0].phase, "refresh");
    EXPECT_EQ(spy->reports[0].target, nullptr);
    EXPECT_EQ(spy->reports[0].data, json({{"action", "buy"}, {"code", "PROP_VAROZ_LV"}}));
    EXPECT_EQ(queued(), std::vector<json>({{{"action", "buy"}, {"code", "PROP_VAROZ_LV"}}}));
}

// Gold is checked after the confirmation, so 999 against a price of 1,000 still opens the dialog
// and is refused on "ok". At level 20 or above the button opens no dialog at all, however much
// gold there is.
TEST_F(StatusTabTest, LevelUpRefusalsChangeNothing) {
    struct Case {
        const char* what;
        json level;
        double gold;
        const char* answer;  // the confirmation's button, or "" when none may open
        const char* notice;  // the dialog left open after the answer
    };
    for (const auto& c : std::vector<Case>{{"one gold short", 5, 999, "ok", "nogold"},
                                           {"cancelled", 5, 5000, "cancel", ""},
                                           {"at the top", 20, 1e9, "", ""},
                                           {"stored above the top", "25", 1e9, "", ""}}) {
        SCOPED_TRACE(c.what);
        freshRow();
        // All rows share one fixture, so the spy's list is emptied here and a dialog left open is
        // removed at the end of the row.
        spy->reports.clear();
        TempPreference.set("shop", "PROP_VAROZ_LV", c.level);
        TempPreference.set("info", "gold", c.gold);
        open();
        levelUp();
        // The first character of an empty string is the terminating zero, so this is false for "".
        if (*c.answer) {
            ASSERT_TRUE(popUpOpen("default2"));
            pressPopUp(c.answer);
        } else {
            EXPECT_FALSE(foundation::PopUp().isOpen());
        }
        if (*c.notice) {
            EXPECT_TRUE(popUpOpen(c.notice));
            EXPECT_EQ(popUpText(), foundation::lc("error_no_gold"));
        } else {
            EXPECT_FALSE(foundation::PopUp().isOpen());
        }
        // get without a default gives the stored text. The number 5 reads back as "5", which
        // dump() matches; for the string "25" dump() would add quotes, so the plain string is
        // compared.
        EXPECT_EQ(TempPreference.get("shop", "PROP_VAROZ_LV"), c.level.is_string() ? c.level.get<std::string>()
                                                                                  : c.level.dump());
        EXPECT_EQ(TempPreference.get("info", "gold", -1.0), c.gold);
        EXPECT_TRUE(spy->reports.empty());
        EXPECT_TRUE(queued().empty());
        foundation::PopUp().remove();
    }
}

// The last step up is still sold. After it the price text becomes "MAX LEVEL", a further press
// opens no dialog, and the queue stays at one entry.
TEST_F(StatusTabTest, LevelNineteenToTwentyThenSilent) {
    TempPreference.set("shop", "PROP_VAROZ_LV", 19);
    TempPreference.set("info", "gold", 1e6);
    open();
    levelUp();
    pressPopUp("ok");
    EXPECT_EQ(TempPreference.get("shop", "PROP_VAROZ_LV", 0.0), 20);
    EXPECT_EQ(text("textCharLevelUp"), "MAX LEVEL");
    EXPECT_EQ(text("txtLevel"), "Lv.20");
    levelUp();
    EXPECT_FALSE(foundation::PopUp().isOpen());
    EXPECT_EQ(queued().size(), 1u);
}

TEST_F(StatusTabTest, TwoLevelUpsQueueTwoEntries) {
    TempPreference.set("shop", "PROP_VAROZ_LV", 1);
    // 600 covers the steps from 1 to 2 and from 2 to 3 exactly, so the gold must end at 0.
    TempPreference.set("info", "gold", 600);
    open();
    for (int i = 0; i < 2; ++i) {
        levelUp();
        pressPopUp("ok");
    }
    EXPECT_EQ(TempPreference.get("shop", "PROP_VAROZ_LV", 0.0), 3);
    EXPECT_EQ(TempPreference.get("info", "gold", -1.0), 0);
    const json entry = {{"action", "buy"}, {"code", "PROP_VAROZ_LV"}};
    // Two equal purchases stay two entries; merging them would lose a level.
    EXPECT_EQ(queued(), std::vector<json>({entry, entry}));
}

// A press on a slot goes from the panel to the tab, from there to the spy, and on to the manager,
// which opens the matching module. "elemental" and "ability" share the module "special" and differ
// only in the picker's type.
TEST_F(StatusTabTest, SlotsReportAndTheManagerOpensThePickers) {
    struct Case {
        const char* slot;
        const char* module;
    };
    for (const auto& c : std::vector<Case>{{"class", "characterclass"}, {"elemental", "special"},
                                           {"ability", "special"}}) {
        SCOPED_TRACE(c.slot);
        freshRow();
        spy->reports.clear();
        open();
        pressOn(tab->panel()->slot(c.slot));
        ASSERT_EQ(spy->reports.size(), 1u);
        EXPECT_EQ(spy->reports[0].name, "status");
        EXPECT_EQ(spy->reports[0].phase, c.slot);
        // The tab passes the panel's report on under its own name, "status", but leaves the panel
        // as the target.
        EXPECT_EQ(spy->reports[0].target, tab->panel());
        // With nothing equipped weaponInfo is an empty object. The null default makes the check
        // fail if the key is missing altogether.
        EXPECT_EQ(spy->reports[0].data.value("weaponInfo", json()), json::object());
        EXPECT_TRUE(spy->reports[0].data.contains("type"));
        auto picker = manager()->screen(c.module);
        ASSERT_TRUE(picker);
        if (std::string(c.module) == "special")
            EXPECT_EQ(std::dynamic_pointer_cast<SpecialPicker>(picker)->type(), c.slot);
        // Two rows in a row open "special"; removing the picker here keeps the next row from
        // finding the old one.
        picker->remove();
    }
}

// An empty weapon slot is silent, unlike the class, ability and elemental slots, which report even
// when nothing is equipped.
TEST_F(StatusTabTest, WeaponSlotReportsOnlyWithAWeapon) {
    open();
    pressOn(tab->panel()->slot("weapon"));
    EXPECT_TRUE(spy->reports.empty());

    const json weapon = weaponRecord("W1");
    TempPreference.set("equip", "weapon", weapon.dump());
    // The weapon was stored after the tab was built, so the panel has to read the preferences
    // again before the slot can report it.
    tab->refresh();
    // A touch that began elsewhere and ends on the slot counts.
    const auto b = tab->panel()->slot("weapon")->contentBounds();
    harness.touch(platform::TouchPhase::Began, 20, 300);
    harness.advance(30);
    harness.touch(platform::TouchPhase::Ended, (b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    harness.advance(100);
    ASSERT_EQ(spy->reports.size(), 1u);
    EXPECT_EQ(spy->reports[0].phase, "weapon");
    EXPECT_EQ(spy->reports[0].data["weaponInfo"], weapon);
    // The report also reached the manager, which opened the weapon popup once.
    EXPECT_EQ(screens.count("popupweapon"), 1);
}

// The tab owns the panel and the inventory board: refresh() reaches both, and remove() takes both
// down.
TEST_F(StatusTabTest, RefreshAndRemove) {
    // Counts left from before are dropped, so the single "inventory" below comes from opening the
    // tab.
    screens.clear();
    open();
    ASSERT_EQ(screens.count("inventory"), 1);
    auto board = screens.last("inventory");
    EXPECT_EQ(board->params.data.value("x", 0.0), play::kInventoryBoardCentre.x);
    EXPECT_TRUE(board->group->parent() == tab->boardSlot().get());
    TempPreference.set("shop", "PROP_VAROZ_LV", 7);
    tab->refresh();
    EXPECT_EQ(text("txtLevel"), "Lv.7");
    EXPECT_EQ(board->refreshes, 1);
    // Panel and group are fetched before the removal, because viewGroup() gives null afterwards
    // and the checks need the old objects.
    auto panel = tab->panel();
    auto group = tab->viewGroup();
    tab->remove();
    EXPECT_TRUE(panel->isRemoved());
    EXPECT_TRUE(board->removed());
    EXPECT_EQ(group->parent(), nullptr);
    EXPECT_EQ(tab->viewGroup(), nullptr);
    // Both calls must do nothing on a removed tab; the board's count of removals stays at 1.
    tab->refresh();
    tab->remove();
    EXPECT_EQ(board->removes, 1);
}

TEST_F(StatusTabTest, ThroughTheManagerTabAndCard) {
    TempPreference.set("shop", "PROP_VAROZ_LV", 2);
    // Enough for one step: the test with two level-ups pays 600 for levels 1 to 3, so the step
    // from 2 to 3 costs less than 1,000.
    TempPreference.set("info", "gold", 1000);
    // The manager builds the tab in answer to this report, so the purchase below runs through the
    // manager's own wiring and not through the spy as the tab's direct owner.
    report("mainscene", "status");
    auto opened = std::dynamic_pointer_cast<StatusTab>(manager()->tap().at("status"));
    ASSERT_TRUE(opened);
    pressButton(opened->panel()->levelUpButton());
    pressPopUp("ok");
    EXPECT_EQ(queued().size(), 1u);
    EXPECT_EQ(TempPreference.get("shop", "PROP_VAROZ_LV", 0.0), 3);
}

// ---- the equip panel ----

class EquipPanelTest : public EquipTest {
  public:
    // The panel stands alone here with the spy as its owner, so its reports arrive under its own
    // name, "equip", with no tab in between.
    std::shared_ptr<EquipPanel> panel;
    void TearDown() override {
        if (panel) panel->remove();
        EquipTest::TearDown();
    }
    // Does not remove an earlier panel; a loop that opens several has to do that first.
    void open() { panel = EquipPanel::init(delegate()); }
};

// A name of up to ten characters stays whole on one line. A longer one splits into the last name
// above and the first name below, or, with no last name, is cut on one line. A cut keeps ten
// characters and adds three dots: "Alexandra-Jane" becomes "Alexandra-...".
TEST_F(EquipPanelTest, Names) {
    struct Case {
        const char* what;
        std::string name;
        std::optional<std::string> first, last;
        std::string line;                    // the one line, when shown
        std::string upper, lower;            // the two lines, when shown
    };
    // Lengths count characters, not bytes: the ten-syllable first name takes 30 bytes in UTF-8 and
    // must still be shown uncut.
    const std::string korean = "김가나다라마바사아자차";  // 11 characters
    for (const auto& c : std::vector<Case>{
             {"guest", "Guest", {}, {}, "Guest", "", ""},
             {"ten", "Abcdefghij", {}, {}, "Abcdefghij", "", ""},
             {"two lines", "Alexandra-Jane Kim", "Alexandra-Jane", "Kim", "", "Kim", "Alexandra-..."},
             {"korean", korean, "가나다라마바사아자차", "김", "", "김", "가나다라마바사아자차"},
             {"no last name", "Abcdefghijk", "Abcdefghijk", {}, "Abcdefghij...", "", ""}}) {
        SCOPED_TRACE(c.what);
        if (panel) panel->remove();
        TempPreference.set("info", "user_name", c.name);
        // An absent first or last name is stored as JSON null, not as an empty string.
        TempPreference.set("info", "user_first_name", c.first ? json(*c.first) : json());
        TempPreference.set("info", "user_last_name", c.last ? json(*c.last) : json());
        open();
        if (!c.line.empty()) {
            EXPECT_EQ(panel->nameText()->text(), c.line);
            EXPECT_TRUE(panel->nameText()->isVisible);
            EXPECT_EQ(panel->nameGroup(), nullptr);
        } else {
            // In the two-line form the single text object remains but is hidden. Child 0 of the
            // group is the upper line and child 1 the lower, with the upper in the larger font.
            ASSERT_TRUE(panel->nameGroup());
            EXPECT_FALSE(panel->nameText()->isVisible);
            auto upper = std::dynamic_pointer_cast<platform::Text>(panel->nameGroup()->child(0));
            auto lower = std::dynamic_pointer_cast<platform::Text>(panel->nameGroup()->child(1));
            ASSERT_TRUE(upper && lower);
            EXPECT_EQ(upper->text(), c.upper);
            EXPECT_EQ(lower->text(), c.lower);
            EXPECT_GT(upper->font().size, lower->font().size);
        }
    }
}

// Class and elemental icons are kept while their codes stay the same; the weapon icon and the
// figure are rebuilt on each refresh. Comparing object pointers tells the two apart.
TEST_F(EquipPanelTest, IconsRedrawOnlyOnChangeWeaponAndFigureEveryTime) {
    TempPreference.set("equip", "elemental", "PROP_VAROZ_FIRE");
    open();
    ASSERT_TRUE(panel->elementalIcon());
    EXPECT_NE(panel->elementalIcon()->file().find("ico_fire.png"), std::string::npos);
    ASSERT_TRUE(panel->classIcon());
    EXPECT_EQ(panel->abilityIcon(), nullptr);
    EXPECT_EQ(panel->weaponIcon(), nullptr);
    auto cls = foundation::itemByCode("PROP_VAROZ_CLASS_GUNNER");
    // With no weapon equipped the figure holds the "big" picture of its class.
    EXPECT_EQ(panel->figureWeapon(), cls->resource["ware"]["big"].get<std::string>());
    auto figure = panel->figure();
    ASSERT_TRUE(figure && figure->group);
    // The negative x scale mirrors the figure; its size is half in both directions.
    EXPECT_DOUBLE_EQ(figure->group->xScale, -0.5);
    EXPECT_DOUBLE_EQ(figure->group->yScale, 0.5);

    TempPreference.set("equip", "weapon", weaponRecord("W1").dump());
    // Holding the old icons also keeps them alive, so a new icon can't turn up at the same address
    // and pass for the old one.
    auto classIcon = panel->classIcon(), orbIcon = panel->elementalIcon();
    panel->refresh();
    EXPECT_EQ(panel->classIcon(), classIcon);
    EXPECT_EQ(panel->elementalIcon(), orbIcon);
    ASSERT_TRUE(panel->weaponIcon());
    auto weaponIcon = panel->weaponIcon();
    EXPECT_NE(panel->figure(), figure);
    // Once a weapon is equipped, its own picture replaces the class's in the figure's hands.
    EXPECT_EQ(panel->figureWeapon(),
              foundation::DataManager::getWeaponInfo(weaponRecord("W1"))->itemPath);
    figure = panel->figure();
    // Nothing has changed since the last refresh, yet the weapon icon and the figure must be new
    // objects.
    panel->refresh();
    EXPECT_NE(panel->weaponIcon(), weaponIcon);
    EXPECT_NE(panel->figure(), figure);

    // "NONE" takes the icon away entirely; the panel draws no placeholder for it.
    TempPreference.set("equip", "elemental", "NONE");
    panel->refresh();
    EXPECT_EQ(panel->elementalIcon(), nullptr);
}

// A null class and a code the catalogue does not know behave alike. The slot must stay usable,
// since it is the way to choose a valid class.
TEST_F(EquipPanelTest, NoOrUnknownClassDrawsNoIconNorFigureAndTheSlotStillReports) {
    for (const json& cls : {json(), json("PROP_VAROZ_CLASS_NINJA")}) {
        SCOPED_TRACE(cls.dump());
        if (panel) panel->remove();
        spy->reports.clear();
        // Keeps the reports with the spy, so the press below does not make the manager open a
        // class picker.
        spy->forward = false;
        TempPreference.set("equip", "class", cls);
        open();
        EXPECT_EQ(panel->classIcon(), nullptr);
        EXPECT_EQ(panel->figure(), nullptr);
        pressOn(panel->slot("class"));
        ASSERT_EQ(spy->reports.size(), 1u);
        EXPECT_EQ(spy->reports[0].name, "equip");
        EXPECT_EQ(spy->reports[0].phase, "class");
    }
}

// The drag begins on the button and ends away from it, which must not count as a press. The full
// press reports "upgrade"; inside the status tab that press leads to the confirmation.
TEST_F(EquipPanelTest, ButtonReportsOnlyOnAReleaseInside) {
    spy->forward = false;
    open();
    auto b = panel->levelUpButton()->button()->contentBounds();
    harness.drag((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2, 300, 20, 100);
    harness.advance(300);
    EXPECT_TRUE(spy->reports.empty());
    pressButton(panel->levelUpButton());
    ASSERT_EQ(spy->reports.size(), 1u);
    EXPECT_EQ(spy->reports[0].phase, "upgrade");
    EXPECT_EQ(spy->reports[0].target, panel);
}

// ---- the class picker ----

class ClassPickerTest : public EquipTest {
  public:
    std::shared_ptr<ClassPicker> picker;
    // The picker may already have been removed by the manager, so remove() has to bear a second
    // call.
    void TearDown() override {
        if (picker) picker->remove();
        EquipTest::TearDown();
    }
};

TEST_F(ClassPickerTest, CardsInOrderWithTheirFigures) {
    spy->forward = false;
    picker = ClassPicker::init(delegate());
    // Starts left of any expected card, so the first comparison passes and the later ones prove
    // the order from left to right.
    double lastX = -1;
    for (const char* code : {"PROP_VAROZ_CLASS_ARCHER", "PROP_VAROZ_CLASS_GUNNER", "PROP_VAROZ_CLASS_MAGE"}) {
        SCOPED_TRACE(code);
        auto card = picker->card(code);
        ASSERT_TRUE(card);
        EXPECT_GT(card->contentBounds().xMin, lastX);
        lastX = card->contentBounds().xMin;
        auto figure = picker->figure(code);
        ASSERT_TRUE(figure && figure->group);
        EXPECT_DOUBLE_EQ(figure->group->xScale, 0.4);
        EXPECT_DOUBLE_EQ(figure->group->yScale, 0.4);
    }
    auto item = foundation::itemByCode("PROP_VAROZ_CLASS_ARCHER");
    // The element names end in the lower-case class name, not in the full code used by card() and
    // figure().
    EXPECT_EQ(picker->view()->as<platform::Text>("weaponName_archer")->text(),
              item->language["weapon"].get<std::string>());
    EXPECT_EQ(picker->view()->as<platform::Text>("skillName_archer")->text(),
              item->language["skill"].get<std::string>());
    // The dark area outside the board does nothing.
    harness.press(3, 3);
    harness.advance(100);
    EXPECT_TRUE(spy->reports.empty());
    // Left alone by its owner, the picker still delivers once.
    pressOn(picker->card("PROP_VAROZ_CLASS_MAGE"));
    // The spy forwards nothing, so no manager has removed the picker and this card still takes the
    // touch. The first choice stands: one report, and MAGE in the preferences.
    pressOn(picker->card("PROP_VAROZ_CLASS_ARCHER"));
    ASSERT_EQ(spy->reports.size(), 1u);
    EXPECT_EQ(spy->reports[0].phase, "select");
    EXPECT_EQ(spy->reports[0].data["code"], "PROP_VAROZ_CLASS_MAGE");
    EXPECT_EQ(TempPreference.get("equip", "class"), "PROP_VAROZ_CLASS_MAGE");
}

// Choosing a class also takes off the weapon. The picker updates the stored inventory and the
// preferences, and the manager then removes the picker, queues the change and refreshes the tab.
TEST_F(ClassPickerTest, ChoosingUnequipsAndTheManagerRefreshesThePanel) {
    json map = {{"W1", weaponRecord("W1")}, {"W2", weaponRecord("W2")}};
    // W1 is the equipped weapon and W2 lies in the inventory, so a correct change touches W1's
    // entry alone.
    map["W2"]["status"] = "inven";
    SharedPreference.set("weapon_inventory", map.dump());
    TempPreference.set("equip", "weapon", weaponRecord("W1").dump());
    report("mainscene", "status");
    auto tab = std::dynamic_pointer_cast<StatusTab>(manager()->tap().at("status"));
    ASSERT_TRUE(tab && tab->panel()->weaponIcon());
    pressOn(tab->panel()->slot("class"));
    picker = std::dynamic_pointer_cast<ClassPicker>(manager()->screen("characterclass"));
    ASSERT_TRUE(picker);
    // A double release: the second gives nothing.
    auto card = picker->card("PROP_VAROZ_CLASS_ARCHER");
    pressOn(card);
    // Calls the picker directly, because it has already been removed and its cards can no longer
    // be pressed.
    picker->choose("PROP_VAROZ_CLASS_MAGE");

    auto written = json::parse(*SharedPreference.get("weapon_inventory"));
    EXPECT_EQ(written["W1"]["status"], "inven");
    EXPECT_EQ(written["W2"], map["W2"]);
    EXPECT_EQ(TempPreference.get("equip", "class"), "PROP_VAROZ_CLASS_ARCHER");
    // The key is gone, not set to an empty text: get returns no value.
    EXPECT_FALSE(TempPreference.get("equip", "weapon"));
    EXPECT_TRUE(picker->isRemoved());
    // The queue names the slot "class_type", while the preference and the panel's slot are called
    // "class".
    EXPECT_EQ(queued(), std::vector<json>({{{"action", "equip"}, {"code", "PROP_VAROZ_CLASS_ARCHER"},
                                            {"slot", "class_type"}}}));
    // The test never calls refresh() itself, so the missing icon proves that the manager did.
    EXPECT_EQ(tab->panel()->weaponIcon(), nullptr);
    EXPECT_NE(tab->panel()->classIcon()->file().find("crossbow"), std::string::npos);
    auto archer = foundation::itemByCode("PROP_VAROZ_CLASS_ARCHER");
    // With the weapon taken off, the figure falls back to the new class's own picture.
    EXPECT_EQ(tab->panel()->figureWeapon(), archer->resource["ware"]["big"].get<std::string>());
    // The manager opened this tab and the fixture holds only the picker, so the tab is removed
    // here.
    tab->remove();
}

TEST_F(ClassPickerTest, CancelQueuesNothingAndABrokenMapIsLeftAlone) {
    report("mainscene", "status");
    report("status", "class");
    picker = std::dynamic_pointer_cast<ClassPicker>(manager()->screen("characterclass"));
    ASSERT_TRUE(picker);
    pressOn(picker->view()->object("btnClose"));
    EXPECT_TRUE(picker->isRemoved());
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(TempPreference.get("equip", "class"), "PROP_VAROZ_CLASS_GUNNER");

    // This text does not parse as JSON. The choice must still store the class and queue one entry,
    // but must not write the inventory, or the stored text would be replaced.
    SharedPreference.set("weapon_inventory", "[1, 2");
    picker = ClassPicker::init(delegate());
    picker->choose("PROP_VAROZ_CLASS_MAGE");
    EXPECT_EQ(SharedPreference.get("weapon_inventory"), "[1, 2");
    EXPECT_EQ(TempPreference.get("equip", "class"), "PROP_VAROZ_CLASS_MAGE");
    // The cancelled picker queued nothing, so the one entry belongs to this choice.
    EXPECT_EQ(queued().size(), 1u);
    manager()->tap().at("status")->remove();
}

// ---- the ability and elemental picker ----

class SpecialPickerTest : public EquipTest {
  public:
    std::shared_ptr<SpecialPicker> picker;
    void TearDown() override {
        if (picker) picker->remove();
        EquipTest::TearDown();
    }
    // Ownership and prices are read when the picker is built, so tests open it again after
    // changing them.
    void open(const std::string& type) {
        if (picker) picker->remove();
        picker = SpecialPicker::init(delegate(), type);
    }
    // An element counts as shown only if it exists, has a display object, is visible and is still
    // attached to a parent. Never built and hidden both give false.
    bool shown(const std::string& name) {
        const auto* e = picker->view()->element(name);
        auto d = e ? e->display() : nullptr;
        return d && d->isVisible && d->parent();
    }
    std::string text(const std::string& name) {
        auto t = picker->view()->as<platform::Text>(name);
        return t ? t->text() : "(none)";
    }
};

// A row that is not owned shows a half-transparent cover, a price and a buy button; an owned row
// shows only its choose button. "NONE" can be chosen without a purchase.
TEST_F(SpecialPickerTest, RowsOwnershipAndPrices) {
    open("elemental");
    EXPECT_TRUE(shown("choose_NONE"));
    EXPECT_EQ(text("name_NONE"), foundation::lc("app_item_none"));
    EXPECT_EQ(text("desc_NONE"), foundation::lc("app_item_orbs_none"));
    struct Row {
        const char* code;
        const char* price;
    };
    for (const auto& r : std::vector<Row>{{"PROP_VAROZ_FIRE", "6,000"}, {"PROP_VAROZ_ICE", "6,000"},
                                          {"PROP_VAROZ_LIGHTNING", "9,000"}}) {
        SCOPED_TRACE(r.code);
        EXPECT_FALSE(shown(std::string("choose_") + r.code));
        EXPECT_TRUE(shown(std::string("cover_") + r.code));
        EXPECT_DOUBLE_EQ(picker->view()->object(std::string("cover_") + r.code)->alpha, 0.5);
        EXPECT_TRUE(shown(std::string("buy_") + r.code));
        EXPECT_EQ(text(std::string("price_") + r.code), r.price);
        EXPECT_EQ(text(std::string("name_") + r.code), *foundation::itemByCode(r.code)->name);
    }
    // Any stored value marks the item as owned; it need not be a number.
    TempPreference.set("shop", "PROP_VAROZ_ICE", "x");
    open("elemental");
    EXPECT_TRUE(shown("choose_PROP_VAROZ_ICE"));
    EXPECT_FALSE(shown("cover_PROP_VAROZ_ICE"));
    EXPECT_FALSE(shown("buy_PROP_VAROZ_ICE"));
    EXPECT_FALSE(shown("price_PROP_VAROZ_ICE"));

    open("ability");
    EXPECT_NE(picker->view()->as<platform::Image>("imgTitle")->file().find("title_ability"), std::string::npos);
    // The "NONE" row of the ability picker uses the same description text as that of the elemental
    // picker.
    EXPECT_EQ(text("desc_NONE"), foundation::lc("app_item_orbs_none"));
    EXPECT_EQ(text("desc_PROP_VAROZ_BERSERK"), *foundation::itemByCode("PROP_VAROZ_BERSERK")->description);
}

// Gold and ownership change as soon as the purchase is confirmed, but the buy entry waits in the
// picker. It is handed over together with the choice when the picker is done.
TEST_F(SpecialPickerTest, BuyThenChooseDeliversBothOnce) {
    TempPreference.set("info", "gold", 6000);
    report("mainscene", "status");
    report("status", "elemental", nullptr, std::dynamic_pointer_cast<foundation::EventTarget>(manager()->tap().at("status")));
    picker = std::dynamic_pointer_cast<SpecialPicker>(manager()->screen("special"));
    ASSERT_TRUE(picker);
    pressButton(picker->view()->button("buy_PROP_VAROZ_FIRE"));
    ASSERT_TRUE(popUpOpen("default2"));
    EXPECT_EQ(popUpText(), foundation::lc("app_special_buy_confirm",
                                          {{"price", "6,000"}, {"type", foundation::lc("app_elemental")}}));
    pressPopUp("ok");
    EXPECT_EQ(TempPreference.get("info", "gold", -1.0), 0);
    EXPECT_EQ(TempPreference.get("shop", "PROP_VAROZ_FIRE"), "1");
    EXPECT_TRUE(shown("choose_PROP_VAROZ_FIRE"));
    EXPECT_FALSE(shown("buy_PROP_VAROZ_FIRE"));
    EXPECT_FALSE(picker->isRemoved());
    // The purchase is still held by the picker; nothing reaches the queue until something is
    // chosen or the picker is cancelled.
    EXPECT_TRUE(queued().empty());

    // Two releases before the manager's delayed removal.
    auto choose = picker->view()->button("choose_PROP_VAROZ_FIRE");
    pressButton(choose);
    pressButton(choose);
    EXPECT_EQ(TempPreference.get("equip", "elemental"), "PROP_VAROZ_FIRE");
    // The purchase comes before the equipping, so whoever works through the queue in order meets
    // the item as bought first. The second press adds nothing.
    EXPECT_EQ(queued(), std::vector<json>({{{"action", "buy"}, {"code", "PROP_VAROZ_FIRE"}},
                                           {{"action", "equip"}, {"code", "PROP_VAROZ_FIRE"}, {"slot", "elemental"}}}));
    // The manager removes the picker after a delay, so the clock has to move before the check.
    harness.advance(100);
    EXPECT_TRUE(picker->isRemoved());
    auto tab = std::dynamic_pointer_cast<StatusTab>(manager()->tap().at("status"));
    ASSERT_TRUE(tab->panel()->elementalIcon());
    tab->remove();
}

TEST_F(SpecialPickerTest, ShortOfGoldNoneAndCancel) {
    // One short of the 6,000 that the item costs. The refusal comes after the confirmation is
    // answered.
    TempPreference.set("info", "gold", 5999);
    open("elemental");
    pressButton(picker->view()->button("buy_PROP_VAROZ_FIRE"));
    pressPopUp("ok");
    EXPECT_TRUE(popUpOpen("nogold"));
    foundation::PopUp().remove();
    EXPECT_EQ(TempPreference.get("info", "gold", -1.0), 5999);
    EXPECT_FALSE(TempPreference.get("shop", "PROP_VAROZ_FIRE"));
    // A refused purchase must leave nothing waiting, or closing the picker would deliver it.
    EXPECT_TRUE(picker->pending().empty());

    // With forwarding off the picker stays in place after the first choice, so the second press
    // really reaches it.
    spy->forward = false;
    spy->reports.clear();
    open("ability");
    // A second release after "select" gives nothing.
    pressButton(picker->view()->button("choose_NONE"));
    pressButton(picker->view()->button("choose_NONE"));
    EXPECT_EQ(TempPreference.get("equip", "ability"), "NONE");
    ASSERT_EQ(spy->reports.size(), 1u);
    // The preference stores "NONE", but the delivered entry carries an empty code.
    EXPECT_EQ(spy->reports[0].data, json::array({{{"code", ""}, {"slot", "ability"}, {"action", "equip"}}}));

    // Forwarding is back on, because the checks on the queue and on the removal need the manager.
    spy->forward = true;
    spy->reports.clear();
    TempPreference.set("info", "gold", 8000);
    open("ability");
    pressButton(picker->view()->button("buy_PROP_VAROZ_BERSERK"));
    pressPopUp("ok");
    pressButton(picker->view()->button("btnClose"));
    ASSERT_FALSE(spy->reports.empty());
    EXPECT_EQ(spy->reports.back().phase, "cancel");
    // Cancelling still delivers what was bought, since the gold is already spent. No equip entry
    // is added, and the ability remains the "NONE" chosen earlier.
    EXPECT_EQ(spy->reports.back().data, json::array({{{"code", "PROP_VAROZ_BERSERK"}, {"action", "buy"}}}));
    EXPECT_TRUE(picker->isRemoved());
    EXPECT_EQ(queued(), std::vector<json>({{{"action", "buy"}, {"code", "PROP_VAROZ_BERSERK"}}}));
    EXPECT_EQ(TempPreference.get("equip", "ability"), "NONE");
}

// Covers a price that is not a number and an item with no version entry. Neither can be bought,
// and as neither is owned, neither can be chosen.
TEST_F(SpecialPickerTest, AnItemWithoutPriceCannotBeBoughtNorChosen) {
    auto catalogue = play::testing::serverCatalogue();
    // Stops here if the entry is missing; operator[] on the next line would otherwise quietly
    // create it.
    ASSERT_TRUE(catalogue.versions.contains("PROP_VAROZ_ICE"));
    catalogue.versions["PROP_VAROZ_ICE"]["price"] = "free";
    catalogue.versions.erase("PROP_VAROZ_LIGHTNING");
    // Goes in before open(), since the picker takes its prices from the catalogue while it is
    // built.
    foundation::gamedata::install(catalogue);
    open("elemental");
    for (const char* code : {"PROP_VAROZ_ICE", "PROP_VAROZ_LIGHTNING"}) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(shown(std::string("buy_") + code));
        EXPECT_FALSE(shown(std::string("price_") + code));
        EXPECT_FALSE(shown(std::string("choose_") + code));
    }
    // Items with a proper price are not affected by their neighbours.
    EXPECT_TRUE(shown("buy_PROP_VAROZ_FIRE"));
}

TEST_F(SpecialPickerTest, AConfirmationAnsweredAfterTheRemovalWritesNothing) {
    TempPreference.set("info", "gold", 6000);
    spy->forward = false;
    open("elemental");
    pressButton(picker->view()->button("buy_PROP_VAROZ_FIRE"));
    ASSERT_TRUE(popUpOpen("default2"));
    // The dialog is not part of the picker and stays open, so its answer arrives when the picker
    // is already gone and must change neither gold nor ownership.
    picker->remove();
    pressPopUp("ok");
    EXPECT_EQ(TempPreference.get("info", "gold", -1.0), 6000);
    EXPECT_FALSE(TempPreference.get("shop", "PROP_VAROZ_FIRE"));
    EXPECT_TRUE(spy->reports.empty());
}

// ---- the gamble tab ----

class GambleTabTest : public EquipTest {
  public:
    std::shared_ptr<GambleTab> tab;
    void TearDown() override {
        if (tab) tab->remove();
        EquipTest::TearDown();
    }
    void open() {
        if (tab) tab->remove();
        tab = GambleTab::init(delegate());
    }
    std::string text(const std::string& name) {
        auto t = tab->view()->as<platform::Text>(name);
        return t ? t->text() : "(none)";
    }
};

// Three cards stand in the first row and two in the second, lined up under the first two columns.
TEST_F(GambleTabTest, FiveCardsInTwoRows) {
    open();
    const char* prices[] = {"1,000", "3,000", "8,000", "20,000", "50,000"};
    std::vector<platform::Bounds> cards;
    for (int i = 1; i <= 5; ++i) {
        const std::string n = std::to_string(i);
        SCOPED_TRACE(n);
        auto card = tab->view()->object("card" + n);
        ASSERT_TRUE(card);
        cards.push_back(card->contentBounds());
        EXPECT_EQ(text("txtPrice" + n), prices[i - 1]);
        EXPECT_EQ(text("txtName" + n), *foundation::itemByCode("GAMBLE_BOX_" + n)->name);
    }
    EXPECT_EQ(cards[0].yMin, cards[2].yMin);
    EXPECT_LT(cards[0].xMin, cards[1].xMin);
    EXPECT_LT(cards[1].xMin, cards[2].xMin);
    // The second row starts below the first, with up to one unit of overlap allowed.
    EXPECT_GT(cards[3].yMin, cards[0].yMax - 1);
    EXPECT_EQ(cards[3].xMin, cards[0].xMin);
    EXPECT_EQ(cards[4].xMin, cards[1].xMin);
    EXPECT_EQ(text("txtGoodLuck"), foundation::lc("app_good_luck"));
}

// The tab asks and checks the gold, then only reports. Even in the accepted row the gold stays at
// 3,000, so the charge is left to whoever handles "boxopen".
TEST_F(GambleTabTest, ABoxAsksChecksAndReportsWritingNothing) {
    struct Case {
        const char* what;
        double gold;
        const char* answer;
        bool reported;
        const char* notice;
    };
    for (const auto& c : std::vector<Case>{{"enough", 3000, "ok", true, ""},
                                           {"one short", 2999, "ok", false, "nogold"},
                                           {"cancelled", 3000, "cancel", false, ""}}) {
        SCOPED_TRACE(c.what);
        freshRow();
        spy->reports.clear();
        spy->forward = false;
        TempPreference.set("info", "gold", c.gold);
        open();
        pressButton(tab->view()->button("btnBox2"));
        ASSERT_TRUE(popUpOpen("default2"));
        EXPECT_EQ(popUpText(),
                  foundation::lc("popup_buy_confirm",
                                 {{"price", "3,000"}, {"name", *foundation::itemByCode("GAMBLE_BOX_2")->name}}));
        pressPopUp(c.answer);
        EXPECT_EQ(TempPreference.get("info", "gold", -1.0), c.gold);
        if (c.reported) {
            ASSERT_EQ(spy->reports.size(), 1u);
            EXPECT_EQ(spy->reports[0].name, "gamble");
            EXPECT_EQ(spy->reports[0].phase, "boxopen");
            // The price goes out as a plain number, not as the "3,000" shown in the dialog.
            EXPECT_EQ(spy->reports[0].data, json({{"price", 3000}, {"boxCode", "GAMBLE_BOX_2"}}));
        } else {
            EXPECT_TRUE(spy->reports.empty());
        }
        // With a notice named, exactly that dialog must be open; with "" no dialog may be. For
        // "nogold" both sides are true, for "" both are false.
        EXPECT_EQ(*c.notice ? popUpOpen(c.notice) : foundation::PopUp().isOpen(), *c.notice != 0);
        foundation::PopUp().remove();
    }
}

// Box 2 has a price that is not a number and box 3 no version entry. Their cards stay so the
// layout keeps its shape, but button, price and name are left out.
TEST_F(GambleTabTest, ABoxWithoutPriceShowsOnlyItsCard) {
    auto catalogue = play::testing::serverCatalogue();
    catalogue.versions["GAMBLE_BOX_2"]["price"] = "soon";
    catalogue.versions.erase("GAMBLE_BOX_3");
    foundation::gamedata::install(catalogue);
    open();
    for (const char* n : {"2", "3"}) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(tab->view()->object(std::string("card") + n));
        EXPECT_FALSE(tab->view()->button(std::string("btnBox") + n));
        EXPECT_FALSE(tab->view()->contains(std::string("txtPrice") + n));
        EXPECT_FALSE(tab->view()->contains(std::string("txtName") + n));
    }
    EXPECT_TRUE(tab->view()->button("btnBox1"));
}

// Checks the same rule for two tabs: an "ok" given after the tab was removed is dropped, though it
// still closes the dialog.
TEST_F(GambleTabTest, AnswersAfterTheRemovalReportNothing) {
    TempPreference.set("info", "gold", 1e6);
    spy->forward = false;
    open();
    pressButton(tab->view()->button("btnBox1"));
    tab->remove();
    pressPopUp("ok");
    EXPECT_TRUE(spy->reports.empty());
    EXPECT_FALSE(foundation::PopUp().isOpen());

    auto status = StatusTab::init(delegate());
    pressButton(status->panel()->levelUpButton());
    status->remove();
    pressPopUp("ok");
    EXPECT_TRUE(spy->reports.empty());
    // There was gold enough for the level, so only the removal can have stopped the purchase. No
    // level was stored either.
    EXPECT_EQ(TempPreference.get("info", "gold", 0.0), 1e6);
    EXPECT_FALSE(TempPreference.get("shop", "PROP_VAROZ_LV"));
}

TEST_F(GambleTabTest, AFullInventoryShowsTheNoticeThenTheOverlay) {
    json map = json::object();
    // Fills every place the inventory has, so there is none left for a new weapon.
    for (int i = 0; i < foundation::DataManager::getInventoryCount(); ++i)
        map["W" + std::to_string(i)] = weaponRecord("W" + std::to_string(i));
    SharedPreference.set("weapon_inventory", map.dump());
    // Exactly the price of box 1, so lack of gold can't be the reason for the refusal.
    TempPreference.set("info", "gold", 1000);
    open();
    pressButton(tab->view()->button("btnBox1"));
    // This answers the purchase; the "ok" further down answers the notice, and only then does the
    // inventory open.
    pressPopUp("ok");
    ASSERT_TRUE(popUpOpen("default1"));
    EXPECT_EQ(popUpText(), foundation::lc("popup_no_inventory"));
    pressPopUp("ok");
    EXPECT_TRUE(spy->reports.empty());
    EXPECT_EQ(screens.count("inventory"), 1);
    // The overlay is the one the manager holds as its inventory, not a board belonging to a status
    // tab.
    EXPECT_EQ(manager()->inventory(), screens.last("inventory"));
}

}  // namespace
}  // namespace equiptest
