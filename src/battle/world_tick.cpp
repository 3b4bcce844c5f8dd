// The 100 ms tick (battle clock, HUD refresh, collision pass, depth order), the resolution of
// projectile tests and enemy attack frames, and the one-shot effects.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "battle/battleevent.h"
#include "battle/collision.h"
#include "battle/services.h"
#include "battle/world.h"

namespace battle {
namespace {

// Gives null for an actor that is gone or has no base. The returned pointer shares ownership, so
// the display object stays valid during a pass even if its actor is removed.
std::shared_ptr<platform::DisplayObject> baseOf(const std::shared_ptr<Actor>& actor) {
    if (!actor || !actor->alive() || !actor->base()) return nullptr;
    return actor->base()->shared_from_this();
}

// Collision counts are kept under string keys, so the object's address is written out as a number.
std::string touchKey(const platform::DisplayObject* base) {
    return std::to_string(reinterpret_cast<std::uintptr_t>(base));
}

}  // namespace

void World::loadTimer() {
    pausedTime_ = 0;
    selfTime_ = 0;
    // The start lies wave_init_time ahead of now, when the first wave is due. It must be set
    // before updateUI, which derives the countdown from it.
    wave_.game_start_time = static_cast<double>(now()) + wave_.design.wave_init_time;
    updateUI();
    std::weak_ptr<World> weak = shared();
    // The delay is at least 1, even when the design gives 0.
    timer(std::max(1.0, wave_.design.wave_init_time), [weak] {
        if (auto self = weak.lock()) self->nextWave();
    });
    // The tick starts alongside the wait for the first wave, so the clock and the HUD already run
    // during that wait.
    timer(
        100,
        [weak] {
            if (auto self = weak.lock()) self->tick();
        },
        0);
}

void World::tick() {
    if (!alive()) return;
    // Keeps the World in memory until the tick returns, even if a step drops the last other
    // reference. alive() is tested again after the steps that can end the battle.
    auto hold = shared();
    // Battle time leaves out the pauses, and it is set before the other steps of the tick.
    selfTime_ = now() - pausedTime_;
    updateWaveTime();
    if (!alive()) return;
    updateUI();
    updateCollision();
    if (!alive()) return;
    // Comes last, so the order follows the positions and removals left by the collision pass.
    updateDisplayGroupSort();
}

void World::updateUI() {
    if (!ui_) return;
    // During boss time the wave number and the countdown are not refreshed and keep their last
    // values.
    if (!isBossTime_) {
        const WaveDesign& d = wave_.design;
        double W = d.game_boss_time_end - d.game_boss_time_start + 60;
        // Pauses push the end back by their length. With a start at 10000, an end time of 60000,
        // 5000 paused, an empty boss window (W = 60) and now at 30000, 45060 remains and 45 is
        // shown.
        endTime_ =
            static_cast<int>(std::floor((wave_.game_start_time + d.game_end_time.value_or(0) +
                                         pausedSum() + W - static_cast<double>(now())) /
                                        1000));
        ui_->wave(wave_.wave_count);
        ui_->time(*endTime_);
    }
    // Once the heroine has left the group her gauges are no longer updated.
    if (player_ && player_->model && playerGroup_.contains(*player_)) {
        // The stat block gives the maxima, while the model's state holds what has been lost:
        // health 200 with a damage of 50 shows 75.
        StatBlock values = player_->model->interaction("ui", nullptr);
        double health = values.numberOr("health", 0);
        double mana = values.numberOr("mana", 0);
        const ModelState& s = player_->model->state;
        // A maximum of 0 shows an empty gauge, never a division by zero.
        ui_->hp(health > 0 ? (health - s.health_damage) / health * 100 : 0);
        ui_->sp(mana > 0 ? (mana - s.mana_damage) / mana * 100 : 0);
    }
    ui_->gold(record_.gold.value_or(0));
    ui_->score(record_.score);
    // Shared by kills and hits. It reads the newest run and leaves it unchanged; only extendRun
    // starts a new one.
    auto runs = [&](const std::vector<std::vector<std::int64_t>>& list,
                    std::optional<double> tickMs, std::optional<std::int64_t>& lastId, bool combo) {
        if (list.empty() || list.back().empty()) return;
        std::int64_t t = list.back().back();
        // The same strict comparison as in extendRun, so the counter drops to 0 just when the next
        // event would open a new run.
        if (static_cast<double>(now() - t) > tickMs.value_or(0)) {
            combo ? ui_->combo(0) : ui_->hit(0);
        } else if (lastId != t) {
            auto n = static_cast<double>(list.back().size());
            // The HUD is told only when the newest stamp has changed. A combo shows one less than
            // its kills, as the first kill is no combo yet; hits show their full number.
            combo ? ui_->combo(n - 1) : ui_->hit(n);
            lastId = t;
        }
    };
    runs(record_.combo, wave_.design.game_combo_tick, lastComboId_, true);
    runs(record_.hit, wave_.design.game_hit_tick, lastHitId_, false);
}

void World::updateCollision() {
    // Walks a snapshot, because a collision can remove projectiles. That is also why membership is
    // tested again before each one.
    for (auto& projectile : playerBulletGroup_.snapshot()) {
        if (!alive()) return;
        // Such projectiles are left out of the tick; onActorHit can still run collision() for
        // them.
        if (projectile->state.manualCollision.value_or(false)) continue;
        if (!playerBulletGroup_.contains(*projectile)) continue;
        collision(projectile);
    }
}

// Tests one player projectile, first against enemy shots if it may clear them, then against
// enemies. Both passes collect what was touched before acting on it, so the groups do not change
// while the check runs.
void World::collision(const std::shared_ptr<Actor>& projectile) {
    auto base = baseOf(projectile);
    if (!base) return;
    auto hold = shared();
    // With this flag set the projectile wipes out the enemy shots it touches; otherwise they are
    // not tested.
    if (projectile->state.ignoreBullet.value_or(false)) {
        std::vector<CollisionTarget> bullets;
        for (auto& b : enemyBulletGroup_.snapshot())
            if (auto bb = baseOf(b)) bullets.push_back(bb);
        std::vector<CollisionTarget> touched;
        collisionCheck(
            *base, bullets,
            [&](platform::DisplayObject&, const CollisionTarget& other) {
                touched.push_back(other);
                return true;
            },
            "full");
        for (auto& other : touched) {
            // Looked up again, since an earlier effect in this loop may already have taken the
            // shot out of the group.
            auto enemyShot = enemyBulletGroup_.find(other.get());
            if (!enemyShot) continue;
            if (projectile->state.effect) effect(*projectile->state.effect, *other);
            actorGroup_.erase(*enemyShot);
            enemyShot->remove();
            enemyBulletGroup_.erase(other.get());
        }
        // The events raised by the effects can remove the projectile, which then must not go on to
        // hit enemies.
        if (!projectile->alive()) return;
    }
    std::vector<CollisionTarget> enemies;
    for (auto& e : enemyGroup_.snapshot())
        if (auto eb = baseOf(e)) enemies.push_back(eb);
    std::vector<CollisionTarget> touched;
    collisionCheck(
        *base, enemies,
        [&](platform::DisplayObject&, const CollisionTarget& other) {
            touched.push_back(other);
            return true;
        },
        "full");
    if (touched.empty()) return;
    // Enemies are handled from left to right, so the leftmost is reached first and fixes where the
    // splash ends.
    std::stable_sort(
        touched.begin(), touched.end(),
        [](const CollisionTarget& a, const CollisionTarget& b) { return a->x < b->x; });
    double width = base->game.xSize > 0 ? base->game.xSize : base->width() * std::abs(base->xScale);
    // The splash reaches one projectile width past the leftmost enemy: at x 300 with a width of
    // 80, enemies at 380 or beyond are outside it. The starting point is capped at 480.
    double splashLine = std::min(480.0, touched.front()->x) + width;
    bool spent = false;
    for (auto& other : touched) {
        if (!projectile->alive()) return;
        auto enemy = enemyGroup_.find(other.get());
        std::string key = touchKey(other.get());
        // Counted per enemy and kept on the projectile, so touches add up over ticks. With a count
        // of 3, the fourth touch of the same enemy no longer hurts it; without a count every touch
        // may.
        int touches = ++projectile->state.collision[key];
        bool hits = !(projectile->state.count && touches > *projectile->state.count);
        // Capacity looks at how many different objects have been touched, not at how often.
        if (projectile->state.capacity &&
            static_cast<int>(projectile->state.collision.size()) >= *projectile->state.capacity) {
            spent = true;
            if (!projectile->state.splash.value_or(false) || other->x >= splashLine) {
                projectile->remove();
                return;
            }
        }
        if (projectile->state.effect) effect(*projectile->state.effect, *other);
        // An earlier hit in this loop may have taken this enemy out of the group, so it is tested
        // again right before the blow.
        if (enemy && enemyGroup_.contains(*enemy) && hits) {
            ActionEvent hit{"hit"};
            hit.subject = projectile->model;
            hit.shooter = projectile;
            enemy->action(hit);
            if (!alive()) return;
            // Carries the name and phase that recordScore counts as a hit. The projectile gets an
            // event object of its own, and only if it survived the first.
            auto report = makeEvent("actor", "collision", enemy);
            notify(report);
            auto back = makeEvent("actor", "collision", enemy);
            if (projectile->alive()) projectile->notify(back);
        }
    }
    // A splash projectile that has used up its capacity goes on through the enemies within the
    // splash and is removed here.
    if (spent && projectile->alive()) projectile->remove();
}

// Resolves one test asked for by a bullet. A player's bullet takes the same path as in the tick;
// an enemy's is tested only against the candidates it names itself.
void World::onActorHit(const std::shared_ptr<Actor>& actor) {
    const std::string camp = actor->state.camp.value_or("");
    if (actor->state.type.value_or("") != "bullet") return;
    if (camp == "player") {
        collision(actor);
        return;
    }
    if (camp != "enemy") return;
    auto base = baseOf(actor);
    auto* candidates = dynamic_cast<CollisionCandidates*>(actor.get());
    if (!base || !candidates) return;
    // Two lists with matching indexes, so a touched display object can be traced back to its
    // actor.
    std::vector<CollisionTarget> targets;
    std::vector<std::shared_ptr<Actor>> members;
    for (auto& m : candidates->collisionSet())
        if (auto mb = baseOf(m)) {
            targets.push_back(mb);
            members.push_back(m);
        }
    std::vector<std::shared_ptr<Actor>> touched;
    collisionCheck(
        *base, targets,
        [&](platform::DisplayObject&, const CollisionTarget& other) {
            for (std::size_t i = 0; i < targets.size(); ++i)
                if (targets[i] == other) touched.push_back(members[i]);
            return true;
        },
        actor->state.collisionType.value_or("full"));
    for (auto& member : touched) {
        // An earlier collision event may have removed the bullet, and then the remaining members
        // are spared. The bullet receives the event; no hit is dealt here directly.
        if (!actor->alive()) return;
        auto e = makeEvent("actor", "collision", member);
        actor->notify(e);
    }
}

// A ranged enemy fires and is done. Any other strikes the actor it chases, if the two overlap at
// this moment.
void World::onActorAttack(const std::shared_ptr<Actor>& actor) {
    if (actor->state.camp.value_or("") != "enemy" || actor->state.type.value_or("") != "entity")
        return;
    if (actor->model && actor->model->state.attack_type == std::optional<std::string>("range")) {
        if (auto* ranged = dynamic_cast<RangedAttacker*>(actor.get())) ranged->bullet();
        return;
    }
    auto chased = actor->chase();
    auto base = baseOf(actor);
    auto chasedBase = baseOf(chased);
    // After the heroine has left there is nothing to test against.
    if (base && chasedBase) {
        bool overlap = false;
        // One overlap is enough, so the callback returns false to stop, unlike the checks above
        // that gather every touch.
        collisionCheck(
            *base, {chasedBase},
            [&](platform::DisplayObject&, const CollisionTarget&) {
                overlap = true;
                return false;
            },
            "y");
        if (overlap) {
            if (actor->state.effect) effect(*actor->state.effect, *chasedBase);
            ActionEvent hit{"hit"};
            hit.subject = actor->model;
            hit.shooter = actor;
            chased->action(hit);
            if (!alive()) return;
        }
    }
    // A bomber leaves the enemy group whether or not it struck, so player projectiles no longer
    // test against it.
    if (actor->model && actor->model->state.attack_type == std::optional<std::string>("bomb"))
        enemyGroup_.erase(*actor);
}

void World::updateDisplayGroupSort() {
    struct Entry {
        double bottom;
        std::shared_ptr<platform::DisplayObject> base;
    };
    std::vector<Entry> order;
    for (auto& actor : actorGroup_.snapshot()) {
        auto base = baseOf(actor);
        if (!base || base->isRemoved() || !base->parent()) continue;
        double h = base->height() * std::abs(base->yScale);
        // Sorted by the lower edge: y 200 with a scaled height of 60 gives 230 and is drawn in
        // front of one at 220. yAdjust shifts the edge used for sorting, not the picture.
        order.push_back({base->y + h / 2 + base->game.yAdjust, base});
    }
    // A stable sort keeps actors with equal edges in their group order, so they do not swap places
    // without cause.
    std::stable_sort(order.begin(), order.end(),
                     [](const Entry& a, const Entry& b) { return a.bottom < b.bottom; });
    std::vector<platform::DisplayObject*> turn;
    turn.reserve(order.size() + effectGroup_.size());
    for (auto& e : order) turn.push_back(e.base.get());
    // Effects are added after all the actors and so end up above them. The raw pointers stay valid
    // because order and effectGroup_ still hold their owners.
    for (auto& fx : effectGroup_)
        if (fx->alive() && fx->group()) turn.push_back(fx->group().get());
    platform::DisplayObject::toFrontInTurn(turn);
}

void World::effect(const EffectData& data, platform::DisplayObject& at, double scale) {
    if (!alive() || !group_ || !group_->isLive()) return;
    ActionSpriteParams p;
    p.filename = data.filename;
    p.motion = std::vector<MotionRow>{data.motion};
    p.x = at.x + at.game.xAdjust;
    p.y = at.y + at.game.yAdjust;
    p.timeScale = data.timeScale.value_or(1);
    p.xScale = p.yScale = scale;
    p.parent = group_.get();
    std::weak_ptr<World> weak = shared();
    // The delegate is needed before the sprite exists, so it gets an empty holder that is filled
    // after creation; events before that are ignored. The weak pointer inside keeps the sprite
    // from owning itself through its delegate.
    auto holder = std::make_shared<std::weak_ptr<ActionSprite>>();
    double rotation = data.rotation.value_or(0);
    p.delegate = foundation::Delegate([weak, holder, rotation](foundation::NotifyEvent& e) {
        auto sprite = holder->lock();
        if (!sprite || e.name != "sprite") return;
        if (e.phase == "began") {
            if (sprite->group()) sprite->group()->rotation = rotation;
        } else if (e.phase == "exit") {
            // The World hears of the exit while the sprite still exists. The sprite is removed
            // even when the World is already gone.
            if (auto self = weak.lock(); self && self->alive()) {
                auto gone = makeEvent("effect", "exit", sprite);
                self->notify(gone);
            }
            sprite->remove();
        }
    });
    auto sprite = ActionSprite::create(p);
    *holder = sprite;
    if (sprite->sprite()) sprite->sprite()->blendMode = platform::BlendMode::Add;
    // Announced before play(), so the World knows the sprite before its animation is started.
    auto made = makeEvent("effect", "new", sprite);
    notify(made);
    if (data.sound) sound(*data.sound);
    sprite->play(data.motion.name);
}

// Picks one of three sizes at random, so repeated effects do not all look alike.
void World::effect(const EffectData& data, platform::DisplayObject& at) {
    static const double scales[] = {0.9, 1.0, 1.1};
    effect(data, at, scales[randomInt(0, 2)]);
}

}  // namespace battle
