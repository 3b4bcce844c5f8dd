#pragma once
// The ghoul, a minion of the kings: a standard zombie in looks and walk that rises through a
// summoning overlay and a two-pass flourish, has no monster code and no attack (its blows land
// but take no health), plays its hit motion on every hit and removes itself when its death
// motion ends.
#include <functional>
#include <memory>
#include <optional>

#include "battle/actionsprite.h"
#include "battle/actor.h"

namespace enemies {

class ZombieGhoul : public battle::Actor {
  public:
    static const battle::ClassData& classData();

    struct IntroParams {
        std::optional<double> x, y, xScale, yScale;
        bool autoPlay = true;
        // Sees each event of the overlay; true ends its handling.
        std::function<bool(foundation::NotifyEvent&)> delegate;
    };

    void onNew(const battle::ActorParams& params) override;
    // "intro", "idle", "start", "attack", "move", "hit", "death".
    battle::ActionResult action(const battle::ActionEvent& event) override;
    foundation::Reply notify(foundation::NotifyEvent& event) override;
    bool isAlive() const override { return alive() && state.isAlive.value_or(false); }
    void doActionIntro(const IntroParams& params);

    const std::shared_ptr<battle::ActionSprite>& body() const { return body_; }
    const std::shared_ptr<battle::ActionSprite>& actionIntro() const { return intro_; }
    const std::shared_ptr<battle::ActionSprite>& dumy() const { return dumy_; }

  private:
    void onIntro(const foundation::NotifyEvent& event);
    void onBody(const std::string& phase);
    void play(const std::string& motion);

    std::shared_ptr<battle::ActionSprite> body_, intro_, dumy_;
};

}  // namespace enemies
