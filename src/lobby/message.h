#pragma once
// The lobby's message tab: the frame around the received hearts. The scene manager makes it
// at the first choice of the tab and calls `refresh` at every later one.
#include <memory>

#include "foundation/addedvalidation.h"
#include "lobby/receivedhearts.h"
#include "play/sceneobject.h"

namespace lobby {

class Message : public foundation::EventTarget, public foundation::Notifier, public play::SceneObject {
  public:
    static std::shared_ptr<Message> init(foundation::Delegate delegate);
    ~Message() override;
    void refresh() override;
    void remove() override;
    std::shared_ptr<platform::Group> viewGroup() const override { return group_; }
    // Relays the list's {"receivedheart", "refresh"} as {"message", "refresh"}.
    foundation::Reply notify(foundation::NotifyEvent& event) override;

    const std::shared_ptr<ReceivedHearts>& list() const { return list_; }

  private:
    Message() = default;
    void show();

    foundation::Delegate delegate_;
    std::shared_ptr<platform::Group> group_;
    std::shared_ptr<ReceivedHearts> list_;
    bool shown_ = false;
    bool removed_ = false;
};

namespace message {
void registerScreen();
}

}  // namespace lobby
