#pragma once
// The pause screen over a paused battle: a veil that takes every touch, the board and the
// resume and give-up buttons. The scene manager opens it on the battle's pause report; the
// first release of a button reports the choice, and the battle scene closes the screen while
// that report is handled. A singleton: a second `init` replaces the open screen.
#include <memory>

#include "foundation/addedvalidation.h"
#include "foundation/viewmanager.h"
#include "play/sceneobject.h"

namespace play {

class PauseScreen : public foundation::EventTarget, public SceneObject {
  public:
    void remove() override;
    std::shared_ptr<platform::Group> viewGroup() const override;
    bool isOpen() const { return vm_ != nullptr; }
    // The built elements ("mask", "board", "resume", "giveup"), or null once removed.
    const std::shared_ptr<foundation::ViewSet>& views() const { return vm_; }

  private:
    friend struct PauseAccess;
    void build();
    void release(const std::string& button);
    std::shared_ptr<foundation::ViewSet> vm_;
};

namespace pause {

// Keeps the delegate and shows the screen; returns it.
std::shared_ptr<PauseScreen> init(foundation::Delegate delegate);
// Builds the elements of the open screen (init calls it).
void show();
// Closes the open screen; harmless when none is open.
void remove();
// The open screen, or null.
std::shared_ptr<PauseScreen> screen();

}  // namespace pause
}  // namespace play
