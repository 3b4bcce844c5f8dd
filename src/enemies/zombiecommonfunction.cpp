/*
 * Builds the sprites a boss shows around itself, then adds helpers for smoke hits and hopping. An
 * effect checks the actor and its sprite record, creates a sprite through makeEffect, scales and
 * places its group, and plays the first motion. Sprites are registered in the actor's views,
 * except the shockwave, which a timer holds. Removal comes later, from sprite events, timers or
 * transition ends that reach their objects through weak pointers. Numbers that differ between
 * kings come from the rows behind bossEffectVersion.
 */
#include "enemies/zombiecommonfunction.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "battle/battleevent.h"
#include "battle/buffcollection.h"
#include "battle/services.h"
#include "battle/world.h"
#include "enemies/bossactor.h"
#include "platform/easing.h"
#include "platform/runtime.h"
#include "platform/timer.h"

namespace enemies {

using battle::ActionSprite;

namespace {

// A view entry can outlast its sprite. Treating a removed sprite as null makes callers build a new
// one instead of playing a dead one.
std::shared_ptr<ActionSprite> liveView(battle::Actor& actor, const std::string& key) {
    auto sprite = battle::viewObject<ActionSprite>(actor.view.get(key));
    return sprite && sprite->alive() ? sprite : nullptr;
}

std::string firstMotion(const battle::SpriteData& data) {
    return data.motion.empty() ? std::string() : data.motion.front().name;
}

std::shared_ptr<ActionSprite> makeEffect(const battle::SpriteData& data, platform::Group* parent,
                                         foundation::Delegate delegate) {
    battle::ActionSpriteParams p;
    p.filename = data.filename;
    p.prefix = data.prefix;
    p.motion = data.motion;
    p.parent = parent;
    p.delegate = std::move(delegate);
    return ActionSprite::create(p);
}

double tenths(int low, int high) {
    return static_cast<double>(battle::randomInt(low, high)) / 10;
}

// A row names just the fields that depart from the struct's defaults, in the order of their
// declaration. The array has static storage, so callbacks may keep pointers to its rows.
constexpr std::array kVersions{
    BossEffectVersion{"zombiegroundking"},
    BossEffectVersion{"zombiemushroomgasking"},
    BossEffectVersion{.king = "zombiemushroomgoldgasking",
                      .goldOverBodyScale = true,
                      .goldXScaleAdd = 0.4,
                      .goldYScaleAdd = 0.3,
                      .goldX = 60,
                      .goldY = -35,
                      .goldTintsAura = true,
                      .goldFollowsFeature = true},
    BossEffectVersion{"zombierabbitbullking"},
    BossEffectVersion{"zombierabbitrichking"},
    BossEffectVersion{.king = "zombieskullking", .dashX = -80},
    BossEffectVersion{"zombiestandardking"},
    BossEffectVersion{.king = "zombieturtlegolddefender",
                      .goldAlphaMax = 5,
                      .goldSeparateTints = true,
                      .goldReplays = true},
    BossEffectVersion{
        .king = "zombieturtlegoldpigking", .shockX = 20, .shockY = 10, .shockTakesRecord = true},
    BossEffectVersion{.king = "zombieturtlesobukking", .dashXScale = 0.5, .dashYScale = 1},
};
constexpr BossEffectVersion kNeutral{};

}  // namespace

// Matches the name exactly, case included. An unknown name still gets usable numbers: a dash
// scaled by 0.4 and 0.8, for instance, and a shockwave offset by -10 in y.
const BossEffectVersion& bossEffectVersion(std::string_view king) {
    for (const auto& v : kVersions)
        if (v.king == king) return v;
    return kNeutral;
}

// A live sprite under keyName is shown and replayed; otherwise one is created and set up by type.
// On replay a missing x or y keeps the old position, while a missing rotation resets it to 0. The
// type and delegate of a later call do not reach a sprite that already exists.
void spriteEffectView(const EffectViewParams& params) {
    auto actor = params.actor ? params.actor() : nullptr;
    if (!actor || !actor->alive() || !params.spriteData || !actor->group) return;
    const battle::SpriteData& data = *params.spriteData;
    const double xScale = params.xScale.value_or(1), yScale = params.yScale.value_or(1);
    const double rotation = params.rotation.value_or(0);

    if (auto view = liveView(*actor, params.keyName)) {
        auto& g = *view->group();
        g.isVisible = true;
        g.xScale *= xScale;
        g.yScale *= yScale;
        if (params.x) g.x = *params.x;
        if (params.y) g.y = *params.y;
        g.rotation = rotation;
        view->play(firstMotion(data));
        return;
    }

    std::weak_ptr<battle::Actor> weakActor = actor;
    // The delegate is built before the sprite, so it finds the sprite through this holder, filled
    // right after creation. The inner pointer is weak because a strong one in the sprite's own
    // delegate would keep it alive for good.
    auto holder = std::make_shared<std::weak_ptr<ActionSprite>>();
    const bool oneTime = params.type.oneTime;
    auto delegate = params.delegate;
    auto handler = foundation::Delegate(
        [weakActor, holder, oneTime, delegate](foundation::NotifyEvent& e) -> foundation::Reply {
            auto sprite = holder->lock();
            if (!sprite || !sprite->alive() || e.name != "sprite") return nullptr;
            if (delegate && delegate(e)) return nullptr;
            // A one-time effect is removed at its first exit or loop, so the next call creates a
            // fresh one. Others are merely hidden at exit and stay ready for replay.
            if (oneTime) {
                if (e.phase == "exit" || e.phase == "loop") sprite->remove();
            } else if (e.phase == "began") {
                sprite->group()->isVisible = true;
            } else if (e.phase == "exit") {
                sprite->group()->isVisible = false;
            }
            return nullptr;
        });
    platform::Group* parent = params.displayGroup ? params.displayGroup : actor->group.get();
    auto sprite = makeEffect(data, parent, handler);
    *holder = sprite;
    auto& g = *sprite->group();
    g.xScale *= xScale;
    g.yScale *= yScale;
    g.x = params.x.value_or(actor->group->x);
    g.y = params.y.value_or(actor->group->y);
    g.rotation = rotation;
    actor->view.set(params.keyName, battle::makeView(sprite));
    if (!params.type.autoPlay) {
        g.isVisible = false;
    } else {
        g.isVisible = true;
        sprite->play(firstMotion(data));
    }
    if (params.type.toFront) g.toFront();
    if (params.type.toBack) g.toBack();
    if (params.type.removeTime && *params.type.removeTime > 0) {
        std::weak_ptr<ActionSprite> weak = sprite;
        actor->timer(*params.type.removeTime, [weak](const platform::TimerEvent&) {
            if (auto s = weak.lock()) s->remove();
        });
    }
}

void showEffectAttackReady(BossActor& king, const EffectPlace& place) {
    const battle::SpriteData* data = king.spriteRecord("effectAttackReady");
    if (!king.alive() || !data || !king.group) return;
    std::weak_ptr<battle::Actor> weakKing = king.shared();
    auto holder = std::make_shared<std::weak_ptr<ActionSprite>>();
    auto sprite = makeEffect(
        *data, king.group.get(),
        foundation::Delegate([weakKing, holder](foundation::NotifyEvent& e) -> foundation::Reply {
            auto self = holder->lock();
            if (!self || !self->alive() || e.phase != "exit") return nullptr;
            // The key goes even when a later flash holds it; that one still ends by itself.
            if (auto k = weakKing.lock(); k && k->alive()) k->view.erase("effectAttackReady");
            // The strong pointer self carries the sprite past the loss of its view entry until
            // remove() has run.
            self->remove();
            return nullptr;
        }));
    *holder = sprite;
    auto& g = *sprite->group();
    g.x = place.x.value_or(0);
    g.y = place.y.value_or(0);
    g.xScale *= place.xScale.value_or(1);
    g.yScale *= place.yScale.value_or(1);
    king.view.set("effectAttackReady", battle::makeView(sprite));
    sprite->play(firstMotion(*data));
}

// Places the wave from the king's position at this moment. With the king at (200, 150), the
// default offset gives (200, 140); a row with shockTakesRecord and an offset of 20 and 10 gives
// (220, 160) unless place supplies x or y. The scales in place are not read.
void doShowEffectShockWave(BossActor& king, const BossEffectVersion& version,
                           const EffectPlace& place) {
    const battle::SpriteData* data = king.spriteRecord("effectShockWave");
    if (!king.alive() || !data || !king.group) return;
    // Nothing else holds the wave: a timer of the runtime keeps it until its own end removes
    // it, so a runtime torn down mid-wave frees it too (a self-hold would leak).
    auto weak = std::make_shared<std::weak_ptr<ActionSprite>>();
    auto keep = std::make_shared<platform::TimerHandle>();
    auto sprite = makeEffect(
        *data, nullptr,
        foundation::Delegate([weak, keep](foundation::NotifyEvent& e) -> foundation::Reply {
            if (e.phase != "exit") return nullptr;
            auto self = weak->lock();
            if (!self) return nullptr;
            // With the weak pointer cleared, a second exit does nothing. Cancelling the timer may
            // drop the last outside reference, so self must hold the sprite through remove().
            weak->reset();
            keep->cancel();
            self->remove();
            return nullptr;
        }));
    *weak = sprite;
    // The empty callback matters for its capture, which owns the sprite. A delay of 1e15 ms, over
    // 30,000 years, keeps it from firing first.
    if (platform::Runtime::currentOrNull())
        *keep = platform::performWithDelay(
            1e15, [sprite](const platform::TimerEvent&) {}, 1);
    auto& g = *sprite->group();
    const double kx = king.group->x, ky = king.group->y;
    if (version.shockTakesRecord) {
        g.x = place.x.value_or(kx + version.shockX);
        g.y = place.y.value_or(ky + version.shockY);
    } else {
        g.x = kx + version.shockX;
        g.y = ky + version.shockY;
    }
    sprite->play(firstMotion(*data));
}

// Removes the old trail and its key before making a new one, so trails do not stack. The 400 ms
// transition ends the trail, not its motion.
void doShowEffectDash(battle::Actor& king, const BossEffectVersion& version) {
    const battle::SpriteData* data = king.classData().sprite("effectDashSpriteData");
    if (!king.alive() || !data || !king.group) return;
    if (auto old = liveView(king, "effectDash")) old->remove();
    king.view.erase("effectDash");
    auto holder = std::make_shared<std::weak_ptr<ActionSprite>>();
    auto sprite =
        makeEffect(*data, king.group.get(),
                   foundation::Delegate([holder](foundation::NotifyEvent& e) -> foundation::Reply {
                       if (auto self = holder->lock(); self && self->alive())
                           self->setAlpha(e.phase == "next" ? 0.5 : 1);
                       return nullptr;
                   }));
    *holder = sprite;
    auto& g = *sprite->group();
    g.xScale *= version.dashXScale;
    g.yScale *= version.dashYScale;
    g.x = version.dashX;
    g.y = version.dashY;
    king.view.set("effectDash", battle::makeView(sprite));
    sprite->play(firstMotion(*data));
    platform::TransitionParams t;
    // Delta values are added to the sprite's current ones: a trail placed at x -80 ends at -50,
    // and its xScale grows by 0.2.
    t.delta = true;
    t.xScale = 0.2;
    t.x = 30;
    t.time = 400;
    t.easing = platform::Easing::InExpo;
    std::weak_ptr<battle::Actor> weakKing = king.shared();
    std::weak_ptr<ActionSprite> weak = sprite;
    t.onComplete = [weakKing, weak] {
        auto self = weak.lock();
        if (!self) return;
        // A newer trail may hold the key by now. Comparing identities keeps this end from dropping
        // that one from the views.
        if (auto k = weakKing.lock(); k && k->alive() && liveView(*k, "effectDash") == self)
            k->view.erase("effectDash");
        self->remove();
    };
    sprite->transition(std::move(t));
}

// Puts the splashes in one group, so they can be placed and removed together. When following, the
// group lies at the back of the king's group and moves with it; otherwise it joins the world's
// background group and stays where the king bled. Scales and rotation not given are drawn per
// splash.
void showEffectBlood(BossActor& king, const BloodParams& params) {
    const battle::SpriteData* data = king.spriteRecord("bloodEffect");
    if (!king.alive() || !data || !king.group) return;
    const bool following = params.fallowTarget.value_or(true);
    platform::Group* parent = king.group.get();
    if (!following) {
        auto* world = dynamic_cast<battle::World*>(king.world().get());
        if (!world || !world->backgroundGroup()) return;
        parent = world->backgroundGroup();
    }
    auto burst = foundation::newManagedGroup(parent);
    if (following) burst->toBack();
    // A given countMax is the exact number of splashes, not a limit; zero or less makes none.
    const int count =
        params.countMax ? *params.countMax : static_cast<int>(battle::randomInt(1, 5));
    std::vector<std::shared_ptr<ActionSprite>> sprites;
    for (int i = 0; i < count; ++i) {
        auto sprite = makeEffect(*data, burst.get(), {});
        auto& g = *sprite->group();
        g.xScale *= params.xScale ? *params.xScale : tenths(5, 20);
        g.yScale *= params.yScale ? *params.yScale : tenths(5, 15);
        if (following) {
            g.x = params.x.value_or(0);
            g.y = params.y.value_or(0);
        } else {
            g.x = params.x.value_or(king.group->x);
            g.y = params.y.value_or(king.group->y);
        }
        g.rotation =
            params.rotation ? *params.rotation : static_cast<double>(battle::randomInt(-30, 30));
        sprite->play(firstMotion(*data));
        king.view.set(sprite.get(), battle::makeView(sprite));
        sprites.push_back(sprite);
    }
    // The body's offset is added on the group, on top of the splash positions. Without following,
    // a king at x 200 with its body at 5 shows a splash at 205 by default.
    if (king.body()) {
        burst->x = king.body()->group()->x;
        burst->y = king.body()->group()->y;
    }
    king.view.set(burst.get(), battle::makeView(burst));
    // Zero is accepted and still goes through the timer. If the king is gone by then, the view
    // entries are skipped but surviving sprites are still removed.
    if (params.removeTime && *params.removeTime >= 0) {
        std::weak_ptr<battle::Actor> weakKing = king.shared();
        std::weak_ptr<foundation::ManagedGroup> weakBurst = burst;
        std::vector<std::weak_ptr<ActionSprite>> weakSprites(sprites.begin(), sprites.end());
        king.timer(*params.removeTime,
                   [weakKing, weakBurst, weakSprites](const platform::TimerEvent&) {
                       auto k = weakKing.lock();
                       for (const auto& w : weakSprites) {
                           auto s = w.lock();
                           if (!s) continue;
                           if (k) k->view.erase(static_cast<const void*>(s.get()));
                           s->remove();
                       }
                       if (auto b = weakBurst.lock()) {
                           if (k) k->view.erase(static_cast<const void*>(b.get()));
                           b->remove();
                       }
                   });
    }
}

// Once created, the aura is driven by its own sprite events: began and loop restore full alpha and
// check for the king's death, while other events on even frames draw a new alpha and new tints,
// which makes the flicker.
void doEffectGold(battle::Actor& king, const BossEffectVersion& version, const EffectPlace& place) {
    const battle::SpriteData* data = king.classData().sprite("effectGoldSpriteData");
    if (!king.alive() || !data || !king.group) return;
    if (auto running = liveView(king, "effectGold")) {
        // A second call keeps the aura that runs, or (where the version says so) replays it.
        if (version.goldReplays) {
            running->group()->toBack();
            running->play(firstMotion(*data));
        }
        return;
    }
    // Turns false when the fade starts, so later events can neither reset the alpha nor start a
    // second fade.
    auto playing = std::make_shared<bool>(true);
    auto holder = std::make_shared<std::weak_ptr<ActionSprite>>();
    std::weak_ptr<battle::Actor> weakKing = king.shared();
    const BossEffectVersion* v = &version;  // rows live for the program
    auto sprite = makeEffect(
        *data, king.group.get(),
        foundation::Delegate([weakKing, holder, playing, v](foundation::NotifyEvent& e) -> foundation::Reply {
            auto self = holder->lock();
            auto k = weakKing.lock();
            if (!self || !self->alive() || !k || !k->alive() || !*playing) return nullptr;
            if (e.phase == "began" || e.phase == "loop") {
                self->setAlpha(1);
                // alive() concerns the object, isAlive() the king's life. A dead king can still be
                // on show while its death plays, and that is when the aura fades.
                if (!k->isAlive()) {
                    *playing = false;
                    platform::TransitionParams fade;
                    fade.xScale = 1.2;
                    fade.yScale = 1.2;
                    fade.alpha = 0;
                    fade.time = 1000;
                    std::weak_ptr<ActionSprite> weak = self;
                    fade.onComplete = [weak, weakKing] {
                        auto s = weak.lock();
                        if (!s) return;
                        if (auto kk = weakKing.lock();
                            kk && kk->alive() && liveView(*kk, "effectGold") == s)
                            kk->view.erase("effectGold");
                        s->remove();
                    };
                    self->transition(std::move(fade));
                }
            } else if (self->frame() % 2 == 0) {
                self->setAlpha(tenths(1, v->goldAlphaMax));
                // Read again at each flicker, so a change of feature shows at the next one. For a
                // row with goldFollowsFeature, a missing model or feature counts as not gold.
                const bool gold = !v->goldFollowsFeature ||
                                  (k->model && k->model->state.feature == std::optional<std::string>("gold"));
                auto draw = [gold] {
                    if (gold)
                        return platform::Color{255, static_cast<std::uint8_t>(battle::randomInt(200, 250)),
                                               static_cast<std::uint8_t>(battle::randomInt(100, 150)), 255};
                    return platform::Color{100, static_cast<std::uint8_t>(battle::randomInt(150, 200)),
                                           static_cast<std::uint8_t>(battle::randomInt(0, 50)), 255};
                };
                const platform::Color tint = draw();
                auto body = liveView(*k, "body");
                // Separate tints take two draws, so aura and body can differ. Otherwise one draw
                // colours the body and, with goldTintsAura, the aura too.
                if (v->goldSeparateTints) {
                    if (self->sprite()) self->sprite()->tint = tint;
                    const platform::Color bodyTint = draw();
                    if (body && body->sprite()) body->sprite()->tint = bodyTint;
                } else {
                    if (body && body->sprite()) body->sprite()->tint = tint;
                    if (v->goldTintsAura && self->sprite()) self->sprite()->tint = tint;
                }
            }
            return nullptr;
        }));
    *holder = sprite;
    auto& g = *sprite->group();
    auto body = liveView(king, "body");
    const double bodyX = body ? body->group()->x : 0;
    const double bodyY = body ? body->group()->y : 0;
    // Assigned, not multiplied: 1.2 + 0.4 gives 1.6 and 1.2 + 0.3 gives 1.5, whatever scales place
    // holds. A body at (0, 0) puts the aura at (60, -35) by default.
    if (version.goldOverBodyScale) {
        // Over the Gold Gas King's body scale of 1.2, whatever the record says.
        g.xScale = 1.2 + version.goldXScaleAdd;
        g.yScale = 1.2 + version.goldYScaleAdd;
        g.x = place.x.value_or(bodyX + version.goldX);
        g.y = place.y.value_or(bodyY + version.goldY);
    } else {
        g.xScale *= place.xScale.value_or(1);
        g.yScale *= place.yScale.value_or(1);
        g.x = place.x.value_or(bodyX);
        g.y = place.y.value_or(bodyY);
    }
    g.toBack();
    king.view.set("effectGold", battle::makeView(sprite));
    sprite->play(firstMotion(*data));
}

}  // namespace enemies

