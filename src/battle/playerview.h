#pragma once
// The heroine outside the battle: Varoz standing in her idle motion in a class, holding a
// weapon picture, for the home tab, the equipment screens and the friend profile card. The
// figure is a heroine actor made without a world, so it reports nothing and takes no input.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "battle/battleconfig.h"
#include "battle/player.h"

namespace battle {

// One class's view record: the heroine's view (body on the normal sheet, weapon placement)
// and the big sheet that replaces the body with `big`.
struct PreviewViewData {
    PlayerViewData view;
    std::string big_filename;
    std::vector<MotionRow> big_motion;
};

struct PlayerViewParams {
    bool flip = false;
    bool big = false;
    // The owner; the preview sends nothing to it.
    foundation::Delegate delegate;
};

struct PlayerViewCreate {
    std::string cls;     // a class code of viewData
    std::string weapon;  // a plain relative path of a weapon picture under the resources
    double x = 0, y = 0;
    std::optional<std::pair<double, double>> scale;
};

class PlayerView {
  public:
    // The view record of each class code.
    static const std::map<std::string, PreviewViewData>& viewData();

    static std::shared_ptr<PlayerView> init(PlayerViewParams params = {});

    // A new figure at (x, y) on top of the stage (the caller places its group), or null with a
    // debug line when the class, the weapon path or the picture is missing.
    std::shared_ptr<PlayerActor> create(const PlayerViewCreate& params);
    // Removes the figure made last; earlier ones stay.
    void remove();

    const std::shared_ptr<PlayerActor>& last() const { return last_; }
    bool flip() const { return params_.flip; }
    bool big() const { return params_.big; }

  private:
    explicit PlayerView(PlayerViewParams params) : params_(std::move(params)) {}
    PlayerViewParams params_;
    std::shared_ptr<PlayerActor> last_;
};

}  // namespace battle
