#pragma once
// The stand-in enemy and a world that records what actors ask of it, for battle tests until
// the real enemies and world land.
#include <string>
#include <vector>

#include "battle/actor.h"

namespace battle::kit {

// code "MST_TEST_N"; health 100, attack 10, attack_range 40, move_delta 30, move_delta_gap 5,
// move_speed 400; over the sheet "resource/sprite/entity_test" (see addZombieSheet).
class TestZombie : public Actor {
  public:
    static const ClassData& classData();

    void onNew(const ActorParams& params) override;
    // "idle", "attack", "hit", "death" as enemies do; anything else goes to the controller.
    ActionResult action(const ActionEvent& event) override;
    foundation::Reply notify(foundation::NotifyEvent& event) override;

    bool dead() const { return model && model->state.isAlive == false; }
    std::shared_ptr<ActionSprite> body;
};

class RecordingWorld : public ActorWorld {
  public:
    void buffer(const BufferRequest& request) override { buffers.push_back(request); }
    void effect(const EffectData& effect, platform::DisplayObject& at, double scale) override {
        effects.push_back({effect, scale});
    }
    void notify(foundation::NotifyEvent& event) override { events.push_back(event.phase); }

    struct Effect {
        EffectData data;
        double scale;
    };
    std::vector<BufferRequest> buffers;
    std::vector<Effect> effects;
    std::vector<std::string> events;
};

}  // namespace battle::kit
