/*
 * Builds the battle HUD as a set of named views and then changes those views as it is told about
 * waves, time, health, score and buffs. At start-up the caller's element entries are laid over a
 * table of defaults, and each view gets touch and tap handlers that end in one method, which
 * passes them to the delegate. Updates look a view up by its fixed name and do nothing when it is
 * absent. Effects run as sprites that report "new", then "exit", and remove themselves. The boss
 * bar, buff icons and low-health flash are built on demand and taken down with the HUD.
 */
#include "battle/uimanager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "battle/battleevent.h"
#include "battle/spritecache.h"
#include "foundation/gamedata.h"
#include "platform/runtime.h"

namespace battle {
namespace {

// The static lives inside the function, so it is built on first use. The reference lets
// setCatalogueLookup assign straight into it.
CatalogueLookup& lookupSlot() {
    // The catalogue store, unless the game or a test put another lookup in its place.
    static CatalogueLookup lookup = [](const std::string& code) -> std::optional<nlohmann::json> {
        if (auto item = foundation::itemByCode(code)) return item->toJson();
        return std::nullopt;
    };
    return lookup;
}

// Paths are joined by plain concatenation, so the closing slash has to stay.
const std::string kImages = "resource/image/";

// One row of fallback values. A width or height of 0 means "leave the size unset", an alpha of 1
// is also left unset, and an empty img on an image row means the element has no picture of its
// own.
struct Default {
    const char* name;
    double index;
    const char* type;  // "image", "rect", "text"
    const char* img;   // file under the image folder, or the text
    double x, y, w, h;
    bool centred;
    double size;
    double alpha;
};

// The HUD's element defaults.
const std::vector<Default>& defaults() {
    // The table is static, so the pointers that defaultFor hands out stay valid for the rest of
    // the run.
    static const std::vector<Default> rows{
        {"hp_back", 1, "image", "gauge_back_hp.png", 50, 19, 108, 16, false, 0, 1},
        {"hp", 2, "image", "gauge_bar_hp.png", 50, 22, 108, 16, false, 0, 1},
        {"sp_back", 1, "image", "gauge_back_sp.png", 50, 31, 108, 16, false, 0, 1},
        {"sp", 2, "image", "gauge_bar_sp.png", 50, 31, 108, 16, false, 0, 1},
        {"portrait", 3, "image", "", 5, 10, 60, 38, false, 0, 1},
        {"score", 1, "image", "img_score.png", 60, 12, 20, 8, false, 0, 1},
        {"pause", 5, "image", "btn_pause.png", 5, 5, 23, 23, false, 0, 1},
        {"pause_rect", 6, "rect", "", 0, 0, 50, 50, false, 0, 0.01},
        {"elemental_back", 4, "image", "bg_status_slot.png", 10, 30, 14, 14, false, 0, 1},
        {"elemental", 5, "image", "", 12, 32, 10, 10, false, 0, 1},
        {"ability_back", 4, "image", "bg_status_slot.png", 20, 40, 14, 14, false, 0, 1},
        {"ability", 5, "image", "", 22, 42, 10, 10, false, 0, 1},
        {"level_back", 4, "image", "bg_lvbox.png", 38, 37, 30, 12, false, 0, 1},
        {"level", 5, "text", "", 42, 38, 0, 0, false, 8, 1},
        {"gold", 1, "image", "img_gold.png", 460, 50, 17, 17, false, 0, 1},
        {"wave_back", 1, "image", "img_wave_timer.png", 360, 300, 90, 14, false, 0, 1},
        {"wave_clock", 2, "image", "img_clock.png", 406, 290, 19, 25, false, 0, 1},
        {"wave", 2, "text", "0", 400, 306, 0, 0, true, 8, 1},
        {"wave_last_time", 2, "text", "0:00", 426, 300, 0, 0, false, 7, 1},
        {"reward_1_back", 3, "image", "img_chest_light.png", 460, 300, 42, 42, true, 0, 1},
        {"reward_1", 4, "image", "", 460, 300, 37, 25, true, 0, 1},
        {"reward_2", 6, "image", "", 460, 300, 37, 25, true, 0, 1},
    };
    return rows;
}

// Gives null for a name without a row, and onNew then makes no view for that element.
const Default* defaultFor(const std::string& name) {
    for (const auto& row : defaults())
        if (name == row.name) return &row;
    return nullptr;
}

// Accepts only relative paths whose segments are real names. "resource/image/a.png" passes, while
// "/a.png", "a//b", "a/" and "resource/../a.png" are refused.
bool plainRelative(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos ||
        path.find('\0') != std::string::npos)
        return false;
    std::size_t start = 0;
    // The test is "<=" so that a closing slash is caught: for "a/" the second pass starts at 2,
    // which is the size, and finds an empty segment. Without a closing slash, start ends at size +
    // 1 and the loop stops.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string segment = path.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        start = end + 1;
    }
    return true;
}

