#pragma once
// The achievements tab: a placeholder picture over the lobby background. It reports nothing.
// Each `init` makes a new tab.
#include <memory>

#include "foundation/addedvalidation.h"
#include "platform/display.h"
#include "play/sceneobject.h"

namespace lobby::achievement {

class Achievement : public play::SceneObject, public foundation::EventTarget {
  public:
    // Builds the pictures and sends the group to the back, behind the menu bar.
    void show();
    void remove() override;
    std::shared_ptr<platform::Group> viewGroup() const override { return group_; }

  private:
    std::shared_ptr<platform::Group> group_;
};

std::shared_ptr<Achievement> init(foundation::Delegate delegate);
// Files the tab under "achievement" in the screen registry.
void registerScreen();

}  // namespace lobby::achievement
