#pragma once
// The heroine's status panel: a health bar, an attack-delay bar just below it and a skill-delay
// shade, each a progress line. The panel's group holds the two bars; the shade stays at the
// top level, hidden until focused. The heroine sets the health bar through the stage state's
// `plant` slot: the panel's `v.display.HP` is the bar, whose `v.setValue` takes her health.
#include <memory>
#include <string>

#include "platform/display.h"
#include "stage/customprogressline.h"
#include "stage/value.h"

namespace stage::uibattlecharacterstatus {

struct StatusSettings {
    double x = 100, y = 100, width = 62, height = 8;
    Value touchListener;
    std::string id;
    bool isVisible = true, isClick = true;
    bool isUseAttack = false, isDied = false, isUseSkill = false;
    double HPNow = 1, HPMin = 0, HPMax = 100, HPTimerTime = 0;
    double AtkSNow = 1, AtkSMin = 0, AtkSMax = 10, AtkSTimerTime = 1000;
    double SkillNow = 1, SkillMin = 0, SkillMax = 1, SkillTimerTime = 2000;
};

// Each field takes the value in `params` when one is given (a given false counts as not
// given), the default otherwise; other keys are ignored.
StatusSettings fSetObjectStatus(const Value& params, const StatusSettings& defaults = {});

// What each bar-making operation keeps of its parameters; missing numbers are 0.
struct BarRecord {
    double now = 0, min = 0, max = 0, delay = 0, added = 0;
    Value onChange;
};

class CharacterStatus : public Object {
  public:
    using Bar = std::shared_ptr<customprogressline::ProgressLine>;

    static std::shared_ptr<CharacterStatus> create(const Value& params = {});

    // {now, min, max, delay, added, onChange, x, y, width, height, progressPadding, isClick,
    // objectBackground, objectProgress, objectOverlay}; the shade also takes direction,
    // isVisible and touchListener.
    void createProgressHP(const Value& params = {});
    void createProgressAttackDelay(const Value& params = {});
    void createProgressSkillDelay(const Value& params = {});
    void doFocusOn();
    void doFocusOut();
    void doFocusToggle();
    // Reports the touch to the touch listener; never claims it.
    bool touch(const platform::TouchEvent& event);
    void removeSelf() { remove(); }

    const StatusSettings& settings() const { return settings_; }
    const std::shared_ptr<platform::Group>& displayObjects() const { return group_; }
    Bar hp() const { return hp_; }
    Bar attackDelay() const { return attack_; }
    Bar skillDelay() const { return skill_; }
    const BarRecord* record(const std::string& name) const;

  protected:
    void onRemove() override;

  private:
    CharacterStatus() = default;
    Bar makeBar(Bar& slot, const char* name, const Value& settings, bool inGroup);

    StatusSettings settings_;
    std::shared_ptr<platform::Group> group_;
    Bar hp_, attack_, skill_;
    BarRecord hpRecord_, attackRecord_, skillRecord_;
    bool hasHp_ = false, hasAttack_ = false, hasSkill_ = false;
};

// create() of the module: the panel with its settings, an empty group and no bars.
std::shared_ptr<CharacterStatus> create(const Value& params = {});


}  // namespace stage::uibattlecharacterstatus
