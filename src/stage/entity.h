#pragma once
// The combatant of a stage: one sprite view on the grid with a stat record (`model`), its
// named attacks (`control`), a live flag, an order queue and the impacts it fired. It decides
// what a hit takes, when it dies and goes, and how queued orders run; every event it hears it
// passes on to its delegate (a table with `notify`), which carries the game's reactions.
//
// `v`: model, control, view (a ViewRef), flags {live}, seq, orderStack, impactList (weak
// references, in firing order), removeTimer, and the slots later parts attach (ai, hotkey,
// effect, items). `r`: delegate, manager (held weakly).
#include <memory>
#include <string>
#include <string_view>

#include "stage/entitymanager.h"
#include "stage/value.h"
#include "stage/viewevents.h"

namespace stage {

class Entity : public Object {
  public:
    // {manager, model, control, delegate, view}: joins the manager, keeps copies of model and
    // control, makes and draws the view (the delegate already hears its "ondraw").
    static std::shared_ptr<Entity> create(const Value& params);

    // The event entry: view reports, "damage" and "changeHealth" from damage dealers. Passes
    // every event on to the delegate with `entity` and `nowMotion` while the entity exists.
    void notify(const Value& event);

    void putOrder(const Value& order);
    void setOrder(const Value& order);
    void clearOrder();
    // Takes the first order off the queue and carries it out; nothing on an empty queue.
    void nextOrder();
    // {x, y, r, duration, onComplete, motion} to the view.
    void moveUnitTo(const Value& params);
    void motion(const std::string& name);
    // Fires the attack filed under `name` in control.impact against `order.target`.
    void impact(const Value& name, const Value& order);

    // The view made at construction (an entity keeps its view for its life); null once the
    // entity or the view is removed.
    std::shared_ptr<battle::View> view() const;
    // The same without a count of ownership, for the hit walks.
    battle::View* viewPtr() const { return live() && view_ && view_->alive() ? view_.get() : nullptr; }
    std::shared_ptr<EntityManager> manager() const;
    bool isLive() const;

  protected:
    void onRemove() override;

  private:
    Entity() = default;
    void onViewEvent(const foundation::NotifyEvent& event);
    // `notify` with the name read; `phase` given (and `entity`, `nowMotion` already in) for
    // the view's own reports.
    void hear(const Value& event, Table& t, std::string_view name, const std::string* phase);
    void takeDamage(Table& event);
    void startDeath();
    void deathStep();
    Value report(const Value& event);
    Value self();

    ViewEventBridge bridge_;
    std::shared_ptr<battle::View> view_;
    bool deathPending_ = false;
    platform::TimerHandle deathFrame_;
};

}  // namespace stage
