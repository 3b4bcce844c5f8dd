/*
 * Drops a bomb once onto the middle of the screen, then scatters ten small explosions and hits
 * every enemy that `actionEnemyAll` visits. `action` starts the fall, its completion calls
 * `blast`, and each small explosion counts down `explosionsLeft_` as it ends. The last of them
 * removes the bomb, so it outlives its own "after" animation if need be. The world is told of each
 * small explosion when it appears and when it goes.
 */
#include "battle/bulletsuperbomb.h"

#include "battle/battleevent.h"
#include "battle/services.h"
#include "battle/world.h"

namespace battle {

const ClassData& BulletSuperBomb::classData() {
    static const ClassData data = [] {
        ClassData d;
        d.name = "bulletsuperbomb";
        d.base = &ClassData::actor();
        d.make = [] { return std::make_shared<BulletSuperBomb>(); };
        SpriteData bomb;
        bomb.filename = "effect_item_superbomb";
        bomb.motion = {{"before", "before", 1}, {"after", "after", 1}};
        bomb.xSize = bomb.ySize = 100;
        d.sprites["bulletSuperBombSpriteData"] = bomb;
        // Shares the sheet and the size of 100 with the big bomb; only the motion differs.
        SpriteData small = bomb;
        small.motion = {{"small", "small", 1}};
        d.sprites["effectSmallBombSpriteData"] = small;
        return d;
    }();
    return data;
}

void BulletSuperBomb::onNew(const ActorParams& params) {
    Actor::onNew(params);
    const SpriteData* data = classData().sprite("bulletSuperBombSpriteData");
    ActionSpriteParams p;
    p.filename = data->filename;
    p.motion = data->motion;
    p.xSize = data->xSize;
    p.ySize = data->ySize;
    std::weak_ptr<BulletSuperBomb> weak = std::static_pointer_cast<BulletSuperBomb>(shared());
    p.delegate = foundation::Delegate([weak](foundation::NotifyEvent& e) {
        if (auto self = weak.lock(); self && self->alive()) self->onBomb(e);
    });
    // On the stage by itself: above the field and the HUD.
    auto s = newSprite(p);
    if (!s) return;
    s->group()->isVisible = false;
    view.set("bullet", makeView(s));
    setBase(s->group());
}

ActionResult BulletSuperBomb::action(const ActionEvent&) {
    auto s = viewObject<ActionSprite>(view.get("bullet"));
    // `launched_` makes this work once: a second action during the fall or the blast changes
    // nothing.
    if (!alive() || !s || launched_) return std::nullopt;
    launched_ = true;
    auto* g = s->group().get();
    // Starts at the top centre at five times its size and shrinks to 0.2 while falling to y 160,
    // so it seems to drop away from the viewer.
    g->xScale = g->yScale = 5;
    g->x = 240;
    g->y = 0;
    g->isVisible = true;
    s->play("before");
    platform::TransitionParams fall;
    fall.y = 160;
    fall.xScale = fall.yScale = 0.2;
    fall.time = 500;
    std::weak_ptr<BulletSuperBomb> weak = std::static_pointer_cast<BulletSuperBomb>(shared());
    fall.onComplete = [weak] {
        if (auto self = weak.lock(); self && self->alive()) self->blast();
    };
    s->transition(std::move(fall));
    return std::nullopt;
}

void BulletSuperBomb::blast() {
    // Keeps the bomb alive through the calls to the world and the enemies below, any of which may
    // lead to its removal.
    auto hold = shared();
    auto s = viewObject<ActionSprite>(view.get("bullet"));
    if (s) {
        s->group()->xScale = s->group()->yScale = 4;
        s->play("after");
    }
    const SpriteData* data = classData().sprite("effectSmallBombSpriteData");
    std::weak_ptr<BulletSuperBomb> weak = std::static_pointer_cast<BulletSuperBomb>(shared());
    // Held apart from the bomb, so an explosion that outlasts it can still report its end to the
    // world.
    std::weak_ptr<ActorWorld> worldRef = world();
    // Must equal the number of explosions made below, and is set before the first one can end.
    explosionsLeft_ = 10;
    for (int i = 1; i <= 10; ++i) {
        ActionSpriteParams p;
        p.filename = data->filename;
        p.motion = data->motion;
        p.xSize = data->xSize;
        p.ySize = data->ySize;
        // A speed between 1 and 2, so the explosions do not all end together.
        p.timeScale = static_cast<double>(randomInt(10, 20)) / 10.0;
        p.x = static_cast<double>(randomInt(0, 480));
        p.y = static_cast<double>(randomInt(0, 320));
        // The delegate has to exist before its sprite does, so it gets an empty slot that is
        // filled after `create`. The slot is weak, because a strong one would make sprite and
        // delegate keep each other alive.
        auto holder = std::make_shared<std::weak_ptr<ActionSprite>>();
        p.delegate = foundation::Delegate([holder, weak, worldRef](foundation::NotifyEvent& e) {
            auto small = holder->lock();
            if (!small || e.name != "sprite" || e.phase != "exit") return;
            if (auto w = worldRef.lock()) {
                // Sent before `remove`, so the world sees the sprite while it is still whole.
                auto gone = makeEvent("effect", "exit", small);
                w->notify(gone);
            }
            small->remove();
            auto self = weak.lock();
            // Goes from 10 down to 0. If the bomb has already gone, the explosion just cleans up
            // after itself.
            if (self && self->alive() && --self->explosionsLeft_ <= 0) self->remove();
        });
        auto small = ActionSprite::create(p);
        *holder = small;
        if (auto w = worldRef.lock()) {
            auto made = makeEvent("effect", "new", small);
            w->notify(made);
        }
        small->play("small");
    }
    // The cast is needed for `actionEnemyAll`. Without a live world, or if the bomb was removed
    // meanwhile, there is neither shake nor damage.
    auto w = std::dynamic_pointer_cast<World>(world());
    if (!w || !w->alive() || !alive()) return;
    auto shake = makeEvent("animation", "shake", shared());
    shake.data = 20;
    battleFields(shake).value = 20.0;
    w->notify(shake);
    // The hit carries the bomb's model as its subject and the bomb itself, weakly held, as its
    // target.
    auto bombModel = model;
    std::weak_ptr<Actor> bomb = shared();
    w->actionEnemyAll([bombModel, bomb](const std::shared_ptr<Actor>& enemy) {
        ActionEvent hit{"hit"};
        hit.subject = bombModel;
        hit.target = bomb;
        enemy->action(hit);
        return false;
    });
}

void BulletSuperBomb::onBomb(foundation::NotifyEvent& event) {
    if (event.name != "sprite") return;
    auto s = viewObject<ActionSprite>(view.get("bullet"));
    // The "before" motion is ignored; only the end or a loop of "after" tells the world that the
    // effect is over.
    if (!s || s->motionName() != "after") return;
    if (event.phase == "exit" || event.phase == "loop") {
        if (auto w = world()) {
            auto gone = makeEvent("effect", "exit", s);
            w->notify(gone);
        }
    }
}

foundation::Reply BulletSuperBomb::notify(foundation::NotifyEvent& event) {
    if (!alive()) return nullptr;
    // Stamps the bomb as sender on every event, whatever its name or phase, before the base
    // handles it.
    battleFields(event).sender = shared();
    return Actor::notify(event);
}

}  // namespace battle
