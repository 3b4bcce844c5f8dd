/*
 * Shows the player's weapons as a scrolling table, one row for each weapon place plus a locked row
 * at the end. Each refresh filters and sorts the stored weapons, saves the result in
 * `TempPreference`, rebuilds the rows from it and then restores the equipped marker with no row
 * selected. Rows are drawn only when the table asks for them, so selection and equipped state are
 * kept by index and code and applied again in `onRowRender`. A tap is first sent to the delegate
 * and then highlighted. Row indexes start at 1 throughout, while the vectors and the JSON list
 * start at 0.
 */
#include "equipment/inventoryweapon.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "foundation/addedformat.h"
#include "foundation/addedlocalization.h"
#include "foundation/addedlog.h"
#include "foundation/addedstring.h"
#include "foundation/preference.h"
#include "lobby/ranklist.h"
#include "platform/files.h"
#include "platform/runtime.h"

namespace equipment {

using nlohmann::json;

namespace {

constexpr platform::Color kRowColor{34, 28, 24, 255};
constexpr double kSlotX = 6, kSlotSize = 38, kTextX = 52;

std::string instanceCode(const json& record) {
    auto it = record.find("code");
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The catalogue failures go to the debug log once per record and run.
void logUnresolved(const std::string& code) {
    static std::set<std::string> logged;
    if (!logged.insert(code).second) return;
    foundation::dlog("weapon not in the catalogue, shown as unknown:", code);
}

}  // namespace

// A missing, unreadable or non-finite date becomes 0. Keeping NaN out matters to the sort below,
// whose comparison would otherwise be inconsistent.
double weaponDate(const json& record, const char* field) {
    if (!record.is_object()) return 0;
    auto it = record.find(field);
    if (it == record.end()) return 0;
    auto n = foundation::readNumberValue(*it);
    return n && std::isfinite(*n) ? *n : 0;
}

// Turns the stored map from code to record into an ordered array. Entries that aren't objects and
// those with status "trash" are left out, and a record with no status is kept.
json sortWeaponInventoryList(const json& storedMap) {
    json out = json::array();
    if (!storedMap.is_object()) return out;
    struct Entry {
        std::string code;
        double equip, create;
        json record;
    };
    std::vector<Entry> entries;
    for (const auto& [key, record] : storedMap.items()) {
        if (!record.is_object()) continue;
        auto status = record.find("status");
        if (status != record.end() && status->is_string() && status->get<std::string>() == "trash")
            continue;
        json shown = record;
        // The map's key replaces whatever code the record carried, so later lookups by code agree
        // with the store.
        shown["code"] = key;
        entries.push_back({key, weaponDate(record, "equip_date"), weaponDate(record, "create_date"),
                           std::move(shown)});
    }
    // The latest equipped come first, then the oldest created. With (equip, create) pairs (0, 50),
    // (200, 90) and (0, 30), the order is (200, 90), (0, 30), (0, 50). The code settles ties, so
    // that equal dates give the same order on each run.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.equip != b.equip) return a.equip > b.equip;
        if (a.create != b.create) return a.create < b.create;
        return a.code < b.code;
    });
    for (auto& e : entries) out.push_back(std::move(e.record));
    return out;
}

namespace inventoryweapon {
std::shared_ptr<WeaponList> init(WeaponList::Params params) { return WeaponList::init(std::move(params)); }
}  // namespace inventoryweapon

std::shared_ptr<WeaponList> WeaponList::init(Params params) {
    std::shared_ptr<WeaponList> l(new WeaponList());
    l->delegate_ = std::move(params.delegate);
    l->type_ = params.type;
    l->group_ = platform::newGroup(params.parent);
    l->group_->name = "inventoryweapon";
    // The list owns the table and the table keeps these callbacks, so they hold the list weakly to
    // avoid a cycle.
    std::weak_ptr<WeaponList> weak = l;
    platform::TableViewParams p;
    p.left = 0;
    p.top = 0;
    p.width = kListW;
    p.height = kListH;
    p.mask = "resource/image/mask_status.png";
    p.hideScrollBar = false;
    p.maxVelocity = 1;
    p.friction = 0.972;
    p.parent = l->group_.get();
    p.onRowRender = [weak](const platform::RowRenderEvent& e) {
        if (auto s = weak.lock()) s->onRowRender(e);
    };
    p.onRowTouch = [weak](const platform::RowTouchEvent& e) {
        if (auto s = weak.lock()) s->onTouch(e);
    };
    l->table_ = platform::TableView::create(std::move(p));
    l->table_->group()->name = "weapon_table";
    // Needs `table_` in place, since it deletes and inserts rows.
    l->updateCommon();
    return l;
}

