/*
 * Runs a ranged walker and its projectile as two chains driven by callbacks. The walker turns
 * sprite events into steps, each handed to its controller as "move", and gets its orders back
 * through action(); a finished attack or hit leads to standing, and standing leads back to
 * walking. The projectile goes through launch, fly, land and finish, each stage started by the end
 * of the previous transition. The two share the shooter's stat model, so a hit can be scored after
 * the shooter has died. Death first clears the model's isAlive flag, which shuts down stepping,
 * shooting and further actions.
 */
#include "enemies/zombiemushroom.h"

#include <algorithm>
#include <cmath>

#include "battle/battleevent.h"
#include "battle/collision.h"
#include "battle/services.h"
#include "enemies/zombiecommonfunction.h"
#include "enemies/zombiestandard.h"
#include "platform/easing.h"

namespace enemies {

using battle::ActionEvent;
using battle::ActionResult;
using battle::ActionSprite;
using battle::Actor;

namespace {
// Per zombie the range is drawn between 90 % and 110 % of the class's 360 px.
constexpr int kRangeLow = 324, kRangeHigh = 396;
}  // namespace

// ---- the spore ----

const battle::ClassData& MushroomSpore::classData() {
    static const battle::ClassData data = [] {
        battle::ClassData d;
        d.name = "mushroomspore";
        d.base = &battle::ClassData::actor();
        d.make = [] { return std::make_shared<MushroomSpore>(); };
        return d;
    }();
    return data;
}

// Builds the spore from the shooter's own sprite data, since the spore's class has none; a shooter
// therefore needs a "bullet" motion in its record. Without a record, group or model nothing is
// created, and the caller gets null.
std::shared_ptr<MushroomSpore> MushroomSpore::launch(Actor& shooter) {
    const auto& record = shooter.classData().spriteDataField();
    if (!record || !shooter.group || !shooter.model) return nullptr;
    battle::ActorParams params;
    battle::ActorState state;
    state.type = "bullet";
    state.camp = "enemy";
    params.state = state;
    params.world = shooter.world();
    params.x = shooter.group->x - 15;
    params.y = shooter.group->y - 5;
    auto spore =
        std::dynamic_pointer_cast<MushroomSpore>(Actor::create(classData(), params));
    if (!spore || !spore->group) return nullptr;
    spore->shooter_ = shooter.shared();
    spore->target_ = shooter.chase();
    spore->world_ = shooter.world();
    // Its own share of the shooter's stats: the hit still lands once the shooter is gone.
    spore->subject_ = shooter.model;
    // Taken at launch because land() draws it later, when the shooter may no longer exist.
    spore->spark_ = shooter.state.effect;
    auto& g = *spore->group;
    g.x = params.x;
    g.y = params.y;
    g.game.xSize = record->xSize;
    g.game.ySize = record->ySize;
    g.game.xAdjust = record->xAdjust;
    g.game.yAdjust = 0;

    battle::ActionSpriteParams p;
    p.filename = record->filename;
    p.prefix = record->prefix;
    p.motion = record->motion;
    p.timeScale = 4;
    p.parent = spore->group.get();
    spore->sprite_ = spore->newSprite(p);
    if (spore->sprite_) {
        spore->view.set("bullet", battle::makeView(spore->sprite_));
        spore->sprite_->play("bullet");
    }

    // The hop shifts the spore by d and the flight shifts it by -d, so it arrives at its launch
    // height. With d = 12 it goes 12 down, then 12 back up.
    const double d = static_cast<double>(battle::randomInt(-20, 20));
    // Starts at a fifth of its size; the relative hop adds 0.8 and brings it to full scale just as
    // the flight begins.
    g.xScale = 0.2;
    g.yScale = 0.2;
    platform::TransitionParams hop;
    hop.delta = true;
    hop.x = -20;
    hop.y = d;
    hop.xScale = 0.8;
    hop.yScale = 0.8;
    hop.time = 500;
    hop.easing = platform::Easing::InExpo;
    // The callback holds a weak pointer so that a pending transition does not keep the spore
    // alive. The alive() test covers a spore that was removed but is still held somewhere.
    std::weak_ptr<MushroomSpore> weak = spore;
    hop.onComplete = [weak, d] {
        if (auto s = weak.lock(); s && s->alive()) s->fly(d);
    };
    spore->transition(std::move(hop));
    // Announced last, so listeners receive a spore that already has its position, sprite and first
    // transition.
    if (auto world = spore->world_.lock()) {
        auto event = battle::makeEvent("actor", "new", spore);
        world->notify(event);
    }
    return spore;
}

foundation::Reply MushroomSpore::notify(foundation::NotifyEvent&) {
    return nullptr;
}

// Aims at the heroine's x at this moment and does not follow her afterwards. If she is gone the
// aim is x = 0, so the spore still crosses the field and ends normally.
void MushroomSpore::fly(double d) {
    if (!group) return;
    group->toFront();
    auto heroine = target_.lock();
    const double aimX = heroine && heroine->base() ? heroine->base()->x : 0;
    const double dx = aimX - group->x;
    platform::TransitionParams flight;
    flight.delta = true;
    flight.x = dx;
    flight.y = -d;
    flight.xScale = 0.2;
    flight.yScale = -0.2;
    // Three milliseconds per pixel, whatever the direction: a heroine 200 px away is reached in
    // 600 ms. The scale changes stretch the spore to 1.2 wide and 0.8 high on the way.
    flight.time = std::abs(dx) * 3;
    flight.easing = platform::Easing::InQuad;
    std::weak_ptr<MushroomSpore> weak = std::static_pointer_cast<MushroomSpore>(shared());
    flight.onComplete = [weak] {
        if (auto s = weak.lock(); s && s->alive()) s->land();
    };
    transition(std::move(flight));
}

void MushroomSpore::land() {
    // Keeps the spore alive through the hit, because the heroine's reaction can run code that
    // removes it; this is also why alive() and group are tested again before the last transition.
    auto hold = shared();
    auto heroine = target_.lock();
    if (heroine && heroine->alive() && heroine->base() && base()) {
        bool overlap = false;
        // Only the vertical axis is compared, as the flight has already brought the spore to the x
        // she had. A heroine who has since moved sideways is still hit if her height matches.
        battle::collisionCheck(
            *base(), {heroine->base()->shared_from_this()},
            [&](platform::DisplayObject&, const battle::CollisionTarget&) {
                overlap = true;
                return false;
            },
            "y");
        if (overlap) {
            if (spark_)
                if (auto* world = battleWorld(*this)) world->effect(*spark_, *heroine->base());
            ActionEvent hit{"hit"};
            hit.subject = subject_;
            // The shooter is named only while alive, whereas the subject is always sent, so the
            // receiver must accept a hit without a shooter.
            if (auto shooter = shooter_.lock(); shooter && shooter->alive()) hit.shooter = shooter;
            heroine->action(hit);
        }
    }
    if (!alive() || !group) return;
    // No delta here, so x = 0 is an absolute goal. One millisecond per pixel takes 240 ms from x =
    // 240, and the clamp keeps the time from going negative when the spore is already past the
    // edge.
    platform::TransitionParams out;
    out.x = 0;
    out.time = std::max(0.0, group->x);
    std::weak_ptr<MushroomSpore> weak = std::static_pointer_cast<MushroomSpore>(shared());
    out.onComplete = [weak] {
        if (auto s = weak.lock(); s && s->alive()) s->finish();
    };
    transition(std::move(out));
}

// The exit is reported before remove(), so listeners still see the spore intact; the local pointer
// keeps it valid until both calls are done.
void MushroomSpore::finish() {
    auto hold = shared();
    if (auto world = world_.lock()) {
        auto event = battle::makeEvent("actor", "exit", hold);
        world->notify(event);
    }
    remove();
}

// ---- the mushroom zombie ----

const battle::ClassData& ZombieMushroom::classData() {
    static const battle::ClassData data = [] {
        battle::ClassData d;
        d.name = "zombiemushroom";
        d.base = &battle::ClassData::actor();
        d.make = [] { return std::make_shared<ZombieMushroom>(); };
        d.code = "MST_MUSHROOM_N";
        d.model = battle::StatBlock{{"health", 80},       {"attack", 10},
                                    {"attack_range", 360}, {"move_speed", 400},
                                    {"move_delta", 10},    {"move_delta_gap", 2},
                                    {"anti_knockback_percent", 90}};
        battle::ActorState state;
        state.feature = "normal";
        battle::EffectData effect;
        effect.filename = "entity_mushroom";
        effect.motion = battle::MotionRow{"effect", "damage", 1};
        state.effect = effect;
        d.state = state;
        // One record serves both actors: the walker plays the body motions, and launch() reads
        // "bullet" from it for the spore.
        battle::SpriteData sprite;
        sprite.filename = "entity_mushroom";
        sprite.motion = {{"attack", "normalattack", 1, {}, "mushroom_attack.wav"},
                         {"idle", "normalstandby", 5},
                         {"move", "normalmove", 0},
                         {"hit", "normalhit", 1, {}, "mushroom_damaged.wav"},
                         {"bullet", "spore", 0},
                         {"effect", "damage", 0}};
        sprite.xSize = 40;
        sprite.ySize = 60;
        d.spriteData = sprite;
        battle::SpriteData dying;
        dying.filename = "entity_mushroom_die";
        dying.motion = {{"death", "normaldie", 1, {}, "mushroom_dead.wav"}};
        dying.xSize = 40;
        dying.ySize = 60;
        // action() looks this record up by the same key on death; without it the death is still
        // reported, but no falling body appears.
        d.sprites["dumySpriteData"] = dying;
        return d;
    }();
    return data;
}

// The base call comes first because the lines after it write to the model. The drawn range
// replaces the class's attack_range for this zombie alone, so a group does not halt at one
// distance.
void ZombieMushroom::onNew(const battle::ActorParams& params) {
    Actor::onNew(params);
    model->inner.set("attack_range", static_cast<double>(battle::randomInt(kRangeLow, kRangeHigh)));
    model->state.attack_type = "range";
    // The qualified call reaches the Actor member, which this class's static classData() hides.
    // The record is dereferenced unchecked, so a class built on this one must supply sprite data.
    const battle::SpriteData& data = *Actor::classData().spriteDataField();
    body_ = makeEnemySprite(*this, data, timeScale.value_or(1));
    if (body_) view.set("body", battle::makeView(body_));
    placeEnemy(*this, data);
    model->state.isAlive = true;
    play("move");
}

void ZombieMushroom::play(const std::string& motion) {
    if (body_) body_->play(motion);
}

// Moves nothing itself: it passes "move" to the controller, which decides what follows. The local
// pointer guards against being released during that call.
void ZombieMushroom::step() {
    if (!alive() || !controller || !isAlive()) return;
    auto hold = shared();
    controller->notify(*this, ActionEvent{"move"});
}

bool ZombieMushroom::fromBody(const foundation::NotifyEvent& event) const {
    return body_ && event.target.get() == static_cast<const foundation::EventTarget*>(body_.get());
}

// The spore is held weakly, so it lives and ends independently of the zombie. A failed launch
// leaves spore_ empty.
void ZombieMushroom::bullet() {
    if (!alive() || !isAlive()) return;
    spore_ = MushroomSpore::launch(*this);
}

ActionResult ZombieMushroom::action(const ActionEvent& event) {
    if (!alive() || !body_ || !isAlive()) return std::nullopt;
    auto hold = shared();
    if (event.name == "idle" || event.name == "move") {
        play(event.name);
    } else if (event.name == "attack") {
        // Playing the motion and reporting it fires nothing; a spore leaves only when bullet() is
        // called.
        play("attack");
        if (alive()) reportActor(*this, "attack");
    } else if (event.name == "hit") {
        // Only a roll above 7 shows the flinch, so most hits leave the current motion running. The
        // controller receives the hit either way.
        if (battle::randomInt(1, 10) > 7) play("hit");
        if (controller) return controller->notify(*this, event);
    } else if (event.name == "death") {
        // Cleared before anything else, so a second "death" or a late "hit" returns at the top of
        // action().
        model->state.isAlive = false;
        // body_ is emptied before the sprite is removed, so an event raised by the removal no
        // longer matches fromBody().
        auto old = std::move(body_);
        view.erase("body");
        old->remove();
        if (const battle::SpriteData* dying = Actor::classData().sprite("dumySpriteData")) {
            dumy_ = makeEnemySprite(*this, *dying, 1);
            if (dumy_) {
                // Hidden until its "death" motion reports "began"; notify() then shows it and
                // starts the fall.
                dumy_->group()->isVisible = false;
                view.set("dumy", battle::makeView(dumy_));
                dumy_->play("death");
            }
        }
        reportActor(*this, "death");
    }
    return std::nullopt;
}

void ZombieMushroom::afterStanding() {
    action(ActionEvent{"move"});
}

bool ZombieMushroom::onBodyEvent(const std::string&, int, const std::string&) {
    return false;
}

foundation::Reply ZombieMushroom::notify(foundation::NotifyEvent& event) {
    if (!alive() || event.name != "sprite") return nullptr;
    auto hold = shared();
    const std::string& phase = event.phase;
    // Tested ahead of the isAlive() check below, because by the time this sprite exists the zombie
    // already counts as dead.
    if (dumy_ && event.target.get() == static_cast<const foundation::EventTarget*>(dumy_.get())) {
        if (phase != "began" || dumy_->motionName() != "death") return nullptr;
        // The falling body: a hop up and to the right, then a drop.
        dumy_->group()->isVisible = true;
        platform::TransitionParams up;
        up.delta = true;
        up.x = 80;
        up.y = -10;
        up.time = 400;
        // The sprite's own transition stores this callback, so a strong pointer here could make
        // the sprite keep itself alive.
        std::weak_ptr<ActionSprite> weak = dumy_;
        up.onComplete = [weak] {
            auto d = weak.lock();
            if (!d || !d->alive()) return;
            // Added to the hop, the body ends 100 px right of and 10 px below its start after 500
            // ms.
            platform::TransitionParams drop;
            drop.delta = true;
            drop.x = 20;
            drop.y = 20;
            drop.time = 100;
            drop.easing = platform::Easing::InExpo;
            d->transition(std::move(drop));
        };
        dumy_->transition(std::move(up));
        return nullptr;
    }
    if (!fromBody(event) || !isAlive()) return nullptr;
    // Copied before the hook runs, so the branches below judge the motion the event came from even
    // if the hook switches or drops the body.
    const std::string motion = body_->motionName();
    const int frame = body_->frame();
    if (onBodyEvent(motion, frame, phase)) return nullptr;
    if (motion == "idle") {
        if (phase == "exit") afterStanding();
    } else if (motion == "move") {
        // Steps are tied to frame 2 of the walk, so walking pace follows the animation; the exit
        // phase is left out so that it does not trigger another step.
        if (frame == 2 && phase != "exit") step();
    } else if (phase == "exit") {
        // Attack and hit both end here in "idle", whose own exit calls afterStanding() and resumes
        // the walk.
        action(ActionEvent{"idle"});
    }
    return nullptr;
}

}  // namespace enemies
