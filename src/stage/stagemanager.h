#pragma once
// The stage holder: the one place where a running stage keeps its state. What the framework
// starts on a clock (timers, transitions, views, impacts) is registered in the state, so that
// `pause`, `resume` and `remove` reach the whole stage at once. Only registered things are
// held: entities' own moves, decay timers and the like are not.
#include <array>
#include <string_view>

#include "stage/value.h"

namespace stage {

// The fields of a stage state, in the order `reset` makes them.
inline constexpr std::array<std::string_view, 15> kStageStateFields = {
    "isPause",   "display", "displayGroup", "timerGroup",  "transitionGroup",
    "viewGroup", "event",   "status",       "stage",       "entity",
    "map",       "ui",      "impact",       "impactGroup", "default"};

class StageManager {
  public:
    StageManager();

    // The current stage state (a table with the fields above).
    TablePtr v;
    // The function-registry slot; empty after every reset until the composer fills it.
    TablePtr f;

    // A fresh state (with a new display group on the current runtime, when there is one) and
    // an empty registry slot.
    void reset();
    // Pauses registered timers and views; records and cancels registered transitions.
    void pause();
    // Resumes what pause held; a transition starts again, absolute, for the time it had left.
    void resume();
    // Stops everything registered, takes the state's display group off the screen, removes
    // live registered impacts, then resets.
    void remove();

    TablePtr group(std::string_view name) const;
};

// The holder, made (with its state) on first use.
StageManager& stageManager();
inline StageManager& gStage() {
    return stageManager();
}

}  // namespace stage
