/*
 * Runs a shop with two item slots, where an item is bought at full price, sold at half, and the
 * second slot is unlocked for gold. Choosing an item or slot frames it, fills the texts, shows the
 * one action that fits and stores the choice in selectItem_, which buy() and sell() then read.
 * Gold and slot contents live in TempPreference and are read afresh on use, so the store must be
 * written before the matching redraw. Purchases, sales and the unlock are also appended to check_.
 * Dialog answers come back through notifyOlder().
 */
#include "equipment/shop.h"

#include "equipment/layout.h"
#include "equipment/special.h"
#include "foundation/addeddisplay.h"
#include "foundation/addedformat.h"
#include "foundation/addedlocalization.h"
#include "foundation/gamedata.h"
#include "foundation/popup.h"
#include "foundation/preference.h"
#include "foundation/sceneglobals.h"
#include "platform/runtime.h"

namespace equipment {

using foundation::Anchor;
using foundation::TempPreference;
using foundation::ViewSpec;
using nlohmann::json;

namespace {

constexpr const char* kSlotCode = "PROP_USER_ITEMSLOT";
constexpr double kCellW = 66, kCellH = 57, kCellGap = 10;
constexpr double kItemsX = 30, kSlotsY = 38, kItemsY = 122;
constexpr double kIconW = 44, kIconH = 44;
constexpr double kActionW = 100, kActionH = 36;
constexpr double kTextX = 270, kTextW = 190;

// Weak, so it does not keep a closed shop alive; init() uses it to find the shop it replaces.
std::weak_ptr<OlderShop>& currentShop() {
    static std::weak_ptr<OlderShop> s;
    return s;
}

// Null for a code that is not in the ITEM table. buy() relies on this to refuse a slot name, and
// drawSlotItem() to leave an empty slot bare. The pointer leads into the scene globals' own table.
const foundation::CodeRow* itemRow(const std::string& code) {
    for (const auto& row : foundation::sceneGlobals().ITEM)
        if (row.code == code) return &row;
    return nullptr;
}

// A double on purpose: selling at half price can leave a fraction.
double gold() { return TempPreference.get("info", "gold", 0.0); }

// A slot's item code, or "" when the slot is empty.
std::string slotCode(int slot) {
    return TempPreference.get("shop", "slot_" + std::to_string(slot), std::string());
}

bool secondSlotOpen() { return TempPreference.get("shop", kSlotCode, 0.0) == 1; }

ViewSpec buttonSpec(const std::string& name, const std::string& none, const std::string& over, double x, double y,
                    double w, double h, json evt, foundation::ButtonHandler onEvent) {
    ViewSpec s;
    s.type = "button";
    s.name = name;
    s.none = none;
    s.over = over;
    s.x = x;
    s.y = y;
    s.w = w;
    s.h = h;
    s.evt = std::move(evt);
    s.onEvent = std::move(onEvent);
    return s;
}

std::shared_ptr<platform::Text> boldText(const std::string& s, double size, double x, double y, Anchor align,
                                         double width, platform::Group* parent) {
    platform::TextOptions t;
    t.text = s;
    t.font = "bold";
    t.fontSize = size;
    t.width = width;
    t.parent = parent;
    auto text = platform::newText(t);
    text->setTextColor(255, 255, 255);
    foundation::setAnchor(*text, align);
    text->x = x;
    text->y = y;
    return text;
}

}  // namespace

std::shared_ptr<OlderShop> OlderShop::init(std::weak_ptr<OlderDelegate> delegate) {
    // The earlier shop is taken down before the new one is built, so two never show together. On
    // one already closed, remove() returns at once.
    if (auto old = currentShop().lock()) old->remove();
    std::shared_ptr<OlderShop> shop(new OlderShop());
    currentShop() = shop;
    shop->delegate_ = std::move(delegate);
    shop->show();
    return shop;
}

OlderShop::~OlderShop() { remove(); }

std::shared_ptr<platform::Group> OlderShop::viewGroup() const { return view_ ? view_->group() : nullptr; }

std::shared_ptr<foundation::CustomButton> OlderShop::btnItem(const std::string& code) const {
    return view_ ? view_->button("item_" + code) : nullptr;
}

// Gives null for a removed button too, which is how unlock() learns that the lock is already gone.
std::shared_ptr<foundation::CustomButton> OlderShop::btnSlot(const std::string& name) const {
    auto b = view_ ? view_->button("slot_" + name) : nullptr;
    return b && !b->isRemoved() ? b : nullptr;
}

std::shared_ptr<foundation::CustomButton> OlderShop::btn(const std::string& name) const {
    return view_ ? view_->button("btn_" + name) : nullptr;
}

std::shared_ptr<platform::Text> OlderShop::txtGold() const {
    return view_ ? view_->as<platform::Text>("txtGold") : nullptr;
}

std::shared_ptr<platform::DisplayObject> OlderShop::border() const { return view_ ? view_->object("border") : nullptr; }

void OlderShop::show() {
    auto& rt = platform::Runtime::current();
    const double W = rt.contentWidth(), H = rt.contentHeight();
    std::weak_ptr<OlderShop> weak = std::static_pointer_cast<OlderShop>(shared_from_this());
    // Wraps an action so that it runs on release alone and not after remove(). The weak pointer
    // avoids a cycle with the view that stores the handler, and the locked self keeps the shop
    // alive while act runs.
    auto onRelease = [weak](std::function<void(OlderShop&)> act) {
        return [weak, act](const foundation::ButtonEvent& e) {
            auto self = weak.lock();
            if (e.phase != "release" || !self || self->removed_) return;
            buttonSound();
            act(*self);
        };
    };

    std::vector<ViewSpec> specs;
    specs.push_back(maskSpec("mask", 0.9));
    specs.push_back(foundation::imageSpec("bg", foundation::convertLanguage("resource/image/bg_shop"), 0, 0, W, H));
    const auto& items = foundation::sceneGlobals().ITEM;
    // The pictures go over the frame, and the frame over the buttons it marks.
    std::vector<ViewSpec> icons;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& row = items[i];
        // Three items to a row, filled left to right: item 4 falls in column 1, row 1, so x = 30 +
        // 76 = 106 and y = 122 + 67 = 189.
        const double x = kItemsX + static_cast<double>(i % 3) * (kCellW + kCellGap);
        const double y = kItemsY + static_cast<double>(i / 3) * (kCellH + kCellGap);
        const std::string code = row.code;
        // An item without a price is still listed, with null as its price; buy() turns it down
        // later.
        json evt = {{"code", code}, {"price", specialPrice(code) ? json(*specialPrice(code)) : json()}};
        specs.push_back(buttonSpec("item_" + code, "resource/image/btn_items.png", "", x, y, kCellW, kCellH, evt,
                                   onRelease([code](OlderShop& s) { s.chooseItem(code); })));
        icons.push_back(foundation::imageSpec("icon_" + code, row.path, x + kCellW / 2, y + kCellH / 2, kIconW,
                                              kIconH, Anchor::Center));
    }
    const double slotX[] = {kItemsX, kItemsX + kCellW + kCellGap};
    // The lock and the second slot share the place at x = 106. The code after the view's creation
    // removes the one or hides the other.
    const struct {
        const char* name;
        const char* image;
        double x;
    } slots[] = {{"lock", "resource/image/bg_locked_item.png", slotX[1]},
                 {"second", "resource/image/btn_items.png", slotX[1]},
                 {"default", "resource/image/btn_items.png", slotX[0]}};
    for (const auto& s : slots) {
        const std::string name = s.name;
        specs.push_back(buttonSpec("slot_" + name, s.image, "", s.x, kSlotsY, kCellW, kCellH, {{"name", name}},
                                   onRelease([name](OlderShop& shop) { shop.chooseSlot(name); })));
    }
    // The frame is 4 larger than a cell, so it stands out 2 on each side. It stays transparent
    // until frameOn() places it.
    ViewSpec frame = foundation::imageSpec("border", "resource/image/img_border_red.png", 0, 0, kCellW + 4, kCellH + 4,
                                           Anchor::Center);
    frame.alpha = 0;
    specs.push_back(frame);
    for (auto& icon : icons) specs.push_back(std::move(icon));
    const struct {
        const char* name;
        double cx, cy;
    } actions[] = {{"back", 70, H - 30}, {"buy", W - 80, H - 30}, {"unlock", W - 80, H - 30}, {"sell", W - 80, H - 30}};
    for (const auto& a : actions) {
        const std::string name = a.name;
        const std::string base = "resource/image/btn_" + name;
        specs.push_back(buttonSpec("btn_" + name, foundation::convertLanguage(base),
                                   foundation::convertLanguage(base + "_over"), a.cx - kActionW / 2,
                                   a.cy - kActionH / 2, kActionW, kActionH, {{"name", name}},
                                   onRelease([name](OlderShop& shop) {
                                       if (name == "back") {
                                           OlderEvent e;
                                           e.title = "shop";
                                           e.status = "back";
                                           e.target = shop.shared_from_this();
                                           // The delegate may drop the shop while handling this;
                                           // hold keeps it alive until the call returns. The shop
                                           // does not close itself here.
                                           auto hold = shop.shared_from_this();
                                           if (auto d = shop.delegate_.lock()) d->notifyOlder(e);
                                       } else if (name == "buy") {
                                           shop.buy();
                                       } else if (name == "sell") {
                                           shop.sell();
                                       } else {
                                           // Unlocking asks first: gold is taken in unlock(), once
                                           // the dialog's answer has come through notifyOlder().
                                           auto item = foundation::itemByCode(kSlotCode);
                                           shop.openDialog("unlock", item ? item->description.value_or("") : "");
                                       }
                                   })));
    }
    specs.push_back(
        foundation::textSpec("txtGold", foundation::comma_value(gold()), W - 16, 10, 14, Anchor::TopRight));
    view_ = foundation::ViewManager.create(keepLoadable(std::move(specs)));
    view_->group()->name = "shop";

