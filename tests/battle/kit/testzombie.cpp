/*
 * A test enemy driven from two sides: action() starts motions and handles death, while the
 * sprite's own reports, coming back through notify(), decide when it walks on and when its blow
 * lands. onNew() closes that loop by making this actor the body's delegate. Once the model's
 * isAlive flag is false, action() ignores further orders and notify() leaves sprite reports to the
 * base class.
 */
#include "kit/testzombie.h"

#include "battle/battleevent.h"

namespace battle::kit {

const ClassData& TestZombie::classData() {
    // Built on the first call and then shared by all zombies, so the returned reference stays good
    // for the rest of the run.
    static const ClassData data = [] {
        ClassData d;
        d.name = "testzombie";
        d.base = &ClassData::actor();
        d.make = [] { return std::make_shared<TestZombie>(); };
        d.code = "MST_TEST_N";
        d.model = StatBlock{{"health", 100},    {"attack", 10},        {"attack_range", 40},
                            {"move_delta", 30}, {"move_delta_gap", 5}, {"move_speed", 400}};
        ActorState state;
        state.feature = "normal";
        EffectData effect;
        effect.filename = "effect_damage_critical";
        effect.motion = MotionRow{"effect", "critical", 1};
        state.effect = effect;
        d.state = state;
        SpriteData sprite;
        sprite.filename = "entity_test";
        sprite.motion = {{"idle", "idle", 1},
                         {"move", "move", 1},
                         {"attack", "attack", 1},
                         {"hit", "hit", 1},
                         {"death", "death", 1}};
        sprite.xSize = 40;
        sprite.ySize = 60;
        d.spriteData = sprite;
        return d;
    }();
    return data;
}

void TestZombie::onNew(const ActorParams& params) {
    Actor::onNew(params);
    model->state.isAlive = true;
    const SpriteData& data = *classData().spriteDataField();
    ActionSpriteParams p;
    p.filename = data.filename;
    p.prefix = data.prefix;
    p.motion = data.motion;
    p.delegate = foundation::Delegate(shared());
    p.timeScale = timeScale.value_or(1);
    p.parent = group.get();
    body = newSprite(p);
    view.set("body", makeView(body));
    group->x = x;
    group->y = y;
    group->game.xSize = data.xSize;
    group->game.ySize = data.ySize;
}

ActionResult TestZombie::action(const ActionEvent& event) {
    if (!alive() || dead()) return std::nullopt;
    if (event.name == "idle" || event.name == "attack") {
        if (body) body->play(event.name);
        return std::nullopt;
    }
    if (event.name == "death") {
        // The flag goes down before the motion and the event. From here dead() is true, so a
        // second "death" returns at the top and the event is sent once, and no report of the death
        // motion can start a move.
        model->state.isAlive = false;
        if (body) body->play("death");
        auto e = makeEvent("actor", "death", shared_from_this());
        Actor::notify(e);
        return std::nullopt;
    }
    return Actor::action(event);
}

foundation::Reply TestZombie::notify(foundation::NotifyEvent& event) {
    if (!alive()) return nullptr;
    if (event.name == "sprite" && body && !dead()) {
        // When the idle motion ends the zombie starts to move by itself, without an order from
        // outside.
        if (body->motionName() == "idle" && event.phase == "exit") {
            Actor::action(ActionEvent{"move"});
        } else if (body->motionName() == "attack" && body->frame() == 3 && event.phase == "next") {
            // The blow lands on one frame of the motion: the "next" report at frame 3. The base's
            // reply to the attack goes back to the caller, while the other sprite reports of a
            // living zombie answer null.
            auto attack = makeEvent("actor", "attack", shared_from_this());
            return Actor::notify(attack);
        }
        return nullptr;
    }
    return Actor::notify(event);
}

}  // namespace battle::kit
