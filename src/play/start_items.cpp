// The start screen's item panel: the two battle-item slots, the shop grid, the info box with
// its buy, sell or unlock button, and the level bar.
#include <algorithm>
#include <cmath>

#include "foundation/addeddisplay.h"
#include "foundation/addedformat.h"
#include "foundation/addedlocalization.h"
#include "foundation/addedstring.h"
#include "foundation/datamanager.h"
#include "foundation/gamedata.h"
#include "foundation/popup.h"
#include "foundation/preference.h"
#include "foundation/sceneglobals.h"
#include "platform/display.h"
#include "platform/files.h"
#include "play/scenechecks.h"
#include "play/start.h"

namespace play {

namespace {

using foundation::TempPreference;
using nlohmann::json;

constexpr const char* kSlotUnlock = "PROP_USER_ITEMSLOT";
constexpr const char* kLevel = "PROP_VAROZ_LV";
constexpr double kSlotW = 53, kSlotH = 48, kIcon = 48;
constexpr double kSlotY = 46, kDefaultX = 30, kSecondX = 90;
constexpr double kGridX = 30, kGridY = 112, kGridGap = 60;
constexpr double kActionX = 203, kActionY = 208, kActionW = 75, kActionH = 28;

const foundation::CodeRow* itemRow(const std::string& code) {
    for (const auto& row : foundation::sceneGlobals().ITEM)
        if (row.code == code) return &row;
    return nullptr;
}

// A stored number; text that is no number counts as 0.
double storedNumber(const std::string& section, const std::string& key) {
    const double n = TempPreference.get(section, key, 0.0);
    return std::isfinite(n) ? n : 0;
}

bool secondSlotOpen() {
    return storedNumber("shop", kSlotUnlock) >= 1;
}

// The account record writes an empty slot as empty text.
std::optional<std::string> slotCode(int slot) {
    auto code = TempPreference.get("shop", "slot_" + std::to_string(slot));
    if (code && code->empty()) return std::nullopt;
    return code;
}

void takeGold(double amount) {
    TempPreference.set("info", "gold",
                       foundation::numberText(foundation::DataManager::getGold() - amount));
}

std::shared_ptr<platform::Text> panelText(const std::string& s, double x, double y, double size,
                                          platform::Group& parent, double w = 0,
                                          double h = 0) {
    platform::TextOptions t;
    t.text = s;
    t.font = "bold";
    t.fontSize = size;
    t.width = w;
    t.height = h;
    t.parent = &parent;
    auto text = platform::newText(t);
    text->anchorX = text->anchorY = 0;
    text->x = x;
    text->y = y;
    return text;
}

std::string priceText(double price) {
    return foundation::comma_value(price);
}

}  // namespace

std::shared_ptr<platform::Image> StartScreen::slotImage(const std::string& code, int slot) {
    const foundation::CodeRow* row = itemRow(code);
    if (!row || row->path.empty() || !platform::isPlainRelativePath(row->path)) return nullptr;
    const double x = (slot == 1 ? kDefaultX : kSecondX) + (kSlotW - kIcon) / 2;
    auto img = foundation::imageResize(row->path, x, kSlotY, kIcon, kIcon, itemGroup.get());
    if (img) img->name = slot == 1 ? "defaultSlotItem" : "secondSlotItem";
    return img;
}

void StartScreen::buildPanel() {
    auto& g = *itemGroup;
    const std::string box = "resource/image/btn_itembox.png";
    item.btnSlot["lock"] = makeButton("lock", "resource/image/btn_itembox_locked.png", "",
                                      kSecondX, kSlotY, kSlotW, kSlotH, g, &StartScreen::onSlot);
    item.btnSlot["second"] =
        makeButton("second", box, "", kSecondX, kSlotY, kSlotW, kSlotH, g, &StartScreen::onSlot);
    item.btnSlot["default"] =
        makeButton("default", box, "", kDefaultX, kSlotY, kSlotW, kSlotH, g, &StartScreen::onSlot);
    const auto& rows = foundation::sceneGlobals().ITEM;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        const double x = kGridX + kGridGap * static_cast<double>(i % 3);
        const double y = kGridY + kGridGap * static_cast<double>(i / 3);
        item.btnItem[row.code] =
            makeButton(row.code, box, "", x, y, kSlotW, kSlotH, g, &StartScreen::onGrid);
        if (row.path.empty() || !platform::isPlainRelativePath(row.path)) continue;
        if (auto img = foundation::imageResize(row.path, x + (kSlotW - kIcon) / 2, y, kIcon, kIcon,
                                               &g)) {
            img->name = "item_" + row.code;
            item.imgItem[row.code] = img;
        }
    }
    if (secondSlotOpen()) {
        item.btnSlot["lock"]->remove();
        item.btnSlot.erase("lock");
    } else if (auto b = item.btnSlot["second"]->button()) {
        b->isVisible = false;
    }
    if (auto code = slotCode(1)) defaultSlotItem = slotImage(*code, 1);
    if (auto code = slotCode(2)) secondSlotItem = slotImage(*code, 2);

