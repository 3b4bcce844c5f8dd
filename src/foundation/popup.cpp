/*
 * Builds the modal dialog from a fixed table of layouts and passes button releases on to a
 * delegate. init() picks the layout, closes an open dialog and draws veil and board; show() then
 * adds buttons, texts and picture. A released button reaches release() through a weak pointer, and
 * release() plays the click and notifies the delegate. A non-null group_ means the dialog is open,
 * and show(), release() and remove() do nothing without it.
 */
#include "foundation/popup.h"

#include <stdexcept>
#include <vector>

#include "foundation/addeddisplay.h"
#include "foundation/addedformat.h"
#include "foundation/gamedata.h"
#include "foundation/soundmanager.h"
#include "platform/runtime.h"

namespace foundation {

namespace {

// With perLanguage set, the image paths go through convertLanguage() and are written without an
// extension; otherwise they are complete file names used as they stand.
struct ButtonLayout {
    const char* name;
    const char* none;
    const char* over;  // null: no pressed image
    bool perLanguage;
    double x, y, w, h;
};

// Buttons are created in list order, and each name serves as the key in buttons_ and as the phase
// the delegate receives.
struct KindLayout {
    const char* board;
    double x, y, w, h;
    std::vector<ButtonLayout> buttons;
};

const char* const kOk = "resource/image/btn_ok_109x40";
const char* const kOkOver = "resource/image/btn_ok_over_109x40";

// Built on first use and kept for the whole run, so references into it stay valid while a dialog
// is open. The two "tutorial" buttons share the position 250, 178, and the type parameter decides
// which of them remains.
const std::map<std::string, KindLayout>& layouts() {
    static const std::map<std::string, KindLayout> l = {
        {"default1",
         {"resource/image/bg_pop.png",
          90,
          80,
          315,
          145,
          {{"ok", kOk, kOkOver, true, 250, 178, 109, 40}}}},
        {"default2",
         {"resource/image/bg_pop.png",
          90,
          80,
          315,
          145,
          {{"ok", kOk, kOkOver, true, 200, 180, 109, 40},
           {"cancel", "resource/image/btn_cancel", "resource/image/btn_cancel_over", true, 305, 180,
            99, 39}}}},
        {"wakeup",
         {"resource/image/bg_pop.png",
          90,
          80,
          315,
          145,
          {{"cancel", "resource/image/btn_cancel", "resource/image/btn_cancel_over", true, 200, 180,
            99, 39},
           {"ok", "resource/image/btn_ok", "resource/image/btn_ok_over", true, 305, 180, 100,
            38}}}},
        {"nogold",
         {"resource/image/bg_pop.png",
          90,
          80,
          315,
          145,
          {{"ok", kOk, kOkOver, true, 300, 180, 100, 38}}}},
        {"noheart",
         {"resource/image/bg_pop.png",
          90,
          80,
          315,
          145,
          {{"ok", kOk, kOkOver, true, 305, 178, 109, 40}}}},
        {"tutorial",
         {"resource/image/bg_tutorial_clear.png",
          90,
          80,
          315,
          143,
          {{"start", "resource/image/btn_game_start.png", "resource/image/btn_game_start_over.png",
            false, 250, 178, 139, 37},
           {"ok", kOk, kOkOver, true, 250, 178, 109, 40}}}},
        {"unlock",
         {"resource/image/bg_shop_pop.png",
          90,
          50,
          315,
          195,
          {{"unlock", "resource/image/btn_pop_unlock", "resource/image/btn_pop_unlock_over", true,
            315, 200, 97, 37},
           {"cancel", "resource/image/btn_x.png", nullptr, false, 370, 85, 31, 28}}}},
    };
    return l;
}

constexpr const char* kSlotCode = "PROP_USER_ITEMSLOT";

// The slot's localized name from its catalogue item, its price as the entry holds it (a
// number, or text from older data).
std::optional<nlohmann::json> fromCatalogue(const std::string& code) {
    const nlohmann::json* entry = gamedata::findByCode(code);
    if (!entry || !entry->is_object()) return std::nullopt;
    nlohmann::json record = nlohmann::json::object();
    if (auto item = itemByCode(code); item && item->name) record["name"] = *item->name;
    if (auto price = entry->find("price"); price != entry->end() && !price->is_null())
        record["price"] = *price;
    return record;
}

// An empty function here means that show() reads the game data through fromCatalogue().
CatalogueLookup& catalogue() {
    static CatalogueLookup lookup;
    return lookup;
}

// Held by a shared_ptr because show() derives a weak pointer to the dialog from self().
std::shared_ptr<PopUpDialog>& module() {
    static std::shared_ptr<PopUpDialog> m = std::make_shared<PopUpDialog>();
    return m;
}

// Anchors the text at its top left corner; show() changes that to the centre for most messages.
std::shared_ptr<platform::Text> boldText(const std::string& s, double size, double boxW,
                                         double boxH, platform::Group* parent) {
    platform::TextOptions t;
    t.text = s;
    t.font = "bold";
    t.fontSize = size;
    t.width = boxW;
    t.height = boxH;
    t.parent = parent;
    auto text = platform::newText(t);
    text->anchorX = text->anchorY = 0;
    return text;
}

}  // namespace

// Takes effect at the next show(); a dialog already open keeps the name and price it was built
// with.
void setPopUpCatalogue(CatalogueLookup lookup) {
    catalogue() = std::move(lookup);
}

PopUpDialog& PopUp() {
    return *module();
}

// Null when the layout has no such button, and also once the dialog is closed, since remove()
// empties the map.
std::shared_ptr<CustomButton> PopUpDialog::button(const std::string& name) const {
    auto it = buttons_.find(name);
    return it == buttons_.end() ? nullptr : it->second;
}

std::shared_ptr<platform::Text> PopUpDialog::text(const std::string& name) const {
    auto it = texts_.find(name);
    return it == texts_.end() ? nullptr : it->second;
}

void PopUpDialog::init(PopUpParams params) {
    // Looked up before the open dialog is closed, so an unknown kind throws and leaves that dialog
    // untouched.
    auto layout = layouts().find(params.name);
    if (layout == layouts().end())
        throw std::logic_error("PopUp: '" + params.name + "' is no dialog kind");
    // The back key can ask for the exit dialog while one is open: one veil, one board.
    remove();
    // Has to follow remove(), which clears params_.delegate; in the reverse order the new dialog
    // would lose its receiver.
    params_ = std::move(params);
    auto& rt = platform::Runtime::current();
    group_ = platform::newGroup();
    group_->name = "popup";
    // The veil is not put into group_, so remove() has to take it down separately.
    veil_ = platform::newRect(0, 0, rt.contentWidth(), rt.contentHeight());
    veil_->name = "popup_veil";
    veil_->anchorX = veil_->anchorY = 0;
    veil_->setFillColor(0, 0, 0);
    veil_->alpha = 0.9;
    // Returning true consumes touches and taps, which keeps them from the scene underneath.
    veil_->addTouchListener([](const platform::TouchEvent&) { return true; });
    veil_->addTapListener([](const platform::TapEvent&) { return true; });
    const KindLayout& k = layout->second;
    board_ = imageResize(k.board, k.x, k.y, k.w, k.h, group_.get());
    show();
}

void PopUpDialog::show() {
    if (!group_) return;
    const KindLayout& k = layouts().at(params_.name);
    std::optional<nlohmann::json> slot;
    if (params_.name == "unlock")
        slot = catalogue() ? catalogue()(kSlotCode) : fromCatalogue(kSlotCode);
    // A lookup may answer with something other than an object, and indexing that by key further
    // down would throw.
    if (slot && !slot->is_object()) slot.reset();
    // The dialog owns its buttons and they own their callbacks, so a strong pointer in the
    // callback would be a cycle.
    std::weak_ptr<PopUpDialog> weak = std::static_pointer_cast<PopUpDialog>(self());
    for (const ButtonLayout& b : k.buttons) {
        // Stays null for every button but "unlock", and release() leaves a null price out of the
        // event.
        nlohmann::json price;
        if (std::string(b.name) == "unlock" && slot && slot->contains("price"))
            price = (*slot)["price"];
        ButtonParams p;
        p.none = b.perLanguage ? convertLanguage(b.none) : b.none;
        if (b.over) p.over = b.perLanguage ? convertLanguage(b.over) : b.over;
        p.x = b.x;
        p.y = b.y;
        p.w = b.w;
        p.h = b.h;
        p.evt = {{"name", b.name}, {"price", price}};
        p.onEvent = [weak, name = std::string(b.name), price](const ButtonEvent& e) {
            if (e.phase != "release") return;
            if (auto self = weak.lock()) self->release(name, price);
        };
        auto button = CustomButton::create(std::move(p));
        group_->insert(button->button());
        buttons_[b.name] = button;
        if (!price.is_null()) {
            // A price of 1200 is formatted as a number and "1200" as text. A value of another
            // type, such as true, gets no label but is still sent with the event.
            const std::string written = price.is_number()   ? comma_value(price.get<double>())
                                        : price.is_string() ? comma_value(price.get<std::string>())
                                                            : std::string();
            if (!written.empty()) {
                auto t = boldText(written, 12, 0, 0, group_.get());
                t->x = 165;
                t->y = 188;
                texts_["price"] = t;
            }
        }
        if (std::string(b.name) == "unlock") {
            picture_ =
                imageResize("resource/image/bg_locked_item.png", 150, 80, 66, 57, group_.get());
            // Indexing a missing key inserts null, which is no string, so a record without a name
            // just shows none.
            if (slot && (*slot)["name"].is_string()) {
                auto t = boldText((*slot)["name"].get<std::string>(), 20, 0, 0, group_.get());
                t->setTextColor(200, 122, 112);
                t->x = 220;
                t->y = 90;
                texts_["name"] = t;
            }
        }
    }
    if (params_.msg) {
        const bool unlock = params_.name == "unlock";
        // For "unlock" the 230 by 50 box starts at 140, 135. Elsewhere a 240 by 50 box is centred
        // on 250, 140 and so spans x 130 to 370 and y 115 to 165.
        auto t = boldText(*params_.msg, 12, unlock ? 230 : 240, 50, group_.get());
        if (unlock) {
            t->x = 140;
            t->y = 135;
        } else {
            t->anchorX = t->anchorY = 0.5;
            t->x = 250;
            t->y = 140;
        }
        texts_["msg"] = t;
    }
    if (params_.type) {
        // The kind is not checked here, so a type of "main" on "default1" would take away its only
        // button. The dropped button stays in buttons_, and the dialog's remove() calls its
        // remove() again.
        const char* drop = *params_.type == "main" ? "ok" : "start";
        if (auto b = button(drop)) b->remove();
    }
    // Lifts board and buttons above the veil, which was created after the group.
    group_->toFront();
}

void PopUpDialog::release(const std::string& name, const nlohmann::json& price) {
    if (!group_) return;
    if (auto* player = Sound()) player->play("ui_button.wav");
    NotifyEvent e;
    e.name = "popup";
    e.phase = name;
    e.target = self();
    if (!price.is_null()) e.set("price", price);
    // Copied because the receiver usually calls remove(), which clears params_.delegate during the
    // call. Nothing may use name or price after notify(): they refer to captures of a button
    // callback that closing can destroy.
    Delegate delegate = params_.delegate;
    notify(delegate, e);
}

// Takes the contents down before the group that holds them, and the veil last. Clearing the
// delegate frees whatever it captured, while the other parameters stay, so kind() still names the
// last dialog after closing.
void PopUpDialog::remove() {
    if (!group_) return;
    for (auto& [name, b] : buttons_) b->remove();
    buttons_.clear();
    for (auto& [name, t] : texts_) t->removeSelf();
    texts_.clear();
    if (picture_) picture_->removeSelf();
    picture_.reset();
    if (board_) board_->removeSelf();
    board_.reset();
    group_->removeSelf();
    group_.reset();
    if (veil_) veil_->removeSelf();
    veil_.reset();
    params_.delegate = nullptr;
}

}  // namespace foundation