namespace enemies {

battle::SpriteData oneMotionSprite(std::string file, battle::MotionRow row) {
    battle::SpriteData s;
    s.filename = std::move(file);
    s.motion = {std::move(row)};
    return s;
}

battle::World* battleWorld(const battle::Actor& actor) {
    return dynamic_cast<battle::World*>(actor.world().get());
}

// Collects the matching enemies first and reports them afterwards, because a collision may convert
// or remove an enemy and so disturb the walk over the world's list.
void smokeCollisions(battle::World& world, battle::Actor& smoke, const battle::Actor* smoker,
                     SmokeRule rule) {
    const platform::DisplayObject* base = smoke.base();
    if (!smoke.alive() || !base) return;
    const platform::Bounds box = base->contentBounds();
    if (box.empty()) return;
    // The box gives the size alone; the centre is the position of base. A box from 100 to 180 has
    // a half width of 40, so with base at 140 an enemy at 101 is in and one at 100 is out.
    const double halfW = (box.xMax - box.xMin) / 2, halfH = (box.yMax - box.yMin) / 2;
    const double cx = base->x, cy = base->y;
    std::vector<std::shared_ptr<battle::Actor>> found;
    world.actionEnemyAll([&](const std::shared_ptr<battle::Actor>& enemy) {
        if (enemy.get() == smoker || !enemy->alive() || !enemy->model || !enemy->group)
            return false;
        // The rules treat a missing number in opposite ways: without anti_change_mushroom an enemy
        // is left out, while without anti_gold_chance it counts as 0 and is let in.
        if (rule == SmokeRule::Mushroom) {
            const auto anti = enemy->model->inner.number("anti_change_mushroom");
            if (!anti || *anti != 0) return false;
        } else if (enemy->model->inner.numberOr("anti_gold_chance", 0) > 0) {
            return false;
        }
        const double x = enemy->group->x, y = enemy->group->y;
        if (x > cx - halfW && x < cx + halfW && y > cy - halfH && y < cy + halfH)
            found.push_back(enemy);
        return false;
    });
    // A report may remove the smoke or a later enemy. This reference and those in found keep the
    // objects in memory while the alive() checks decide whether to go on.
    auto hold = smoke.shared();
    for (const auto& enemy : found) {
        if (!smoke.alive()) return;
        if (!enemy->alive()) continue;
        auto event = battle::makeEvent("actor", "collision", enemy);
        smoke.notify(event);
    }
}

// An enemy lacking an effect or a base gets no spark but is still converted. The second alive()
// check covers an enemy lost while the spark was made.
void smokeConvert(battle::World& world, const std::shared_ptr<battle::Actor>& enemy, double time) {
    if (!enemy || !enemy->alive() || !enemy->model) return;
    if (enemy->state.effect && enemy->base()) world.effect(*enemy->state.effect, *enemy->base());
    if (!enemy->alive()) return;
    battle::BuffParams p;
    p.world = world.shared();
    p.actor = enemy;
    p.time = time;
    battle::newChangeMushroom(p);
}

}  // namespace enemies

