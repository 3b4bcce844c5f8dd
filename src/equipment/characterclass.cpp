/*
 * Builds a modal choice of three classes and writes the chosen one into the stored preferences.
 * `init` replaces a picker still around, then `show` lays out the board, the cards and the figures
 * from the class and item tables. A touch ends in `choose`, which updates the inventory and the
 * equipped set before reporting, or goes straight to `report` for a cancel. The flags `reported_`
 * and `removed_` guard the way out: after either is set, no further choice or report gets through.
 * `remove` can be called more than once and also runs from the destructor.
 */
#include "equipment/characterclass.h"

#include "equipment/layout.h"
#include "foundation/addeddisplay.h"
#include "foundation/addedlocalization.h"
#include "foundation/addedstring.h"
#include "foundation/gamedata.h"
#include "foundation/jsonparse.h"
#include "foundation/preference.h"
#include "foundation/sceneglobals.h"
#include "platform/runtime.h"

namespace equipment {

using foundation::Anchor;
using foundation::ViewSpec;
using nlohmann::json;

namespace {

// The measures depend on each other: three cards and two gaps take 424 of the board's 460 px,
// leaving 18 at each side, and the cards end 270 px down, leaving 34 for the description line.
constexpr double kBoardW = 460, kBoardH = 304;
constexpr double kCardW = 132, kCardH = 226, kCardGap = 14, kCardTop = 44;
constexpr double kFigureScale = 0.4;

// A weak reference, so this record does not keep a picker alive; whoever receives the pointer from
// `init` owns it.
std::weak_ptr<ClassPicker>& currentPicker() {
    static std::weak_ptr<ClassPicker> p;
    return p;
}

// The cards from left to right, by the class table's names.
const char* const kCardOrder[] = {"archer", "gunner", "mage"};

// Gives an empty string for a name missing from the class table; callers treat that as a class
// that cannot be chosen.
std::string codeOf(const std::string& name) {
    for (const auto& row : foundation::sceneGlobals().VAROZ)
        if (row.name == name) return row.code;
    return {};
}

using foundation::textSpec;

// Whole numbers become text so that a code stored as 12 still finds the key "12". Other kinds of
// value give an empty string, which `choose` skips.
std::string textOf(const json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer()) return std::to_string(v.get<long long>());
    return {};
}

}  // namespace

std::shared_ptr<ClassPicker> ClassPicker::init(foundation::Delegate delegate) {
    // The old picker goes without a report, so its delegate hears neither a select nor a cancel.
    if (auto old = currentPicker().lock()) old->remove();
    std::shared_ptr<ClassPicker> picker(new ClassPicker());
    currentPicker() = picker;
    picker->delegate_ = std::move(delegate);
    // Kept out of the constructor because `show` calls `shared_from_this`, which needs a shared
    // pointer to own the picker already.
    picker->show();
    return picker;
}

ClassPicker::~ClassPicker() { remove(); }

std::shared_ptr<platform::DisplayObject> ClassPicker::card(const std::string& code) const {
    for (const char* name : kCardOrder)
        if (codeOf(name) == code && view_) return view_->object(std::string("card_") + name);
    return nullptr;
}

std::shared_ptr<battle::PlayerActor> ClassPicker::figure(const std::string& code) const {
    auto it = figures_.find(code);
    return it == figures_.end() ? nullptr : it->second;
}

