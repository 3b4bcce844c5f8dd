/*
 * Shows the orb picker popup, sells orbs for gold and equips the chosen one. `init` replaces any
 * open picker, notes the orb equipped at that moment and calls `show`, whose row callbacks lead
 * into `choose` and `buy`. `buy` only opens a dialog; the payment happens in `notifyOlder` once
 * that dialog's answer arrives. The purchase list and the asked dialog kind belong to the module
 * and not to one picker, so `remove` resets both for the next one. Everything the delegate hears
 * about touches goes through `report`, which stays silent after a closing report.
 */
#include "equipment/elemental.h"

#include "equipment/layout.h"
#include "equipment/special.h"
#include "foundation/addedlocalization.h"
#include "foundation/popup.h"
#include "foundation/preference.h"
#include "platform/runtime.h"

namespace equipment {

using foundation::TempPreference;
using foundation::ViewSpec;
using nlohmann::json;

namespace {

constexpr double kBoardW = 460, kBoardH = 304;

std::weak_ptr<OlderOrbPicker>& currentPicker() {
    static std::weak_ptr<OlderOrbPicker> p;
    return p;
}

json& modulePending() {
    static json list = json::array();
    return list;
}

// The dialog kind the open picker asked for last; answers of another kind are not its own.
std::string& askedKind() {
    static std::string kind;
    return kind;
}

}  // namespace

const json& OlderOrbPicker::pending() { return modulePending(); }

std::shared_ptr<OlderOrbPicker> OlderOrbPicker::init(std::weak_ptr<OlderDelegate> delegate) {
    // This has to come before the new picker is in use: `remove` clears the shared list and dialog
    // kind, which would otherwise be wiped under the new picker.
    if (auto old = currentPicker().lock()) old->remove();
    std::shared_ptr<OlderOrbPicker> picker(new OlderOrbPicker());
    currentPicker() = picker;
    picker->delegate_ = std::move(delegate);
    // Read once at opening. `choose` overwrites the stored value before it reports, so this copy
    // is what still knows the former orb.
    picker->oldElemental_ = TempPreference.get("equip", "elemental", std::string("NONE"));
    picker->show();
    return picker;
}

OlderOrbPicker::~OlderOrbPicker() { remove(); }

std::shared_ptr<platform::Group> OlderOrbPicker::viewGroup() const { return view_ ? view_->group() : nullptr; }

void OlderOrbPicker::show() {
    auto& rt = platform::Runtime::current();
    const double W = rt.contentWidth(), H = rt.contentHeight();
    // Centres the board: a content area of 480 by 320 gives left 10 and top 8.
    const double left = (W - kBoardW) / 2, top = (H - kBoardH) / 2;
    std::weak_ptr<OlderOrbPicker> weak = std::static_pointer_cast<OlderOrbPicker>(shared_from_this());

    std::vector<ViewSpec> specs;
    specs.push_back(maskSpec("recMask", 0.9));
    specs.push_back(foundation::imageSpec("imgBoard", "resource/image/bg_equip_pop.png", left, top, kBoardW, kBoardH));
    // One title picture for every language.
    specs.push_back(foundation::imageSpec("imgTitle", "resource/image/title_orbs.png", left + 16, top + 10, 150, 26));
    ViewSpec close;
    close.type = "button";
    close.name = "btnClose";
    close.none = "resource/image/btn_x.png";
    close.x = left + kBoardW - 42;
    close.y = top + 8;
    close.w = 31;
    close.h = 28;
    // The picker holds the view and the view holds this callback, so a strong pointer here would
    // be a cycle and the picker would never be destroyed.
    close.onEvent = [weak](const foundation::ButtonEvent& e) {
        if (e.phase != "release") return;
        auto p = weak.lock();
        if (!p || p->closed_ || p->removed_) return;
        buttonSound();
        p->report("cancel", true);
    };
    specs.push_back(close);
    SpecialRows rows;
    rows.type = "elemental";
    rows.x = left + 16;
    rows.y = top + 44;
    rows.w = kBoardW - 32;
    rows.rowH = 58;
    rows.gap = 4;
    rows.descSize = 11;
    rows.onChoose = [weak](const std::string& code) {
        if (auto p = weak.lock()) p->choose(code);
    };
    rows.onBuy = [weak](const std::string& code, double price) {
        if (auto p = weak.lock()) p->buy(code, price);
    };
    for (auto& s : specialRowSpecs(rows)) specs.push_back(std::move(s));
    view_ = foundation::ViewManager.create(keepLoadable(std::move(specs)));
    view_->group()->name = "elemental";
    applySpecialOwnership(*view_, "elemental");
}

// Asks before a purchase and takes nothing yet. Gold equal to the price is enough: with 500 gold a
// price of 500 leads to the confirmation, a price of 501 to the notice. The confirmed orb and
// price wait in `selection_` for the answer.
void OlderOrbPicker::buy(const std::string& code, double price) {
    if (closed_ || removed_ || isOwnedSpecial(code)) return;
    buttonSound();
    std::weak_ptr<OlderDelegate> self = std::static_pointer_cast<OlderOrbPicker>(shared_from_this());
    if (price > TempPreference.get("info", "gold", 0.0)) {
        askedKind() = "nogold";
        openOlderDialog({self, "nogold", foundation::lc("error_no_gold"), std::nullopt});
        return;
    }
    selection_ = Selection{code, price};
    askedKind() = "wakeup";
    openOlderDialog({self, "wakeup", foundation::lc("app_orbs_buy_message"), code});
}

void OlderOrbPicker::notifyOlder(OlderEvent& answer) {
    if (removed_ || answer.title != "popup" || !answer.name || *answer.name != askedKind()) return;
    if (*answer.name == "nogold") {
        // The notice's answers are the delegate's to handle.
        OlderEvent relay;
        relay.title = "elemental";
        relay.status = *answer.name;
        relay.target = answer.target;
        if (auto d = delegate_.lock()) d->notifyOlder(relay);
        return;
    }
    if (answer.status == "cancel") {
        selection_.reset();
        foundation::PopUp().remove();
        return;
    }
    if (answer.status != "ok") return;
    // A repeated "ok" finds `selection_` already reset and an orb bought meanwhile counts as
    // owned, so neither is charged again.
    if (!selection_ || isOwnedSpecial(selection_->code)) {
        foundation::PopUp().remove();
        return;
    }
    const Selection s = *selection_;
    selection_.reset();
    modulePending().push_back({{"code", s.code}, {"action", "buy"}});
    foundation::PopUp().remove();
    // With 900 gold and a price of 300, 600 is stored and the orb's shop entry becomes 1. The rows
    // are redrawn after both writes.
    TempPreference.set("info", "gold", TempPreference.get("info", "gold", 0.0) - s.price);
    TempPreference.set("shop", s.code, 1);
    if (view_) applySpecialOwnership(*view_, "elemental");
    report("refresh", false);
}

void OlderOrbPicker::choose(const std::string& code) {
    if (closed_ || removed_ || !view_ || !isSpecialChoosable(*view_, code)) return;
    buttonSound();
    // Stored before the report, so a delegate that reads the preference while handling "select"
    // finds the new orb.
    TempPreference.set("equip", "elemental", code);
    report("select", true);
    std::weak_ptr<OlderOrbPicker> weak = std::static_pointer_cast<OlderOrbPicker>(shared_from_this());
    platform::Runtime::current().performWithDelay(kSelfRemoveMs, [weak](auto&) {
        if (auto p = weak.lock()) p->remove();
    });
}

void OlderOrbPicker::report(const std::string& status, bool withList) {
    if (closed_ || removed_) return;
    OlderEvent e;
    e.title = "elemental";
    e.status = status;
    e.target = shared_from_this();
    if (withList) {
        // The list goes once, with the closing report; the picker takes no touch after it.
        closed_ = true;
        e.data = modulePending();
    }
    if (status == "select") e.oldElemental = oldElemental_;
    // The delegate may drop its last pointer to the picker while handling the event; this one
    // keeps the object alive until the call returns.
    auto hold = shared_from_this();
    if (auto d = delegate_.lock()) d->notifyOlder(e);
}

void OlderOrbPicker::remove() {
    if (removed_) return;
    removed_ = true;
    // Whoever needs the entries from `pending` must take them before this point.
    modulePending() = json::array();
    askedKind().clear();
    foundation::ViewManager.remove(view_);
    view_.reset();
    delegate_.reset();
}

}  // namespace equipment
