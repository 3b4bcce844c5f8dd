#pragma once
// One sequence of a sheet chosen by a value (the tutorial's pictures). It passes the
// platform's frame events on as {name "sprite", phase "began" | "next" | "loop" | "ended",
// target = the named sprite, "sprite" = the platform sprite}. Without a sheet nothing is shown
// and a finite sequence reports only its "ended", on the next frame ("sprite" is then null).
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "battle/lifecycle.h"
#include "platform/sprite.h"

namespace battle {

struct NamedSpriteParams {
    std::string filepath;                     // the sheet
    std::map<std::string, std::string> name;  // value -> sequence
    double x = 0, y = 0;
    std::optional<double> width, height;
    platform::Group* group = nullptr;  // where to draw (the stage when null)
    std::optional<double> timeScale;
    std::optional<int> loopcount;
    foundation::Delegate delegate;
};

class NamedSprite : public Lifecycle {
  public:
    static std::shared_ptr<NamedSprite> create(const NamedSpriteParams& params);
    virtual void onNew(const NamedSpriteParams& params);

    // Replaces what is shown by the sequence named for `value`; gives the new platform sprite
    // (null when the sheet could not be made).
    std::shared_ptr<platform::Sprite> draw(const std::string& value);
    void moveTo(double x, double y);
    // The speed of this and every later draw (the params' time scale from now on).
    void setTimeScale(double scale);

    const std::string& value() const { return value_; }
    platform::Sprite* sprite() const { return sprite_.get(); }

  protected:
    void onRemove() override;

  private:
    void onFrame(const platform::SpriteEvent& e);
    void endEmpty();

    NamedSpriteParams params_;
    std::shared_ptr<platform::ImageSheet> sheet_;
    std::vector<platform::SpriteSequence> sequences_;
    std::shared_ptr<platform::Group> display_;
    std::shared_ptr<platform::Sprite> sprite_;
    std::string value_;
};

}  // namespace battle