namespace enemies {

// Makes one step and leaves it to the action at its end whether another follows. For a gap of 100
// by 50, n is floor(100 / 20) = 5 and the step 20 by 10. The count comes from dx alone: with dx
// below 20, n is 1 and the step covers the whole gap, however large dy is.
void hopStepToward(battle::Actor& actor, double tx, double ty, double near) {
    if (!actor.group) return;
    const double x0 = actor.group->x, y0 = actor.group->y;
    const double dx = std::abs(tx - x0), dy = std::abs(ty - y0);
    const double n = std::max(1.0, std::floor(dx / 20));
    platform::TransitionParams p;
    p.delta = true;
    p.x = (tx > x0 ? 1 : -1) * dx / n;
    p.y = (ty > y0 ? 1 : -1) * dy / n;
    p.time = 100;
    p.easing = platform::Easing::InExpo;
    std::weak_ptr<battle::Actor> weak = actor.shared();
    // The gaps are those measured before the step. With near at 30, a step from 35 away lands on
    // the target yet still answers "move".
    p.onComplete = [weak, dx, dy, near] {
        auto self = weak.lock();
        if (!self) return;
        self->action(battle::ActionEvent{dx < near && dy < near ? "idle" : "move"});
    };
    actor.transition(std::move(p));
}

}  // namespace enemies
