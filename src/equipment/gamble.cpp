/*
 * Lays out boxes for sale as a grid of cards and turns a touch on one into a request to open it.
 * `show` makes a card for each code in the shared box list and adds a button, name and price when
 * the catalogue has a priced item for it. A released button calls `buy`, which asks the delegate's
 * scene checks about gold, then about inventory room, and finally sends "boxopen" to the delegate.
 * The answers come through callbacks, so each step first makes sure that the tab still exists and
 * has not been removed.
 */
#include "equipment/gamble.h"

#include "equipment/layout.h"
#include "foundation/addedformat.h"
#include "foundation/addedlocalization.h"
#include "foundation/gamedata.h"
#include "foundation/sceneglobals.h"
#include "lobby/menubarlayout.h"
#include "platform/runtime.h"
#include "play/scenechecks.h"

namespace equipment {

using foundation::Anchor;
using foundation::ViewSpec;
using nlohmann::json;

namespace {

constexpr double kCardW = 112, kCardH = 142, kCardGapX = 10, kCardGapY = 10;
constexpr double kCardsX = lobby::menubar::kColumnWidth + 14, kCardsY = 12;
constexpr double kBoxW = 93, kBoxH = 63;
constexpr double kPlateW = 96, kPlateH = 22;

using foundation::textSpec;

}  // namespace

// No record of an open tab is kept, so a second call does not remove the first tab; that is up to
// the caller.
std::shared_ptr<GambleTab> GambleTab::init(foundation::Delegate delegate) {
    std::shared_ptr<GambleTab> tab(new GambleTab());
    tab->delegate_ = std::move(delegate);
    tab->show();
    return tab;
}

GambleTab::~GambleTab() { remove(); }

std::shared_ptr<platform::Group> GambleTab::viewGroup() const { return view_ ? view_->group() : nullptr; }

void GambleTab::show() {
    auto& rt = platform::Runtime::current();
    const double W = rt.contentWidth(), H = rt.contentHeight();
    std::weak_ptr<GambleTab> weak = std::static_pointer_cast<GambleTab>(shared_from_this());

    std::vector<ViewSpec> specs;
    specs.push_back(foundation::imageSpec("imgBG", "resource/image/bg4_night.png", 0, 0, W, H));
    // The picture's top edge is at H - 4 - 100 = H - 104, exactly where the bubble's bottom edge
    // stands. The text sits at the bubble's middle: W - 4 - 56 = W - 60 across and H - 104 - 27 =
    // H - 131 down.
    specs.push_back(foundation::imageSpec("imgMushroom", "resource/image/img_gamble_mushroom.png", W - 6, H - 4, 84,
                                          100, Anchor::BottomRight));
    specs.push_back(foundation::imageSpec("imgBubble", "resource/image/img_gamble_speechbubble.png", W - 4, H - 104,
                                          112, 54, Anchor::BottomRight));
    specs.push_back(textSpec("txtGoodLuck", foundation::lc("app_good_luck"), W - 60, H - 131, 11, Anchor::Center));

    const auto& boxes = foundation::sceneGlobals().BOX;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const std::string& code = boxes[i];
        // Three cards to a row, filled from left to right. Index 4 gives column 1 and row 1, so
        // its card starts at kCardsX + 122 and 12 + 152 = 164.
        const int col = static_cast<int>(i % 3), row = static_cast<int>(i / 3);
        const double x = kCardsX + col * (kCardW + kCardGapX), y = kCardsY + row * (kCardH + kCardGapY);
        const double cx = x + kCardW / 2;
        const std::string n = std::to_string(i + 1);
        // Added before the catalogue check, so a box that can't be bought still shows an empty
        // card and the others keep their places and numbers.
        specs.push_back(foundation::imageSpec("card" + n, "resource/image/board_gamble.png", x, y, kCardW, kCardH));
        const auto item = foundation::itemByCode(code);
        // A box the catalogue lacks, or one without a price, cannot be bought.
        if (!item || !isPrice(item->price)) continue;
        const double price = item->price;
        ViewSpec box;
        box.type = "button";
        box.name = "btnBox" + n;
        box.none = jsonText(item->resource, {"normal", "none"});
        box.over = jsonText(item->resource, {"normal", "over"});
        if (!isPlainResourcePath(box.none)) box.none.clear();
        if (!isPlainResourcePath(box.over)) box.over.clear();
        box.x = cx - kBoxW / 2;
        box.y = y + 12;
        box.w = kBoxW;
        box.h = kBoxH;
        box.evt = json{{"code", code}, {"price", price}};
        // Code and price are captured by value, because the callback runs long after this loop has
        // ended. The tab is held weakly, since it owns the view that owns the callback.
        box.onEvent = [weak, code, price](const foundation::ButtonEvent& e) {
            if (e.phase != "release") return;
            if (auto t = weak.lock()) t->buy(code, price);
        };
        specs.push_back(box);
        specs.push_back(textSpec("txtName" + n, item->name.value_or(""), cx, y + 88, 12, Anchor::Center));
        // The plate starts 142 - 22 - 12 = 108 below the card's top, clear of the box, which ends
        // at 75, and of the name centred at 88.
        const double plateY = y + kCardH - kPlateH - 12;
        specs.push_back(foundation::imageSpec("imgPlate" + n, "resource/image/bg_gamble_gold.png", cx - kPlateW / 2,
                                              plateY, kPlateW, kPlateH));
        specs.push_back(foundation::imageSpec("imgGold" + n, "resource/image/img_gold.png", cx - kPlateW / 2 + 4,
                                              plateY + kPlateH / 2, 17, 17, Anchor::CenterLeft));
        specs.push_back(textSpec("txtPrice" + n, foundation::comma_value(price), cx + kPlateW / 2 - 6,
                                 plateY + kPlateH / 2, 12, Anchor::CenterRight));
    }
    view_ = foundation::ViewManager.create(keepLoadable(std::move(specs)));
    view_->group()->name = "gamble";
}