// Whether the picture can be made (the null loader knows pictures without files).
bool loadable(const std::string& path) {
    // The path is checked first, so a refused one never reaches the image loader.
    if (!plainRelative(path)) return false;
    // A 1 by 1 picture is made only to see whether it can be, and is removed at once. Each check
    // therefore costs one image creation.
    auto probe = platform::newImage(path, platform::BaseDir::Resource, 1, 1);
    if (!probe) return false;
    probe->removeSelf();
    return true;
}

// Searching backwards from position 0 is a "starts with" test. "resource/x.png" stays as it is,
// and "x.png" becomes "resource/image/x.png".
std::string withImageFolder(const std::string& img) {
    return img.rfind("resource/", 0) == 0 ? img : kImages + img;
}

// Follows nested keys and returns a copy of what it finds, or JSON null when a step is missing or
// isn't an object. Callers then test for a string, so a missing value and one of the wrong type
// are treated alike.
nlohmann::json at(const nlohmann::json& record, const std::vector<std::string>& path) {
    const nlohmann::json* node = &record;
    for (const auto& key : path) {
        // The check must come before the step below, because reading an absent key from a const
        // JSON object is undefined.
        if (!node->is_object() || !node->contains(key)) return nullptr;
        node = &(*node)[key];
    }
    return *node;
}

}  // namespace

// Affects HUDs created from now on. One that already exists keeps the copy it took in onNew.
void setCatalogueLookup(CatalogueLookup lookup) {
    lookupSlot() = std::move(lookup);
}
const CatalogueLookup& catalogueLookup() {
    return lookupSlot();
}

// Reads back what forward stored, so both must agree on the "hud" key and on the HudInput type.
const HudInput* findHudInput(const foundation::NotifyEvent& event) {
    return event.get<HudInput>("hud");
}

// The object is owned by a shared pointer before onNew runs, which onNew needs because it calls
// shared_from_this.
std::shared_ptr<UiManager> UiManager::create(const UiManagerParams& params) {
    return start(std::make_shared<UiManager>(), params);
}

