#pragma once
// The splash: the title picture fades in, stays and fades out, then the splash reports
// {name "intro", phase "login"} once. One splash exists at a time; a new `init` replaces it.
#include <memory>

#include "foundation/addedvalidation.h"
#include "platform/display.h"
#include "platform/timer.h"
#include "platform/transition.h"
#include "play/sceneobject.h"

namespace lobby::intro {

inline constexpr double kFadeInMs = 200;
inline constexpr double kHoldMs = 800;
inline constexpr double kFadeOutMs = 1000;

class Intro : public play::SceneObject, public foundation::EventTarget {
  public:
    void remove() override;
    bool isRemoved() const { return !picture_; }
    const std::shared_ptr<platform::Image>& picture() const { return picture_; }

  private:
    friend std::shared_ptr<Intro> init(foundation::Delegate delegate);
    void show();
    void fadeOut();
    void report();

    std::shared_ptr<platform::Image> picture_;
    platform::TimerHandle hold_;
};

std::shared_ptr<Intro> init(foundation::Delegate delegate);
// The splash shown now, or null.
std::shared_ptr<Intro> current();
// Files the splash under "intro" in the screen registry.
void registerScreen();

}  // namespace lobby::intro
