// The weapon list, the inventory board and the weapon card on the null backends, with the
// server's catalogue and texts and the real scene manager's dialogs.
#include "inventoryfixture.h"

namespace equipmenttest {
namespace {

using foundation::PopUp;

// The row test and the card test give this list to a weapon. The card test expects three socket
// lines from it, one per entry.
json threeSockets() {
    return json::array({{{"code", "opt_absolute_attack"}, {"level", 1}},
                        {{"code", "opt_critical"}, {"level", 2}},
                        {{"code", "opt_gold"}, {"level", 1}}});
}

using WeaponList = InventoryTest;

// ---- the sort ----

TEST_F(WeaponList, SortTable) {
    // The map has the shape of the stored inventory, keyed by instance code. The order holds the
    // codes the sorted array must give, front to back.
    struct Case {
        const char* what;
        json map;
        std::vector<std::string> order;
    };
    // Keys W100 to W111 have the same length, so their text order matches their rising create
    // dates. The case shows that the sort does not cut its result at ten, the capacity without
    // purchases.
    json twelve = json::object();
    for (int i = 0; i < 12; ++i) twelve["W" + std::to_string(100 + i)] = {{"create_date", i}};
    std::vector<std::string> twelveOrder;
    for (int i = 0; i < 12; ++i) twelveOrder.push_back("W" + std::to_string(100 + i));
    // In the first case C leads with equip date 500; A and B tie at 0, and B's create date 100
    // comes before A's 300. W1-10 precedes W1-9 because codes compare as text, '1' before '9'. In
    // the third case "100" beats "20" only when both are read as numbers. There "soon" ranks as 0,
    // like Y's missing date, and Q's create date -1 then puts it ahead of Y.
    const std::vector<Case> cases = {
        {"latest equip first, then earliest create",
         {{"A", {{"equip_date", 0}, {"create_date", 300}}},
          {"B", {{"equip_date", 0}, {"create_date", 100}}},
          {"C", {{"equip_date", 500}, {"create_date", 200}}}},
         {"C", "B", "A"}},
        {"equal dates by instance code",
         {{"W1-9", {{"equip_date", 5}, {"create_date", 5}}}, {"W1-10", {{"equip_date", 5}, {"create_date", 5}}}},
         {"W1-10", "W1-9"}},
        {"numeric text, a missing date is 0",
         {{"X", {{"equip_date", "20"}, {"create_date", "1"}}},
          {"Y", {{"create_date", 0}}},
          {"Z", {{"equip_date", "100"}, {"create_date", "2"}}},
          {"Q", {{"equip_date", "soon"}, {"create_date", -1}}}},
         {"Z", "X", "Q", "Y"}},
        {"trash is left out, odd status counts",
         {{"T", {{"status", "trash"}, {"equip_date", 9}}}, {"U", {{"status", "sold"}}}},
         {"U"}},
        {"entries that are no records are skipped", {{"N", 5}, {"M", {{"status", "inven"}}}}, {"M"}},
        {"twelve records", twelve, twelveOrder},
        {"no map", json::array({1, 2}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A map that is really an array must give an empty list here and not throw, as the last
        // case shows.
        const json list = equipment::sortWeaponInventoryList(c.map);
        std::vector<std::string> codes;
        // None of the records in the cases has a code field, so a code read here was put in by the
        // sort from the map key. A missing one would read as empty text and fail the comparison.
        for (const auto& e : list) codes.push_back(e.value("code", ""));
        EXPECT_EQ(codes, c.order);
    }
    // The map's key names the record, whatever its own code says.
    const json keyed = equipment::sortWeaponInventoryList({{"K", {{"code", "other"}}}});
    EXPECT_EQ(keyed[0]["code"], "K");
}

// ---- the list ----



TEST_F(WeaponList, RowsByCapacityAndWeapons) {
    // The field rows includes the lock row, while shown counts the rows that resolve to a weapon.
    struct Case {
        int weapons;
        int bought;
        int rows;
        int shown;
    };
    // The table has ten places, plus the bought ones, plus one lock row: 10 + 3 + 1 = 14. Weapons
    // beyond the capacity get no row, so twelve weapons in ten places resolve on ten rows.
    for (const auto& c : std::vector<Case>{{3, 0, 11, 3}, {12, 0, 11, 10}, {3, 3, 14, 3}}) {
        SCOPED_TRACE(std::to_string(c.weapons) + " weapons, " + std::to_string(c.bought) + " bought");
        json map = json::object();
        for (int i = 0; i < c.weapons; ++i) {
            // Two-digit codes with equal equip dates and rising create dates keep the loop's order
            // after sorting. That is why row 10 must be W19.
            const std::string code = "W" + std::to_string(10 + i);
            map[code] = weapon(code, "WEAPON_RIFLE_01", 0, 100 + i);
        }
        store(map);
        // The purchase count has to be in place before the board is built, because the number of
        // rows is fixed then and changes at a refresh.
        TempPreference.set("shop", "PROP_WEAPON_INVENTORY", c.bought);
        auto board = equipment::inventory::init({foundation::Delegate(recorder), {}});
        auto list = board->list();
        EXPECT_EQ(list->table()->rowCount(), c.rows);
        // The list keeps the whole sorted inventory here, also past the capacity. With twelve
        // weapons it holds 12 entries although only 10 rows resolve.
        EXPECT_EQ(static_cast<int>(list->shown().size()), c.weapons);
        for (int i = 1; i <= c.rows - 1; ++i)
            EXPECT_EQ(list->resolvedCode(i).has_value(), i <= c.shown) << "row " << i;
        // The rows 1 to 10 are the first ten of the sorted list.
        if (c.weapons == 12) EXPECT_EQ(*list->resolvedCode(10), "W19");
        // The last row is the lock.
        list->table()->scrollTo(-1e6);
        // Rows are drawn as they come into view, so time has to pass after the scroll before the
        // group of the last row can be read.
        harness.advance(50);
        auto last = list->rowGroup(c.rows);
        ASSERT_TRUE(last);
        EXPECT_EQ(last->name, "row_lock");
        board->remove();
    }
}

TEST_F(WeaponList, AWeaponRowShowsNameDamageAndIcon) {
    store({{"W1", weapon("W1", "WEAPON_RIFLE_02", 0, 1, threeSockets())}});
    auto board = equipment::inventory::init({foundation::Delegate(recorder), {}});
    auto row = board->list()->rowGroup(1);
    ASSERT_TRUE(row);
    // The expected texts are computed from the same record through the data manager, so the test
    // follows the catalogue and needs no fixed names or damage numbers.
    const auto info = foundation::DataManager::getWeaponInfo(weapon("W1", "WEAPON_RIFLE_02", 0, 1, threeSockets()));
    ASSERT_TRUE(info);
    std::map<std::string, std::shared_ptr<platform::DisplayObject>> parts;
    // The parts are looked up by name, so the test does not depend on their drawing order.
    for (const auto& c : row->children()) parts[c->name] = c;
    // This check has to come before the lookups below, since indexing the map with a missing name
    // inserts a null pointer. A missing name or damage text is caught later, when its cast gives
    // null.
    ASSERT_TRUE(parts.count("base") && parts.count("highlight") && parts.count("slot") && parts.count("icon"));
    EXPECT_FALSE(parts["highlight"]->isVisible);
    auto name = std::dynamic_pointer_cast<platform::Text>(parts["name"]);
    auto damage = std::dynamic_pointer_cast<platform::Text>(parts["damage"]);
    ASSERT_TRUE(name && damage);
    EXPECT_EQ(name->text(), foundation::shortName(info->name, 10));
    ASSERT_TRUE(info->color);
    EXPECT_EQ(name->color.r, (*info->color)[0]);
    EXPECT_EQ(damage->text(), foundation::lc("app_damage") + " : " + foundation::numberText(info->total_damage));
    // The damage is a floating point value but must print whole, for example 12 and not 12.0.
    EXPECT_EQ(damage->text().find(".0"), std::string::npos);
    board->remove();
}

TEST_F(WeaponList, TheMarkerFollowsTheEquippedWeapon) {
    // The falling equip dates 50, 40 and 30 put A, B and C in rows 1, 2 and 3. The equipped B is
    // in the middle, so a marker that simply sat on the first row would fail.
    json map = {{"A", weapon("A", "WEAPON_RIFLE_01", 50, 1)},
                {"B", weapon("B", "WEAPON_RIFLE_01", 40, 2, json::array(), "equip")},
                {"C", weapon("C", "WEAPON_RIFLE_01", 30, 3)}};
    store(map);
    // The equipped state is held twice, as the status in the map and as a separate equipped
    // record. Both get B here so that they agree.
    equipped(map["B"]);
    auto board = equipment::inventory::init({foundation::Delegate(recorder), {}});
    auto list = board->list();
    EXPECT_EQ(list->markedRow(), list->rowGroup(2));
    // The children are counted over the three rows because markedRow names a single row and would
    // not reveal a second marker left on another one.
    int markers = 0;
    for (int i = 1; i <= 3; ++i)
        for (const auto& c : list->rowGroup(i)->children()) markers += c->name == "marker";
    EXPECT_EQ(markers, 1);
    // Equipping C through its card and refreshing puts it in row 1 with the marker.
    auto card = equipment::popupweapon::init({foundation::Delegate(recorder), {}, list->shown()[2]});
    harness.advance(2000);
    // Equipping stamps C with the current second as its equip date. C moves to row 1 because that
    // stamp is later than A's 50.
    card->onEquip();
    // The card changes the stored data, and the rows take on the new order with this refresh.
    board->refresh();
    EXPECT_EQ(*list->resolvedCode(1), "C");
    EXPECT_EQ(list->markedRow(), list->rowGroup(1));
    // Scrolled away and back, the marker is drawn again.
    list->table()->scrollTo(-1e6);
    harness.advance(50);
    list->table()->scrollTo(0);
    harness.advance(50);
    EXPECT_EQ(list->markedRow(), list->rowGroup(1));
    card->remove();
    board->remove();
}

TEST_F(WeaponList, UnresolvedRecordsAreUnknownRowsAndStay) {
    // A has a weapon code outside the catalogue, B an unknown socket code, C a known socket at
    // level 99 and E no weapon code. Only D resolves. The equip dates fall from 90 to 50, so the
    // records take rows 1 to 5 in this order and D is row 4.
    json map = {
        {"A", weapon("A", "WEAPON_NOBODY_01", 90, 1, json::array(), "equip")},
        {"B", weapon("B", "WEAPON_RIFLE_01", 80, 1, json::array({{{"code", "opt_nothing"}, {"level", 1}}}))},
        {"C", weapon("C", "WEAPON_RIFLE_01", 70, 1, json::array({{{"code", "opt_critical"}, {"level", 99}}}))},
        {"D", weapon("D", "WEAPON_RIFLE_01", 60, 1)},
        {"E", {{"status", "inven"}, {"equip_date", 50}}},
    };
    store(map);
    equipped(map["A"]);
    auto board = equipment::inventory::init({foundation::Delegate(recorder), {}});
    auto list = board->list();
    // Repeated refreshes must neither drop the unknown records nor turn them into empty rows. The
    // count stays 5/10 because unresolved records take up places too. A is equipped, yet its
    // unknown row gets no marker.
    for (int round = 0; round < 3; ++round) {
        for (int i : {1, 2, 3, 5}) EXPECT_TRUE(list->isUnknownRow(i)) << i;
        EXPECT_FALSE(list->isUnknownRow(4));
        EXPECT_EQ(*list->resolvedCode(4), "D");
        EXPECT_FALSE(list->markedRow());
        EXPECT_EQ(board->countText(), "5/10");
        board->refresh();
    }
    bool question = false;
    for (const auto& c : list->rowGroup(1)->children()) question |= c->name == "unknown";
    EXPECT_TRUE(question);
    // Failing to resolve a record must not delete or rewrite it in the stored map.
    EXPECT_EQ(stored(), map);
    board->remove();
}

TEST_F(WeaponList, TapsHighlightAndReport) {
    store({{"A", weapon("A", "WEAPON_RIFLE_01", 0, 1)}});
    // Ten bought places make the capacity 20 and the lock row 21. The table is then long enough
    // for row 3 to scroll out of view.
    TempPreference.set("shop", "PROP_WEAPON_INVENTORY", 10);
    auto board = equipment::inventory::init({foundation::Delegate(recorder), {}});
    auto list = board->list();
    // An empty row: highlighted and reported (the board reports it with no weapon).
    tapRow(*board, 3);
    ASSERT_EQ(recorder->seen.size(), 1u);
    EXPECT_EQ(recorder->seen[0].phase, "weapon");
    EXPECT_FALSE(recorder->seen[0].data.contains("weaponInfo"));
    EXPECT_EQ(list->selected(), 3);
    // This reads the group of a drawn row and must not be called for one that has none. A row
    // without a highlight part counts as not highlighted.
    auto highlightOf = [&](int i) {
        for (const auto& c : list->rowGroup(i)->children())
            if (c->name == "highlight") return c->isVisible;
        return false;
    };
    EXPECT_TRUE(highlightOf(3));
    // Scrolled out of view and back, it still shows.
    list->table()->scrollTo(-1e6);
    harness.advance(50);
    // Row 3 has to be gone from the table at this point, otherwise the check after scrolling back
    // would not prove that the highlight survives a redraw.
    EXPECT_FALSE(list->table()->isRendered(3));
    list->table()->scrollTo(0);
    harness.advance(50);
    EXPECT_TRUE(highlightOf(3));
    // The lock row: the capacity + 1, nothing highlighted, one dialog.
    tapRow(*board, 21);
    EXPECT_EQ(recorder->seen.size(), 1u) << "the lock row sells, it reports no row";
    EXPECT_TRUE(PopUp().isOpen());
    pressPopUp("cancel");
    // Rows out of view have no group and are skipped. Row 21 is left out because it is the lock
    // row.
    for (int i = 1; i <= 21; ++i)
        if (list->rowGroup(i) && i != 21) EXPECT_FALSE(highlightOf(i)) << i;
    // The selection number stays, as the list keeps it.
    EXPECT_EQ(list->selected(), 3);
    // A refresh clears the selection.
    tapRow(*board, 1);
    EXPECT_EQ(list->selected(), 1);
    board->refresh();
    // Zero means that no row is selected, as rows are numbered from 1.
    EXPECT_EQ(list->selected(), 0);
    EXPECT_FALSE(highlightOf(1));
    // A drag that starts on a row reports nothing.
    const auto seen = recorder->seen.size();
    // The bounds are read after the refresh, so they belong to the row as it is now drawn.
    auto b = list->rowGroup(1)->contentBounds();
    // The drag starts 2 units inside the lower edge of row 1 and moves up by 118, far enough to
    // count as a scroll and not as a tap.
    harness.drag(b.xMin + 20, b.yMax - 2, b.xMin + 20, b.yMax - 120, 300);
    harness.advance(500);
    EXPECT_EQ(recorder->seen.size(), seen);
    board->remove();
    // Late calls on a removed board and list do nothing.
    board->refresh();
    board->remove();
    list->refresh();
    EXPECT_FALSE(list->rowGroup(1));
}

// ---- the board ----

using InventoryBoard = InventoryTest;

TEST_F(InventoryBoard, CloseButtonAndMaskByType) {
    struct Case {
        json type;
        bool close, mask;
    };
    // Without a type there is neither a close button nor a mask, and the two flags set to true
    // give both. The text "yes" does not count as true, so the last case matches the first.
    for (const auto& c : std::vector<Case>{{nullptr, false, false},
                                           {{{"getWeapon", true}, {"closeButton", true}}, true, true},
                                           {{{"closeButton", "yes"}}, false, false}}) {
        SCOPED_TRACE(c.type.dump());
        // The board is opened by its screen name with the type as plain JSON, so the reading of
        // the flags is tested along with the board itself.
        auto screen = lobby::openScreen("inventory", {foundation::Delegate(recorder), {{"type", c.type}}, nullptr});
        auto board = std::dynamic_pointer_cast<equipment::InventoryBoard>(screen);
        ASSERT_TRUE(board);
        EXPECT_EQ(board->currentTab(), "weapon");
        EXPECT_EQ(board->view()->contains("btnClose"), c.close);
        EXPECT_EQ(board->mask() != nullptr, c.mask);
        if (c.mask) {
            // A press under the mask reaches nothing below.
            int below = 0;
            auto under = platform::newRect(0, 0, 80, 80);
            under->addTapListener([&](const platform::TapEvent&) { return ++below, true; });
            under->addTouchListener([&](const platform::TouchEvent&) { return ++below, true; });
            // The rectangle is created after the board and has to be moved behind it. In front, it
            // would take the press itself and the mask would not be tested.
            under->toBack();
            harness.press(40, 40);
            harness.advance(100);
            EXPECT_EQ(below, 0);
            under->removeSelf();
            // The close button must still work while the mask blocks what is below. Its report
            // names the board as its target.
            clickButton(board->view(), "btnClose");
            ASSERT_EQ(recorder->seen.size(), 1u);
            EXPECT_EQ(recorder->seen[0].name, "inventory");
            EXPECT_EQ(recorder->seen[0].phase, "cancel");
            EXPECT_EQ(recorder->seen[0].target.get(), static_cast<foundation::EventTarget*>(board.get()));
            // The recorder is shared by the cases, so its reports are cleared to keep the counts
            // of a later case right.
            recorder->seen.clear();
        }
        board->remove();
    }
}

TEST_F(InventoryBoard, CountText) {
    struct Case {
        int weapons, bought;
        const char* text;
    };
    // The count may exceed the capacity, as in 11/10, and is not cut down to it. The trash record
    // added to each map is not counted, so the last case reads 0/10 although its map has one
    // entry.
    for (const auto& c : std::vector<Case>{{12, 3, "12/13"}, {11, 0, "11/10"}, {0, 0, "0/10"}}) {
        json map = json::object();
        // The records share the code "W" and differ only in their map keys, which is enough for
        // them to be counted separately.
        for (int i = 0; i < c.weapons; ++i) map["W" + std::to_string(i)] = weapon("W", "WEAPON_RIFLE_01", 0, i);
        map["T"] = weapon("T", "WEAPON_RIFLE_01", 0, 0, json::array(), "trash");
        store(map);
        TempPreference.set("shop", "PROP_WEAPON_INVENTORY", c.bought);
        auto board = equipment::inventory::init({foundation::Delegate(recorder), {}});
        EXPECT_EQ(board->countText(), c.text);
        board->remove();
    }
}

TEST_F(InventoryBoard, BuyingAPlace) {
    const double price = foundation::itemByCode("PROP_WEAPON_INVENTORY")->price;
    // The amounts below depend on this price: 500 is too little, 2500 leaves 1500, and the dialog
    // shows "1,000".
    ASSERT_EQ(price, 1000);
    store({{"A", weapon("A", "WEAPON_RIFLE_01", 0, 1)}});
    // Not enough gold: the confirmation, then the notice; nothing changes.
    TempPreference.set("info", "gold", 500);
    auto board = equipment::inventory::init({foundation::Delegate(recorder), {}});
    tapRow(*board, 11);
    EXPECT_EQ(PopUp().kind(), "default2");
    EXPECT_EQ(popUpText(), foundation::lc("popup_buy_inventory", {{"price", "1,000"}}));
    // Both sides of the comparison above come from the same text lookup, so this line makes sure
    // that the price really appears in the dialog.
    EXPECT_NE(popUpText().find("1,000"), std::string::npos);
    // The gold is checked when the purchase is confirmed, not when the row is tapped. That is why
    // the confirmation also opens for a player with 500 gold.
    pressPopUp("ok");
    EXPECT_EQ(PopUp().kind(), "nogold");
    PopUp().remove();
    EXPECT_EQ(TempPreference.get("info", "gold", 0.0), 500);
    EXPECT_EQ(foundation::DataManager::getInventoryCount(), 10);
    EXPECT_TRUE(recorder->seen.empty());
    // Enough gold: paid at once, one more place, the report; the rows wait for the refresh.
    TempPreference.set("info", "gold", 2500);
    // The board has not been refreshed since the gold was raised, so this purchase also shows that
    // the amount is read anew.
    tapRow(*board, 11);
    pressPopUp("ok");
    EXPECT_FALSE(PopUp().isOpen());
    EXPECT_EQ(TempPreference.get("info", "gold", 0.0), 1500);
    EXPECT_EQ(foundation::DataManager::getInventoryCount(), 11);
    ASSERT_EQ(recorder->seen.size(), 1u);
    EXPECT_EQ(recorder->seen[0].phase, "refresh");
    EXPECT_EQ(recorder->seen[0].data, json({{"action", "buy"}, {"code", "PROP_WEAPON_INVENTORY"}}));
    EXPECT_EQ(board->list()->table()->rowCount(), 11);
    EXPECT_EQ(board->countText(), "1/10");
    board->refresh();
    EXPECT_EQ(board->list()->table()->rowCount(), 12);
    EXPECT_EQ(board->countText(), "1/11");
    // A purchase confirmed after the board went writes nothing.
    tapRow(*board, 12);
    // The dialog outlives the board, so its OK answer arrives after the removal. The gold must
    // stay at 1500 and the number of reports at one.
    board->remove();
    pressPopUp("ok");
    EXPECT_EQ(TempPreference.get("info", "gold", 0.0), 1500);
    EXPECT_EQ(recorder->seen.size(), 1u);
}

TEST_F(InventoryBoard, NoPlacePriceSellsNothing) {
    auto catalogue = play::testing::serverCatalogue();
    catalogue.versions.erase("PROP_WEAPON_INVENTORY");
    foundation::gamedata::install(catalogue);
    // With 5000 gold a lack of money cannot be the reason that nothing is sold. The missing
    // catalogue entry alone must keep the dialog from opening.
    TempPreference.set("info", "gold", 5000);
    auto board = equipment::inventory::init({foundation::Delegate(recorder), {}});
    tapRow(*board, 11);
    EXPECT_FALSE(PopUp().isOpen());
    EXPECT_EQ(TempPreference.get("info", "gold", 0.0), 5000);
    EXPECT_TRUE(recorder->seen.empty());
    board->remove();
}

TEST_F(InventoryBoard, AWeaponRowReportsTheStoredEntry) {
    store({{"A", weapon("A", "WEAPON_RIFLE_01", 9, 1)}, {"B", weapon("B", "WEAPON_RIFLE_01", 0, 1)}});
    // The same flags are turned into JSON here, because the report carries the type in that form.
    json type = play::WeaponViewType{true, true, false};
    auto board = equipment::inventory::init({foundation::Delegate(recorder), {true, true, false}});
    // Read at the moment of the tap.
    json list = storedList();
    // A has the later equip date, so B is entry 1 of the list and row 2 of the table. The mark is
    // added after the board was built, so a report made from an earlier copy would lack it.
    list[1]["marked"] = true;
    TempPreference.set("inventory", "weapon_inventory_list", list.dump());
    tapRow(*board, 2);
    ASSERT_EQ(recorder->seen.size(), 1u);
    EXPECT_EQ(recorder->seen[0].data, json({{"type", type}, {"weaponInfo", list[1]}}));
    // A weapon report has no target, unlike the cancel report of the close button, which names the
    // board.
    EXPECT_FALSE(recorder->seen[0].target);
    // A stored list that does not decode: no weapon.
    TempPreference.set("inventory", "weapon_inventory_list", "{broken");
    tapRow(*board, 1);
    // The tap is still reported when the list cannot be read, which is what makes a second entry
    // available here.
    EXPECT_FALSE(recorder->seen[1].data.contains("weaponInfo"));
    board->remove();
}

// ---- the card ----

class WeaponCard : public InventoryTest {
  public:
    // OLD is equipped, NEW shares its weapon type and class, and XB belongs to another class.
    // Together they cover equipping with and without a class change.
    json gunnerOld = weapon("OLD", "WEAPON_RIFLE_01", 50, 1, json::array(), "equip");
    json rifle = weapon("NEW", "WEAPON_RIFLE_01", 0, 2);
    json crossbow = weapon("XB", "WEAPON_CROSSBOW_01", 0, 3);
    // This is a copy of what was stored at the start. Tests compare the stored map with it to show
    // that nothing was written.
    json map;
    // The card opened last is kept here so that the teardown can remove it. It stays null in tests
    // that never call open.
    std::shared_ptr<equipment::WeaponCard> card;

    void SetUp() override {
        InventoryTest::SetUp();
        map = {{"OLD", gunnerOld}, {"NEW", rifle}, {"XB", crossbow}};
        store(map);
        equipped(gunnerOld);
        // The list the board would have stored.
        TempPreference.set("inventory", "weapon_inventory_list",
                           equipment::sortWeaponInventoryList(map).dump());
    }
    void TearDown() override {
        // The card goes before the base fixture is taken down. It may have closed itself during
        // the test, so a second remove has to be harmless.
        if (card) card->remove();
        InventoryTest::TearDown();
    }
    // Opened through the manager, as a row of the board opens it.
    void open(const json& record, json type = nullptr) {
        // A null type is replaced by the default view type. The report takes the form of a tapped
        // row, and the scene manager answers it by opening the card that is fetched next.
        report("inventory", "weapon", {{"type", type.is_null() ? json(play::WeaponViewType{}) : type}, {"weaponInfo", record}});
        card = std::dynamic_pointer_cast<equipment::WeaponCard>(manager()->weaponPopup());
        ASSERT_TRUE(card);
    }
    // Equip dates are whole seconds, so the clock is rounded down before it is compared with them.
    double now() { return std::floor(harness.rt().wallSeconds()); }
};

TEST_F(WeaponCard, ButtonMatrix) {
    struct Case {
        const char* what;
        play::WeaponViewType type;
        json record;
        bool equip, disarm, throwOut;
    };
    const json inven = weapon("A", "WEAPON_RIFLE_01", 0, 1);
    const json equip = weapon("A", "WEAPON_RIFLE_01", 0, 1, json::array(), "equip");
    const json unknownEquip = weapon("U", "WEAPON_NOBODY_01", 0, 1, json::array(), "equip");
    const json unknownInven = weapon("U", "WEAPON_NOBODY_01", 0, 1);
    json noCode = inven;
    noCode.erase("code");
    // A known weapon offers Equip or Disarm depending on its status. The getWeapon view keeps only
    // Throw Out, and the profil view drops the three actions. An unknown weapon cannot be
    // equipped, but it can still be taken off or thrown out, so it does not block its place for
    // good. A record without an instance code allows no action.
    for (const auto& c : std::vector<Case>{{"inven", {}, inven, true, false, true},
                                           {"equip", {}, equip, false, true, true},
                                           {"getWeapon", {true, true, false}, equip, false, false, true},
                                           {"profil", {false, false, true}, inven, false, false, false},
                                           {"unknown inven", {}, unknownInven, false, false, true},
                                           {"unknown equip", {}, unknownEquip, false, true, true},
                                           {"no code", {}, noCode, false, false, false}}) {
        SCOPED_TRACE(c.what);
        // This local card hides the fixture's member of the same name, so the teardown does not
        // see it and the loop has to remove it.
        auto card = equipment::popupweapon::init({foundation::Delegate(recorder), c.type, c.record});
        ASSERT_TRUE(card);
        EXPECT_EQ(card->shows("btnEquip"), c.equip);
        EXPECT_EQ(card->shows("btnDisarm"), c.disarm);
        EXPECT_EQ(card->shows("btnThrowOut"), c.throwOut);
        EXPECT_TRUE(card->shows("btnClose"));
        if (c.type.getWeapon) {
            // Centred in the button row.
            auto b = card->view()->button("btnThrowOut")->button()->contentBounds();
            auto p = card->view()->object("recPanel")->contentBounds();
            EXPECT_NEAR((b.xMin + b.xMax) / 2, (p.xMin + p.xMax) / 2, 1);
        }
        // The expectation is read from the label: a case whose name starts with "unknown" must
        // show no name and no icon. A renamed case would change what is tested. The record without
        // a code still shows both.
        const bool unknown = std::string(c.what).rfind("unknown", 0) == 0;
        EXPECT_EQ(card->view()->contains("txtName"), !unknown);
        EXPECT_EQ(card->view()->contains("imgIcon"), !unknown);
        card->remove();
    }
    // An empty or null record gives no card at all, so callers have to be ready for a null result.
    EXPECT_FALSE(equipment::popupweapon::init({foundation::Delegate(recorder), {}, json::object()}));
    EXPECT_FALSE(equipment::popupweapon::init({foundation::Delegate(recorder), {}, nullptr}));
}

TEST_F(WeaponCard, TheLinesOfAWeapon) {
    const json record = weapon("A", "WEAPON_CROSSBOW_02", 0, 1, threeSockets());
    const auto info = foundation::DataManager::getWeaponInfo(record);
    ASSERT_TRUE(info);
    auto card = equipment::popupweapon::init({foundation::Delegate(recorder), {}, record});
    auto text = [&](const char* n) { return card->view()->as<platform::Text>(n)->text(); };
    // The type text uses the name of the class that wields the weapon, here the archer for a
    // crossbow, taken from the catalogue.
    const std::string archer = *foundation::itemByCode("PROP_VAROZ_CLASS_ARCHER")->name;
    EXPECT_EQ(text("txtTypeLevel"),
              foundation::lc("app_weapon_type_level",
                             {{"weapontype", archer}, {"level", foundation::numberText(info->equip_Level)}}));
    EXPECT_EQ(text("txtDamage"), foundation::lc("app_damage") + " : " + foundation::numberText(info->total_damage));
    auto sockets = card->viewGroup();
    std::vector<std::string> lines;
    // The socket lines are in a group of their own inside the view group. The casts are unchecked
    // and rely on that group holding nothing but texts.
    for (const auto& g : sockets->children())
        if (g->name == "sockets")
            for (const auto& t : std::static_pointer_cast<platform::Group>(g)->children())
                lines.push_back(std::static_pointer_cast<platform::Text>(t)->text());
    ASSERT_EQ(lines.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(lines[i], "- " + info->socket_desc[i]);
    card->remove();
}


TEST_F(WeaponCard, EquipLowLevel) {
    const json strong = weapon("S", "WEAPON_RIFLE_05", 0, 4);
    const double need = foundation::DataManager::getWeaponInfo(strong)->equip_Level;
    // The required level has to be above 1, so that one level less is still a real level.
    ASSERT_GT(need, 1);
    TempPreference.set("shop", "PROP_VAROZ_LV", need - 1);
    open(strong);
    clickButton(card->view(), "btnEquip");
    EXPECT_EQ(PopUp().kind(), "default1");
    EXPECT_EQ(popUpText(), foundation::lc("popup_low_equip_level"));
    pressPopUp("ok");
    EXPECT_EQ(stored(), map);
    EXPECT_EQ(manager()->weaponPopup(), card);
    EXPECT_FALSE(manager()->isChange());
    // Equal levels equip.
    TempPreference.set("shop", "PROP_VAROZ_LV", need);
    // The same card is used again after the level was raised, so the level must be read at the
    // click and not when the card opens.
    clickButton(card->view(), "btnEquip");
    EXPECT_FALSE(manager()->weaponPopup());
}

TEST_F(WeaponCard, EquipSameClass) {
    // The clock is moved on first, so the new equip date is taken at a later time than the setup.
    harness.advance(3000);
    open(map["NEW"]);
    clickButton(card->view(), "btnEquip");
    const json after = stored();
    EXPECT_EQ(after["OLD"]["status"], "inven");
    EXPECT_EQ(after["NEW"]["status"], "equip");
    EXPECT_EQ(after["NEW"]["equip_date"], now());
    // The separate equipped record takes the new status but keeps the old equip date 0. Only the
    // entry in the map receives the time stamp.
    json copy = map["NEW"];
    copy["status"] = "equip";
    EXPECT_EQ(json::parse(*TempPreference.get("equip", "weapon")), copy);
    EXPECT_FALSE(manager()->weaponPopup());
    EXPECT_TRUE(card->isRemoved());
    EXPECT_TRUE(manager()->isChange());
    // The manager notes a change but has no entry to check, because the class stayed the same. A
    // class change adds one.
    EXPECT_TRUE(manager()->checkData().empty());
}

TEST_F(WeaponCard, EquipAnotherClassAsksFirst) {
    open(map["XB"]);
    clickButton(card->view(), "btnEquip");
    const std::string archer = *foundation::itemByCode("PROP_VAROZ_CLASS_ARCHER")->name;
    EXPECT_EQ(PopUp().kind(), "default2");
    EXPECT_EQ(popUpText(), foundation::lc("popup_class_change", {{"class", archer}}));
    pressPopUp("cancel");
    EXPECT_EQ(stored(), map);
    EXPECT_EQ(*TempPreference.get("equip", "class"), "PROP_VAROZ_CLASS_GUNNER");
    // Cancel leaves the card open, so the same card can be used for the second try.
    EXPECT_EQ(manager()->weaponPopup(), card);
    clickButton(card->view(), "btnEquip");
    pressPopUp("ok");
    EXPECT_FALSE(PopUp().isOpen());
    EXPECT_EQ(*TempPreference.get("equip", "class"), "PROP_VAROZ_CLASS_ARCHER");
    EXPECT_EQ(stored()["XB"]["status"], "equip");
    // The weapon itself adds no entry. The single one reports the new class in the class_type
    // slot.
    ASSERT_EQ(manager()->checkData().size(), 1u);
    const auto entry = manager()->checkData()[0];
    EXPECT_EQ(entry.action, "equip");
    EXPECT_EQ(entry.slot, "class_type");
    EXPECT_EQ(entry.code, "PROP_VAROZ_CLASS_ARCHER");
    EXPECT_FALSE(manager()->weaponPopup());
}

TEST_F(WeaponCard, NoClassStoredCountsAsGunner) {
    // A rifle is a gunner's weapon, so equipping it without a class dialog shows that the missing
    // class is taken as gunner.
    TempPreference.set("equip", "class", nullptr);
    open(map["NEW"]);
    clickButton(card->view(), "btnEquip");
    EXPECT_FALSE(PopUp().isOpen());
    EXPECT_EQ(stored()["NEW"]["status"], "equip");
}

TEST_F(WeaponCard, AWeaponTypeNoClassUsesEquipsWithoutADialog) {
    json odd = weapon("NEW", "WEAPON_RIFLE_01", 0, 2);
    odd["type2"] = "boomerang";
    map["NEW"] = odd;
    store(map);
    open(odd);
    // No class matches the type, so its name is empty and the text begins with the separator.
    EXPECT_EQ(card->view()->as<platform::Text>("txtTypeLevel")->text().rfind(" /", 0), 0u);
    clickButton(card->view(), "btnEquip");
    EXPECT_FALSE(PopUp().isOpen());
    EXPECT_EQ(stored()["NEW"]["status"], "equip");
    EXPECT_FALSE(manager()->weaponPopup());
}

TEST_F(WeaponCard, DisarmThrowOutAndClose) {
    // Disarm.
    json equippedOld = map["OLD"];
    open(equippedOld);
    clickButton(card->view(), "btnDisarm");
    EXPECT_EQ(stored()["OLD"]["status"], "inven");
    EXPECT_FALSE(TempPreference.get("equip", "weapon"));
    EXPECT_FALSE(manager()->weaponPopup());
    // Throw out the equipped weapon: Cancel first, then OK.
    store(map);
    equipped(gunnerOld);
    // The list is saved before the weapon is thrown out, because the expected result is built from
    // it.
    const json listBefore = storedList();
    open(map["OLD"]);
    clickButton(card->view(), "btnThrowOut");
    EXPECT_EQ(popUpText(), foundation::lc("popup_item_trash"));
    pressPopUp("cancel");
    EXPECT_EQ(stored(), map);
    EXPECT_EQ(manager()->weaponPopup(), card);
    clickButton(card->view(), "btnThrowOut");
    // Throwing out touches three places: the record stays in the map as trash, the equipped record
    // is cleared, and the stored list loses the entry while the others keep their order.
    pressPopUp("ok");
    EXPECT_EQ(stored()["OLD"]["status"], "trash");
    EXPECT_FALSE(TempPreference.get("equip", "weapon"));
    json expected = json::array();
    for (const auto& e : listBefore)
        if (e["code"] != "OLD") expected.push_back(e);
    EXPECT_EQ(storedList(), expected);
    EXPECT_FALSE(manager()->weaponPopup());
    // Close: nothing written.
    const json now = stored();
    open(map["NEW"]);
    clickButton(card->view(), "btnClose");
    EXPECT_EQ(stored(), now);
    EXPECT_FALSE(manager()->weaponPopup());
    // Disarming with nothing equipped writes the map back unchanged and reports.
    open(map["NEW"]);
    // The handler is called directly because the card of an unequipped weapon shows no Disarm
    // button.
    card->onDisarm();
    EXPECT_EQ(stored(), now);
    EXPECT_FALSE(manager()->weaponPopup());
}

TEST_F(WeaponCard, ADialogAnsweredAfterTheCardWentWritesNothing) {
    open(map["NEW"]);
    clickButton(card->view(), "btnThrowOut");
    ASSERT_TRUE(PopUp().isOpen());
    // The card goes while its dialog is still open. The OK answer must then leave the map alone
    // and tell the manager of no change.
    card->remove();
    pressPopUp("ok");
    EXPECT_EQ(stored(), map);
    EXPECT_FALSE(manager()->isChange());
}

}  // namespace
}  // namespace equipmenttest