void UiManager::onNew(const UiManagerParams& params) {
    data_ = params.data;
    // A lookup given by the caller wins. Otherwise the registered one is copied as it stands at
    // this moment.
    catalogue_ = params.catalogue ? params.catalogue : catalogueLookup();
    uiNumber_ = UiNumber::create();

    // Backs and the remaining-time text come with the elements they belong to.
    auto& el = data_.elements;
    // An element that is present brings its back along: "hp" adds "hp_back". The empty spec makes
    // the back use its default row and replaces any entry the caller gave under that name.
    for (const char* name : {"sp", "hp", "wave", "reward_1", "level", "elemental", "ability"})
        if (el.count(name)) el[std::string(name) + "_back"] = HudElementSpec{};
    if (el.count("wave")) el["wave_last_time"] = HudElementSpec{};

    std::vector<foundation::ViewSpec> specs;
    std::weak_ptr<UiManager> weak = std::static_pointer_cast<UiManager>(shared_from_this());
    // The handlers hold the HUD weakly, since the HUD owns the views made from these specs and a
    // strong pointer would keep it alive through its own views. They return true only when the
    // delegate's reply is true.
    auto wire = [weak](foundation::ViewSpec& s) {
        // The name is copied here, so wire must be called once the spec's name is final.
        std::string element = s.name;
        s.touchEvent = [weak, element](const platform::TouchEvent& e) {
            auto self = weak.lock();
            return self && self->alive() && self->forward(element, &e, nullptr) == true;
        };
        s.tapEvent = [weak, element](const platform::TapEvent& e) {
            auto self = weak.lock();
            return self && self->alive() && self->forward(element, nullptr, &e) == true;
        };
    };
    // May set alpha to 0, so it has to run after the caller has chosen an alpha; otherwise a
    // missing picture could show as a plain rectangle.
    auto imageSpec = [&](foundation::ViewSpec& s, const std::string& path) {
        if (loadable(path)) {
            s.type = "image";
            s.img = path;
        } else {
            // A picture that cannot be had leaves an empty place of the element's size.
            s.type = "rect";
            s.alpha = 0;
        }
    };
    if (data_.slot) {
        const int count = static_cast<int>(data_.slot->size());
        // The row of slots is laid out to end at the right edge: three slots start at 330, 380 and
        // 430. Each is 51 wide at a step of 50, so neighbours overlap by one.
        double x = 480 - 50.0 * count;
        for (int n = 1; n <= count; ++n) {
            foundation::ViewSpec back;
            back.name = "slot_" + std::to_string(n) + "_back";
            back.index = 1;
            back.x = x;
            back.y = 5;
            back.w = 51;
            back.h = 47;
            imageSpec(back, kImages + "item_slot.png");
            wire(back);
            specs.push_back(back);
            // Each slot gets a back, but only a filled one gets an icon. Names count from 1 and
            // the list from 0, hence the n - 1.
            if (const auto& img = (*data_.slot)[static_cast<std::size_t>(n - 1)]) {
                foundation::ViewSpec icon = back;
                icon.name = "slot_" + std::to_string(n);
                icon.index = 2;
                // The icon starts as a copy of the back, whose alpha is 0 if its own picture
                // failed. Clearing it keeps a good icon from being invisible too.
                icon.alpha.reset();
                imageSpec(icon, withImageFolder(*img));
                wire(icon);
                specs.push_back(icon);
            }
            x += 50;
        }
        data_.slot.reset();
    }
    // Each field is taken from the entry when given there, and from the default row otherwise.
    for (auto& [key, entry] : el) {
        const Default* row = defaultFor(key);
        if (!row) continue;
        // These two have no default picture, so without one in the entry no view is made for them.
        // Their backs, added above, are still built.
        if ((key == "elemental" || key == "ability") && !entry.img) continue;
        foundation::ViewSpec s;
        // A renamed element reports its input under the new name. The update methods go on asking
        // for the fixed names such as "hp" and "wave".
        s.name = entry.name.value_or(key);
        s.index = entry.index.value_or(row->index);
        s.x = entry.x.value_or(row->x);
        s.y = entry.y.value_or(row->y);
        double w = entry.w.value_or(row->w), h = entry.h.value_or(row->h);
        if (w > 0) s.w = w;
        if (h > 0) s.h = h;
        // An alignment other than "center" means top left. The row decides only when the entry
        // gives none.
        bool centred = entry.align ? *entry.align == "center" : row->centred;
        s.align = centred ? foundation::Anchor::Center : foundation::Anchor::TopLeft;
        if (entry.alpha || row->alpha != 1) s.alpha = entry.alpha.value_or(row->alpha);
        std::string type = entry.type.value_or(row->type);
        if (type == "text") {
            s.type = "text";
            // On text rows the img column holds the starting text, so "wave" begins as "0".
            s.string = entry.string.value_or(row->img);
            s.size = entry.size.value_or(row->size);
            // Text gets no width or height, even when the entry supplied them.
            s.w.reset();
            s.h.reset();
        } else if (type == "rect") {
            s.type = "rect";
        } else {
            // An empty path fails the check in loadable, so a portrait without a picture becomes
            // an invisible 60 by 38 place instead of an error.
            std::string img = entry.img ? withImageFolder(*entry.img)
                                        : (*row->img ? kImages + row->img : std::string());
            imageSpec(s, img);
        }
        wire(s);
        specs.push_back(s);
    }
    vm_ = foundation::ViewManager.create(specs);
    vm_->group()->name = "hud";
    vm_->sort();
}

