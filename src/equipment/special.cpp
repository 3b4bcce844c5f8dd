/*
 * Lays out a list of specials or orbs as view specs, applies ownership to the built rows, and runs
 * the picker that sells and equips them. The row functions read the code table, the catalogue and
 * the shop store and keep nothing themselves, so other screens can draw the same rows with their
 * own callbacks. In the picker a released button leads to buy or choose, which change the store
 * and add an entry to pending_. The report that carries pending_ is the last one sent. Ownership
 * has to be applied after the view is built, because it shows and hides finished elements.
 */
#include "equipment/special.h"

#include "equipment/layout.h"
#include "foundation/addeddisplay.h"
#include "foundation/addedformat.h"
#include "foundation/addedlocalization.h"
#include "foundation/gamedata.h"
#include "foundation/preference.h"
#include "platform/runtime.h"
#include "play/scenechecks.h"

namespace equipment {

using foundation::Anchor;
using foundation::TempPreference;
using foundation::ViewSpec;
using nlohmann::json;

namespace {

constexpr double kBoardW = 460, kBoardH = 304;
constexpr double kBuyW = 96, kBuyH = 34;

// Holds the open picker weakly, so this static never keeps a picker alive that its owners have let
// go.
std::weak_ptr<SpecialPicker>& currentPicker() {
    static std::weak_ptr<SpecialPicker> p;
    return p;
}

using foundation::textSpec;

// A name with no element, or an element with no display, is passed over. applySpecialOwnership
// depends on this for rows that were built without a price and buy button.
void show(const foundation::ViewSet& set, const std::string& name, bool on) {
    if (const auto* e = set.element(name))
        if (auto d = e->display()) d->isVisible = on;
}

}  // namespace

const std::vector<foundation::CodeRow>& specialTable(const std::string& type) {
    auto& g = foundation::sceneGlobals();
    return type == "elemental" ? g.ELEMENTAL : g.ABILITY;
}

bool isOwnedSpecial(const std::string& code) {
    return code == "NONE" || TempPreference.get("shop", code).has_value();
}

// An item without a usable price counts as not for sale, which is different from a price of zero
// being asked for it.
std::optional<double> specialPrice(const std::string& code) {
    auto item = foundation::itemByCode(code);
    if (!item || !isPrice(item->price)) return std::nullopt;
    return item->price;
}

std::vector<ViewSpec> specialRowSpecs(const SpecialRows& rows) {
    std::vector<ViewSpec> specs;
    const auto& table = specialTable(rows.type);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto& row = table[i];
        const std::string code = row.code;
        // Rows step down by height plus gap. The picker uses 58 and 4, so the third row starts 124
        // below the first, and four rows take 244 in all.
        const double y = rows.y + static_cast<double>(i) * (rows.rowH + rows.gap);
        ViewSpec choose;
        choose.type = "button";
        choose.name = "choose_" + code;
        choose.none = "resource/image/bg_list_opacity.png";
        choose.x = rows.x;
        choose.y = y;
        choose.w = rows.w;
        choose.h = rows.rowH;
        choose.evt = json{{"code", code}};
        // The callback is copied because the button lives on after the caller's SpecialRows, which
        // in the picker is a local of show.
        auto onChoose = rows.onChoose;
        choose.onEvent = [onChoose, code](const foundation::ButtonEvent& e) {
            if (e.phase == "release" && onChoose) onChoose(code);
        };
        specs.push_back(choose);
        specs.push_back(foundation::imageSpec("icon_" + code, row.path, rows.x + 8, y + rows.rowH / 2, 49, 35,
                                              Anchor::CenterLeft));
        std::string name, description;
        if (code == "NONE") {
            name = foundation::lc("app_item_none");
            description = foundation::lc("app_item_orbs_none");
        } else if (auto item = foundation::itemByCode(code)) {
            name = item->name.value_or("");
            description = item->description.value_or("");
        }
        // The text column starts after the icon and stops short of the buy button. At the picker's
        // row width of 428 it is 250 wide and ends at 316, while the button starts at 324.
        const double textX = rows.x + 66, textW = rows.w - 66 - kBuyW - 16;
        specs.push_back(textSpec("name_" + code, name, textX, y + 8, 13, Anchor::TopLeft));
        specs.push_back(textSpec("desc_" + code, description, textX, y + 27, rows.descSize, Anchor::TopLeft, textW));
        // The first row gets no cover, price or buy button. applySpecialOwnership starts at the
        // second row to match, so the first one's choose button stays as it was built.
        if (i == 0) continue;
        ViewSpec cover = foundation::imageSpec("cover_" + code, "resource/image/bg_list.png", rows.x, y, rows.w,
                                               rows.rowH);
        cover.alpha = 0.5;
        specs.push_back(cover);
        const auto price = specialPrice(code);
        // A row without a price keeps its cover but offers no purchase, so it stays locked unless
        // the shop store already holds its code.
        if (!price) continue;
        ViewSpec buy;
        buy.type = "button";
        buy.name = "buy_" + code;
        buy.none = foundation::convertLanguage("resource/image/btn_wakeup");
        buy.over = foundation::convertLanguage("resource/image/btn_wakeup_over");
        buy.x = rows.x + rows.w - kBuyW - 8;
        buy.y = y + (rows.rowH - kBuyH) / 2;
        buy.w = kBuyW;
        buy.h = kBuyH;
        buy.evt = json{{"code", code}, {"price", *price}};
        auto onBuy = rows.onBuy;
        const double p = *price;
        buy.onEvent = [onBuy, code, p](const foundation::ButtonEvent& e) {
            if (e.phase == "release" && onBuy) onBuy(code, p);
        };
        specs.push_back(buy);
        // The price is drawn over the button, with its right edge 10 inside the button's, so
        // longer numbers grow to the left.
        specs.push_back(textSpec("price_" + code, foundation::comma_value(*price), buy.x + kBuyW - 10,
                                 buy.y + kBuyH / 2, 12, Anchor::CenterRight));
    }
    return specs;
}

