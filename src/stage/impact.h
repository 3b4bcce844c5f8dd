#pragma once
// A hit box in flight: an animated sprite that flies through waypoints on the grid and, on
// every frame event of its animation, damages the live entities of one manager that its box
// overlaps. It counts hits and re-arm intervals per target, flies on through them when
// piercing or on a paralysis roll, and goes at the end of its path, off screen, or after a
// short fade once it has struck. A stage pause does not hold it; `pause` and `resume` serve
// whoever holds it.
//
// `v`: the template copy (sound, model, view as a ViewRef), relation (target identity ->
// {c, flag, target}), moveIdx, isPause, pending. `r`: delegate, manager.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "stage/entitymanager.h"
#include "stage/value.h"
#include "stage/viewevents.h"

namespace stage {

class Entity;

class Impact : public Object {
  public:
    // {impact = an ImpactTemplate, delegate}: copies the template and makes its view, not
    // yet drawn.
    static std::shared_ptr<Impact> create(const Value& params);

    // Starts the flight against the entities of `manager`.
    void action(const Value& manager);
    // Flies to waypoint i (1-based).
    void move(std::int64_t i);
    // The hit test.
    void checkCondition();
    // The event entry of its view.
    void notify(const Value& event);
    void pause();
    void resume();

    std::shared_ptr<battle::View> view() const;

  protected:
    void onRemove() override;

  private:
    Impact() = default;
    void onViewEvent(const foundation::NotifyEvent& event);
    // `notify` with the name read; `phase` given (and `impact` already in) for the view's own
    // reports.
    // Without `event` (and `t`) for a report of the view's own that nobody was to hear.
    void hear(const Value* event, Table* t, std::string_view name, const std::string* phase);
    void finishPath();
    void fade();
    void flash(const TablePtr& model, const platform::Point& at);
    Value self();

    // The manager's occupied positions as of `seenVersion_` (entries removed since are
    // skipped by the walk), each with its entity when it is one.
    struct Seen {
        ObjectPtr object;
        Entity* entity;  // null for any other kind
    };
    std::vector<Seen> snapshot_;
    // The positions in `snapshot_` whose rows can meet the impact's, as of the rows of every
    // view at `seenRows_` and its own `rowsFor_` (upper, lower); the others cannot be struck.
    std::vector<std::uint32_t> inRows_;
    std::uint64_t seenRows_ = 0;
    double rowsFor_[2] = {0, 0};
    bool rowsKnown_ = false;
    // What the hit test reads at every frame event, as `v` and `r` hold them from the start.
    std::shared_ptr<battle::View> view_;
    std::weak_ptr<EntityManager> manager_;
    const EntityManager* seenManager_ = nullptr;
    std::uint64_t seenVersion_ = 0;
    TablePtr seenList_;

    ViewEventBridge bridge_;
    KeepAlive flying_;
    std::int64_t struck_ = 0;  // targets hit at least once
    std::int64_t pending_ = 0;
    bool fading_ = false;
};

}  // namespace stage