void UiManager::setDelegate(foundation::Delegate d) {
    if (!alive()) return;
    delegate = std::move(d);
}

// A borrowed pointer, null before onNew has built the views and after onRemove. The HUD keeps the
// group alive.
platform::Group* UiManager::group() const {
    return vm_ ? vm_->group().get() : nullptr;
}

// Exactly one of touch and tap is expected. Without a tap the touch is read for its phase, so it
// must not be null then. The reply is null when no delegate is set.
foundation::Reply UiManager::forward(const std::string& element, const platform::TouchEvent* touch,
                                     const platform::TapEvent* tap) {
    if (delegate.empty()) return nullptr;
    // Keeps the HUD alive until the delegate returns, even if the delegate drops the last other
    // reference to it. It also serves as the event's target.
    auto hold = shared_from_this();
    auto event =
        makeEvent(tap ? "tap" : "touch", tap ? "tap" : platform::toString(touch->phase), hold);
    HudInput input;
    input.element = element;
    if (tap) input.tap = *tap;
    if (touch) input.touch = *touch;
    event.set("hud", input);
    return foundation::notify(delegate, event);
}

void UiManager::wave(double n) {
    if (!alive() || !vm_) return;
    if (auto text = vm_->as<platform::Text>("wave")) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", n);
        text->setText(buf);
    }
}

// Shows minutes and two-digit seconds: 65 gives 1 minute and a rest of 5, so "1:05". NaN and
// infinity are shown as "0:00".
void UiManager::time(double seconds) {
    if (!alive() || !vm_) return;
    auto text = vm_->as<platform::Text>("wave_last_time");
    if (!text) return;
    double s = std::isfinite(seconds) ? seconds : 0;
    double minutes = std::floor(s / 60);
    double rest = s - 60 * minutes;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.0f:%02.0f", minutes, rest);
    text->setText(buf);
    // The text is built by its top left corner at (426, 300). From the first update on it is
    // centred on (433, 305), so it stays in place as its width changes.
    text->anchorX = text->anchorY = 0.5;
    text->x = 433;
    text->y = 305;
}

// Common to health and energy bars. At 50 the bar is scaled to 0.5 with its left end at 53 - 1.5 =
// 51.5, and at 100 it is full size at 50. Negative and non-finite values count as 0, and values
// above 100 are not cut.
void UiManager::gauge(const std::string& name, double percent) {
    if (!alive() || !vm_) return;
    auto bar = vm_->object(name);
    if (!bar) return;
    double p = std::isfinite(percent) ? std::max(0.0, percent) : 0;
    // An empty bar is hidden and keeps its last scale. The next value above 0 shows it again.
    if (p == 0) {
        bar->isVisible = false;
        return;
    }
    bar->isVisible = true;
    // With the anchor at the left end, the bar shrinks towards the left and not towards its
    // middle.
    bar->anchorX = 0;
    bar->xScale = p / 100;
    bar->x = gaugeLeft(p);
}

void UiManager::hp(double percent) {
    gauge("hp", percent);
}
void UiManager::sp(double percent) {
    gauge("sp", percent);
}
// No value means no change: the number already drawn stays.
void UiManager::gold(std::optional<double> n) {
    if (alive() && uiNumber_) uiNumber_->gold(n);
}
void UiManager::score(std::optional<double> n) {
    if (alive() && uiNumber_) uiNumber_->score(n);
}
void UiManager::hit(double n) {
    if (alive() && uiNumber_) uiNumber_->hit(n);
}
void UiManager::combo(double n) {
    if (alive() && uiNumber_) uiNumber_->combo(n);
}

