#pragma once
// The scripted tutorial before the first game (mode "main") and from the options tab (mode
// "option"). It is no battle: Varoz, the zombies, the rabbit and the hints are named sprites
// that react only to the one gesture each of the five steps waits for. It reports nothing: the
// ending dialog's button calls the callback, then everything of the tutorial goes. One runs at a
// time; a second `play` tears the first down without calling its callback.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "battle/namedsprite.h"
#include "foundation/addedvalidation.h"
#include "foundation/custombutton.h"
#include "platform/display.h"
#include "platform/timer.h"
#include "platform/transition.h"
#include "play/sceneobject.h"

namespace play {

class Tutorial : public foundation::EventTarget, public SceneObject {
  public:
    // Tears everything down without calling the callback; a second call does nothing.
    void remove() override;
    std::shared_ptr<platform::Group> viewGroup() const override { return root_; }

    bool running() const { return live_; }
    // The step now played, 1 to 5; 6 once the ending dialog shows.
    int step() const { return step_; }
    const std::string& type() const { return type_; }

    // The layers and the named pieces, for tests and tools (null once gone).
    std::shared_ptr<platform::Group> entityGroup, varozGroup, effectGroup, uiGroup, handGroup;
    std::shared_ptr<platform::Image> background, hp, sp, hpBack, spBack;
    std::shared_ptr<battle::NamedSprite> varoz;
    std::shared_ptr<platform::DisplayObject> label;
    std::shared_ptr<platform::Text> description;

    struct Zombie {
        std::shared_ptr<battle::NamedSprite> body, head;
        std::function<void()> onDeath;
        bool dying = false;
    };

  private:
    friend struct TutorialAccess;
    void start(std::function<void()> callback, std::string type);
    void teardown();

    // Any sprite of the tutorial; `on` gets its events while the run lives.
    std::shared_ptr<battle::NamedSprite> sprite(const std::string& sheet,
                                                std::map<std::string, std::string> names,
                                                double x, double y, platform::Group* group,
                                                std::function<void(battle::NamedSprite&,
                                                                   const std::string&)> on,
                                                std::optional<double> timeScale = std::nullopt,
                                                std::optional<int> loopcount = std::nullopt);
    std::shared_ptr<battle::NamedSprite> hint(const std::string& value, double x, double y,
                                              std::function<void(battle::NamedSprite&,
                                                                 const std::string&)> on = {},
                                              std::optional<double> timeScale = 0.5,
                                              std::optional<int> loopcount = std::nullopt);
    // An invisible rectangle that still takes touches, in the hand layer.
    std::shared_ptr<platform::Rect> area(double left, double top, double right, double bottom);
    platform::TimerHandle after(double ms, std::function<void(Tutorial&)> fn);
    void tween(const std::shared_ptr<platform::DisplayObject>& target,
               platform::TransitionParams params, std::function<void(Tutorial&)> done = {});
    void showInstruction(const std::string& title, double x, double y, const std::string& key);
    void removeInstruction();
    void dropSprite(std::shared_ptr<battle::NamedSprite>& s);

    std::shared_ptr<battle::NamedSprite> makeZombie(double x, double y,
                                                    std::function<void()> onDeath = {},
                                                    platform::Group* group = nullptr);
    void damage(const std::shared_ptr<battle::NamedSprite>& body);
    void onZombie(const std::shared_ptr<Zombie>& z, battle::NamedSprite& s,
                  const std::string& phase);
    void onVaroz(battle::NamedSprite& s, const std::string& phase);

    void step1();
    void step2();
    void step3();
    void step4();
    void step5();
    void clear();
    void endHold();
    void castWind();
    void nextItem();

    std::function<void()> callback_;
    std::string type_;
    bool live_ = false;
    int step_ = 0;
    std::shared_ptr<platform::Group> root_;
    std::vector<std::shared_ptr<Zombie>> zombies_;
    // Everything else made by a step, removed with the run.
    std::vector<std::shared_ptr<battle::NamedSprite>> sprites_;
    std::map<std::string, std::shared_ptr<battle::NamedSprite>> named_;
    std::map<std::string, std::shared_ptr<platform::DisplayObject>> objects_;
    // Step 2's hold and step 3's swipe: the touch that owns the area.
    std::optional<platform::TouchId> touch_;
    platform::TimerHandle holdTimer_;
    bool laserStarted_ = false;
    bool casting_ = false;
    bool rabbitGone_ = false;
    // Step 3's hand plays again until the wind is cast.
    bool handCycle_ = false;
    // Step 2's blink: held here, so dropping it ends the loop.
    std::shared_ptr<std::function<void(Tutorial&, bool)>> blinkLoop_;
    int item_ = 1;
    std::vector<std::shared_ptr<platform::Group>> pages_;
    std::vector<std::shared_ptr<platform::Text>> descriptions_;
    std::shared_ptr<platform::DisplayObject> highlight_;
    std::shared_ptr<foundation::CustomButton> nextButton_;
    std::shared_ptr<platform::Group> dialogGroup_;
};

namespace tutorial {

// Stores the callback and the mode, builds the scene and starts step 1; returns the tutorial.
std::shared_ptr<Tutorial> play(std::function<void()> callback, const std::string& type);
// The ending: stores the first-game change in mode "main" and opens the "tutorial" dialog.
void clear();
// The running tutorial, or null.
std::shared_ptr<Tutorial> current();
// Tears the running one down without its callback.
void remove();

}  // namespace tutorial
}  // namespace play
