#pragma once
// What the stage's score slot (`ui.score` of the stage state) answers: one hit landed, one
// enemy killed (with its enemy code, or none), points and gold to add. The composer decides
// what the counts mean; the framework only reports them.
#include "stage/value.h"

namespace stage {

class StageScoreCounter : public Object {
  public:
    virtual void hit() = 0;
    virtual void kill(const Value& code) = 0;
    virtual void score(double points) = 0;
    virtual void gold(double amount) = 0;

  protected:
    StageScoreCounter() = default;
};

// The live counter in the current stage state's `ui.score`, or null.
std::shared_ptr<StageScoreCounter> stageScoreCounter();

}  // namespace stage
