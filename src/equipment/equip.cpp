/*
 * Draws the character panel and keeps it in step with the stored data. `init` removes a panel
 * still open, reads the player's names once and calls `show`, which builds layers, texts, button
 * and slots and ends with `refresh`. `refresh` reads the stores again and can be repeated after
 * any change of equipment. The class, orb and ability steps remember the name they last drew and
 * skip an equal one, while the weapon icon and the figure are rebuilt on each call. Touches on the
 * button and slots leave through `report` as events for the delegate.
 */
#include "equipment/equip.h"

#include <cmath>

#include "equipment/layout.h"
#include "foundation/addeddisplay.h"
#include "foundation/addedformat.h"
#include "foundation/addedlocalization.h"
#include "foundation/addedlog.h"
#include "foundation/addedstring.h"
#include "foundation/datamanager.h"
#include "foundation/defaultdata.h"
#include "foundation/gamedata.h"
#include "foundation/preference.h"
#include "foundation/soundmanager.h"
#include "platform/runtime.h"

namespace equipment {

using foundation::Anchor;
using foundation::TempPreference;
using foundation::ViewSpec;
using nlohmann::json;

namespace {

constexpr double kX = kPanelX, kY = kPanelY, kW = kPanelW, kH = kPanelH;
constexpr double kCx = kX + kW / 2;
constexpr double kNameY = kY + 22, kInfoY = kY + 44;
// The figure stands in the middle of the board, facing the inventory.
constexpr double kFigureX = kCx - 16, kFigureY = kY + 150, kFigureScale = 0.5;
constexpr double kWeaponSlotX = kX + kW - 34, kWeaponSlotY = kY + 82, kWeaponSlotSize = 46;
// Slots are placed by their centres: 52 apart at a size of 36 leaves 16 between neighbours.
constexpr double kSlotY = kY + 210, kSlotSize = 36, kSlotGap = 52, kSlotIcon = 28;
constexpr double kTitleW = 48, kTitleH = 12;
// The button's top is 36 + 8 = 44 above the panel's bottom edge, which leaves a margin of 8 under
// it.
constexpr double kButtonW = 140, kButtonH = 36, kButtonY = kY + kH - kButtonH - 8;

// A weak pointer, so this record doesn't keep a panel alive that its owner has let go.
std::weak_ptr<EquipPanel>& currentPanel() {
    static std::weak_ptr<EquipPanel> p;
    return p;
}

using foundation::textSpec;

// A level that is not a number shows as "Lv.1".
std::string levelText() {
    const json now = foundation::defaultdata::getWeaponLevel()["now"];
    return "Lv." + (now.is_number() ? foundation::numberText(now.get<double>()) : std::string("1"));
}

std::string damageText() {
    return foundation::lc("app_damage") + " : " +
           foundation::numberText(foundation::DataManager::getDamage().total);
}

// The equipped weapon's summary, when one is equipped and known.
std::optional<foundation::WeaponSummary> equippedWeapon() {
    const json record = foundation::DataManager::getWeapon();
    // An empty object counts as no weapon, the same as a value that is no object at all.
    if (!record.is_object() || record.empty()) return std::nullopt;
    return foundation::DataManager::getWeaponInfo(record);
}

}  // namespace

std::shared_ptr<EquipPanel> EquipPanel::init(foundation::Delegate delegate) {
    if (auto old = currentPanel().lock()) old->remove();
    std::shared_ptr<EquipPanel> panel(new EquipPanel());
    currentPanel() = panel;
    panel->delegate_ = std::move(delegate);
    // The names are read here and not in `refresh`, so a later change of name shows only in a new
    // panel. The fallback "Name" equals the text `show` first puts in "txtName", so without a
    // stored name `updatePlayerProfile` has nothing to replace.
    panel->userName_ = TempPreference.get("info", "user_name", std::string("Name"));
    panel->firstName_ = TempPreference.get("info", "user_first_name");
    panel->lastName_ = TempPreference.get("info", "user_last_name");
    // `show` uses `shared_from_this`, which works only once a shared pointer owns the panel, so it
    // can't run from the constructor.
    panel->show();
    return panel;
}

std::shared_ptr<EquipPanel> EquipPanel::current() {
    auto p = currentPanel().lock();
    // A removed panel can still be alive while someone holds a pointer to it, so a successful lock
    // alone does not mean it is open.
    return p && !p->removed_ ? p : nullptr;
}

EquipPanel::~EquipPanel() { remove(); }

std::shared_ptr<platform::Text> EquipPanel::nameText() const {
    return view_ ? view_->as<platform::Text>("txtName") : nullptr;
}

// Maps the phase strings used by `makeSlot` and `report` to their groups. An unknown phase gives
// null, and so does every phase after `remove`.
std::shared_ptr<platform::Group> EquipPanel::slot(const std::string& phase) const {
    if (phase == "class") return classSlot_;
    if (phase == "elemental") return elementalSlot_;
    if (phase == "ability") return abilitySlot_;
    if (phase == "weapon") return weaponSlot_;
    return nullptr;
}

std::shared_ptr<foundation::CustomButton> EquipPanel::levelUpButton() const {
    return view_ ? view_->button("btnCharLevelUp") : nullptr;
}

std::shared_ptr<battle::PlayerActor> EquipPanel::figure() const {
    return character_ ? character_->last() : nullptr;
}

// Builds a slot centred on (cx, cy). The phase names the group and is also what `report` sends
// when the slot is touched, so it must be one that `slot` and the delegate know.
std::shared_ptr<platform::Group> EquipPanel::makeSlot(const std::string& phase, double cx, double cy,
                                                      double size, const std::string& background) {
    auto group = platform::newGroup();
    group->name = "slot_" + phase;
    group->x = cx;
    group->y = cy;
    if (auto bg = platform::newImage(background, platform::BaseDir::Resource, size, size, group.get())) {
        bg->name = "slotBG";
    } else {
        // A slot without its picture still takes its touches.
        auto r = platform::newRect(0, 0, size, size, group.get());
        r->alpha = 0.01;
    }
    // The panel holds the slot and the slot holds its listener; a strong pointer captured there
    // would keep the panel alive for good.
    std::weak_ptr<EquipPanel> weak = std::static_pointer_cast<EquipPanel>(shared_from_this());
    group->addTouchListener([weak, phase](const platform::TouchEvent& e) {
        // Only the end of a touch reports, so one press gives one event, while each phase is
        // answered with true.
        if (e.phase == platform::TouchPhase::Ended)
            if (auto p = weak.lock()) p->report(phase);
        return true;
    });
    group->addTapListener([](const platform::TapEvent&) { return true; });
    return group;
}

// Puts a picture into a slot that already exists, as a child of its group and so above the
// background. Null comes back for an unknown slot, an empty file name, a path that
// `isPlainResourcePath` refuses or a picture that can't be made; callers store that null as an
// empty slot.
std::shared_ptr<platform::Image> EquipPanel::slotIcon(const std::string& phase, const std::string& file,
                                                      double size) {
    auto group = slot(phase);
    if (!group || file.empty() || !isPlainResourcePath(file)) return nullptr;
    auto image = platform::newImage(file, platform::BaseDir::Resource, size, size, group.get());
    if (image) image->name = "icon";
    return image;
}

void EquipPanel::show() {
    viewGroup_ = platform::newGroup();
    viewGroup_->name = "equip";
    // The order of this list is the stacking order: each new group lands above the ones before it,
    // which puts the figure over the board but under the slots.
    for (auto* layer : {&boardLayer_, &figureLayer_, &slotLayer_, &levelLayer_, &weaponLayer_, &textLayer_})
        *layer = platform::newGroup(viewGroup_.get());

    std::weak_ptr<EquipPanel> weak = std::static_pointer_cast<EquipPanel>(shared_from_this());
    std::vector<ViewSpec> specs;
    specs.push_back(foundation::imageSpec("charStatusBG", "resource/image/bg_status.png", kX, kY, kW, kH));
    specs.push_back(textSpec("txtName", "Name", kCx, kNameY, 14, Anchor::Center));
    specs.push_back(textSpec("txtLevel", "", kX + 12, kInfoY, 11, Anchor::CenterLeft));
    specs.push_back(textSpec("txtDamage", "", kX + kW - 12, kInfoY, 11, Anchor::CenterRight));
    ViewSpec button;
    button.type = "button";
    button.name = "btnCharLevelUp";
    button.none = foundation::convertLanguage("resource/image/btn_level_up_none");
    button.over = foundation::convertLanguage("resource/image/btn_level_up_over");
    button.x = kCx - kButtonW / 2;
    button.y = kButtonY;
    button.w = kButtonW;
    button.h = kButtonH;
    button.onEvent = [weak](const foundation::ButtonEvent& e) {
        if (e.phase != "release") return;
        if (auto p = weak.lock()) p->report("upgrade");
    };
    specs.push_back(button);
    specs.push_back(textSpec("textCharLevelUp", "0", kCx + kButtonW / 2 - 8, kButtonY + kButtonH / 2, 13,
                             Anchor::CenterRight));
    specs.push_back(foundation::imageSpec("imgCharLevelUpGold", "resource/image/img_gold.png",
                                          kCx + 20, kButtonY + kButtonH / 2, 17, 17,
                                          Anchor::CenterLeft));
    const char* titles[] = {"img_txt_status_class", "img_txt_status_orbs", "img_txt_status_special"};
    const char* titleNames[] = {"imgCharClassTitle", "imgCharElementalTitle", "imgCharAbilityTitle"};
    for (int i = 0; i < 3; ++i) {
        // For i = 0, 1, 2 the centres are kCx - 52, kCx and kCx + 52, the same as those of the
        // class, elemental and ability slots made below. Both orders must stay alike or a title
        // stands under the wrong slot.
        const double cx = kCx + (i - 1) * kSlotGap;
        specs.push_back(foundation::imageSpec(titleNames[i],
                                              foundation::convertLanguage(std::string("resource/image/") + titles[i]),
                                              cx, kSlotY + kSlotSize / 2 + 4 + kTitleH / 2, kTitleW, kTitleH,
                                              Anchor::Center));
    }
    view_ = foundation::ViewManager.create(keepLoadable(std::move(specs)));
    view_->group()->name = "equip_elements";

    // The elements go into their layers; the set still removes them.
    auto move = [&](const char* name, const std::shared_ptr<platform::Group>& layer) {
        // A name the set lacks, or an element without a display object, is passed over, so one
        // absent picture does not stop the rest.
        if (const auto* e = view_->element(name))
            if (auto d = e->display()) layer->insert(d);
    };
    move("charStatusBG", boardLayer_);
    for (const char* t : titleNames) move(t, slotLayer_);
    // The button goes in first so that the coin and the price, inserted after it, are drawn on top
    // of it.
    move("btnCharLevelUp", levelLayer_);
    move("imgCharLevelUpGold", levelLayer_);
    move("textCharLevelUp", levelLayer_);
    move("txtName", textLayer_);
    move("txtLevel", textLayer_);
    move("txtDamage", textLayer_);
    // By now each element created above has been offered to a layer; the set's group joins the
    // panel's so that both are shown, moved and removed together.
    viewGroup_->insert(view_->group());

    const std::string slotBG = "resource/image/bg_status_slot.png";
    classSlot_ = makeSlot("class", kCx - kSlotGap, kSlotY, kSlotSize, slotBG);
    elementalSlot_ = makeSlot("elemental", kCx, kSlotY, kSlotSize, slotBG);
    abilitySlot_ = makeSlot("ability", kCx + kSlotGap, kSlotY, kSlotSize, slotBG);
    for (auto& s : {classSlot_, elementalSlot_, abilitySlot_}) slotLayer_->insert(s);
    // The slot must exist before the `slotIcon` call below, which looks it up by its phase.
    weaponSlot_ = makeSlot("weapon", kWeaponSlotX, kWeaponSlotY, kWeaponSlotSize,
                           "resource/image/bg_status_weapon_slot.png");
    weaponLayer_->insert(weaponSlot_);
    // Stands in the weapon slot until the first draw.
    weaponIcon_ = slotIcon("weapon", "resource/image/bg_status_weapon_slot.png", kWeaponSlotSize);
    // It is the same picture as the slot's background, so it stays hidden; the `refresh` below
    // takes it away in `updateEquippedWeapon`.
    if (weaponIcon_) weaponIcon_->isVisible = false;

    // Comes last, because the update steps write into the texts, slots and layers made above.
    refresh();
}

void EquipPanel::refresh() {
    if (removed_) return;
    updateLevelUp();
    updateCharClass();
    updateCharElemetal();
    updateCharAbility();
    updatePlayerProfile();
    updateEquippedWeapon();
    updatePlayerCharacter();
}

// Shows the price of the next level: a number is formatted, a string is shown as it stands and
// anything else empties the text. After `remove` there is no view, so the step returns at once.
void EquipPanel::updateLevelUp() {
    auto t = view_ ? view_->as<platform::Text>("textCharLevelUp") : nullptr;
    if (!t) return;
    const json price = foundation::DataManager::getLevel().price;
    t->setText(price.is_number() ? foundation::comma_value(price.get<double>())
                                 : price.is_string() ? price.get<std::string>() : std::string());
    // The coin stands just left of the price, whatever its width.
    if (auto coin = view_->object("imgCharLevelUpGold")) {
        // The price is anchored at its right end, so its left edge is `t->x` minus its width. For
        // a width of 40 the coin's right edge lands at `t->x` - 43. The width is that of the new
        // text, so `setText` has to run first.
        foundation::setAnchor(*coin, Anchor::CenterRight);
        coin->x = t->x - t->width() - 3;
    }
}

void EquipPanel::updateCharClass() {
    if (removed_) return;
    const auto item = foundation::DataManager::getClass();
    // A class the catalogue lacks draws nothing; it is remembered like any other.
    const std::string name =
        item ? foundation::defaultdata::getCharacterClass().value("now", std::string()) : std::string();
    // `drawnClass_` starts without a value, so the first call draws even when the name is empty.
    // Later calls with the same name keep the present icon.
    if (drawnClass_ && *drawnClass_ == name) return;
    // Noted before the picture is made: one that fails to load is not tried again until the class
    // changes.
    drawnClass_ = name;
    if (classIcon_) classIcon_->removeSelf();
    classIcon_.reset();
    if (item) classIcon_ = slotIcon("class", jsonText(item->resource, {"icon", "weapon"}), kSlotIcon);
}

void EquipPanel::updateCharElemetal() {
    if (removed_) return;
    const json info = foundation::defaultdata::getElemental();
    // `value` throws unless the store returns an object, and also when "now" is present but no
    // string; the fallback covers only a missing key.
    const std::string name = info.value("now", std::string("none"));
    if (drawnElemental_ && *drawnElemental_ == name) return;
    drawnElemental_ = name;
    if (elementalIcon_) elementalIcon_->removeSelf();
    elementalIcon_.reset();
    // The file name is built from the orb's name: "x" gives "resource/image/ico_x.png". For "none"
    // the slot stays empty.
    if (name != "none") elementalIcon_ = slotIcon("elemental", "resource/image/ico_" + name + ".png", kSlotIcon);
}

// Works like the orb step but compares with its own remembered name, so a change of orb does not
// redraw the ability.
void EquipPanel::updateCharAbility() {
    if (removed_) return;
    const json info = foundation::defaultdata::getAbility();
    const std::string name = info.value("now", std::string("none"));
    if (drawnAbility_ && *drawnAbility_ == name) return;
    drawnAbility_ = name;
    if (abilityIcon_) abilityIcon_->removeSelf();
    abilityIcon_.reset();
    if (name != "none") abilityIcon_ = slotIcon("ability", "resource/image/ico_" + name + ".png", kSlotIcon);
}

void EquipPanel::updatePlayerProfile() {
    if (removed_ || !view_) return;
    // A name split in two leaves "txtName" unchanged and still different from `userName_`, so the
    // `nameGroup_` test is what prevents a second pair of texts on the next refresh.
    if (auto name = nameText(); name && name->text() != userName_ && !nameGroup_) {
        const bool hasParts = firstName_ && !firstName_->empty() && lastName_ && !lastName_->empty();
        // The length is counted in characters and not bytes. Ten characters still fit on one line;
        // eleven are split into last and first name, or cut when one of the two is unset or empty.
        if (utf8Length(userName_) > 10 && hasParts) {
            name->isVisible = false;
            nameGroup_ = platform::newGroup(textLayer_.get());
            nameGroup_->name = "nameGroup";
            platform::TextOptions last;
            last.text = foundation::shortName(*lastName_, 10);
            last.font = "bold";
            last.fontSize = 14;
            last.parent = nameGroup_.get();
            auto lastText = platform::newText(last);
            lastText->name = "txtLastName";
            foundation::setAnchor(*lastText, Anchor::Center);
            lastText->x = kCx;
            lastText->y = kNameY - 6;
            // Copied after font and parent are set, so the first name shares both and only its
            // text and size differ.
            platform::TextOptions first = last;
            first.text = foundation::shortName(*firstName_, 10);
            first.fontSize = 10;
            auto firstText = platform::newText(first);
            firstText->name = "txtFirstName";
            foundation::setAnchor(*firstText, Anchor::Center);
            firstText->x = kCx;
            firstText->y = kNameY + 8;
        } else {
            // A long name without both parts is cut on its one line.
            name->setText(utf8Length(userName_) > 10 ? foundation::shortName(userName_, 10) : userName_);
        }
    }
    if (auto t = view_->as<platform::Text>("txtLevel")) t->setText(levelText());
    if (auto t = view_->as<platform::Text>("txtDamage")) t->setText(damageText());
}

void EquipPanel::updateEquippedWeapon() {
    if (removed_) return;
    if (weaponIcon_) weaponIcon_->removeSelf();
    weaponIcon_.reset();
    // The icon is 46 - 8 = 38 wide, which leaves 4 of the slot's background visible on each side.
    if (auto info = equippedWeapon()) weaponIcon_ = slotIcon("weapon", info->icon, kWeaponSlotSize - 8);
}

void EquipPanel::updatePlayerCharacter() {
    if (removed_) return;
    if (character_) character_->remove();
    // Cleared before the early returns below and set again only once a figure exists, so
    // `figureWeapon` never names the weapon of a figure that is gone.
    figureWeapon_.clear();
    character_ = battle::PlayerView::init(
        {.flip = true,
         .big = true,
         .delegate = foundation::Delegate(std::static_pointer_cast<EquipPanel>(shared_from_this()))});
    const auto cls = foundation::DataManager::getClass();
    if (!cls) {
        foundation::log(TempPreference.get("equip", "class", std::string()) +
                        " ca  weapon cannot be create PlayerView");
        return;
    }
    std::string weapon;
    if (auto info = equippedWeapon()) weapon = info->itemPath;
    // With no weapon equipped, or one without a picture path, the figure carries the weapon given
    // in its class's own resource.
    if (weapon.empty()) weapon = jsonText(cls->resource, {"ware", "big"});
    auto figure = character_->create({cls->code, weapon, kFigureX, kFigureY, std::nullopt});
    if (!figure || !figure->group) return;
    figureWeapon_ = weapon;
    // Multiplied and not assigned, so a mirrored figure keeps its direction: an xScale of -1
    // becomes -0.5.
    figure->group->xScale *= kFigureScale;
    figure->group->yScale *= kFigureScale;
    figureLayer_->insert(figure->group);
}

void EquipPanel::report(const std::string& phase) {
    if (removed_) return;
    buttonSound();
    foundation::NotifyEvent e;
    e.name = "equip";
    e.phase = phase;
    e.target = shared_from_this();
    // The delegate may remove the panel or open another while it handles the event; this pointer
    // keeps the object alive until `notify` returns.
    auto hold = shared_from_this();
    foundation::notify(delegate_, e);
}

void EquipPanel::remove() {
    if (removed_) return;
    // Set before the teardown, so a touch, a refresh or a second `remove` arriving during it
    // returns at once.
    removed_ = true;
    if (character_) character_->remove();
    character_.reset();
    // The set goes first because it still owns the elements that were moved into the layers;
    // removing the panel's group then takes the layers and slots along.
    foundation::ViewManager.remove(view_);
    view_.reset();
    if (viewGroup_) viewGroup_->removeSelf();
    viewGroup_.reset();
    boardLayer_ = figureLayer_ = slotLayer_ = levelLayer_ = weaponLayer_ = textLayer_ = nullptr;
    classSlot_ = elementalSlot_ = abilitySlot_ = weaponSlot_ = nullptr;
    classIcon_ = elementalIcon_ = abilityIcon_ = weaponIcon_ = nullptr;
    nameGroup_.reset();
    delegate_ = nullptr;
}

}  // namespace equipment