    // Buy, unlock and sell share one place and a button never stops a touch: only one of
    // them shows at a time, and before any selection that is sell, which lies on top.
    showActions(false, false, true);
    if (TempPreference.get("shop", kSlotCode, 0.0) != 0) {
        // An opened slot loses its lock for good. Otherwise the second slot's button is hidden but
        // kept, so that unlock() can simply show it.
        if (auto lock = view_->button("slot_lock")) lock->remove();
    } else if (auto second = view_->button("slot_second"); second && second->button()) {
        second->button()->isVisible = false;
    }
    drawSlotItem(1);
    drawSlotItem(2);
}

// Sets the three together, so a caller cannot leave an earlier action showing over the same spot.
// A button the view lacks is skipped.
void OlderShop::showActions(bool buy, bool unlock, bool sell) {
    const std::pair<const char*, bool> on[] = {{"buy", buy}, {"unlock", unlock}, {"sell", sell}};
    for (const auto& [name, visible] : on)
        if (auto b = btn(name); b && b->button()) b->button()->isVisible = visible;
}

// Centres the frame on the button's bounds. Without a button it returns early and the frame stays
// where it was.
void OlderShop::frameOn(const std::shared_ptr<foundation::CustomButton>& b) {
    auto frame = border();
    if (!frame || !b || !b->button()) return;
    const auto box = b->button()->contentBounds();
    frame->x = (box.xMin + box.xMax) / 2;
    frame->y = (box.yMin + box.yMax) / 2;
    frame->alpha = 1;
}

