/*
 * Builds a character's status panel: a display group with up to three progress lines for health,
 * attack delay and skill delay. Panel settings are read once at creation and serve as defaults for
 * each bar made later. Each createProgress method keeps a record of the bar's numbers, turns
 * parameters and defaults into a settings table and passes it to makeBar(), which replaces any
 * earlier bar of that kind. The focus methods show and hide the skill bar, and onRemove() takes
 * everything down.
 */
#include "stage/uibattlecharacterstatus.h"

#include <cmath>

#include "stage/customdisplayobject.h"
#include "stage/stagemanager.h"
#include "stage/tablebuilder.h"

namespace stage::uibattlecharacterstatus {

namespace {

// Both nothing and false count as absent, so either one falls back to a default; 0 and an empty
// text count as given.
bool given(const Value& v) {
    return !v.isNil() && !(v == Value(false));
}

// Infinities and NaN are turned away too. An empty result, unlike 0, lets the caller tell a
// missing number from a real zero.
std::optional<double> number(const Value& v) {
    if (!given(v)) return std::nullopt;
    auto n = v.toNumber();
    if (!n || !std::isfinite(*n)) return std::nullopt;
    return n;
}

// Missing or unusable numbers become 0, and a change listener that is not a function is dropped.
BarRecord recordOf(const Value& p) {
    BarRecord r;
    r.now = number(p["now"]).value_or(0);
    r.min = number(p["min"]).value_or(0);
    r.max = number(p["max"]).value_or(0);
    r.delay = number(p["delay"]).value_or(0);
    r.added = number(p["added"]).value_or(0);
    if (p["onChange"].isFunction()) r.onChange = p["onChange"];
    return r;
}

// The bar record's keys as a progress line names them.
void putRecord(Table& t, const BarRecord& r) {
    t.set(Key("value"), r.now);
    t.set(Key("valueMin"), r.min);
    t.set(Key("valueMax"), r.max);
    t.set(Key("timerMillisecond"), r.delay);
    t.set(Key("timerTickAddValue"), r.added);
    if (r.onChange.isFunction()) t.set(Key("valueChangeListener"), r.onChange);
}

Value givenOr(const Value& v, Value def) {
    return given(v) ? v : def;
}

}  // namespace

// Starts from a copy of the defaults and overwrites a field only when its entry is usable, so a
// partial record changes just what it names.
StatusSettings fSetObjectStatus(const Value& params, const StatusSettings& defaults) {
    StatusSettings s = defaults;
    auto num = [&](const char* key, double& field) {
        if (auto n = number(params[key])) field = *n;
    };
    auto flag = [&](const char* key, bool& field) {
        if (given(params[key])) field = params[key].truthy();
    };
    num("x", s.x);
    num("y", s.y);
    num("width", s.width);
    num("height", s.height);
    if (given(params["touchListener"])) s.touchListener = params["touchListener"];
    if (params["id"].isText()) s.id = params["id"].text();
    flag("isVisible", s.isVisible);
    flag("isClick", s.isClick);
    flag("isUseAttack", s.isUseAttack);
    flag("isDied", s.isDied);
    flag("isUseSkill", s.isUseSkill);
    num("HPNow", s.HPNow);
    num("HPMin", s.HPMin);
    num("HPMax", s.HPMax);
    num("HPTimerTime", s.HPTimerTime);
    num("AtkSNow", s.AtkSNow);
    num("AtkSMin", s.AtkSMin);
    num("AtkSMax", s.AtkSMax);
    num("AtkSTimerTime", s.AtkSTimerTime);
    num("SkillNow", s.SkillNow);
    num("SkillMin", s.SkillMin);
    num("SkillMax", s.SkillMax);
    num("SkillTimerTime", s.SkillTimerTime);
    return s;
}

std::shared_ptr<CharacterStatus> CharacterStatus::create(const Value& params) {
    std::shared_ptr<CharacterStatus> panel(new CharacterStatus());
    panel->settings_ = fSetObjectStatus(params);
    panel->group_ = platform::newGroup();
    panel->v->set(Key("display"), T{});
    // The panel owns the group and the group holds this listener; a strong capture would keep the
    // panel alive for good.
    std::weak_ptr<CharacterStatus> weak = panel;
    panel->group_->addTouchListener([weak](const platform::TouchEvent& e) {
        auto self = weak.lock();
        return self ? self->touch(e) : false;
    });
    return panel;
}

// `slot` is the panel's own field, changed in place. `inGroup` decides whether the bar becomes a
// child of the panel's group, while the entry under `display` is made for every bar.
CharacterStatus::Bar CharacterStatus::makeBar(Bar& slot, const char* name, const Value& settings,
                                              bool inGroup) {
    // A bar made again replaces the old one on the display too.
    if (slot) slot->removeSelf();
    slot = customdisplayobject::newProgressLine(settings);
    if (inGroup && group_ && !group_->isRemoved()) group_->insert(slot->displayObjects());
    if (auto display = v->get("display").table()) display->set(Key(name), Value(slot));
    return slot;
}

namespace {

// The settings of a horizontal gauge under the panel: the health and attack-delay bars
// differ only in their default row and bar picture.
T gaugeBarSettings(const Value& p, const StatusSettings& s, double yOffset, const char* progress) {
    // Each entry of `p` wins over the panel's setting. The row offset applies only to the default:
    // with a panel y of 100 and an offset of 6 the bar sits at 106, but a given y is used
    // unchanged.
    return T{{"x", givenOr(p["x"], s.x)},
             {"y", givenOr(p["y"], s.y + yOffset)},
             {"width", givenOr(p["width"], s.width)},
             {"height", givenOr(p["height"], s.height)},
             {"direction", "Left"},
             {"progressPadding", givenOr(p["progressPadding"], 2)},
             {"isClick", p["isClick"] == Value(true)},
             {"isVisible", true},
             {"objectBackground",
              givenOr(p["objectBackground"], "resource/uiobj/progress/gauge_back.png")},
             {"objectProgress", givenOr(p["objectProgress"], progress)},
             {"objectOverlay",
              givenOr(p["objectOverlay"], "resource/uiobj/progress/highlight_bar.png")}};
}

}  // namespace

void CharacterStatus::createProgressHP(const Value& p) {
    if (!live()) return;
    // The record and its flag are kept beside the bar so that record() can tell a bar never made
    // from one whose numbers are all 0.
    hpRecord_ = recordOf(p);
    hasHp_ = true;
    T bar = gaugeBarSettings(p, settings_, 0, "resource/uiobj/progress/hp_bar.png");
    // Adds the value keys to the same table the settings were built in, so it has to run before
    // makeBar() reads it.
    putRecord(*bar.ptr(), hpRecord_);
    makeBar(hp_, "HP", bar, true);
}

void CharacterStatus::createProgressAttackDelay(const Value& p) {
    if (!live()) return;
    attackRecord_ = recordOf(p);
    hasAttack_ = true;
    // The default row is 6 below the health bar's, which uses an offset of 0.
    T bar = gaugeBarSettings(p, settings_, 6, "resource/uiobj/progress/attack_bar.png");
    putRecord(*bar.ptr(), attackRecord_);
    makeBar(attack_, "AttackDelay", bar, true);
}

void CharacterStatus::createProgressSkillDelay(const Value& p) {
    if (!live()) return;
    skillRecord_ = recordOf(p);
    hasSkill_ = true;
    const StatusSettings& s = settings_;
    T bar{{"x", givenOr(p["x"], s.x)},
          {"y", givenOr(p["y"], s.y)},
          {"width", givenOr(p["width"], s.width)},
          {"height", givenOr(p["height"], s.height)},
          {"direction", givenOr(p["direction"], "Top")},
          {"progressPadding", givenOr(p["progressPadding"], 5)},
          {"isClick", true},
          {"isVisible", p["isVisible"] == Value(true)},
          {"defaultProgressFillColor", L{0, 0, 0, 200}},
          {"defaultProgressStrokeWidth", 0},
          {"defaultObjectCornerRadius", 0},
          {"objectOverlay", givenOr(p["objectOverlay"], "null")}};
    // These two keys are left out altogether when not given, instead of being filled with a
    // default as the others are.
    if (given(p["objectBackground"])) bar.ptr()->set(Key("objectBackground"), p["objectBackground"]);
    if (given(p["touchListener"])) bar.ptr()->set(Key("touchListener"), p["touchListener"]);
    putRecord(*bar.ptr(), skillRecord_);
    // Kept out of the panel's group, so onRemove() has to remove this bar by itself.
    makeBar(skill_, "SkillDelay", bar, false);
}

void CharacterStatus::doFocusOn() {
    if (live() && skill_) skill_->set(T{{"isVisible", true}});
}

void CharacterStatus::doFocusOut() {
    if (live() && skill_) skill_->set(T{{"isVisible", false}});
}

void CharacterStatus::doFocusToggle() {
    if (!live() || !skill_ || !skill_->live()) return;
    // Reads the bar's own state, not a flag kept here, so the toggle stays right after the
    // visibility was changed through the bar.
    if (skill_->params().isVisible)
        doFocusOut();
    else
        doFocusOn();
}

bool CharacterStatus::touch(const platform::TouchEvent& event) {
    if (!live()) return false;
    if (settings_.touchListener.isFunction()) {
        // The event carries the panel as an owning reference, which also keeps it alive while the
        // listener runs.
        auto self = std::static_pointer_cast<CharacterStatus>(shared_from_this());
        settings_.touchListener(T{{"target", Value(self)},
                                  {"phase", platform::toString(event.phase)},
                                  {"x", event.x},
                                  {"y", event.y}});
    }
    // The listener's answer is not used: the result is false whether or not one was called.
    return false;
}

// Gives null for an unknown name, a bar not yet made or a removed panel. The pointer leads into
// the panel itself, so it must not outlive the panel, and making that bar again changes the
// numbers behind it.
const BarRecord* CharacterStatus::record(const std::string& name) const {
    if (!live()) return nullptr;
    if (name == "HP") return hasHp_ ? &hpRecord_ : nullptr;
    if (name == "AttackDelay") return hasAttack_ ? &attackRecord_ : nullptr;
    if (name == "SkillDelay") return hasSkill_ ? &skillRecord_ : nullptr;
    return nullptr;
}

void CharacterStatus::onRemove() {
    // Bars go before the group because removing the group alone would miss the skill bar, which is
    // not its child.
    for (Bar* bar : {&hp_, &attack_, &skill_}) {
        if (*bar) (*bar)->removeSelf();
        bar->reset();
    }
    if (group_) group_->removeSelf();
    // Resetting the settings also lets go of the touch listener and whatever it holds.
    settings_ = {};
    Object::onRemove();
}

std::shared_ptr<CharacterStatus> create(const Value& params) {
    return CharacterStatus::create(params);
}


}  // namespace stage::uibattlecharacterstatus