    border = foundation::imageResize("resource/image/img_item_border.png", kDefaultX, kSlotY, 53,
                                     47, &g);
    if (border) {
        border->name = "border";
        border->isVisible = false;
    }
    panelText(foundation::lc("my_item"), kDefaultX, 30, 11, g)->name = "my_item";

    // The level bar.
    panelText(foundation::lc("app_level_up"), kDefaultX, 236, 10, g)->name = "app_level_up";
    txtLevel = panelText("", kDefaultX, 256, 12, g);
    txtLevel->name = "txtLevel";
    levelPrice = panelText("", 82, 256, 12, g);
    levelPrice->name = "levelPrice";
    item.btnUi["level_up"] = makeButton("level_up", "resource/image/btn_levelup_long_none.png",
                                        "resource/image/btn_levelup_long_over.png", 160, 246, 114,
                                        34, g, &StartScreen::onLevelUp);

    // The info box and its three action buttons in one place.
    itemName = panelText("", 205, 50, 10, g, 70);
    itemName->name = "itemName";
    description = panelText("", 205, 80, 8, g, 70, 100);
    description->name = "description";
    price = panelText("", 205, 186, 10, g, 70);
    price->name = "price";
    for (const char* name : {"buy", "sell", "unlock"}) {
        const std::string base = std::string("resource/image/btn_") + name + "_item";
        auto act = std::string(name) == "buy"    ? &StartScreen::onBuy
                   : std::string(name) == "sell" ? &StartScreen::onSell
                                                 : &StartScreen::onUnlock;
        auto b = makeButton(name, foundation::convertLanguage(base + "_none"),
                            foundation::convertLanguage(base + "_over"), kActionX, kActionY,
                            kActionW, kActionH, g, act);
        if (b->button()) b->button()->isVisible = false;
        item.btnUi[name] = b;
    }
    refreshNumbers();
}

void StartScreen::refreshNumbers() {
    if (removed_) return;
    if (txtGold) txtGold->setText(priceText(foundation::DataManager::getGold()));
    const auto level = foundation::DataManager::getLevel();
    if (txtLevel) txtLevel->setText("Lv." + std::to_string(std::min(level.level, 20)));
    if (levelPrice) {
        levelPrice->setText(level.price.is_number() ? priceText(level.price.get<double>())
                            : level.price.is_string() ? level.price.get<std::string>()
                                                      : std::string());
    }
}

void StartScreen::clearInfo() {
    for (auto* t : {&itemName, &description, &price})
        if (*t) (*t)->setText("");
}

void StartScreen::fillInfo(const std::string& code, double priceFactor) {
    auto entry = foundation::itemByCode(code);
    if (!entry) {
        clearInfo();
        return;
    }
    itemName->setText(entry->name.value_or(""));
    description->setText(entry->description.value_or(""));
    price->setText(priceText(entry->price * priceFactor));
}

void StartScreen::showAction(const std::string& name) {
    for (const char* n : {"buy", "sell", "unlock"}) {
        auto it = item.btnUi.find(n);
        if (it != item.btnUi.end() && it->second->button())
            it->second->button()->isVisible = name == n;
    }
}

void StartScreen::moveBorder(const foundation::CustomButton& onto) {
    if (!border) return;
    border->x = onto.params().x;
    border->y = onto.params().y;
    border->isVisible = true;
    border->toFront();
}

void StartScreen::onGrid(const std::string& code) {
    if (auto it = item.btnItem.find(code); it != item.btnItem.end()) moveBorder(*it->second);
    showAction("buy");
    fillInfo(code, 1);
    selectItem = code;
}

void StartScreen::onSlot(const std::string& slot) {
    showAction("");
    if (auto it = item.btnSlot.find(slot); it != item.btnSlot.end()) moveBorder(*it->second);
    if (slot == "lock") {
        showAction("unlock");
        fillInfo(kSlotUnlock, 1);
    } else {
        showAction("sell");
        auto code = slotCode(slot == "default" ? 1 : 2);
        if (!code) {
            refreshNumbers();
            clearInfo();
        } else if (itemRow(*code)) {
            fillInfo(*code, 0.5);
        } else {
            clearInfo();
        }
    }
    selectItem = slot;
}

void StartScreen::onBuy(const std::string&) {
    const std::string code = selectItem;
    if (!itemRow(code)) return;
    // An item the catalogue lacks has no price: it is never bought for nothing.
    auto entry = foundation::itemByCode(code);
    auto* checks = sceneChecks(delegate);
    if (!entry || !checks) return;
    const double cost = entry->price;
    std::weak_ptr<StartScreen> weak = std::static_pointer_cast<StartScreen>(self());
    GoldRequest request;
    request.price = cost;
    request.confirm = false;
    checks->checkGold(
        [weak, code, cost](bool ok) {
            auto self = weak.lock();
            if (ok && self && !self->removed_) self->buyInto(code, cost);
        },
        request);
}

