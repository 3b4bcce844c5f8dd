#pragma once
// What every screen the scene manager opens offers it. The manager closes a screen by calling
// `remove` on the event's target, shows and hides a lobby tab through its root group, and asks
// the open tabs to redraw from the stores with `refresh`.
#include <memory>

#include "foundation/addedvalidation.h"

namespace platform {
class Group;
}

namespace play {

class SceneObject {
  public:
    virtual ~SceneObject() = default;
    // Drops the screen's views, timers and transitions; a second call does nothing.
    virtual void remove() = 0;
    // Redraws from the stores; screens without stored state ignore it.
    virtual void refresh() {}
    // The root group of the screen's views (what a lobby tab shows and hides), or null.
    virtual std::shared_ptr<platform::Group> viewGroup() const { return nullptr; }
    // Reports from the screen's own children (the ranking lists inside the home tab).
    virtual foundation::Reply notify(foundation::NotifyEvent&) { return nullptr; }
    // How the manager clears the home tab's chest guard once the chest's reply is in.
    virtual void setClick(bool) {}
};

}  // namespace play