// Plays one motion once. The receiver hears "new" before playing starts. At the end onComplete
// runs first, then "exit" is reported, and last the sprite is removed, so it still exists during
// both calls.
std::shared_ptr<ActionSprite> UiManager::animation(const std::string& sheet, MotionRow motion,
                                                   double x, double y, double timeScale,
                                                   const foundation::Delegate& report,
                                                   std::function<void()> onComplete,
                                                   bool onHeroine) {
    ActionSpriteParams p;
    p.filename = sheet;
    // Copied before the motion row is moved away below; it is needed again for play.
    std::string name = motion.name;
    p.motion = std::vector<MotionRow>{std::move(motion)};
    p.x = x;
    p.y = y;
    p.timeScale = timeScale;
    // The delegate must be in the parameters before the sprite exists, so it finds the sprite
    // through this slot, filled after create. The slot is weak so that the sprite doesn't keep
    // itself alive through its own delegate. Events sent before it is filled are ignored.
    auto holder = std::make_shared<std::weak_ptr<ActionSprite>>();
    // Shared by calls of the delegate so that the ending runs once. It is set before the
    // callbacks, which could bring about another sprite event.
    auto done = std::make_shared<bool>(false);
    p.delegate = foundation::Delegate(
        [holder, done, report, onHeroine, onComplete](foundation::NotifyEvent& e) {
            auto sprite = holder->lock();
            if (!sprite || e.name != "sprite" || *done) return;
            // A finished loop ends the effect just as an exit does, so a repeating motion is still
            // shown once.
            if (e.phase != "exit" && e.phase != "loop") return;
            *done = true;
            if (onComplete) onComplete();
            auto gone = makeEvent("effect", "exit", sprite);
            if (onHeroine) gone.set("position", std::string("player"));
            if (!report.empty()) foundation::notify(report, gone);
            sprite->remove();
        });
    auto sprite = ActionSprite::create(p);
    *holder = sprite;
    auto made = makeEvent("effect", "new", sprite);
    if (onHeroine) made.set("position", std::string("player"));
    if (!report.empty()) foundation::notify(report, made);
    sprite->play(name);
    return sprite;
}

// An unknown name shows nothing but still calls onComplete, so a caller waiting for the alert can
// go on. In that case no "new" or "exit" is reported.
void UiManager::showAlert(const AlertParams& params) {
    if (!alive()) return;
    static const std::map<std::string, std::pair<std::string, std::string>> motions{
        {"boss_battle", {"boss", "bosswave_warning.wav"}},
        {"boss_gold_battle", {"gold", "bosswave_warning.wav"}},
        {"warning_wave", {"wave", "wave_warning.wav"}}};
    auto it = motions.find(params.name);
    if (it == motions.end()) {
        if (params.onComplete) params.onComplete();
        return;
    }
    MotionRow row{params.name, it->second.first, 1, std::nullopt, it->second.second, 1};
    animation("effect_alert", row, 240, 160, 0.8, params.delegate, params.onComplete);
}

// Fades the second chest picture out. The view stays in the set with an alpha of 0, and a chest
// that is absent or already removed is left alone.
void UiManager::downChest() {
    if (!alive() || !vm_) return;
    auto chest = vm_->object("reward_2");
    if (!chest || chest->isRemoved()) return;
    platform::TransitionParams fade;
    fade.alpha = 0;
    fade.time = 2000;
    platform::Runtime::current().transitionTo(chest, fade);
}

// Gives a path only if the record holds a string there and the picture can be made, so callers may
// use the result without another check.
std::optional<std::string> UiManager::catalogueImage(const nlohmann::json& record,
                                                     const std::vector<std::string>& path) const {
    nlohmann::json value = at(record, path);
    if (!value.is_string()) return std::nullopt;
    std::string img = withImageFolder(value.get<std::string>());
    if (!loadable(img)) return std::nullopt;
    return img;
}

