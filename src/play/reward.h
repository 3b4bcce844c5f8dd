#pragma once
// The stage-clear choice over the result board: take the won box (a new weapon, sent with the
// game's report) or sell it for a quarter of its price. One choice at a time: a new `init`
// replaces the open one.
#include <memory>
#include <string>

#include "foundation/addedvalidation.h"
#include "foundation/viewmanager.h"
#include "platform/timer.h"
#include "platform/transition.h"
#include "play/sceneobject.h"

namespace play::reward {

// The gold side's text: the box's price / 4 with grouped digits ("0" for an unknown box).
std::string goldText(const std::string& boxCode);

class Choice : public foundation::EventTarget, public SceneObject {
  public:
    Choice(foundation::Delegate delegate, std::string boxCode);
    // Builds the elements and starts the figure's wobble; nothing once removed.
    void show();
    // Stops the wobble and removes the elements.
    void remove() override;
    bool isRemoved() const { return removed_; }
    std::shared_ptr<platform::Group> viewGroup() const override;
    const std::shared_ptr<foundation::ViewSet>& views() const { return vm_; }
    const std::string& boxCode() const { return boxCode_; }
    // The choice guard: false from a tap until the choice is settled.
    bool isClick() const { return isClick_; }
    // The wobble's pending step (inactive once removed).
    const platform::TimerHandle& zombieTimer() const { return zombieTimer_; }

  private:
    void onRelease(const std::string& button);
    void sell();
    void take();
    void wobble();
    void turned();
    void report(const std::string& phase, nlohmann::json data = nullptr);

    foundation::Delegate delegate_;
    std::string boxCode_;
    bool isClick_ = true;
    bool removed_ = false;
    std::shared_ptr<foundation::ViewSet> vm_;
    platform::TimerHandle zombieTimer_;
    platform::TransitionHandle turn_;
    // The wobble: the next turn's side, the steps so far and the steps until the next flip.
    bool nextLeft_ = true;
    int steps_ = 0;
    int target_ = 5;
};

std::shared_ptr<Choice> init(foundation::Delegate delegate, const std::string& boxCode);
std::shared_ptr<Choice> current();
void show();
void remove();

}  // namespace play::reward