WeaponList::~WeaponList() { remove(); }

void WeaponList::refresh() {
    if (removed_) return;
    updateCommon();
}

// The order matters: the table draws from the list saved by the sort, and the marker is looked up
// among the codes resolved while drawing. Selecting 0 clears the selection, because an old index
// may now mean another weapon.
void WeaponList::updateCommon() {
    sortWeaponInventoryList();
    updateDrawListTable();
    updateEquippedWeapon();
    onSelectListItem(0);
}

// Unreadable or missing data is saved as an empty array, so an earlier list doesn't linger. The
// free function needs its namespace here because this method hides it.
void WeaponList::sortWeaponInventoryList() {
    json map = json::object();
    if (auto text = foundation::SharedPreference.get("weapon_inventory")) {
        auto [ok, decoded] = foundation::json_decode(*text);
        if (ok && decoded.is_object()) map = std::move(decoded);
    }
    foundation::TempPreference.set("inventory", "weapon_inventory_list",
                                   equipment::sortWeaponInventoryList(map).dump());
}

// Drops all that refers to the old rows before building new ones. With 10 places and 3 weapons
// there are 11 rows: 1 to 3 are weapons, 4 to 10 are empty and 11 is the lock. Weapons beyond the
// number of places get no row.
void WeaponList::updateDrawListTable() {
    table_->deleteAllRows();
    drawn_.clear();
    resolved_.clear();
    rows_.clear();
    highlighted_.reset();
    unmark();
    list_ = json::array();
    if (auto text = foundation::TempPreference.get("inventory", "weapon_inventory_list")) {
        auto [ok, decoded] = foundation::json_decode(*text);
        if (ok && decoded.is_array()) list_ = std::move(decoded);
    }
    capacity_ = foundation::DataManager::getInventoryCount();
    // Resolve each shown record once; rows draw from this.
    for (int i = 1; i <= capacity_ + 1; ++i) {
        Row r;
        if (i <= capacity_ && i <= static_cast<int>(list_.size())) {
            const json& record = list_[i - 1];
            r.record = record;
            if (record.is_object()) r.info = foundation::DataManager::getWeaponInfo(record);
            if (r.info) {
                resolved_[i] = instanceCode(record);
            } else {
                // Set only for a record that couldn't be resolved, which tells it apart from an
                // empty place; both have no `info`.
                r.unknown = true;
                logUnresolved(instanceCode(record));
            }
        }
        rows_.push_back(std::move(r));
    }
    // Inserted only after `rows_` is complete, because `onRowRender` ignores an index beyond its
    // end.
    for (std::size_t i = 0; i < rows_.size(); ++i) table_->insertRow({kListRowH, kRowColor, kRowColor});
}

std::optional<std::string> WeaponList::resolvedCode(int index) const {
    auto it = resolved_.find(index);
    if (it == resolved_.end()) return std::nullopt;
    return it->second;
}

// Gives null for a row that isn't on display at the moment: never drawn, its group already gone or
// removed, or no longer held by the table. Callers must expect that.
std::shared_ptr<platform::Group> WeaponList::rowGroup(int index) const {
    auto it = drawn_.find(index);
    if (it == drawn_.end()) return nullptr;
    auto g = it->second.group.lock();
    return g && !g->isRemoved() && table_ && table_->rowGroup(index) ? g : nullptr;
}