// Builds the bar once. Further calls are ignored until bossHpRemove has cleared it, even when they
// name another boss.
void UiManager::createBossHp(std::optional<std::string> code, std::optional<double> x,
                             std::optional<double> y) {
    if (!alive() || !vm_ || bossHp_) return;
    std::string lookup = code.value_or("MST_BOSS_ZOMBIE");
    std::optional<std::string> icon;
    if (catalogue_)
        if (auto record = catalogue_(lookup)) icon = catalogueImage(*record, {"resource", "icon"});
    std::vector<foundation::ViewSpec> specs;
    for (const char* name : {"back", "hp"}) {
        foundation::ViewSpec s;
        s.type = "image";
        s.name = name;
        s.img = kImages +
                (std::string(name) == "back" ? "gauge_back_bosshp.png" : "gauge_bar_bosshp.png");
        s.w = 152;
        s.h = 12;
        // Back and bar share their left edge, so scaling the bar in bossHp shortens it from the
        // right.
        s.align = foundation::Anchor::CenterLeft;
        // A missing picture leaves an invisible view under the same name, so bossHp still finds
        // it.
        if (!loadable(s.img)) {
            s.type = "rect";
            s.alpha = 0;
        }
        specs.push_back(s);
    }
    foundation::ViewSpec portrait;
    portrait.name = "portrait";
    // Measured from the bar's left end: the portrait spans -35 to 15 and covers the first 15 units
    // of the bar.
    portrait.x = -35;
    portrait.y = -3;
    portrait.w = portrait.h = 50;
    portrait.align = foundation::Anchor::CenterLeft;
    if (icon) {
        portrait.type = "image";
        portrait.img = *icon;
    } else {
        portrait.type = "rect";
        portrait.alpha = 0;
    }
    specs.push_back(portrait);
    bossHp_ = foundation::ViewManager.create(specs);
    bossHp_->group()->name = "boss_hp";
    // As a child of the HUD's group the bar moves and hides with it, and the position below is
    // relative to that group.
    group()->insert(bossHp_->group());
    bossHp_->group()->x = x.value_or(190);
    bossHp_->group()->y = y.value_or(305);
}

// At 25 the bar is drawn at a quarter of its 152 units, that is 38. At 0 or below all three parts
// are hidden but kept, so a later positive value brings them back.
void UiManager::bossHp(double percent) {
    if (!alive() || !bossHp_) return;
    double p = std::isfinite(percent) ? std::max(0.0, percent) : 0;
    auto bar = bossHp_->object("hp");
    auto back = bossHp_->object("back");
    auto portrait = bossHp_->object("portrait");
    for (auto& o : {bar, back, portrait})
        if (o) o->isVisible = p > 0;
    if (bar && p > 0) bar->xScale = p / 100;
}

// Has no alive check, as onRemove calls it too. Clearing the pointer is what lets createBossHp
// build a new bar.
void UiManager::bossHpRemove() {
    if (!bossHp_) return;
    foundation::ViewManager.remove(bossHp_);
    bossHp_.reset();
}

// Flashes both screen edges twice and then removes the layer. Passing false does nothing, and a
// call during a running flash doesn't restart it.
void UiManager::hp_warning(bool on) {
    if (!alive() || !on || hpWarning_ || !group()) return;
    hpWarning_ = foundation::newManagedGroup(group());
    hpWarning_->name = "hp_warning";
    hpWarning_->alpha = 0;
    std::string img = kImages + "effect_hpdecline_l.png";
    if (auto left =
            platform::newImage(img, platform::BaseDir::Resource, 197, 320, hpWarning_.get())) {
        left->anchorX = left->anchorY = 0;
        left->name = "left";
    }
    if (auto right =
            platform::newImage(img, platform::BaseDir::Resource, 197, 320, hpWarning_.get())) {
        right->anchorX = right->anchorY = 0;
        right->x = 480;
        // The right edge is the same picture mirrored about its left side, so from 480 it is drawn
        // back to 283.
        right->xScale = -1;
        right->name = "right";
    }
    std::weak_ptr<UiManager> weak = std::static_pointer_cast<UiManager>(shared_from_this());
    // The step function can't change its own captures, so the count is held behind a pointer and
    // carries over from step to step.
    auto steps = std::make_shared<int>(0);
    auto layer = std::weak_ptr<foundation::ManagedGroup>(hpWarning_);
    // The HUD holds the chain; each step holds it only weakly, so removal ends it.
    warningStep_ = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> chain = warningStep_;
    *warningStep_ = [weak, steps, layer, chain] {
        auto self = weak.lock();
        auto group = layer.lock();
        // Stops the chain if the HUD is gone or this layer is no longer its current one, so an old
        // chain can't touch a newer flash.
        if (!self || !group || self->hpWarning_ != group) return;
        // Four steps take alpha through 0, 1, 0, 1, 0. The fifth call cleans up, and a new warning
        // can then start.
        if (*steps == 4) {
            group->removeSelf();
            self->hpWarning_.reset();
            self->warningStep_.reset();
            return;
        }
        ++*steps;
        platform::TransitionParams flash;
        flash.alpha = group->alpha == 0 ? 1 : 0;
        flash.time = 200;
        flash.onComplete = [chain] {
            // The locked pointer keeps the function alive while it runs. The last step resets
            // warningStep_, its only lasting owner, from inside that very function.
            if (auto next = chain.lock(); next && *next) (*next)();
        };
        group->transition(flash);
    };
    (*warningStep_)();
}

