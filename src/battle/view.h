#pragma once
// One animated sprite placed and moved in grid units (the stage framework's entities). It
// draws on request, plays motions by name (nothing after "death"; the heroine's attack is not
// cut short), moves at once or over a time with a small jitter, carries a running move across
// a pause, and reports "ondraw", its frame events, "pause", "resume" and "remove" to its
// delegate. Reports carry the view under "view" (and "actuator" for pause and resume), the
// platform sprite under "sprite", and the motion under "noMotion"; `target` is the view.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "battle/lifecycle.h"
#include "platform/sprite.h"
#include "platform/transition.h"

namespace battle {

struct ViewData {
    std::string resource;                       // the sheet
    std::map<std::string, std::string> motion;  // motion name -> sequence
    double xSize = 0, ySize = 0;                // size in grid units
    double xUnit = 0, yUnit = 0;                // grid position
    bool flip = false;
    bool isStop = false;   // the caller's flag: keep the animation stopped on resume
    nlohmann::json extra;  // the caller's own fields, copied and not read
};

struct ViewParams {
    ViewData view;
    foundation::Delegate delegate;
};

struct UnitMove {
    std::optional<double> x, y;  // grid units
    std::optional<double> duration;
    std::string motion = "move";
    std::optional<double> r;
    std::function<void()> onComplete;
};

struct PointMove {
    std::optional<double> x, y;  // points
    std::optional<double> r;
    std::optional<double> duration;
    std::function<void()> onComplete;
};

struct ViewGeometry {
    double x = 0, y = 0, w = 0, h = 0, xScale = 0, yScale = 0;
    double xUnit = 0, yUnit = 0, xSize = 0, ySize = 0;
};

class View : public Lifecycle {
  public:
    static std::shared_ptr<View> create(const ViewParams& params);
    virtual void onNew(const ViewParams& params);

    // Makes the sprite at `at`, else just off the top-left corner. False when the view already
    // has one, was removed or its sheet cannot be made.
    bool draw(std::optional<platform::Point> at = std::nullopt);
    void undraw();
    void play(const std::string& name);
    void moveUnitTo(const UnitMove& move);
    void moveTo(const PointMove& move);
    // Sets the logical grid position only; the sprite stays where it is.
    void setUnit(double xUnit, double yUnit) {
        data_.xUnit = xUnit;
        if (!(data_.yUnit == yUnit)) rowsChanged();
        data_.yUnit = yUnit;
    }
    // Stops a running move where the sprite stands, without its completion.
    void stopMove();
    // Nothing once removed.
    std::optional<ViewGeometry> viewData() const;
    void flip(bool on);
    void pause();
    void resume();
    void isVisible(bool on);
    // The caller's stopped flag (a resume then leaves the animation stopped).
    void setStop(bool on) { data_.isStop = on; }
    void clearData();
    void switchBounds(bool) {}

    const ViewData& data() const { return data_; }
    // Counts the changes of any view's rows (`yUnit`, `ySize`), its making and its removal
    // included: a hit test may keep what it learnt of the rows until the next one.
    static std::uint64_t rowsVersion() { return rowsVersion_; }
    platform::Sprite* sprite() const { return sprite_.get(); }
    const std::string& nowMotion() const { return nowMotion_; }
    // Forgets the current motion, so that the next play is never refused for it.
    void clearMotion() {
        nowMotion_.clear();
        nowPhase_.clear();
    }

  protected:
    void onRemove() override;

  private:
    struct RunningMove {
        double xUnit = 0, yUnit = 0;
        std::int64_t start = 0;
        double duration = 0;
        std::optional<std::int64_t> pausedAt;
        std::function<void()> onComplete;
        platform::TransitionHandle handle;
    };
    foundation::Reply report(foundation::NotifyEvent& event);
    foundation::NotifyEvent event(const std::string& name, const std::string& phase);
    // One sprite frame event, sent on a record kept between frames.
    void reportSprite(const char* phase);
    void applyFlip();
    static void rowsChanged() { ++rowsVersion_; }
    static inline std::uint64_t rowsVersion_ = 0;

    ViewData data_;
    std::shared_ptr<platform::Sprite> sprite_;
    std::string nowMotion_;
    std::string nowPhase_;
    std::optional<RunningMove> move_;
    // The frame events' record: its storage is kept between frames and its references are
    // dropped after each report (it must not hold the view itself).
    foundation::NotifyEvent spriteEvent_;
    bool spriteEventBusy_ = false;
};

}  // namespace battle