// Reads ownership afresh for each row and sets both states, so it can run again after a purchase.
// The choose button is shown exactly when the price, buy button and cover are hidden.
void applySpecialOwnership(const foundation::ViewSet& set, const std::string& type) {
    const auto& table = specialTable(type);
    for (std::size_t i = 1; i < table.size(); ++i) {
        const std::string& code = table[i].code;
        const bool owned = isOwnedSpecial(code);
        show(set, "price_" + code, !owned);
        show(set, "buy_" + code, !owned);
        show(set, "cover_" + code, !owned);
        show(set, "choose_" + code, owned);
    }
}

// Asks the built view and not the store, so the answer agrees with what the player sees. An
// unknown code has no button and gives false.
bool isSpecialChoosable(const foundation::ViewSet& set, const std::string& code) {
    const auto* e = set.element("choose_" + code);
    auto d = e ? e->display() : nullptr;
    return d && d->isVisible;
}

// Removes an open picker before the new one takes its place. The picker must be held by a shared
// pointer before show runs, since show calls shared_from_this. Any type but elemental becomes
// ability, the same fallback as in specialTable, so the rows, the title image and the equip key
// agree.
std::shared_ptr<SpecialPicker> SpecialPicker::init(foundation::Delegate delegate, std::string type) {
    if (auto old = currentPicker().lock()) old->remove();
    std::shared_ptr<SpecialPicker> picker(new SpecialPicker());
    currentPicker() = picker;
    picker->delegate_ = std::move(delegate);
    picker->type_ = type == "elemental" ? "elemental" : "ability";
    picker->show();
    return picker;
}

SpecialPicker::~SpecialPicker() { remove(); }

std::shared_ptr<platform::Group> SpecialPicker::viewGroup() const { return view_ ? view_->group() : nullptr; }