// Plays up to five sprites for one item, each with its own "new" and "exit" reports. An unknown
// code plays nothing.
void UiManager::item(const std::string& code, foundation::Delegate report) {
    if (!alive() || !catalogue_) return;
    auto record = catalogue_(code);
    if (!record) return;
    nlohmann::json title = at(*record, {"resource", "effect", "itemtitle"});
    nlohmann::json itemSeq = at(*record, {"resource", "effect", "item"});
    nlohmann::json sound = at(*record, {"resource", "sound", "effect"});
    const std::string sheet = "effect_item_title";
    // Stays unset when the sheet can't be loaded, and then each sequence name is let through. When
    // the sheet is loaded, only names found in it are played.
    std::optional<std::vector<std::string>> sequences;
    if (auto loaded = SpriteCache::imageSheetFromFilePath("resource/sprite/" + sheet)) {
        sequences.emplace();
        for (const auto& s : loaded->sequences) sequences->push_back(s.name);
    }
    auto has = [&](const std::string& seq) {
        return !sequences ||
               std::find(sequences->begin(), sequences->end(), seq) != sequences->end();
    };
    // The speed becomes the sprite's time scale. An order of 0 leaves the sprite where it is among
    // its siblings.
    struct Anim {
        const char* name;
        std::string sequence;
        double x, y, scale, speed;
        bool onHeroine;
        int order;  // -1 behind, 1 in front
        bool withSound;
    };
    const double cx = 240, cy = 160;
    // The first two play at (240, 160). The other three carry the "player" mark in their reports
    // and use small offsets instead. Only the first row has the sound, so it is attached to one
    // sprite and not to all five.
    std::vector<Anim> list{
        {"fieldItemBack", "itemtitleback", cx, cy, 1, 1.2, false, -1, true},
        {"fieldItem", title.is_string() ? title.get<std::string>() : "", cx, cy, 1, 1, false, 1,
         false},
        {"playerItemUse", "use", 8, 55, 2, 1, true, 0, false},
        {"playerItem", itemSeq.is_string() ? itemSeq.get<std::string>() : "", 0, 0, 1, 0.4, true, 1,
         false},
        {"playerItemBack", "back", 0, 0, 1, 1.4, true, -1, false},
    };
    for (const auto& a : list) {
        if (a.sequence.empty() || !has(a.sequence)) continue;
        MotionRow row{code, a.sequence, 1};
        if (a.withSound && sound.is_string()) row.sound = sound.get<std::string>();
        auto sprite = animation(sheet, row, a.x, a.y, a.speed, report, {}, a.onHeroine);
        // The receiver has already been told of the sprite and the motion has begun, so the sprite
        // may have lost its group by now.
        if (!sprite || !sprite->group()) continue;
        sprite->group()->name = a.name;
        if (a.scale != 1) sprite->group()->xScale = sprite->group()->yScale = a.scale;
        // Order is set after the "new" report, so it applies within the parent the receiver may
        // have given the sprite.
        if (a.order < 0) sprite->group()->toBack();
        if (a.order > 0) sprite->group()->toFront();
    }
}

