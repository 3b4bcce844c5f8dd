#pragma once
// The loading screen between a game start and the battle: a random loading hint and a parade
// of zombies that come on one at a time while the battle's sprite sheets preload. It reports
// {name "loading"} once, when the preload has finished. One loading screen exists at a time;
// a new `init` replaces it.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "battle/actionsprite.h"
#include "foundation/addedvalidation.h"
#include "platform/display.h"
#include "play/sceneobject.h"

namespace lobby::loading {

inline constexpr double kParadeTimeScale = 1.5;

// The parade's draw list, in order.
const std::vector<std::string>& characterKeys();
// How many hints the text table holds, counted from "app_hint_loading_0" up to the first one
// missing; the drawn hint is one of 0 to count - 1 (0 when there is none).
int hintCount();

class Loading : public play::SceneObject, public foundation::EventTarget {
  public:
    void remove() override;
    bool isRemoved() const { return !group_; }

    const std::shared_ptr<platform::Group>& group() const { return group_; }
    const std::shared_ptr<platform::Text>& hint() const { return hint_; }
    // The character of a key, or null.
    std::shared_ptr<battle::ActionSprite> character(const std::string& key) const;
    // The key of the character on parade now.
    const std::string& onParade() const { return parade_; }
    bool reported() const { return reported_; }

  private:
    friend std::shared_ptr<Loading> init(foundation::Delegate delegate);
    void show();
    void drawNext();
    void onSprite(const std::string& key, const foundation::NotifyEvent& event);
    void preloaded();

    std::shared_ptr<platform::Group> group_;
    std::shared_ptr<platform::Text> hint_;
    std::map<std::string, std::shared_ptr<battle::ActionSprite>> characters_;
    std::string parade_;
    bool reported_ = false;
};

std::shared_ptr<Loading> init(foundation::Delegate delegate);
std::shared_ptr<Loading> current();
// Files the loading screen under "loading" in the screen registry.
void registerScreen();

}  // namespace lobby::loading
