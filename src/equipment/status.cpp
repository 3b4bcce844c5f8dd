/*
 * Runs the status tab, which stands between the equip panel and the scene manager. The panel's
 * reports arrive in notify, which either starts a level purchase or passes them on under the tab's
 * own name with the equipped weapon added. The inventory board is given the scene manager as its
 * delegate directly, so its reports do not pass through here. A level is bought only after the
 * gold check answers, and then the store, the panel and the delegate are brought up to date in
 * that order.
 */
#include "equipment/status.h"

#include <cmath>

#include "equipment/layout.h"
#include "foundation/addedformat.h"
#include "foundation/addedlocalization.h"
#include "foundation/datamanager.h"
#include "foundation/jsonparse.h"
#include "foundation/preference.h"
#include "lobby/screens.h"
#include "platform/runtime.h"
#include "play/scenechecks.h"

namespace equipment {

using foundation::TempPreference;
using nlohmann::json;

namespace {

// A weak reference, so the static does not prolong the tab's life.
std::weak_ptr<StatusTab>& currentTab() {
    static std::weak_ptr<StatusTab> t;
    return t;
}

// The equipped weapon's record; {} when none is equipped or its text does not decode.
json equippedRecord() {
    const auto text = TempPreference.get("equip", "weapon", std::string("{}"));
    auto decoded = foundation::parseJsonText(text);
    return decoded && decoded->is_object() ? *decoded : json::object();
}

}  // namespace

// The old tab is removed before the new one is built. The work is done in show and not in the
// constructor because shared_from_this needs an owning pointer first.
std::shared_ptr<StatusTab> StatusTab::init(foundation::Delegate delegate) {
    if (auto old = currentTab().lock()) old->remove();
    std::shared_ptr<StatusTab> tab(new StatusTab());
    currentTab() = tab;
    tab->delegate_ = std::move(delegate);
    tab->show();
    return tab;
}

// A removed tab may still be held by someone, so a live pointer alone does not mean the tab is
// open.
std::shared_ptr<StatusTab> StatusTab::current() {
    auto t = currentTab().lock();
    return t && !t->removed_ ? t : nullptr;
}

StatusTab::~StatusTab() { remove(); }

void StatusTab::show() {
    auto& rt = platform::Runtime::current();
    viewGroup_ = platform::newGroup();
    viewGroup_->name = "status";
    background_ = platform::newImage("resource/image/bg_main.png", platform::BaseDir::Resource,
                                     rt.contentWidth(), rt.contentHeight(), viewGroup_.get());
    if (background_) {
        background_->x = rt.contentWidth() / 2;
        background_->y = rt.contentHeight() / 2;
    }
    // The board's container goes in before the panel and is filled last, so the board can be
    // opened at the end and still lie underneath.
    boardSlot_ = platform::newGroup(viewGroup_.get());
    boardSlot_->name = "status_board";
    panel_ = EquipPanel::init(foundation::Delegate(std::static_pointer_cast<StatusTab>(shared_from_this())));
    // The panel lies above the board.
    if (panel_ && panel_->viewGroup()) viewGroup_->insert(panel_->viewGroup());
    openInventoryBoard();
}

void StatusTab::openInventoryBoard() {
    // Without a registered inventory screen the tab opens with the panel alone, and board_ stays
    // null.
    if (!lobby::hasScreen("inventory")) return;
    lobby::ScreenParams p;
    p.delegate = delegate_;
    p.data = {{"x", kBoardCentre.x}, {"y", kBoardCentre.y}};
    board_ = lobby::openScreen("inventory", p);
    if (auto g = board_ ? board_->viewGroup() : nullptr) boardSlot_->insert(g);
}

void StatusTab::refresh() {
    if (removed_) return;
    if (panel_) panel_->refresh();
    if (board_) board_->refresh();
}

// Takes down the panel and the board before the group that contains them. The flag is set first,
// so the destructor's call or a repeated one does nothing.
void StatusTab::remove() {
    if (removed_) return;
    removed_ = true;
    if (panel_) panel_->remove();
    panel_.reset();
    if (board_) board_->remove();
    board_.reset();
    if (background_) background_->removeSelf();
    background_.reset();
    if (viewGroup_) viewGroup_->removeSelf();
    viewGroup_.reset();
    boardSlot_.reset();
    delegate_ = nullptr;
}

foundation::Reply StatusTab::notify(foundation::NotifyEvent& event) {
    if (removed_ || event.name != "equip") return nullptr;
    if (event.phase == "upgrade") {
        levelUp();
        return nullptr;
    }
    if (event.phase != "class" && event.phase != "elemental" && event.phase != "ability" &&
        event.phase != "weapon")
        return nullptr;
    const json weapon = equippedRecord();
    // With no weapon equipped there is no record to show, so the touch is dropped. The other
    // phases go on with an empty record.
    if (event.phase == "weapon" && weapon.empty()) return nullptr;
    // A report without a type passes on null, so the key is present either way.
    json data = {{"type", event.data.is_object() && event.data.contains("type") ? event.data["type"] : json()},
                 {"weaponInfo", weapon}};
    report(event.phase, std::move(data), event.target);
    return nullptr;
}

void StatusTab::levelUp() {
    const json price = foundation::DataManager::getLevel().price;
    // A level at or above the highest buys nothing, whatever the store says.
    const double level = TempPreference.get("shop", "PROP_VAROZ_LV", 1.0);
    // At level 19 one more can be bought, at 20 none. The finite test is needed because a NaN
    // level would compare false with the maximum and get through.
    if (!price.is_number() || !std::isfinite(level) || level >= maxLevel) return;
    auto* checks = play::sceneChecks(delegate_);
    if (!checks) return;
    const double value = price.get<double>();
    std::weak_ptr<StatusTab> weak = std::static_pointer_cast<StatusTab>(shared_from_this());
    checks->checkGold(
        [weak, value](bool ok) {
            // The dialog may outlast the tab, so a tab gone or removed by now buys nothing.
            auto tab = weak.lock();
            if (!ok || !tab || tab->removed_) return;
            TempPreference.add("shop", "PROP_VAROZ_LV", 1, 1);
            TempPreference.set("info", "gold", TempPreference.get("info", "gold", 0.0) - value);
            if (tab->panel_) {
                tab->panel_->updateLevelUp();
                tab->panel_->updatePlayerProfile();
            }
            // The trade entry goes out with the report at once, unlike the special picker, which
            // collects its entries until it closes.
            tab->report("refresh", {{"action", "buy"}, {"code", "PROP_VAROZ_LV"}}, nullptr);
        },
        {value, foundation::lc("popup_level_up_confirm", {{"price", foundation::comma_value(value)}}), std::nullopt});
}

void StatusTab::report(const std::string& phase, json data, std::shared_ptr<foundation::EventTarget> target) {
    foundation::NotifyEvent e;
    e.name = "status";
    e.phase = phase;
    e.target = std::move(target);
    e.data = std::move(data);
    // Keeps the tab alive if the delegate replaces or drops it during the call.
    auto hold = shared_from_this();
    foundation::notify(delegate_, e);
}

}  // namespace equipment
