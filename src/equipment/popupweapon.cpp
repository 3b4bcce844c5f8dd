/*
 * Shows a card for one weapon record and carries out equip, disarm and throw out on it. init reads
 * the record and show builds the view, with buttons that depend on why the card was opened. A
 * press may first go through a popup; then the stored "weapon_inventory" map and the
 * "equip"/"weapon" slot are changed, and only afterwards is the delegate told. The weapon's status
 * is kept in the map, in the slot and in the card's own copy, so the update methods must run in a
 * fixed order. Callbacks hold the card weakly and do nothing once it is removed.
 */
#include "equipment/popupweapon.h"

#include <algorithm>
#include <cmath>

#include "foundation/addeddisplay.h"
#include "foundation/addedformat.h"
#include "foundation/addedlocalization.h"
#include "foundation/addedstring.h"
#include "foundation/gamedata.h"
#include "foundation/popup.h"
#include "foundation/preference.h"
#include "foundation/sceneglobals.h"
#include "foundation/soundmanager.h"
#include "lobby/ranklist.h"
#include "platform/files.h"
#include "platform/runtime.h"

namespace equipment {

using foundation::PopUp;
using foundation::SharedPreference;
using foundation::TempPreference;
using foundation::ViewManager;
using foundation::ViewSpec;
using nlohmann::json;

namespace {

// Where the card stands: over the left part of the lobby, beside the inventory board.
constexpr double kCardX = 92, kCardY = 80;
// The 50 by 50 icon sits inside this frame with 3 to spare on each side.
constexpr double kFrameSize = 56, kFrameY = 12;
// The socket panel ends at 136 + 60 = 196, which leaves 8 above the buttons at 204.
constexpr double kSocketY = 136, kSocketH = 60;
constexpr double kButtonY = 204, kButtonW = 76, kButtonH = 30;

std::string textOf(const json& j, const char* key) {
    if (!j.is_object()) return {};
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The stored map, when it reads as one (absent: empty); broken text gives nothing, so that
// nothing writes over it.
std::optional<json> storedMap() {
    auto text = SharedPreference.get("weapon_inventory");
    if (!text) return json::object();
    auto [ok, map] = foundation::json_decode(*text);
    if (!ok || !map.is_object()) return std::nullopt;
    return map;
}

// An empty map is still written, as "{}"; only the nullopt of an unreadable one is skipped.
void writeMap(const std::optional<json>& map) {
    if (map) SharedPreference.set("weapon_inventory", map->dump());
}

// The equipped weapon's instance code; empty when none or unreadable.
std::string equippedCode() {
    // The slot holds the whole weapon record as JSON text, not just its code, so it has to be
    // decoded first.
    auto text = TempPreference.get("equip", "weapon");
    if (!text) return {};
    auto [ok, weapon] = foundation::json_decode(*text);
    return ok ? textOf(weapon, "code") : std::string();
}

std::string equippedClass() {
    // With no class chosen yet, the first row of the class table stands in; an empty table gives
    // an empty code.
    if (auto c = TempPreference.get("equip", "class"); c && !c->empty()) return *c;
    const auto& varoz = foundation::sceneGlobals().VAROZ;
    return varoz.empty() ? std::string() : varoz.front().code;
}

std::string className(const std::string& classCode) {
    auto item = foundation::itemByCode(classCode);
    return item && item->name ? *item->name : std::string();
}

void buttonSound() {
    if (auto* player = foundation::Sound()) player->play("ui_button.wav");
}

// Whole seconds, so the later cast to an integer loses nothing. Without a runtime the time is 0.
double nowSeconds() {
    auto* rt = platform::Runtime::currentOrNull();
    return std::floor(rt ? rt->wallSeconds() : 0);
}

ViewSpec rect(std::string type, std::string name, double x, double y, double w, double h,
              std::vector<int> color) {
    ViewSpec s;
    s.type = std::move(type);
    s.name = std::move(name);
    s.x = x;
    s.y = y;
    s.w = w;
    s.h = h;
    s.color = std::move(color);
    return s;
}

ViewSpec text(std::string name, std::string s, double x, double y, double size, foundation::Anchor align,
              std::string font = "bold") {
    ViewSpec v = foundation::textSpec(std::move(name), std::move(s), x, y, size, align);
    v.font = std::move(font);
    return v;
}

}  // namespace

// The result is compared with a weapon's "type2". Empty means the class is unknown or names no
// weapon type, so callers that search the table rule out an empty type2 before comparing.
std::string classWeaponType(const std::string& classCode) {
    if (classCode.empty()) return {};
    auto item = foundation::itemByCode(classCode);
    return item ? textOf(item->raw, "weapon_type") : std::string();
}

namespace popupweapon {
std::shared_ptr<WeaponCard> init(WeaponCard::Params params) { return WeaponCard::init(std::move(params)); }
}  // namespace popupweapon

std::shared_ptr<WeaponCard> WeaponCard::init(Params params) {
    // The only case that yields null; a record the catalogue cannot resolve still gets a card,
    // with info_ left empty.
    if (!params.weaponInfo.is_object() || params.weaponInfo.empty()) return nullptr;
    std::shared_ptr<WeaponCard> c(new WeaponCard());
    c->delegate_ = std::move(params.delegate);
    c->type_ = params.type;
    c->weaponInfo_ = std::move(params.weaponInfo);
    c->code_ = textOf(c->weaponInfo_, "code");
    // Any status other than "equip", including a missing one, counts as lying in the inventory.
    c->equipState_ = textOf(c->weaponInfo_, "status") == "equip" ? "equip" : "inven";
    c->info_ = foundation::DataManager::getWeaponInfo(c->weaponInfo_);
    // Has to come last: show reads the fields set above and calls shared_from_this, which works
    // only once a shared pointer owns the card.
    c->show();
    return c;
}

WeaponCard::~WeaponCard() { remove(); }

bool WeaponCard::shows(const std::string& button) const {
    if (!view_) return false;
    if (auto b = view_->button(button)) return b->button() && b->button()->isVisible;
    return false;
}

void WeaponCard::show() {
    // The view stores the button callbacks and the card owns the view, so a strong pointer in them
    // would keep the card alive for good.
    std::weak_ptr<WeaponCard> weak = std::static_pointer_cast<WeaponCard>(shared_from_this());
    const double W = kWeaponCardW, H = kWeaponCardH, cx = W / 2;
    std::vector<ViewSpec> specs;
    ViewSpec panel = rect("roundRect", "recPanel", 0, 0, W, H, {0, 0, 0});
    panel.r = 10;
    // Returning true marks the input as handled, so touches on the card do not reach what lies
    // beneath it.
    panel.touchEvent = [](const platform::TouchEvent&) { return true; };
    panel.tapEvent = [](const platform::TapEvent&) { return true; };
    specs.push_back(panel);
    ViewSpec inner = rect("roundRect", "recInner", 4, 4, W - 8, H - 8, {30, 26, 24});
    inner.r = 8;
    specs.push_back(inner);
    specs.push_back(rect("rect", "recIconFrame", cx - kFrameSize / 2, kFrameY, kFrameSize, kFrameSize, {0, 0, 0}));
    specs.push_back(rect("rect", "recSocket", 8, kSocketY, W - 16, kSocketH, {16, 14, 12}));
    if (info_) {
        const std::string& icon = info_->icon;
        if (!icon.empty() && platform::isPlainRelativePath(icon)) {
            auto& rt = platform::Runtime::current();
            // The builder throws on a missing picture, so the icon is left out when it cannot be
            // loaded and the empty frame remains.
            if (rt.imageLoader().probe(rt.resolve(icon, platform::BaseDir::Resource)))
                specs.push_back(foundation::imageSpec("imgIcon", icon, cx - 25, kFrameY + 3, 50, 50));
        }
        ViewSpec name = text("txtName", foundation::shortName(info_->name, 10), cx, 74, 12,
                             foundation::Anchor::TopCenter);
        // One channel outside 0 to 255 rejects the whole colour, and the name keeps the default of
        // its text spec.
        if (auto c = info_->color;
            c && std::all_of(c->begin(), c->end(), [](int v) { return v >= 0 && v <= 255; }))
            name.color = {(*c)[0], (*c)[1], (*c)[2]};
        specs.push_back(name);
        // The last class in the table that uses this weapon names it.
        std::string weaponType;
        const std::string type2 = textOf(weaponInfo_, "type2");
        // Without the test for an empty type2, a weapon with no type would match a class with no
        // weapon_type, as both read as "". The type text stays blank when no class matches.
        for (const auto& row : foundation::sceneGlobals().VAROZ)
            if (!type2.empty() && classWeaponType(row.code) == type2) weaponType = className(row.code);
        specs.push_back(text("txtTypeLevel",
                             foundation::lc("app_weapon_type_level",
                                            {{"weapontype", weaponType},
                                             {"level", foundation::numberText(info_->equip_Level)}}),
                             cx, 94, 10, foundation::Anchor::TopCenter));
        specs.push_back(text("txtDamage",
                             foundation::lc("app_damage") + " : " + foundation::numberText(info_->total_damage),
                             cx, 112, 10, foundation::Anchor::TopCenter));
    }
    ViewSpec close;
    close.type = "button";
    close.name = "btnClose";
    close.none = "resource/image/btn_x.png";
    close.x = W - 35;
    close.y = 4;
    close.w = 31;
    close.h = 28;
    close.onEvent = [weak](const foundation::ButtonEvent& e) {
        if (e.phase != "release") return;
        // The locked pointer also keeps the card alive while report runs, even if the delegate
        // drops it.
        auto s = weak.lock();
        if (!s || s->removed_) return;
        buttonSound();
        s->report("cancel");
    };
    specs.push_back(close);
    auto button = [&](const char* name, const char* image, double x, void (WeaponCard::*act)()) {
        ViewSpec b;
        b.type = "button";
        b.name = name;
        b.none = foundation::convertLanguage(std::string("resource/image/") + image + "_none");
        b.over = foundation::convertLanguage(std::string("resource/image/") + image + "_over");
        b.x = x;
        b.y = kButtonY;
        b.w = kButtonW;
        b.h = kButtonH;
        // The handler outlives this builder, so it copies the weak pointer and the method pointer
        // instead of referring to locals.
        b.onEvent = [weak, act](const foundation::ButtonEvent& e) {
            if (e.phase != "release") return;
            auto s = weak.lock();
            if (!s || s->removed_) return;
            buttonSound();
            ((*s).*act)();
        };
        specs.push_back(b);
    };
    // Two slots with a gap of 12 around the centre: the left runs from cx - 82 to cx - 6, the
    // right from cx + 6 to cx + 82.
    const double left = cx - 6 - kButtonW, right = cx + 6;
    // For a newly received weapon this is the one action offered, so it is centred, from cx - 38
    // to cx + 38.
    button("btnThrowOut", "btn_throwout", type_.getWeapon ? cx - kButtonW / 2 : right, &WeaponCard::onThrowOut);
    button("btnEquip", "btn_equip", left, &WeaponCard::onEquip);
    // Shares the left slot with btnEquip; the visibility rules at the end of this method never
    // show both.
    button("btnDisarm", "btn_disarm", left, &WeaponCard::onDisarm);
    view_ = ViewManager.create(specs);
    view_->group()->name = "popupweapon";
    view_->group()->x = kCardX;
    view_->group()->y = kCardY;
    if (auto in = view_->as<platform::RoundedRect>("recInner")) {
        in->strokeWidth = 1;
        in->setStrokeColor(120, 100, 80);
    }
    // The socket lines, left-aligned, as one block centred on the socket panel.
    if (info_ && !info_->socket_desc.empty()) {
        auto lines = platform::newGroup(view_->group().get());
        lines->name = "sockets";
        double y = 0, widest = 0;
        for (const auto& desc : info_->socket_desc) {
            platform::TextOptions o;
            o.text = "- " + desc;
            o.font = "default";
            o.fontSize = 9;
            o.parent = lines.get();
            auto t = platform::newText(o);
            // Anchored at the top left, so that x = 0 lines up the left edges whatever the width
            // of each line.
            t->anchorX = t->anchorY = 0;
            t->x = 0;
            t->y = y;
            t->name = "socket";
            y += 13;
            widest = std::max(widest, t->width());
        }
        lines->x = cx - widest / 2;
        // y has grown by 13 for each line and is now the block's height: three lines give 39, so
        // the block starts at 136 + (60 - 39) / 2 = 146.5.
        lines->y = kSocketY + (kSocketH - y) / 2;
        view_->keep("sockets", lines);
    }
    // Buttons by why the card was opened; a record without an instance code gets none.
    bool equip = false, disarm = false, throwOut = false;
    // getWeapon is tested before profil and wins when both are set. With profil alone all three
    // flags stay false, and the card only shows the weapon.
    if (!code_.empty()) {
        if (type_.getWeapon) {
            throwOut = true;
        } else if (!type_.profil) {
            throwOut = true;
            disarm = equipState_ == "equip";
            // An unknown weapon's level cannot be checked: it is never equipped.
            equip = equipState_ != "equip" && info_.has_value();
        }
    }
    // All three buttons were built above, so each is set explicitly, the hidden ones too; shows
    // reads this flag.
    for (auto [name, on] : {std::pair{"btnEquip", equip}, {"btnDisarm", disarm}, {"btnThrowOut", throwOut}})
        if (auto b = view_->button(name)) b->button()->isVisible = on;
}

// Passes through up to two gates, level and then class. Each failure opens a popup and returns;
// only a weapon that passes both, or whose type no class uses, is equipped at once.
void WeaponCard::onEquip() {
    if (removed_ || !info_) return;
    std::weak_ptr<WeaponCard> weak = std::static_pointer_cast<WeaponCard>(shared_from_this());
    // An equal level is enough: a weapon of level 10 is refused at level 9 and accepted at level
    // 10.
    if (foundation::DataManager::getLevel().level < info_->equip_Level) {
        PopUp().init({"default1", foundation::lc("popup_low_equip_level"), std::nullopt,
                      foundation::Delegate([](foundation::NotifyEvent&) { PopUp().remove(); })});
        return;
    }
    const std::string type2 = textOf(weaponInfo_, "type2");
    if (type2 != classWeaponType(equippedClass())) {
        for (const auto& row : foundation::sceneGlobals().VAROZ) {
            // The first class that uses this weapon type is offered, and the return after its
            // popup ends the search. When none matches, the loop runs out and the weapon is
            // equipped under the current class.
            if (type2.empty() || classWeaponType(row.code) != type2) continue;
            // Copied because the popup answers later, when the loop's row reference is no longer
            // available.
            const std::string code = row.code;
            PopUp().init({"default2", foundation::lc("popup_class_change", {{"class", className(code)}}),
                          std::nullopt, foundation::Delegate([weak, code](foundation::NotifyEvent& e) {
                              auto s = weak.lock();
                              if (e.phase == "ok" && s && !s->removed_) {
                                  // The class is stored before the weapon and the report, so the
                                  // delegate finds both changes in place. The report's data
                                  // carries the class change, which a plain equip does not have.
                                  TempPreference.set("equip", "class", code);
                                  s->updateEpuippedWeaponInWeaponInventroy();
                                  s->report("equipWeapon",
                                            {{"action", "equip"}, {"slot", "class_type"}, {"code", code}});
                              }
                              // Runs for every answer, also when the card has gone in the
                              // meantime, so the popup never stays open.
                              PopUp().remove();
                          })});
            return;
        }
    }
    updateEpuippedWeaponInWeaponInventroy();
    report("equipWeapon");
}

void WeaponCard::onDisarm() {
    if (removed_) return;
    // The state is changed before the report, so that a delegate which redraws on it reads the new
    // status.
    updateDisArmWeaponInWeaponInventroy();
    report("disArmWeapon");
}

void WeaponCard::onThrowOut() {
    if (removed_) return;
    std::weak_ptr<WeaponCard> weak = std::static_pointer_cast<WeaponCard>(shared_from_this());
    PopUp().init({"default2", foundation::lc("popup_item_trash"), std::nullopt,
                  foundation::Delegate([weak](foundation::NotifyEvent& e) {
                      auto s = weak.lock();
                      // Nothing is touched until the answer is "ok", and the card may have been
                      // removed while the popup was open.
                      if (e.phase == "ok" && s && !s->removed_) {
                          s->removeSelectWeaponInWeaponInventroy();
                          s->report("throwOutWeapon");
                      }
                      PopUp().remove();
                  })});
}

void WeaponCard::updateEpuippedWeaponInWeaponInventroy() {
    const double now = nowSeconds();
    // Must come before storedMap is read below. It writes the old weapon's "inven" status to the
    // stored map, and a copy read earlier would put the old "equip" back when written.
    updateDisArmWeaponInWeaponInventroy();
    auto map = storedMap();
    if (map && !code_.empty() && map->contains(code_) && (*map)[code_].is_object()) {
        (*map)[code_]["status"] = "equip";
        (*map)[code_]["equip_date"] = static_cast<std::int64_t>(now);
    }
    // The disarm step may have set this copy to "inven", so it is set again, and before the dump,
    // because the slot stores the whole record.
    weaponInfo_["status"] = "equip";
    TempPreference.set("equip", "weapon", weaponInfo_.dump());
    writeMap(map);
}

void WeaponCard::updateDisArmWeaponInWeaponInventroy() {
    auto map = storedMap();
    // The code comes from the equip slot, so it has to be read before the slot is cleared at the
    // end.
    const std::string equipped = equippedCode();
    // The contains test keeps operator[] from adding a null entry for a code that the map does not
    // hold.
    if (map && !equipped.empty() && map->contains(equipped) && (*map)[equipped].is_object()) {
        (*map)[equipped]["status"] = "inven";
        // Set even when the weapon taken off is not this card's; the equip path depends on setting
        // it back afterwards.
        weaponInfo_["status"] = "inven";
    }
    writeMap(map);
    // Clears the slot even when the map was unreadable or did not hold the weapon.
    TempPreference.set("equip", "weapon", nullptr);
}

// The record stays in the map, marked "trash", which the inventory's sorting leaves out. The equip
// slot is cleared only if it holds this same weapon.
void WeaponCard::removeSelectWeaponInWeaponInventroy() {
    auto map = storedMap();
    if (!code_.empty() && equippedCode() == code_) TempPreference.set("equip", "weapon", nullptr);
    if (auto text = TempPreference.get("inventory", "weapon_inventory_list")) {
        auto [ok, list] = foundation::json_decode(*text);
        if (ok && list.is_array()) {
            json kept = json::array();
            bool dropped = false;
            for (const auto& e : list) {
                // Drops just the first entry with this code; a duplicate further on stays. A list
                // that is absent or does not decode to an array is left as it was.
                if (!dropped && textOf(e, "code") == code_) {
                    dropped = true;
                    continue;
                }
                kept.push_back(e);
            }
            TempPreference.set("inventory", "weapon_inventory_list", kept.dump());
        }
    }
    if (map && !code_.empty() && map->contains(code_) && (*map)[code_].is_object())
        (*map)[code_]["status"] = "trash";
    writeMap(map);
}

void WeaponCard::report(const std::string& phase, json data) {
    if (removed_) return;
    foundation::NotifyEvent e;
    e.name = "weaponPopup";
    e.phase = phase;
    e.data = std::move(data);
    e.target = shared_from_this();
    // The delegate may remove the card or drop its last reference while it handles the event; this
    // keeps the object alive until notify returns.
    auto hold = shared_from_this();
    foundation::notify(delegate_, e);
}

void WeaponCard::remove() {
    if (removed_) return;
    // Set before the view is taken down, so a call that comes back in here returns at once. The
    // destructor also calls remove, so a second run must do nothing.
    removed_ = true;
    ViewManager.remove(view_);
    view_.reset();
    delegate_ = nullptr;
}

}  // namespace equipment