bool WeaponList::isUnknownRow(int index) const {
    return index >= 1 && index <= static_cast<int>(rows_.size()) && rows_[index - 1].unknown;
}

// Draws a row and records it in `drawn_`, replacing the entry of any earlier drawing of the same
// index.
void WeaponList::onRowRender(const platform::RowRenderEvent& e) {
    if (removed_ || !e.row || e.index < 1 || e.index > static_cast<int>(rows_.size())) return;
    if (e.index == capacity_ + 1) {
        onRowRenderLastLockInventoryItem(e);
        return;
    }
    const Row& r = rows_[e.index - 1];
    auto weaponGroup = platform::newGroup(e.row.get());
    weaponGroup->name = "row_" + std::to_string(e.index);
    drawWeaponRow(*weaponGroup, r, e.width);
    Drawn d;
    d.group = weaponGroup;
    for (std::size_t i = 0; i < weaponGroup->numChildren(); ++i)
        if (auto c = weaponGroup->child(i); c && c->name == "highlight") d.highlight = c;
    drawn_[e.index] = d;
    // The row may have been selected while it wasn't drawn, or drawn anew since, so its highlight
    // is switched on here.
    if (e.index == selected_) {
        if (auto h = d.highlight.lock()) h->isVisible = true;
        highlighted_ = weaponGroup;
    }
    // The marker can only be attached to a drawn row, so it is placed again when the equipped one
    // appears; `drawn_` must already hold the row. The `json()` default lets a status of another
    // type compare as unequal instead of throwing.
    if (r.info && r.record && r.record->is_object() && r.record->value("status", json()) == "equip")
        updateEquippedWeapon();
}

// Draws in layers: background, hidden highlight, slot, then the weapon itself. An empty place
// stops after the slot and an unresolved weapon after its "?". The name "highlight" matters, as
// other methods find that child by it.
void WeaponList::drawWeaponRow(platform::Group& row, const Row& r, double width) {
    if (auto base = platform::newImage("resource/image/btn_status_list_basic.png",
                                       platform::BaseDir::Resource, width, kListRowH, &row)) {
        base->anchorX = base->anchorY = 0;
        base->name = "base";
    }
    if (auto on = platform::newImage("resource/image/btn_status_list_on.png", platform::BaseDir::Resource,
                                     width, kListRowH, &row)) {
        on->anchorX = on->anchorY = 0;
        on->name = "highlight";
        on->isVisible = false;
    }
    const double slotY = (kListRowH - kSlotSize) / 2;
    auto slot = platform::newRoundedRect(kSlotX, slotY, kSlotSize, kSlotSize, 5, &row);
    slot->anchorX = slot->anchorY = 0;
    slot->x = kSlotX;
    slot->y = slotY;
    slot->setFillColor(0, 0, 0);
    slot->strokeWidth = 1;
    slot->setStrokeColor(110, 100, 90);
    slot->name = "slot";
    if (r.unknown) {
        auto q = lobby::ranklist::text(&row, "?", kSlotX, slotY + 10, 16, platform::TextAlign::Center,
                                       kSlotSize);
        q->name = "unknown";
        return;
    }
    if (!r.info) return;
    const auto& info = *r.info;
    auto name = lobby::ranklist::text(&row, foundation::shortName(info.name, 10), kTextX, 8, 11);
    name->name = "name";
    // A colour with a component outside 0 to 255 is ignored and the text keeps its default.
    if (auto c = info.color; c && std::all_of(c->begin(), c->end(), [](int v) { return v >= 0 && v <= 255; }))
        name->setTextColor((*c)[0], (*c)[1], (*c)[2]);
    auto damage = lobby::ranklist::text(
        &row, foundation::lc("app_damage") + " : " + foundation::numberText(info.total_damage), kTextX,
        26, 10);
    damage->name = "damage";
    if (!info.icon.empty() && platform::isPlainRelativePath(info.icon)) {
        if (auto icon = platform::newImage(info.icon, platform::BaseDir::Resource, kSlotSize - 4,
                                           kSlotSize - 4, &row)) {
            icon->anchorX = icon->anchorY = 0;
            icon->x = kSlotX + 2;
            icon->y = slotY + 2;
            icon->name = "icon";
        }
    }
}

