#pragma once
// A timed buff on one entity: it applies its actions when it starts and undoes them when it
// stops, shows up to two looping views that follow the entity, and stops by itself when its
// time runs out or when the entity dies or is removed (unless `type.targetDeath` is false).
//
// `v`: view {front, back} (ViewRefs), model {name, continuousTime, count, startTime, endTime,
// continuousTimer}, action (the caller's own table: its entries keep their state), target,
// type, ground, begin, index (the listener's key in the target's listener group).
// `r`: delegate (a table with `notify`; true refuses "stop" and "remove").
// `f`: the operations below as functions, and the installed actions under their keys.
//
// Actions: a built-in name (`maxHealth`, `moveDistance`, `health`, `switch`) with a record
// of numbers; a key whose value is a function (installed in `f` at its first pass, its entry
// then an empty state record); `on`, a map of on entries {value, setValue} that set values
// on a table while the buff runs. Each runs at the start (on pass) and at the stop (off
// pass), telling them apart by its entry's `isUsed`.
#include <memory>

#include "stage/value.h"

namespace stage {

class SkillBuff : public Object {
  public:
    // {target, delegate, model | name + continuousTime, view {front, back}, action, type,
    // ground, begin}: the buff, already started when it has a target. Null without a table.
    static std::shared_ptr<SkillBuff> create(const Value& params);

    void start();
    // Off pass and release; true when the delegate refused the stop.
    bool stop();
    // Release without an off pass; true when the delegate refused. (Hides the lifecycle's
    // remove, which a teardown may still call to release at once.)
    bool remove();
    // Whole percent of the end timer's current period; nothing without one.
    Value getPercent() const;

    // Makes the buff last at least `ms` from now.
    void addContinuousTimer(const Value& ms);
    void continuousTimerOn();
    void continuousTimerOff();
    void doAction();
    void buffOn();
    void buffOff();
    void valueChangeOn();
    void valueChangeOff();
    void setTarget(const Value& entity);
    void removeTarget();
    Value targetActionListener(const Value& event);
    void init();
    void draw();
    void doAnimation();
    void setAction(const Value& params);

    TablePtr f;

  protected:
    void onRemove() override;

  private:
    SkillBuff() = default;
    Value self();
    Value report(const Value& event);
    void makeViews(const Value& views);
    void armEndTimer(double period);
    void healthAction();
    void healthTick(const TablePtr& entry);
    TablePtr entry() const;
    bool offPass_ = false;
};

namespace skillbuff {
// The module's `create`.
Value create(const Value& params);
TablePtr module();
}  // namespace skillbuff

}  // namespace stage