// Name and description are created on first use and rewritten afterwards, while the price is made
// anew on each call and left out when empty. It needs view_, so it must not be called after
// remove().
void OlderShop::setTexts(const std::string& name, const std::string& description, const std::string& price) {
    auto* group = view_->group().get();
    if (itemName_) {
        itemName_->setText(name);
    } else {
        itemName_ = boldText(name, 14, kTextX, 44, Anchor::TopLeft, 0, group);
    }
    if (description_) {
        description_->setText(description);
    } else {
        description_ = boldText(description, 11, kTextX, 68, Anchor::TopLeft, kTextW, group);
    }
    if (price_) price_->removeSelf();
    price_.reset();
    if (!price.empty()) {
        auto& rt = platform::Runtime::current();
        price_ = boldText(price, 14, rt.contentWidth() - 80, rt.contentHeight() - 62, Anchor::Center, 0, group);
    }
}

// Blanks the text objects but keeps them, ready for the next setTexts().
void OlderShop::emptyTexts() {
    for (const auto& t : {itemName_, description_, price_})
        if (t) t->setText("");
}

void OlderShop::updateGold() {
    if (auto t = txtGold()) t->setText(foundation::comma_value(gold()));
}

// Draws what the store holds at this moment, so the slot must be written first. The old picture
// goes before any early return, which leaves an emptied slot bare.
void OlderShop::drawSlotItem(int slot) {
    auto& image = slot == 1 ? defaultSlotItem_ : secondSlotItem_;
    if (image) image->removeSelf();
    image.reset();
    const auto* row = itemRow(slotCode(slot));
    auto button = btnSlot(slot == 1 ? "default" : "second");
    if (!row || !button || !button->button()) return;
    const auto box = button->button()->contentBounds();
    // Works out the top left corner of a centred picture: for a slot spanning 30 to 96, (30 + 96 -
    // 44) / 2 = 41, and 41 + 22 is the slot's middle, 63.
    image = foundation::imageResize(row->path, (box.xMin + box.xMax - kIconW) / 2, (box.yMin + box.yMax - kIconH) / 2,
                                    kIconW, kIconH, view_->group().get());
}