void SpecialPicker::show() {
    auto& rt = platform::Runtime::current();
    const double W = rt.contentWidth(), H = rt.contentHeight();
    const double left = (W - kBoardW) / 2, top = (H - kBoardH) / 2;
    // The picker owns the view and the view owns these callbacks, so a strong pointer here would
    // form a cycle and the picker would never be destroyed.
    std::weak_ptr<SpecialPicker> weak = std::static_pointer_cast<SpecialPicker>(shared_from_this());

    std::vector<ViewSpec> specs;
    specs.push_back(maskSpec("recMask", 0.9));
    specs.push_back(foundation::imageSpec("imgBoard", "resource/image/board.png", left, top, kBoardW, kBoardH));
    specs.push_back(foundation::imageSpec("imgTitle", foundation::convertLanguage("resource/image/title_" + type_),
                                          left + 16, top + 10, 150, 26));
    ViewSpec close;
    close.type = "button";
    close.name = "btnClose";
    close.none = "resource/image/btn_x.png";
    close.x = left + kBoardW - 42;
    close.y = top + 8;
    close.w = 31;
    close.h = 28;
    // Closing without a choice still sends the list, so purchases made before the cancel reach the
    // delegate.
    close.onEvent = [weak](const foundation::ButtonEvent& e) {
        if (e.phase != "release") return;
        if (auto p = weak.lock()) p->report("cancel", true);
    };
    specs.push_back(close);
    SpecialRows rows;
    rows.type = type_;
    rows.x = left + 16;
    rows.y = top + 44;
    rows.w = kBoardW - 32;
    rows.rowH = 58;
    rows.gap = 4;
    rows.onChoose = [weak](const std::string& code) {
        if (auto p = weak.lock()) p->choose(code);
    };
    rows.onBuy = [weak](const std::string& code, double price) {
        if (auto p = weak.lock()) p->buy(code, price);
    };
    for (auto& s : specialRowSpecs(rows)) specs.push_back(std::move(s));
    view_ = foundation::ViewManager.create(keepLoadable(std::move(specs)));
    view_->group()->name = "special";
    applySpecialOwnership(*view_, type_);
}

// Only asks for the purchase; gold and ownership change in the callback once checkGold answers
// true. A delegate that offers no scene checks buys nothing.
void SpecialPicker::buy(const std::string& code, double price) {
    if (reported_ || removed_ || isOwnedSpecial(code)) return;
    buttonSound();
    auto* checks = play::sceneChecks(delegate_);
    if (!checks) return;
    const std::string msg = foundation::lc(
        "app_special_buy_confirm",
        {{"price", foundation::comma_value(price)}, {"type", foundation::lc("app_" + type_)}});
    std::weak_ptr<SpecialPicker> weak = std::static_pointer_cast<SpecialPicker>(shared_from_this());
    checks->checkGold(
        [weak, code, price](bool ok) {
            // The answer can come after the state has changed, so every condition is tested again.
            // Testing ownership here also keeps two confirmed requests for one code from charging
            // twice.
            auto p = weak.lock();
            // A picker gone, or one that delivered already, takes nothing more.
            if (!ok || !p || p->removed_ || p->reported_ || isOwnedSpecial(code)) return;
            p->pending_.push_back({{"code", code}, {"action", "buy"}});
            // Gold is read now and not when the dialog opened, so changes made in between are
            // kept. With 500 in the store and a price of 300, 200 is left.
            TempPreference.set("info", "gold", TempPreference.get("info", "gold", 0.0) - price);
            TempPreference.set("shop", code, 1);
            if (p->view_) applySpecialOwnership(*p->view_, p->type_);
            // This report goes without data and leaves the picker open; the purchase stays in
            // pending_ for the closing report.
            p->report("refresh", false);
        },
        {price, msg, std::nullopt});
}

void SpecialPicker::choose(const std::string& code) {
    if (reported_ || removed_ || !view_ || !isSpecialChoosable(*view_, code)) return;
    buttonSound();
    TempPreference.set("equip", type_, code);
    // The store keeps NONE as the equipped code, while the trade entry carries an empty string for
    // it.
    pending_.push_back({{"code", code == "NONE" ? std::string() : code}, {"slot", type_}, {"action", "equip"}});
    report("select", true);
}

// A report with data closes the picker for business: after it, buy, choose and further reports
// return at once. The flag is set before the delegate is called, so a handler that calls back in
// cannot send the list twice.
void SpecialPicker::report(const std::string& phase, bool withData) {
    if (reported_ || removed_) return;
    if (phase == "cancel") buttonSound();
    foundation::NotifyEvent e;
    e.name = "special";
    e.phase = phase;
    e.target = shared_from_this();
    if (withData) {
        // The list goes once, with the closing report.
        reported_ = true;
        e.data = pending_;
    }
    // The delegate may remove and release the picker while handling the report; this keeps it
    // alive until the call returns.
    auto hold = shared_from_this();
    foundation::notify(delegate_, e);
}

// The flag comes first and makes a second call harmless, as when the destructor runs after an
// explicit remove.
void SpecialPicker::remove() {
    if (removed_) return;
    removed_ = true;
    pending_ = json::array();
    foundation::ViewManager.remove(view_);
    view_.reset();
    delegate_ = nullptr;
}

}  // namespace equipment
