/*
 * Builds a modal card about one player from a FriendProfile and tells a delegate what was tapped
 * on it. show() does the work in one pass: it looks up the class and the weapon, lists view specs
 * from back to front, drops images that will not load, creates the view and puts the figure on
 * top. Incomplete profile data leaves an element out, or counts as zero damage or level 1. The
 * button and tap handlers hold the card weakly and go through report(), which is silent once
 * remove() has run.
 */
#include "equipment/profil.h"

#include <cmath>

#include "foundation/addedformat.h"
#include "foundation/addedlocalization.h"
#include "foundation/addedstring.h"
#include "foundation/datamanager.h"
#include "foundation/gamedata.h"
#include "foundation/sceneglobals.h"
#include "platform/runtime.h"

namespace equipment {

using foundation::ViewManager;
using foundation::ViewSpec;
using nlohmann::json;

namespace {

constexpr double kCardW = 196, kCardH = 272;
constexpr double kInfoX = 8, kInfoY = 54, kInfoW = 180, kInfoH = 150, kBarH = 26;
// Offsets from the card's own corner; show() adds left and top. The slot sits 8 in from the info
// box's right edge: 8 + 180 - 60 - 8 = 120.
constexpr double kSlotW = 60, kSlotX = kInfoX + kInfoW - kSlotW - 8, kSlotY = kInfoY + 30;
constexpr double kSmall = 14;
constexpr double kFigureScale = 0.3;

// The catalogue record of a class, when the catalogue knows it.
std::optional<foundation::CatalogueItem> classItem(const std::string& code) {
    if (code.empty()) return std::nullopt;
    return foundation::itemByCode(code);
}

// Follows the keys down through nested objects and gives null at the first missing key or
// non-object. The result points into v, so it must not outlive it.
const json* path(const json& v, std::initializer_list<const char*> keys) {
    const json* at = &v;
    for (const char* k : keys) {
        if (!at->is_object()) return nullptr;
        auto it = at->find(k);
        if (it == at->end()) return nullptr;
        at = &*it;
    }
    return at;
}

// Takes path()'s result as it is: null or a non-string becomes an empty string, which smallIcon()
// in show() skips.
std::string text(const json* v) { return v && v->is_string() ? v->get<std::string>() : std::string(); }

// An unknown class, a missing attack or a value that is not a finite number adds 0, so one bad
// record cannot spoil the whole damage sum.
double classAttack(const std::optional<foundation::CatalogueItem>& item) {
    if (!item) return 0;
    const json* a = path(item->raw, {"model", "attack"});
    auto n = a ? foundation::readNumberValue(*a) : std::nullopt;
    return n && std::isfinite(*n) ? *n : 0;
}

// "resource/image/ico_<row name>.png" of the row whose code matches; nothing otherwise.
std::string iconOf(const std::vector<foundation::CodeRow>& rows, const std::optional<std::string>& code) {
    if (!code || code->empty()) return {};
    // A matching row without a name is passed over and the search goes on.
    for (const auto& r : rows)
        if (r.code == *code && !r.name.empty()) return "resource/image/ico_" + r.name + ".png";
    return {};
}

// Drops the fraction (12.9 gives 12) and takes 1 for a missing or non-finite level. The clamp to a
// million either way comes before the cast, because converting a double outside int's range is
// undefined.
int levelOf(const lobby::FriendProfile& p) {
    if (!p.level || !std::isfinite(*p.level)) return 1;
    return static_cast<int>(std::clamp(std::trunc(*p.level), -1e6, 1e6));
}

using foundation::textSpec;

}  // namespace

// A weapon that is empty, not an object or without info from DataManager adds 0. The sum keeps its
// fraction; show() cuts it for display, so 35.8 reads 35.
double profileDamage(const lobby::FriendProfile& p) {
    double weapon = 0;
    if (p.weapon.is_object() && !p.weapon.empty())
        if (auto info = foundation::DataManager::getWeaponInfo(p.weapon)) weapon = info->total_damage;
    return foundation::DataManager::getDamage(levelOf(p)) + classAttack(classItem(p.classCode)) + weapon;
}

// show() calls shared_from_this(), which needs an owning shared_ptr, so it runs here and not in
// the constructor.
std::shared_ptr<Profil> Profil::init(foundation::Delegate delegate, lobby::FriendProfile data) {
    std::shared_ptr<Profil> card(new Profil());
    card->delegate_ = std::move(delegate);
    card->data_ = std::move(data);
    card->show();
    return card;
}

Profil::~Profil() { remove(); }

std::shared_ptr<platform::Group> Profil::viewGroup() const { return view_ ? view_->group() : nullptr; }

std::shared_ptr<battle::PlayerActor> Profil::figure() const {
    return character_ ? character_->last() : nullptr;
}

void Profil::show() {
    auto& rt = platform::Runtime::current();
    const double W = rt.contentWidth(), H = rt.contentHeight();
    const double left = (W - kCardW) / 2, top = (H - kCardH) / 2, cx = W / 2;
    const auto cls = classItem(data_.classCode);
    std::optional<foundation::WeaponSummary> weapon;
    if (data_.weapon.is_object() && !data_.weapon.empty())
        weapon = foundation::DataManager::getWeaponInfo(data_.weapon);
    const double damage = profileDamage(data_);
    // The handlers live in the view that the card owns; a shared pointer in them would form a
    // cycle lasting until remove().
    std::weak_ptr<Profil> weak = std::static_pointer_cast<Profil>(shared_from_this());

    std::vector<ViewSpec> specs;
    ViewSpec mask;
    mask.type = "rect";
    mask.name = "recMask";
    // Starts half a screen outside the corner and is two screens wide and high, so it spans -W/2
    // to 3W/2. Its handlers return true without acting, to keep touches and taps from what lies
    // beneath.
    mask.x = -W / 2;
    mask.y = -H / 2;
    mask.w = W * 2;
    mask.h = H * 2;
    mask.color = {0, 0, 0};
    mask.alpha = 0.8;
    mask.touchEvent = [](const platform::TouchEvent&) { return true; };
    mask.tapEvent = [](const platform::TapEvent&) { return true; };
    specs.push_back(mask);
    specs.push_back(foundation::imageSpec("imgBoard", "resource/image/board_main_list.png", left, top,
                                          kCardW, kCardH));
    specs.push_back(textSpec("txtName", foundation::shortName(data_.name, 10), cx, top + 16, 14,
                             foundation::Anchor::Center));
    specs.push_back(textSpec("txtLevel",
                             "Lv." + std::to_string(levelOf(data_)) + "  " + foundation::lc("app_damage") +
                                 " : " + foundation::numberText(std::trunc(damage)),
                             cx, top + 36, 11, foundation::Anchor::Center));
    ViewSpec cancel;
    cancel.type = "button";
    cancel.name = "btnCancel";
    cancel.none = "resource/image/btn_x.png";
    cancel.x = left + kCardW - 35;
    cancel.y = top + 4;
    cancel.w = 31;
    cancel.h = 28;
    cancel.onEvent = [weak](const foundation::ButtonEvent& e) {
        if (e.phase != "release") return;
        if (auto s = weak.lock()) s->report("cancel", nullptr, true);
    };
    specs.push_back(cancel);
    specs.push_back(foundation::imageSpec("imgInfoRect", "resource/image/bg_invite.png", left + kInfoX,
                                          top + kInfoY, kInfoW, kInfoH));
    specs.push_back(foundation::imageSpec("imgInfoRectBar", "resource/image/bg_invite_bottom.png",
                                          left + kInfoX, top + kInfoY + kInfoH - kBarH, kInfoW, kBarH));
    ViewSpec slot = foundation::imageSpec("imgCharWeaponSlotBG", "resource/image/bg_status_weapon_slot.png",
                                          left + kSlotX, top + kSlotY, kSlotW, kSlotW);
    specs.push_back(slot);
    specs.push_back(textSpec("txtScoreTitle", foundation::lc("app_best_score") + " :", cx + 4,
                             top + kCardH - 28, 11, foundation::Anchor::TopRight));
    specs.push_back(textSpec("txtScore", foundation::comma_value(std::trunc(data_.maxScore)), cx + 8,
                             top + kCardH - 28, 11, foundation::Anchor::TopLeft));
    const double smallY = top + kInfoY + kInfoH - kBarH + (kBarH - kSmall) / 2;
    // Three backgrounds 22 apart, the middle one centred on cx: with cx = 240 they start at 211,
    // 233 and 255. smallIcon() below repeats these steps.
    for (int i = 0; i < 3; ++i)
        specs.push_back(foundation::imageSpec("imgCharInfoBg" + std::to_string(i + 1),
                                              "resource/image/bg_status_slot.png",
                                              cx - kSmall / 2 + (i - 1) * 22, smallY, kSmall, kSmall));
    if (weapon && !weapon->icon.empty()) {
        ViewSpec w = foundation::imageSpec("btnWeapon", weapon->icon, left + kSlotX + 5, top + kSlotY + 5,
                                           50, 50);
        // The handler carries its own copy of the record, since remove() empties data_.
        const json record = data_.weapon;
        w.tapEvent = [weak, record](const platform::TapEvent&) {
            if (auto s = weak.lock()) s->report("weapon", record, false);
            return true;
        };
        specs.push_back(w);
    }
    // Inset by 2 in the 14-wide background, so the icon is 10 wide. An empty file name leaves that
    // background bare, and the other icons keep their places because the index is fixed.
    auto smallIcon = [&](const char* name, const std::string& file, int slotIndex) {
        if (file.empty()) return;
        specs.push_back(foundation::imageSpec(name, file, cx - kSmall / 2 + (slotIndex - 1) * 22 + 2,
                                              smallY + 2, kSmall - 4, kSmall - 4));
    };
    if (cls) smallIcon("imgClassIco", text(path(cls->resource, {"icon", "weapon"})), 0);
    auto& g = foundation::sceneGlobals();
    smallIcon("imgElemental", iconOf(g.ELEMENTAL, data_.elemental), 1);
    smallIcon("imgAbility", iconOf(g.ABILITY, data_.ability), 2);
    // An image that cannot be made throws: leave such an element out rather than the card.
    std::vector<ViewSpec> kept;
    for (auto& s : specs) {
        if (s.type == "image" &&
            !rt.imageLoader().probe(rt.resolve(s.img, platform::BaseDir::Resource)))
            continue;
        kept.push_back(std::move(s));
    }
    view_ = ViewManager.create(kept);
    view_->group()->name = "profil";

    // The heroine in that class and weapon, above everything.
    std::string weaponImage = weapon ? weapon->itemPath : std::string();
    // Without a weapon picture the figure takes the class's own one; with neither, the path stays
    // empty.
    if (weaponImage.empty() && cls) weaponImage = text(path(cls->resource, {"ware", "big"}));
    character_ = battle::PlayerView::init(
        {.flip = false, .big = true, .delegate = foundation::Delegate(std::static_pointer_cast<Profil>(
                                                    shared_from_this()))});
    auto figure = character_->create({data_.classCode, weaponImage, left + kInfoX + 55,
                                      top + kInfoY + kInfoH - kBarH - 4,
                                      std::pair{kFigureScale, kFigureScale}});
    if (figure && figure->group) view_->group()->insert(figure->group);
}

void Profil::report(const std::string& phase, json data, bool withTarget) {
    if (removed_) return;
    foundation::NotifyEvent e;
    e.name = "profil";
    e.phase = phase;
    e.data = std::move(data);
    if (withTarget) e.target = shared_from_this();
    // The delegate may close the card and drop its last reference during the call; this keeps the
    // object alive until notify() returns.
    auto hold = shared_from_this();
    foundation::notify(delegate_, e);
}

void Profil::remove() {
    // The flag goes up before the teardown, so a second call, such as the destructor's after an
    // explicit remove(), does nothing.
    if (removed_) return;
    removed_ = true;
    // The figure goes before the view because its group was inserted into the view's group.
    if (character_) character_->remove();
    character_.reset();
    ViewManager.remove(view_);
    view_.reset();
    delegate_ = nullptr;
    data_ = {};
}

}  // namespace equipment
