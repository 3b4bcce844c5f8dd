/*
 * Turns the rabbit zombie into a constant sprinter. The class data starts from the base rabbit's
 * model, state and sprite rows and changes a few values; notify then takes over the body's "move"
 * motion and hands other events back to the base rabbit.
 */
#include "enemies/zombierabbitelite.h"

#include "battle/battleevent.h"

namespace enemies {

// Built once, at the first call. Asking ZombieRabbit for its data in here makes sure the base's
// rows exist first, whatever the start-up order.
const battle::ClassData& ZombieRabbitElite::classData() {
    static const battle::ClassData data = [] {
        battle::ClassData d;
        d.name = "zombierabbitelite";
        d.base = &ZombieRabbit::classData();
        d.make = [] { return std::make_shared<ZombieRabbitElite>(); };
        d.code = "MST_RABBIT_S";
        battle::StatBlock model = *ZombieRabbit::classData().modelField();
        model.set("health", 120);
        model.set("move_speed", 400);
        model.set("move_delta", 100);
        model.set("move_delta_gap", 20);
        d.model = model;
        battle::ActorState state = *ZombieRabbit::classData().stateField();
        state.feature = "elite";
        state.easing = platform::Easing::Linear;
        d.state = state;
        battle::SpriteData sprite = *ZombieRabbit::classData().spriteDataField();
        sprite.filename = "entity_rabbit_sp";
        // With loop at 0 the run repeats without end, so the notify below gets a frame 1 for a new
        // step in each cycle.
        for (auto& row : sprite.motion)
            if (row.name == "move") row.loop = 0;
        sprite.ySize = 60;
        sprite.yAdjust = 0;
        d.spriteData = sprite;
        return d;
    }();
    return data;
}

foundation::Reply ZombieRabbitElite::notify(foundation::NotifyEvent& event) {
    if (!alive() || event.name != "sprite" || !fromBody(event) || !isAlive())
        return ZombieRabbit::notify(event);
    auto hold = shared();
    if (body_->motionName() == "move") {
        // The sprint: three times as fast, a step at the start of every cycle.
        body_->setTimeScale(3);
        // The exit phase is left out, so that leaving the run while frame 1 still shows starts no
        // extra step.
        if (event.phase != "exit" && body_->frame() == 1) step();
        return nullptr;
    }
    // The sprint's scale has to be undone before the base sees the event, or the next motion would
    // also play three times as fast.
    body_->setTimeScale(1);
    return ZombieRabbit::notify(event);
}

}  // namespace enemies