void OlderShop::chooseItem(const std::string& code) {
    frameOn(btnItem(code));
    showActions(true, false, false);
    auto item = foundation::itemByCode(code);
    const auto price = specialPrice(code);
    setTexts(item ? item->name.value_or("") : "", item ? item->description.value_or("") : "",
             price ? foundation::comma_value(*price) : "");
    // From here selectItem_ holds an item code, which is what buy() accepts; chooseSlot() puts a
    // slot name there instead.
    selectItem_ = code;
}

// The lock offers unlock at the full price of the slot itself. The other two offer sell at half
// the price of what they hold, so an item priced 300 shows 150. An empty slot shows sell as well,
// with blank texts, and pressing it credits nothing.
void OlderShop::chooseSlot(const std::string& name) {
    showActions(false, false, false);
    frameOn(btnSlot(name));
    if (name == "lock") {
        showActions(false, true, false);
        auto item = foundation::itemByCode(kSlotCode);
        const auto price = specialPrice(kSlotCode);
        setTexts(item ? item->name.value_or("") : "", item ? item->description.value_or("") : "",
                 price ? foundation::comma_value(*price) : "");
    } else {
        showActions(false, false, true);
        const std::string code = slotCode(name == "default" ? 1 : 2);
        auto item = code.empty() ? std::nullopt : foundation::itemByCode(code);
        const auto price = code.empty() ? std::nullopt : specialPrice(code);
        if (!code.empty()) {
            setTexts(item ? item->name.value_or("") : "", item ? item->description.value_or("") : "",
                     price ? foundation::comma_value(*price / 2) : "");
        } else {
            setTexts("", "", "");
        }
    }
    selectItem_ = name;
}

// Checks run in the order item, price, gold, free slot, so a player short of gold gets the dialog
// even when the slots are full. A price equal to the gold passes and leaves 0.
void OlderShop::buy() {
    if (!itemRow(selectItem_)) return;
    const std::string code = selectItem_;
    // What the catalogue does not price cannot be bought.
    const auto price = specialPrice(code);
    if (!price) return;
    if (gold() < *price) {
        openDialog("nogold", std::nullopt);
        return;
    }
    // The first slot is filled before the second, and the second counts only once opened. With no
    // free slot the purchase ends here, before any gold is taken.
    int slot = 0;
    if (slotCode(1).empty()) {
        slot = 1;
    } else if (secondSlotOpen() && slotCode(2).empty()) {
        slot = 2;
    } else {
        return;
    }
    TempPreference.set("info", "gold", gold() - *price);
    TempPreference.set("shop", "slot_" + std::to_string(slot), code);
    check_.push_back({{"code", code}, {"slot", slot}, {"action", "buy"}});
    // Both calls read the store, so they come after the writes above. The selection stays, and
    // another press buys the same item again if a slot is free.
    drawSlotItem(slot);
    updateGold();
}