void ClassPicker::show() {
    auto& rt = platform::Runtime::current();
    const double W = rt.contentWidth(), H = rt.contentHeight();
    const double left = (W - kBoardW) / 2, top = (H - kBoardH) / 2;
    // The touch handlers capture this weak pointer: the picker owns the view that carries them,
    // and a strong one would tie the two in a cycle.
    std::weak_ptr<ClassPicker> weak = std::static_pointer_cast<ClassPicker>(shared_from_this());

    std::vector<ViewSpec> specs;
    specs.push_back(maskSpec("recMask", 0.9));
    specs.push_back(foundation::imageSpec("imgBoard", "resource/image/board.png", left, top, kBoardW, kBoardH));
    specs.push_back(foundation::imageSpec("imgTitle", foundation::convertLanguage("resource/image/img_class_title"),
                                          left + 16, top + 10, 150, 26));
    ViewSpec close = foundation::imageSpec("btnClose", "resource/image/btn_x.png", left + kBoardW - 42, top + 8, 31, 28);
    close.touchEvent = [weak](const platform::TouchEvent& e) {
        if (e.phase == platform::TouchPhase::Ended)
            if (auto p = weak.lock())
                p->report("cancel", {{"action", "equip"}, {"slot", "class_type"}, {"code", "cancel"}});
        return true;
    };
    specs.push_back(close);
    specs.push_back(textSpec("txtDescription", foundation::lc("app_equip_description"), W / 2,
                             top + kBoardH - 16, 11, Anchor::Center));

    const double rowW = 3 * kCardW + 2 * kCardGap;
    for (int i = 0; i < 3; ++i) {
        const std::string name = kCardOrder[i];
        const std::string code = codeOf(name);
        // On a stage 480 wide, the row starts at (480 - 424) / 2 = 28 and the cards stand at x 28,
        // 174 and 320. The figures' loop below repeats this sum, so the two must change together.
        const double x = (W - rowW) / 2 + i * (kCardW + kCardGap), y = top + kCardTop;
        const double cx = x + kCardW / 2;
        ViewSpec card = foundation::imageSpec("card_" + name, "resource/image/bg_class.png", x, y, kCardW, kCardH);
        card.touchEvent = [weak, code](const platform::TouchEvent& e) {
            if (e.phase == platform::TouchPhase::Ended)
                if (auto p = weak.lock()) p->choose(code);
            return true;
        };
        specs.push_back(card);
        specs.push_back(foundation::imageSpec("title_" + name, "resource/image/img_class_title_" + name + ".png", cx,
                                              y + kCardH / 2 + 12, 110, 24, Anchor::Center));
        const auto item = code.empty() ? std::nullopt : foundation::itemByCode(code);
        // Without an item the card keeps its background and title but shows no weapon or skill.
        // Its touch still works if the class has a code.
        if (!item) continue;
        const double lineY = y + kCardH - 56;
        specs.push_back(foundation::imageSpec("weaponIcon_" + name, jsonText(item->resource, {"icon", "weapon_rect"}),
                                              x + 10, lineY, 40, 25, Anchor::CenterLeft));
        specs.push_back(textSpec("weaponName_" + name, jsonText(item->language, {"weapon"}), x + 56, lineY, 11,
                                 Anchor::CenterLeft));
        specs.push_back(foundation::imageSpec("skillIcon_" + name, jsonText(item->resource, {"icon", "skill"}),
                                              x + 17, lineY + 30, 25, 25, Anchor::CenterLeft));
        specs.push_back(textSpec("skillName_" + name, jsonText(item->language, {"skill"}), x + 56, lineY + 30, 11,
                                 Anchor::CenterLeft));
    }
    view_ = foundation::ViewManager.create(keepLoadable(std::move(specs)));
    viewGroup_ = platform::newGroup();
    viewGroup_->name = "characterclass";
    viewGroup_->insert(view_->group());

    // Each class's figure, above the cards; figures take no touches.
    character_ = battle::PlayerView::init(
        {.flip = false, .big = true,
         .delegate = foundation::Delegate(std::static_pointer_cast<ClassPicker>(shared_from_this()))});
    for (int i = 0; i < 3; ++i) {
        const std::string name = kCardOrder[i];
        const std::string code = codeOf(name);
        const auto item = code.empty() ? std::nullopt : foundation::itemByCode(code);
        if (!item) continue;
        const double x = (W - rowW) / 2 + i * (kCardW + kCardGap) + kCardW / 2;
        auto fig = character_->create({code, jsonText(item->resource, {"ware", "big"}), x, top + kCardTop + 70,
                                       std::pair{kFigureScale, kFigureScale}});
        // A figure that could not be made is left out of `figures_`, so `figure` returns null for
        // that class while its card stays usable.
        if (!fig || !fig->group) continue;
        view_->group()->insert(fig->group);
        figures_[code] = fig;
        view_->keep("figure_" + name, fig);
    }
}

void ClassPicker::choose(const std::string& code) {
    // Checked before anything is stored, so a second touch after a report cannot change the
    // preferences again.
    if (reported_ || removed_ || code.empty()) return;
    using foundation::SharedPreference;
    using foundation::TempPreference;
    const auto stored = SharedPreference.get("weapon_inventory");
    // Starts as an empty map for the case where nothing is stored yet. Stored text that is not a
    // JSON object empties the optional instead, and the whole inventory step is skipped.
    std::optional<json> map = json::object();
    if (stored) {
        auto decoded = foundation::parseJsonText(*stored);
        map = decoded && decoded->is_object() ? decoded : std::nullopt;
    }
    if (map) {
        // Must run before the equipped weapon is cleared below, since its code tells which
        // inventory entry goes back to "inven". An entry that is missing or is not an object is
        // left alone.
        if (auto text = TempPreference.get("equip", "weapon")) {
            auto equipped = foundation::parseJsonText(*text);
            if (equipped && equipped->is_object() && equipped->contains("code")) {
                const std::string key = textOf((*equipped)["code"]);
                if (auto it = map->find(key); !key.empty() && it != map->end() && it->is_object())
                    (*it)["status"] = "inven";
            }
        }
        // A map that does not read as one is left as it is: written back it would be {}.
        SharedPreference.set("weapon_inventory", map->dump());
    }
    TempPreference.set("equip", "class", code);
    TempPreference.set("equip", "weapon", nullptr);
    // Comes last, so that a listener reading the preferences during the report finds the new class
    // and no weapon.
    report("select", {{"action", "equip"}, {"slot", "class_type"}, {"code", code}});
}

void ClassPicker::report(const std::string& phase, json data) {
    if (reported_ || removed_) return;
    // A picker delivers once: the manager removes it after this report.
    reported_ = true;
    buttonSound();
    foundation::NotifyEvent e;
    e.name = "class";
    e.phase = phase;
    e.target = shared_from_this();
    e.data = std::move(data);
    // The listener may remove and release the picker during the call; this reference keeps it in
    // memory until `notify` returns.
    auto hold = shared_from_this();
    foundation::notify(delegate_, e);
}

void ClassPicker::remove() {
    if (removed_) return;
    // Set before the clean-up starts, so a call that comes back here in the middle of it returns
    // at once.
    removed_ = true;
    if (character_) character_->remove();
    character_.reset();
    figures_.clear();
    foundation::ViewManager.remove(view_);
    view_.reset();
    if (viewGroup_) viewGroup_->removeSelf();
    viewGroup_.reset();
    delegate_ = nullptr;
}

}  // namespace equipment
