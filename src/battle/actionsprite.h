#pragma once
// The animated sprite of battle actors and effects. It plays named motions over a sheet's
// sequences, counts a motion's passes itself, holds a finished motion on its repeated last
// frame and reports that as "exit", plays a motion's sound on its sound frame, and reports
// every frame to its delegate as {name "sprite", phase "began" | "next" | "loop" | "exit",
// target = the sprite}.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "battle/lifecycle.h"
#include "foundation/managedgroup.h"
#include "platform/sprite.h"

namespace battle {

// One named animation over a sequence of the sheet.
struct MotionRow {
    std::string name;
    std::string sequence;
    std::optional<int> loop{};   // passes; 0 = for ever; absent = 1
    std::optional<int> frame{};  // the frame it ends on; absent = the repeated last frame
    std::optional<std::string> sound{};
    std::optional<int> soundframe{};  // absent = 1
};

// A kind's sprite record: the sheet, its set of sequences, motions and collision box.
struct SpriteData {
    std::string filename;
    std::optional<std::string> prefix;
    std::vector<MotionRow> motion;
    double xSize = 0, ySize = 0, xAdjust = 0, yAdjust = 0;
};

// A one-shot effect sprite.
struct EffectData {
    std::string filename;
    MotionRow motion;
    std::optional<std::string> sound;
    std::optional<double> rotation;
    std::optional<double> timeScale;
};

struct ActionSpriteParams {
    std::optional<std::string> filename;           // required
    std::optional<std::vector<MotionRow>> motion;  // required
    std::string filepath = "resource/sprite/";
    std::optional<std::string> prefix;
    foundation::Delegate delegate;
    double timeScale = 1;
    double x = 0, y = 0;
    double xScale = 1, yScale = 1;
    double xSize = 0, ySize = 0, xAdjust = 0, yAdjust = 0;
    platform::Group* parent = nullptr;  // where the sprite's group goes (the stage when null)
};

class ActionSprite : public Lifecycle {
  public:
    // Throws std::invalid_argument "no filepath" / "no motion" when those are missing.
    static std::shared_ptr<ActionSprite> create(const ActionSpriteParams& params);
    virtual void onNew(const ActionSpriteParams& params);

    // Starts the named motion from its first frame with the pass counter at 0; an unknown
    // name is ignored.
    void play(const std::string& name);
    void pause();
    // Continues the animation only when a motion runs and has not ended.
    void resume();
    void cancel();
    foundation::ManagedTimerRef timer(double delayMs, platform::TimerListener fn,
                                      int iterations = 1);
    void transition(platform::TransitionParams params);

    // What a delegate reads and changes.
    const MotionRow* motion() const { return current_ ? &*current_ : nullptr; }
    std::string motionName() const { return current_ ? current_->name : std::string(); }
    int frame() const;
    int passCount() const { return passes_; }
    bool ended() const { return ended_; }
    double timeScale() const;
    void setTimeScale(double scale);
    void setAlpha(double alpha);
    // Jumps to a frame of the running motion without an event of its own.
    void setFrame(int frame);

    // The platform sprite (null over a sheet that could not be made) and the group.
    platform::Sprite* sprite() const { return sprite_.get(); }
    const std::shared_ptr<foundation::ManagedGroup>& group() const { return group_; }
    bool hasMotion(const std::string& name) const;

  protected:
    void onRemove() override;

  private:
    void onFrame(platform::SpritePhase phase);
    void report(const std::string& phase);

    std::string file_;
    std::vector<MotionRow> motions_;
    std::optional<MotionRow> current_;
    int passes_ = 0;
    bool ended_ = false;
    bool started_ = false;
    double timeScale_ = 1;
    std::shared_ptr<platform::Sprite> sprite_;
    std::shared_ptr<foundation::ManagedGroup> group_;
    foundation::ManagedTimerRef emptyExit_;
};

}  // namespace battle
