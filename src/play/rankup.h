#pragma once
// The rank-up screen after a game that lifted the player past a friend: the new place, the
// player's name, score and picture over a blinking highlight, with OK and the timeline post.
// One at a time: a new `create` replaces the open one.
#include <map>
#include <memory>
#include <string>

#include "foundation/addedvalidation.h"
#include "foundation/custombutton.h"
#include "platform/display.h"
#include "platform/timer.h"
#include "play/scenechecks.h"
#include "play/sceneobject.h"

namespace play::rankup {

// Where the rank's 50-point box starts: one character at (235, 129), longer at (227, 130).
platform::Point rankTextPlace(const std::string& rank);

class RankUpScreen : public foundation::EventTarget, public SceneObject {
  public:
    RankUpScreen(foundation::Delegate delegate, RankUpRecord data);
    // The buttons, the highlight and its timer, the texts, and the picture's request.
    void show();
    void remove() override;
    bool isRemoved() const { return removed_; }
    std::shared_ptr<platform::Group> viewGroup() const override { return group_; }
    const RankUpRecord& data() const { return data_; }
    const std::shared_ptr<platform::Image>& picture() const { return picture_; }
    const std::shared_ptr<platform::Image>& highLight(int which) const {
        return which == 1 ? highLight1_ : highLight2_;
    }
    std::shared_ptr<foundation::CustomButton> button(const std::string& name) const;
    std::shared_ptr<platform::Text> text(const std::string& name) const;
    const platform::TimerHandle& effectTimer() const { return effectTimer_; }

    // The background, veil and board (the first half of `create`).
    void build();

  private:
    void pictureArrived(std::shared_ptr<platform::Image> image);
    void report(const std::string& phase);

    foundation::Delegate delegate_;
    RankUpRecord data_;
    bool removed_ = false;
    bool shown_ = false;
    std::shared_ptr<platform::Group> group_;
    std::shared_ptr<platform::Image> highLight1_, highLight2_, picture_;
    std::map<std::string, std::shared_ptr<foundation::CustomButton>> btn_;
    std::map<std::string, std::shared_ptr<platform::Text>> texts_;
    platform::TimerHandle effectTimer_;
};

// The screen's `new`: the background, veil and board, then `show`.
std::shared_ptr<RankUpScreen> create(foundation::Delegate delegate, RankUpRecord data);
std::shared_ptr<RankUpScreen> current();
void show();
void remove();

}  // namespace play::rankup