void GambleTab::buy(const std::string& boxCode, double price) {
    if (removed_) return;
    buttonSound();
    // Without scene checks behind the delegate nothing can be confirmed, so the purchase ends
    // here.
    auto* checks = play::sceneChecks(delegate_);
    if (!checks) return;
    const auto item = foundation::itemByCode(boxCode);
    const std::string name = item ? item->name.value_or("") : std::string();
    const std::string msg =
        foundation::lc("popup_buy_confirm", {{"price", foundation::comma_value(price)}, {"name", name}});
    std::weak_ptr<GambleTab> weak = std::static_pointer_cast<GambleTab>(shared_from_this());
    checks->checkGold(
        [weak, boxCode, price](bool ok) {
            auto tab = weak.lock();
            // A destroyed tab fails the lock, while one that was removed but is still held by
            // someone is caught by `removed_`.
            if (!ok || !tab || tab->removed_) return;
            // Fetched again from the delegate and not captured above, since the raw pointer might
            // not outlive the wait for an answer.
            auto* c = play::sceneChecks(tab->delegate_);
            if (!c) return;
            c->checkInven([weak, boxCode, price](bool room) {
                auto t = weak.lock();
                if (!room || !t || t->removed_) return;
                foundation::NotifyEvent e;
                e.name = "gamble";
                e.phase = "boxopen";
                // The price sent is the one drawn on the card and confirmed by the player, not one
                // looked up again.
                e.data = {{"price", price}, {"boxCode", boxCode}};
                auto hold = t;
                foundation::notify(t->delegate_, e);
            });
        },
        {price, msg, std::nullopt});
}

void GambleTab::remove() {
    if (removed_) return;
    // Set first, so a check that answers after this point stops before it reaches the cleared
    // delegate.
    removed_ = true;
    foundation::ViewManager.remove(view_);
    view_.reset();
    delegate_ = nullptr;
}

}  // namespace equipment