void OlderShop::sell() {
    // An item code or "lock" gives 0, and then the press merely clears the texts.
    const int slot = selectItem_ == "default" ? 1 : selectItem_ == "second" ? 2 : 0;
    if (slot) {
        const std::string code = slotCode(slot);
        auto& image = slot == 1 ? defaultSlotItem_ : secondSlotItem_;
        // The picture doubles as proof that there is something to sell: it is dropped on the first
        // sale, so a second press on the same slot credits nothing.
        if (itemRow(code) && image) {
            image->removeSelf();
            image.reset();
            check_.push_back({{"code", code}, {"slot", slot}, {"action", "sell"}});
            // Half the price, not rounded; an unpriced item credits nothing here and the
            // server's reply brings its gold.
            if (auto price = specialPrice(code)) TempPreference.set("info", "gold", gold() + *price / 2);
            TempPreference.set("shop", "slot_" + std::to_string(slot), nullptr);
        }
    }
    emptyTexts();
    updateGold();
}

void OlderShop::openDialog(const std::string& kind, std::optional<std::string> msg) {
    // Remembers the question, so that notifyOlder() can match the answer to it and ignore one
    // meant for another dialog.
    asked_ = kind;
    std::weak_ptr<OlderDelegate> self = std::static_pointer_cast<OlderShop>(shared_from_this());
    openOlderDialog({self, kind, std::move(msg), std::nullopt});
}

void OlderShop::notifyOlder(OlderEvent& answer) {
    if (removed_ || answer.title != "popup" || !answer.name || *answer.name != asked_) return;
    if (answer.status == "ok" || answer.status == "cancel") {
        foundation::PopUp().remove();
        return;
    }
    // An answer without a price passes null on, which unlock() refuses by closing the dialog.
    if (answer.status == "unlock" && asked_ == "unlock") unlock(answer.price.value_or(json()));
}

// Charges the price that came with the answer, after checking that it is a number isPrice()
// accepts. A lock already removed ends the call as well, so a repeated answer cannot charge twice.
void OlderShop::unlock(const json& priceValue) {
    auto lock = btnSlot("lock");
    if (!lock || !priceValue.is_number() || !isPrice(priceValue.get<double>())) {
        foundation::PopUp().remove();
        return;
    }
    const double price = priceValue.get<double>();
    if (price > gold()) {
        // The question is closed before the next dialog opens; in the opposite order this remove()
        // could take down the new one.
        foundation::PopUp().remove();
        openDialog("nogold", foundation::lc("error_no_gold"));
        return;
    }
    // Unlike the records of purchases and sales, this one has no slot number.
    check_.push_back({{"code", kSlotCode}, {"action", "buy"}});
    if (auto second = view_->button("slot_second"); second && second->button()) second->button()->isVisible = true;
    lock->remove();
    TempPreference.set("shop", kSlotCode, 1);
    emptyTexts();
    // Taken before updateGold(), which shows whatever the store holds.
    TempPreference.set("info", "gold", gold() - price);
    updateGold();
    // selectItem_ is still "lock" here, so sell has nothing to act on until a slot is chosen.
    showActions(false, false, true);
    foundation::PopUp().remove();
}

void OlderShop::remove() {
    if (removed_) return;
    // Set first, so that a repeated call returns at once and late button events or dialog answers
    // are ignored.
    removed_ = true;
    // The texts and slot pictures were added to the view's group by hand and are held by members,
    // so they are taken out and released before the view goes.
    for (auto* t : {&itemName_, &description_, &price_}) {
        if (*t) (*t)->removeSelf();
        t->reset();
    }
    for (auto* i : {&defaultSlotItem_, &secondSlotItem_}) {
        if (*i) (*i)->removeSelf();
        i->reset();
    }
    foundation::ViewManager.remove(view_);
    view_.reset();
    delegate_.reset();
}

}  // namespace equipment
