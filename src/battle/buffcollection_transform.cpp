// The two transformations: an enemy turned into a mushroom zombie, or into a gold enemy,
// after a short cloud.
#include "battle/battleevent.h"
#include "battle/buffcollection.h"
#include "battle/services.h"
#include "battle/world.h"

namespace battle {
namespace {

double rnd(double low, double high) {
    return static_cast<double>(randomInt(low, high));
}

// Clamped first because converting a double outside the range of this type is undefined.
std::uint8_t channel(double v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

using Colour = platform::Color (*)();

// A new shade on each call, so repeated tinting flickers through greens; the red and the alpha
// stay fixed.
platform::Color mushroomColour() {
    return {100, channel(rnd(150, 200)), channel(rnd(0, 50)), 255};
}

platform::Color goldColour() {
    return {255, channel(rnd(200, 250)), channel(rnd(100, 150)), 255};
}

// The cloud on the enemy; `done` runs when it has shrunk over `time`.
void cloud(Actor& enemy, const std::string& viewKey, Colour colour, double time,
           std::function<void()> done) {
    // Weak, because the enemy's views hold the sprite and the sprite holds the delegate: a strong
    // pointer would keep all three alive.
    std::weak_ptr<Actor> weak = enemy.shared();
    ActionSpriteParams s;
    s.filename = "effect_transformcloud";
    s.motion = std::vector<MotionRow>{{"effect", "transformcloud", 0}};
    s.parent = enemy.group.get();
    s.delegate = foundation::Delegate([weak, colour](foundation::NotifyEvent& e) {
        auto sprite = std::dynamic_pointer_cast<ActionSprite>(e.target);
        auto a = weak.lock();
        if (!sprite || !sprite->alive() || !a || e.name != "sprite") return;
        if (sprite->frame() % 2 != 0) return;
        if (auto* shown = sprite->sprite()) {
            shown->rotation = rnd(0, 360);
            shown->alpha = rnd(5, 10) / 10.0;
        }
        // Each call to colour draws again, so body and cloud can differ in shade. An enemy that
        // has died is no longer tinted, though the cloud goes on turning.
        if (a->isAlive()) {
            buffdetail::tintBody(*a, colour());
            if (auto* shown = sprite->sprite()) shown->tint = colour();
        }
    });
    auto sprite = enemy.newSprite(s);
    // The callback hangs on the transition below, so without a sprite it never runs.
    if (!sprite) return;
    enemy.view.set(viewKey, makeView(sprite));
    auto& g = *sprite->group();
    g.xScale *= 0.1;
    g.yScale *= 0.1;
    sprite->play("effect");
    platform::TransitionParams shrink;
    shrink.time = time;
    shrink.xScale = 0.2;
    shrink.yScale = 0.3;
    shrink.onComplete = std::move(done);
    sprite->transition(std::move(shrink));
    // A cloud begun while the battle is paused waits for the resume, as effects do; the
    // resume of the enemy's views starts it.
    if (auto* world = dynamic_cast<World*>(enemy.world().get()); world && !world->isRun())
        sprite->pause();
}

void glow(Actor& enemy) {
    std::weak_ptr<Actor> weak = enemy.shared();
    // Shared by the copies of the delegate. Once cleared, later events stop at the first test, so
    // the fade starts once and the flicker no longer fights it.
    auto playing = std::make_shared<bool>(true);
    ActionSpriteParams s;
    s.filename = "effect_gold_back";
    s.motion = std::vector<MotionRow>{{"effect", "back", 0}};
    s.parent = enemy.group.get();
    s.delegate = foundation::Delegate([weak, playing](foundation::NotifyEvent& e) {
        auto sprite = std::dynamic_pointer_cast<ActionSprite>(e.target);
        auto a = weak.lock();
        if (!sprite || !sprite->alive() || !a || !a->alive() || !*playing || e.name != "sprite")
            return;
        if (sprite->frame() % 2 == 0) {
            sprite->setAlpha(rnd(1, 10) / 10.0);
            buffdetail::tintBody(*a, goldColour());
        }
        // Comes after the flicker, so the start and each loop show full alpha. Death is looked for
        // only here: the glow of an enemy that dies mid-loop plays on to the next loop before it
        // fades over 1000 ms.
        if (e.phase == "began" || e.phase == "loop") {
            sprite->setAlpha(1);
            if (!a->isAlive()) {
                *playing = false;
                std::weak_ptr<ActionSprite> weakSprite = sprite;
                platform::TransitionParams fade;
                fade.time = 1000;
                fade.xScale = 1;
                fade.yScale = 1;
                fade.alpha = 0;
                fade.onComplete = [weak, weakSprite] {
                    if (auto a2 = weak.lock(); a2 && a2->alive()) a2->view.erase("effectGold");
                    if (auto sp = weakSprite.lock()) sp->remove();
                };
                sprite->transition(std::move(fade));
            }
        }
    });
    auto sprite = enemy.newSprite(s);
    if (!sprite) return;
    auto& g = *sprite->group();
    g.xScale *= 0.8;
    g.yScale *= 0.8;
    enemy.view.set("effectGold", makeView(sprite));
    g.toBack();
    sprite->play("effect");
}

}  // namespace

// Slows the enemy to a tenth under a cloud, then puts a zombie in its place.
bool newChangeMushroom(const BuffParams& params) {
    auto enemy = params.actor;
    if (!enemy || !enemy->alive() || !enemy->model) return true;
    StatBlock& own = enemy->model->inner;
    auto anti = own.number("anti_change_mushroom");
    // An enemy without the stat cannot be changed at all; one with it must hold 0 or less. Setting
    // it to 100 right after turns away a second call while the cloud is still running.
    if (!anti || *anti > 0) return true;
    own.set("anti_change_mushroom", 100);
    const double time = params.time.value_or(1000);
    own.set("move_delta", own.numberOr("move_delta", 0) / 10);
    std::weak_ptr<Actor> weak = enemy;
    std::weak_ptr<ActorWorld> world = params.world ? params.world : enemy->world();
    cloud(*enemy, "effectChangeMushroom", mushroomColour, time, [weak, world] {
        // The cloud takes time, so everything is looked up afresh: an enemy that has died or gone
        // meanwhile is not replaced.
        auto old = weak.lock();
        if (!old || !old->alive() || !old->model || !old->isAlive()) return;
        auto w = world.lock();
        foundation::Delegate pets;
        if (auto boss = old->state.masterActor.lock(); boss && boss->alive())
            if (auto* master = dynamic_cast<PetMaster*>(boss.get()))
                pets = master->summonPetDelegate();
        const double x = old->group ? old->group->x : old->x;
        const double y = old->group ? old->group->y : old->y;
        auto zombie = buffdetail::summonEnemy(w.get(), "zombiemushroom", x, y, pets);
        if (zombie && zombie->model) {
            const double oldHealth = old->model->inner.numberOr("health", 0);
            // The zombie takes over the share of health lost, not the amount: 100 damage out of
            // 400 is 0.25, which on a zombie of 200 health is 50. An old health of 0 gives a share
            // of 0 rather than a division by zero.
            const double share = oldHealth > 0 ? old->model->state.health_damage / oldHealth : 0;
            zombie->model->state.health_damage = zombie->model->inner.numberOr("health", 0) * share;
        }
        if (!old->alive() || !old->model) return;
        // Cleared before the notices go out, so that listeners on "death" already find no
        // indemnity. The enemy itself is removed only after both notices.
        old->model->state.indemnity = Indemnity::none();
        if (w) {
            auto death = makeEvent("actor", "death", old);
            w->notify(death);
            auto exit = makeEvent("actor", "exit", old);
            w->notify(exit);
        }
        old->remove();
    });
    return true;
}

bool newChangeGold(const BuffParams& params) {
    auto enemy = params.actor;
    if (!enemy || !enemy->alive() || !enemy->model) return true;
    StatBlock& own = enemy->model->inner;
    // Here a missing stat counts as 0 and lets the change through, unlike the mushroom. The mark
    // set next blocks a second change.
    if (own.numberOr("anti_gold_chance", 0) > 0) return true;
    own.set("anti_gold_chance", 100);
    const double time = params.time.value_or(5000);
    std::weak_ptr<Actor> weak = enemy;
    cloud(*enemy, "effectChangeGold", goldColour, time, [weak] {
        auto a = weak.lock();
        if (!a || !a->alive() || !a->model || !a->isAlive()) return;
        a->state.feature = "gold";
        a->model->state.indemnityGoldType = "gold";
        a->model->inner.set("gold_chance", 100);
        if (!buffdetail::bodyOf(*a)) return;
        glow(*a);
        // The local handle keeps the cloud's view alive after the erase, so it can still be
        // removed.
        if (auto c = a->view.get("effectChangeGold")) {
            a->view.erase("effectChangeGold");
            c->remove();
        }
    });
    return true;
}

}  // namespace battle