void StartScreen::buyInto(const std::string& code, double cost) {
    int slot = 0;
    if (!slotCode(1)) {
        slot = 1;
    } else if (secondSlotOpen() && !slotCode(2)) {
        slot = 2;
    } else {
        return;
    }
    takeGold(cost);
    TempPreference.set("shop", "slot_" + std::to_string(slot), code);
    check.push_back({"buy", code, slot});
    auto& image = slot == 1 ? defaultSlotItem : secondSlotItem;
    if (image) image->removeSelf();
    image = slotImage(code, slot);
    if (border) border->toFront();
    if (txtGold) txtGold->setText(priceText(foundation::DataManager::getGold()));
}

void StartScreen::onSell(const std::string&) {
    const int slot = selectItem == "default" ? 1 : selectItem == "second" ? 2 : 0;
    if (slot != 0) {
        auto code = slotCode(slot);
        auto& image = slot == 1 ? defaultSlotItem : secondSlotItem;
        auto entry = code && itemRow(*code) ? foundation::itemByCode(*code) : std::nullopt;
        if (entry && image) {
            image->removeSelf();
            image.reset();
            check.push_back({"sell", *code, slot});
            TempPreference.set("info", "gold",
                               foundation::numberText(foundation::DataManager::getGold() +
                                                      entry->price / 2));
            TempPreference.set("shop", "slot_" + std::to_string(slot), nullptr);
        }
    }
    clearInfo();
    refreshNumbers();
}

void StartScreen::onUnlock(const std::string&) {
    std::weak_ptr<StartScreen> weak = std::static_pointer_cast<StartScreen>(self());
    foundation::PopUpParams p;
    p.name = "unlock";
    auto entry = foundation::itemByCode(kSlotUnlock);
    p.msg = entry ? entry->description.value_or("") : std::string();
    p.delegate = foundation::Delegate([weak](foundation::NotifyEvent& e) {
        foundation::PopUp().remove();
        auto self = weak.lock();
        if (!self || self->removed_) return;
        const json* reported = e.get<json>("price");
        self->unlockAnswered(e.phase, reported ? *reported : json());
    });
    foundation::PopUp().init(std::move(p));
}

void StartScreen::unlockAnswered(const std::string& phase, const json& reported) {
    if (phase != "unlock") return;
    auto cost = foundation::readNumberValue(reported);
    auto* checks = sceneChecks(delegate);
    // Without the slot's catalogue record there is no price to pay.
    if (!cost || !std::isfinite(*cost) || !checks) return;
    std::weak_ptr<StartScreen> weak = std::static_pointer_cast<StartScreen>(self());
    GoldRequest request;
    request.price = *cost;
    request.confirm = false;
    const double paid = *cost;
    checks->checkGold(
        [weak, paid](bool ok) {
            auto self = weak.lock();
            if (!ok || !self || self->removed_) return;
            self->check.push_back({"buy", kSlotUnlock, nullptr});
            if (auto it = self->item.btnSlot.find("second");
                it != self->item.btnSlot.end() && it->second->button())
                it->second->button()->isVisible = true;
            if (auto it = self->item.btnSlot.find("lock"); it != self->item.btnSlot.end()) {
                it->second->remove();
                self->item.btnSlot.erase(it);
            }
            TempPreference.set("shop", kSlotUnlock, 1);
            takeGold(paid);
            self->refreshNumbers();
            self->clearInfo();
            self->showAction("sell");
            if (self->border) self->border->toFront();
        },
        request);
}

void StartScreen::onLevelUp(const std::string&) {
    const auto level = foundation::DataManager::getLevel();
    if (!level.price.is_number()) return;
    auto* checks = sceneChecks(delegate);
    if (!checks) return;
    const double cost = level.price.get<double>();
    GoldRequest request;
    request.price = cost;
    request.msg = foundation::lc("popup_level_up_confirm", {{"price", priceText(cost)}});
    std::weak_ptr<StartScreen> weak = std::static_pointer_cast<StartScreen>(self());
    const int from = level.level;
    checks->checkGold(
        [weak, cost, from](bool ok) {
            auto self = weak.lock();
            if (!ok || !self || self->removed_) return;
            TempPreference.set("shop", kLevel, from + 1);
            takeGold(cost);
            self->refreshNumbers();
            self->check.push_back({"buy", kLevel, nullptr});
            const foundation::Delegate to = self->delegate;
            foundation::NotifyEvent e;
            e.name = "status";
            e.phase = "refresh";
            foundation::notify(to, e);
        },
        request);
}

}  // namespace play
