/*
 * Runs the weapon inventory board, in the status tab or as an overlay, and sells one more weapon
 * place. `show` builds the frame, the count and a `WeaponList` that has this board as its
 * delegate. A tap on a row comes back through `notify`, which either starts the purchase or passes
 * the row's weapon on to the board's own delegate through `report`. The list and the board share
 * the sorted weapon list kept as JSON text in `TempPreference`: the list writes it, and the board
 * reads it for the count and for the tapped record, so the list must be built or refreshed first.
 */
#include "equipment/inventory.h"

#include <cmath>

#include "foundation/addeddisplay.h"
#include "foundation/addedformat.h"
#include "foundation/addedlocalization.h"
#include "foundation/addedlog.h"
#include "foundation/addedstring.h"
#include "foundation/datamanager.h"
#include "foundation/gamedata.h"
#include "foundation/preference.h"
#include "foundation/soundmanager.h"
#include "lobby/ranklist.h"
#include "platform/runtime.h"

namespace equipment {

using foundation::ViewManager;
using foundation::ViewSpec;
using nlohmann::json;

namespace {

constexpr double kListX = 8, kListY = 36;
constexpr const char* kPlaceCode = "PROP_WEAPON_INVENTORY";

ViewSpec roundRect(std::string name, double x, double y, double w, double h, std::vector<int> color) {
    ViewSpec s;
    s.type = "roundRect";
    s.name = std::move(name);
    s.x = x;
    s.y = y;
    s.w = w;
    s.h = h;
    s.r = 8;
    s.color = std::move(color);
    return s;
}

void buttonSound() {
    if (auto* player = foundation::Sound()) player->play("ui_button.wav");
}

}  // namespace

namespace inventory {

std::shared_ptr<InventoryBoard> init(InventoryBoard::Params params) {
    return InventoryBoard::init(std::move(params));
}

// The board has to be in `parent` before its position means anything, since `placeAt` works in the
// parent's coordinates.
std::shared_ptr<InventoryBoard> placeInStatusTab(platform::Group& parent, foundation::Delegate delegate) {
    auto board = InventoryBoard::init({std::move(delegate), {}});
    parent.insert(board->viewGroup());
    board->placeAt(play::kInventoryBoardCentre.x, play::kInventoryBoardCentre.y);
    return board;
}

}  // namespace inventory

std::shared_ptr<InventoryBoard> InventoryBoard::init(Params params) {
    std::shared_ptr<InventoryBoard> b(new InventoryBoard());
    b->delegate_ = std::move(params.delegate);
    b->type_ = params.type;
    b->show();
    return b;
}

InventoryBoard::~InventoryBoard() { remove(); }

void InventoryBoard::show() {
    group_ = platform::newGroup();
    group_->name = "inventory";
    std::weak_ptr<InventoryBoard> weak = std::static_pointer_cast<InventoryBoard>(shared_from_this());
    // The mask goes into the group before the view and the list, so that it lies beneath them.
    // Without a runtime it falls back to 480 by 320.
    if (type_.getWeapon) {
        auto* rt = platform::Runtime::currentOrNull();
        const double W = rt ? rt->contentWidth() : 480, H = rt ? rt->contentHeight() : 320;
        mask_ = platform::newRect(0, 0, W, H, group_.get());
        mask_->anchorX = mask_->anchorY = 0;
        mask_->setFillColor(0, 0, 0);
        mask_->alpha = 0.7;
        mask_->name = "mask";
        mask_->addTouchListener([](const platform::TouchEvent&) { return true; });
        mask_->addTapListener([](const platform::TapEvent&) { return true; });
    }
    std::vector<ViewSpec> specs;
    specs.push_back(foundation::imageSpec("imgBoard", "resource/image/board_main_list.png", 0, 0,
                                          kInventoryBoardW, kInventoryBoardH));
    // The title's backing and the list's frame are drawn before what they surround; the frame
    // reaches 2 units past the list on each side.
    specs.push_back(roundRect("recTitle", 6, 4, 96, 28, {20, 16, 14}));
    specs.push_back(foundation::imageSpec("imgTitle",
                                          foundation::convertLanguage("resource/image/img_title_weapon"),
                                          8, 5, 92, 26));
    specs.push_back(roundRect("recList", kListX - 2, kListY - 2, kListW + 4, kListH + 4, {24, 20, 18}));
    if (type_.closeButton) {
        ViewSpec close;
        close.type = "button";
        close.name = "btnClose";
        close.none = "resource/image/btn_x.png";
        close.x = kInventoryBoardW - 35;
        close.y = 4;
        close.w = 31;
        close.h = 28;
        close.onEvent = [weak](const foundation::ButtonEvent& e) {
            if (e.phase != "release") return;
            auto s = weak.lock();
            if (!s || s->removed_) return;
            buttonSound();
            s->report("cancel", nullptr, true);
        };
        specs.push_back(close);
    }
    view_ = ViewManager.create(specs);
    view_->group()->name = "inventory_view";
    group_->insert(view_->group());
    // The text box runs from 196 - 108 = 88 to 188, so right-aligned counts end 8 units short of
    // the board's edge.
    count_ = lobby::ranklist::text(view_->group().get(), "0/0", kInventoryBoardW - 108,
                                   kListY + kListH + 5, 11, platform::TextAlign::Right, 100);
    count_->name = "count";
    current_ = "weapon";
    list_ = inventoryweapon::init({foundation::Delegate(std::static_pointer_cast<InventoryBoard>(shared_from_this())),
                                   type_, group_.get()});
    list_->group()->x = kListX;
    list_->group()->y = kListY;
    // Comes after the list is built, because building the list writes the stored list that is
    // counted here.
    updateCount();
}

// The group's origin is the board's top left corner, so half the size is taken off. For a centre
// of (240, 160) the group goes to (142, 40), and the mask to (-142, -40) inside it, which keeps
// the mask at the parent's origin.
void InventoryBoard::placeAt(double x, double y) {
    if (!group_) return;
    group_->x = x - kInventoryBoardW / 2;
    group_->y = y - kInventoryBoardH / 2;
    if (mask_) {
        mask_->x = -group_->x;
        mask_->y = -group_->y;
    }
}

std::string InventoryBoard::countText() const { return count_ ? count_->text() : std::string(); }

// Counts the stored list, which leaves out trashed weapons: 12 records with 2 in the trash and 30
// places show "10/30". Missing or unreadable text counts as 0.
void InventoryBoard::updateCount() {
    if (!count_) return;
    std::size_t held = 0;
    if (auto text = foundation::TempPreference.get("inventory", "weapon_inventory_list")) {
        auto [ok, list] = foundation::json_decode(*text);
        if (ok && list.is_array()) held = list.size();
    }
    const std::string shown =
        std::to_string(held) + "/" + std::to_string(foundation::DataManager::getInventoryCount());
    if (count_->text() != shown) count_->setText(shown);
}

// The list goes first, since its refresh rewrites the stored list that `updateCount` reads.
void InventoryBoard::refresh() {
    if (removed_) return;
    if (list_) list_->refresh();
    updateCount();
}

// Rows count from 1, and the row after the last place is the locked one. With 10 places and 3
// weapons, row 2 reports `list[1]`, row 7 reports without `weaponInfo`, and row 11 starts a
// purchase.
foundation::Reply InventoryBoard::notify(foundation::NotifyEvent& e) {
    if (removed_ || e.name != "inventory" || e.phase != "weapon") return nullptr;
    int index = 0;
    if (const int* i = e.get<int>("index")) {
        index = *i;
    } else if (e.data.is_object() && e.data.contains("index") && e.data["index"].is_number_integer()) {
        index = e.data["index"].get<int>();
    }
    if (index == foundation::DataManager::getInventoryCount() + 1) {
        buyPlace();
        return nullptr;
    }
    json data = {{"type", json(type_)}};
    if (auto text = foundation::TempPreference.get("inventory", "weapon_inventory_list")) {
        auto [ok, list] = foundation::json_decode(*text);
        if (ok && list.is_array() && index >= 1 && index <= static_cast<int>(list.size()))
            data["weaponInfo"] = list[index - 1];
    }
    report("weapon", std::move(data), false);
    return nullptr;
}

// Nothing is written until the gold check calls back with true; the function itself returns
// without knowing the outcome.
void InventoryBoard::buyPlace() {
    auto item = foundation::itemByCode(kPlaceCode);
    // A free or unpriced place would be sold on the device for what the server charges.
    if (!item || !std::isfinite(item->price) || item->price <= 0) {
        foundation::dlog("no price for one more weapon place; nothing sold");
        return;
    }
    auto* checks = play::sceneChecks(delegate_);
    if (!checks) return;
    const double price = item->price;
    play::GoldRequest request;
    request.price = price;
    request.msg = foundation::lc("popup_buy_inventory", {{"price", foundation::comma_value(price)}});
    std::weak_ptr<InventoryBoard> weak = std::static_pointer_cast<InventoryBoard>(shared_from_this());
    // The answer may come after the board is gone, hence the weak pointer and the `removed_` test,
    // either of which drops the purchase.
    checks->checkGold(
        [weak, price](bool ok) {
            auto s = weak.lock();
            if (!ok || !s || s->removed_) return;
            // Gold is read again here, not remembered from the request, so a change made in
            // between is kept. Both writes come before the report, so a delegate that reacts by
            // refreshing sees them.
            foundation::TempPreference.set("info", "gold",
                                           foundation::TempPreference.get("info", "gold", 0.0) - price);
            foundation::TempPreference.add("shop", kPlaceCode, 1);
            s->report("refresh", {{"action", "buy"}, {"code", kPlaceCode}}, false);
        },
        request);
}

void InventoryBoard::report(const std::string& phase, json data, bool withTarget) {
    if (removed_) return;
    foundation::NotifyEvent e;
    e.name = "inventory";
    e.phase = phase;
    e.data = std::move(data);
    if (withTarget) e.target = shared_from_this();
    // The delegate may remove and release the board while handling the event; this reference keeps
    // it alive until the call returns.
    auto hold = shared_from_this();
    foundation::notify(delegate_, e);
}

// Safe to repeat thanks to the flag, which also silences later reports and refreshes. The list is
// removed before the group that contains it.
void InventoryBoard::remove() {
    if (removed_) return;
    removed_ = true;
    if (mask_) mask_->removeSelf();
    mask_.reset();
    if (list_) list_->remove();
    list_.reset();
    count_.reset();
    ViewManager.remove(view_);
    view_.reset();
    if (group_) group_->removeSelf();
    group_.reset();
    delegate_ = nullptr;
}

}  // namespace equipment
