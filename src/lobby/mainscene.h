#pragma once
// The lobby's menu bar: the column at the left edge with six tab buttons, the quick start and
// the rabbit whose ear twitches. It only reports what was pressed: {name "mainscene", phase
// the tab, extra "before" the tab chosen until then (a text, absent at the first choice)} at
// the start of a touch on a tab, and {name "mainscene", phase "start"} at the release of the
// quick start. Opening it chooses the home tab at once. One menu bar exists at a time; a new
// `init` replaces it.
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "foundation/addedvalidation.h"
#include "foundation/viewmanager.h"
#include "platform/timer.h"
#include "play/sceneobject.h"

namespace lobby::mainscene {

// The tabs from top to bottom; the names are the reports' phases.
inline constexpr std::array<const char*, 6> kTabs = {"home",    "status",      "gamble",
                                                     "message", "achievement", "option"};
inline constexpr double kChosenAlpha = 1;
// Nearly invisible, still touchable.
inline constexpr double kUnchosenAlpha = 0.01;
inline constexpr double kEarRest = 15;
inline constexpr double kEarTwitch = 10;
inline constexpr double kEarSwingMs = 500;

class MainScene : public play::SceneObject, public foundation::EventTarget {
  public:
    void remove() override;
    bool isRemoved() const { return !group_; }

    // The column: "bg", the six tabs by name, "title", "start".
    const std::shared_ptr<foundation::ViewSet>& column() const { return column_; }
    // The rabbit: "rabbit" (body) and "ear".
    const std::shared_ptr<foundation::ViewSet>& rabbit() const { return rabbit_; }
    const std::shared_ptr<platform::Group>& group() const { return group_; }
    const std::optional<std::string>& beforeSelect() const { return before_; }

  private:
    friend std::shared_ptr<MainScene> init(foundation::Delegate delegate);
    void show();
    void pressTab(const std::string& tab);
    void quickStart();
    void twitchEar();
    void report(const std::string& phase, const std::optional<std::string>& before);

    std::shared_ptr<platform::Group> group_;
    std::shared_ptr<foundation::ViewSet> column_, rabbit_;
    platform::TimerHandle earTimer_;
    std::optional<std::string> before_;
};

std::shared_ptr<MainScene> init(foundation::Delegate delegate);
std::shared_ptr<MainScene> current();
// Files the menu bar under "mainscene" in the screen registry.
void registerScreen();

}  // namespace lobby::mainscene
