#pragma once
// The weapon list inside the inventory board: one row per inventory place plus a locked last
// row, sorted by when each weapon was last equipped, the equipped one marked and the tapped one
// highlighted. Every row tap goes to the delegate (the board) as {"inventory", "weapon",
// data {index, type}}. The list only reads the stored weapons and writes the shown order to
// "inventory"/"weapon_inventory_list"; a record the catalogue cannot resolve is drawn as an
// unknown row and never discarded here.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/addedvalidation.h"
#include "foundation/datamanager.h"
#include "platform/display.h"
#include "platform/tableview.h"
#include "play/scenechecks.h"

namespace equipment {

// Row geometry, in the list's own group.
inline constexpr double kListW = 180, kListH = 176, kListRowH = 47;

// The stored map (decoded "weapon_inventory") in display order: records that are not
// "trash", latest `equip_date` first, then earliest `create_date`, then by instance code. Each
// entry carries its map key as `code`. Anything but a map gives an empty list.
nlohmann::json sortWeaponInventoryList(const nlohmann::json& storedMap);
// A date field as whole seconds: a number or numeric text, else 0.
double weaponDate(const nlohmann::json& record, const char* field);

class WeaponList : public std::enable_shared_from_this<WeaponList> {
  public:
    struct Params {
        foundation::Delegate delegate;
        play::WeaponViewType type;
        platform::Group* parent = nullptr;
    };
    static std::shared_ptr<WeaponList> init(Params params);
    ~WeaponList();

    void refresh();
    void remove();
    bool isRemoved() const { return removed_; }
    const std::shared_ptr<platform::Group>& group() const { return group_; }
    const std::shared_ptr<platform::TableView>& table() const { return table_; }

    // The steps of an update and of a row touch, by name.
    void updateCommon();
    void sortWeaponInventoryList();
    void updateDrawListTable();
    void onRowRender(const platform::RowRenderEvent& e);
    void onRowRenderLastLockInventoryItem(const platform::RowRenderEvent& e);
    void updateEquippedWeapon();
    void onSelectListItem(int index);

    // What the last drawing holds, for the board and for checks.
    int capacity() const { return capacity_; }
    int selected() const { return selected_; }
    const nlohmann::json& shown() const { return list_; }
    // The instance code of row `index` when its record resolved.
    std::optional<std::string> resolvedCode(int index) const;
    // The row group that carries the equipped marker (null: none).
    std::shared_ptr<platform::Group> markedRow() const { return marked_.lock(); }
    // The weapon group drawn for row `index`, while it is drawn.
    std::shared_ptr<platform::Group> rowGroup(int index) const;
    // Whether row `index` is drawn as an unknown weapon.
    bool isUnknownRow(int index) const;

  private:
    struct Row {
        std::optional<nlohmann::json> record;
        std::optional<foundation::WeaponSummary> info;
        bool unknown = false;
    };
    struct Drawn {
        std::weak_ptr<platform::Group> group;
        std::weak_ptr<platform::DisplayObject> highlight;
    };

    WeaponList() = default;
    void onTouch(const platform::RowTouchEvent& e);
    void drawWeaponRow(platform::Group& row, const Row& r, double width);
    void mark(const std::shared_ptr<platform::Group>& row);
    void unmark();

    foundation::Delegate delegate_;
    play::WeaponViewType type_;
    std::shared_ptr<platform::Group> group_;
    std::shared_ptr<platform::TableView> table_;
    nlohmann::json list_ = nlohmann::json::array();
    std::vector<Row> rows_;
    std::map<int, std::string> resolved_;
    std::map<int, Drawn> drawn_;
    int capacity_ = 0;
    int selected_ = 0;
    std::weak_ptr<platform::Group> highlighted_;
    std::weak_ptr<platform::Group> marked_;
    std::shared_ptr<platform::DisplayObject> marker_;
    bool removed_ = false;
};

namespace inventoryweapon {
std::shared_ptr<WeaponList> init(WeaponList::Params params);
}

}  // namespace equipment