// Keeps one icon per code. Asking again for a code already shown adds nothing and only repeats the
// layout.
void UiManager::itemBuff(const std::string& code) {
    if (!alive()) return;
    if (!buff_.count(code)) {
        // Made with the first buff and kept when the icons go. It is given no parent here, so
        // onRemove has to remove it separately from the HUD's views.
        if (!buffLayer_) {
            buffLayer_ = platform::newGroup();
            buffLayer_->name = "buff_icons";
        }
        std::optional<std::string> icon;
        if (catalogue_)
            if (auto record = catalogue_(code))
                icon = catalogueImage(*record, {"resource", "icon", "normal"});
        std::vector<foundation::ViewSpec> specs;
        // The view is made even without a picture, as an invisible rectangle of the same size.
        auto image = [&](const std::string& name, const std::optional<std::string>& img, double w,
                         double h) {
            foundation::ViewSpec s;
            s.name = name;
            s.w = w;
            s.h = h;
            s.align = foundation::Anchor::Center;
            if (img && loadable(*img)) {
                s.type = "image";
                s.img = *img;
            } else {
                s.type = "rect";
                s.alpha = 0;
            }
            return s;
        };
        specs.push_back(image("back", kImages + "ico_equip_none.png", 35, 25));
        specs.push_back(image("icon", icon, 18, 18));
        auto light = image("light", kImages + "item_slot_light.png", 8, 8);
        light.alpha = 0.5;
        light.x = light.y = -3;
        specs.push_back(light);
        auto set = foundation::ViewManager.create(specs);
        set->group()->name = "buff_" + code;
        buffLayer_->insert(set->group());
        buff_[code] = set;
    }
    buffRefresh();
}

// Icons stand in order of their codes, as the map sorts them, and not in order of arrival. The
// first is at 70, the next at 100, then 130, so a new code that sorts early pushes the others
// right.
void UiManager::buffRefresh() {
    int k = 0;
    for (auto& [code, set] : buff_) {
        set->group()->x = 70 + 30.0 * k++;
        set->group()->y = 55;
    }
}

// With a code, removes that icon and closes the gap; an unknown code changes nothing. Without one,
// removes all icons but keeps their layer.
void UiManager::buffRemove(std::optional<std::string> code) {
    if (buff_.empty()) return;
    if (code) {
        auto it = buff_.find(*code);
        if (it == buff_.end()) return;
        foundation::ViewManager.remove(it->second);
        buff_.erase(it);
        buffRefresh();
        return;
    }
    for (auto& [c, set] : buff_) foundation::ViewManager.remove(set);
    buff_.clear();
}

// Sends a coin from the given place to the gold counter. The end of the flight, not of the motion,
// decides when it reports "exit" and is removed.
void UiManager::goldEffect(const GoldEffectParams& params) {
    if (!alive()) return;
    MotionRow row{params.type, params.type, 0};
    ActionSpriteParams p;
    p.filename = "item_coin";
    p.motion = std::vector<MotionRow>{row};
    p.x = params.x;
    p.y = params.y;
    p.xScale = params.xScale;
    p.yScale = params.yScale;
    auto sprite = ActionSprite::create(p);
    auto made = makeEvent("effect", "new", sprite);
    if (!params.delegate.empty()) foundation::notify(params.delegate, made);
    sprite->play(row.name);
    // Held weakly so that the pending flight doesn't keep the coin alive. If the coin is gone
    // before it lands, no "exit" is sent from here.
    std::weak_ptr<ActionSprite> weak = sprite;
    foundation::Delegate report = params.delegate;
    platform::TransitionParams fly;
    fly.x = 460;
    fly.y = 60;
    fly.time = 500;
    fly.onComplete = [weak, report] {
        auto coin = weak.lock();
        if (!coin) return;
        auto gone = makeEvent("effect", "exit", coin);
        if (!report.empty()) foundation::notify(report, gone);
        coin->remove();
    };
    sprite->transition(fly);
}

// Parts built on demand go first, since the boss bar and the warning layer sit inside the HUD's
// group, which is removed near the end. The base class comes last.
void UiManager::onRemove() {
    buffRemove();
    if (buffLayer_) buffLayer_->removeSelf();
    buffLayer_.reset();
    bossHpRemove();
    if (uiNumber_) uiNumber_->remove();
    uiNumber_.reset();
    if (hpWarning_) hpWarning_->removeSelf();
    hpWarning_.reset();
    // Dropping the function breaks the flash chain: a transition that still completes finds
    // nothing to call.
    warningStep_.reset();
    if (vm_) foundation::ViewManager.remove(vm_);
    vm_.reset();
    Lifecycle::onRemove();
}

}  // namespace battle