// Records no highlight for this row, so it can't be shown as selected.
void WeaponList::onRowRenderLastLockInventoryItem(const platform::RowRenderEvent& e) {
    auto g = platform::newGroup(e.row.get());
    g->name = "row_lock";
    if (auto base = platform::newImage("resource/image/btn_status_list_basic.png",
                                       platform::BaseDir::Resource, e.width, kListRowH, g.get())) {
        base->anchorX = base->anchorY = 0;
        base->name = "base";
    }
    if (auto lock = platform::newImage("resource/image/img_lock.png", platform::BaseDir::Resource, g.get())) {
        lock->x = e.width / 2;
        lock->y = kListRowH / 2;
        lock->name = "lock";
    }
    drawn_[e.index] = {g, {}};
}

void WeaponList::unmark() {
    if (marker_) marker_->removeSelf();
    marker_.reset();
    marked_.reset();
}

// If the image can't be made, the row simply stays unmarked.
void WeaponList::mark(const std::shared_ptr<platform::Group>& row) {
    auto point = platform::newImage("resource/image/img_status_list_point.png",
                                    platform::BaseDir::Resource, row.get());
    if (!point) return;
    point->x = kListW / 2;
    point->y = kListRowH / 2;
    point->name = "marker";
    marker_ = point;
    marked_ = row;
}

// Removes the old marker first, so there is at most one. None is set if no weapon is equipped, its
// code is empty, it has no resolved row or that row isn't drawn.
void WeaponList::updateEquippedWeapon() {
    if (removed_) return;
    unmark();
    const json equipped = foundation::DataManager::getWeapon();
    const std::string code = equipped.is_object() ? instanceCode(equipped) : std::string();
    if (code.empty()) return;
    for (const auto& [index, resolved] : resolved_) {
        if (resolved != code) continue;
        if (auto g = rowGroup(index)) mark(g);
        return;
    }
}

// Moves the highlight to a row; an index below 1 just clears it. Empty places can be selected too.
void WeaponList::onSelectListItem(int index) {
    if (auto g = highlighted_.lock()) {
        for (std::size_t i = 0; i < g->numChildren(); ++i)
            if (auto c = g->child(i); c && c->name == "highlight") c->isVisible = false;
    }
    highlighted_.reset();
    if (index < 1) {
        selected_ = 0;
        return;
    }
    if (index > capacity_) return;
    // Kept even if the row isn't drawn now, so that `onRowRender` can highlight it later.
    selected_ = index;
    if (auto g = rowGroup(index)) {
        // A group from `rowGroup` means `drawn_` has this index, so the iterator needs no check.
        auto it = drawn_.find(index);
        if (auto h = it->second.highlight.lock()) h->isVisible = true;
        highlighted_ = g;
    }
}

// Reports before selecting, so if the delegate refreshes the list in between, which clears the
// selection, the tapped row still ends up highlighted.
void WeaponList::onTouch(const platform::RowTouchEvent& e) {
    if (removed_ || (e.phase != "tap" && e.phase != "release")) return;
    // Keeps the list alive if the delegate releases it during the call; the `removed_` test
    // afterwards then skips the selection.
    auto hold = shared_from_this();
    foundation::NotifyEvent ev;
    ev.name = "inventory";
    ev.phase = "weapon";
    ev.data = {{"index", e.index}, {"type", json(type_)}};
    ev.set("index", e.index);
    foundation::notify(delegate_, ev);
    if (removed_) return;
    onSelectListItem(e.index);
}

// Runs once, also when the destructor calls it again. The table goes before the group it was
// created in.
void WeaponList::remove() {
    if (removed_) return;
    removed_ = true;
    unmark();
    if (table_) table_->remove();
    table_.reset();
    if (group_) group_->removeSelf();
    group_.reset();
    drawn_.clear();
    rows_.clear();
    resolved_.clear();
    delegate_ = nullptr;
}

}  // namespace equipment
