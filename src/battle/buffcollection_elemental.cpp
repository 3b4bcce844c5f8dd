// The heroine's elementals on the enemies her bullets strike: ice slows, lightning stuns, fire
// burns once.
#include "battle/buffcollection.h"
#include "battle/buffer.h"
#include "battle/services.h"
#include "foundation/addedstring.h"
#include "foundation/defaultdata.h"

namespace battle {
namespace {

using buffdetail::number;
using nlohmann::json;

// Gives an empty object for an unknown word, so the numbers read from it are simply absent and the
// callers' defaults of 0 apply.
json elementalRecord(const std::string& word) {
    json table = foundation::defaultdata::getElemental();
    auto it = table.find(word);
    return it != table.end() && it->is_object() ? *it : json::object();
}

double own(const Actor& actor, const char* key) {
    return actor.model ? actor.model->inner.numberOr(key, 0) : 0;
}

double rnd(double low, double high) {
    return static_cast<double>(randomInt(low, high));
}

// Clamped before the cast, since converting a double outside the range of the target type is
// undefined.
std::uint8_t channel(double v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

// A running stun or burn: its sprite in the enemy's views, the timer that ends it and the
// burn it deals.
struct ElementalView : ViewHandle {
    std::shared_ptr<ActionSprite> sprite;
    foundation::ManagedTimerRef timer;
    double burn = 0;
    // The sprite is used without a test here: both functions that make this view give up earlier
    // when they get no sprite.
    void pause() override { sprite->pause(); }
    void resume() override { sprite->resume(); }
    void cancel() override { sprite->cancel(); }
    void remove() override {
        // Dropping the timer keeps an effect that was ended early from ending a second time, which
        // could cut short a newer effect on the same enemy.
        if (timer) timer->remove();
        sprite->remove();
    }
};

// Null when nothing stands under the key and also when the view there is of another kind.
std::shared_ptr<ElementalView> runningView(Actor& enemy, const std::string& key) {
    return std::dynamic_pointer_cast<ElementalView>(enemy.view.get(key));
}

// The shared frame look: every even frame moves and turns the sprite and tints the body.
struct Look {
    // In tenths: a value of 5 gives an alpha between 0.1 and 0.5.
    double alphaHigh;
    double rotationLow, rotationHigh;
    // Functions rather than values, because tint and speed may be drawn anew on each frame that is
    // shown.
    std::function<platform::Color()> tint;
    std::function<double()> bodyScale;
};

void lookFrame(ActionSprite& sprite, Actor& enemy, const Look& look) {
    if (auto* shown = sprite.sprite()) {
        shown->alpha = rnd(1, look.alphaHigh) / 10.0;
        shown->x = rnd(-40, 0);
        shown->y = rnd(-40, 20);
        shown->rotation = rnd(look.rotationLow, look.rotationHigh);
    }
    // The effect sprite has already been moved at this point; only the tint and speed need an
    // enemy with a living body sprite.
    if (!enemy.alive() || !buffdetail::bodyOf(enemy)) return;
    buffdetail::tintBody(enemy, look.tint());
    // An enemy that still passes alive() but no longer isAlive() runs at normal speed, so the
    // effect does not slow or hasten it.
    buffdetail::bodyOf(enemy)->setTimeScale(enemy.isAlive() ? look.bodyScale() : 1.0);
}

// Makes the sprite with a single motion on the given sequence and starts it at once. The delegate
// receives the sprite's events, which is how the callers get their per-frame look. Null when the
// actor gives no sprite.
std::shared_ptr<ActionSprite> elementalSprite(Actor& enemy, platform::Group* parent,
                                              const std::string& sequence, double x,
                                              foundation::Delegate delegate) {
    ActionSpriteParams s;
    s.filename = "effect_damage_elemental";
    s.motion = std::vector<MotionRow>{{"effect", sequence, 0}};
    s.x = x;
    s.parent = parent;
    s.delegate = std::move(delegate);
    auto sprite = enemy.newSprite(s);
    if (!sprite) return nullptr;
    if (sprite->sprite()) sprite->sprite()->blendMode = platform::BlendMode::Screen;
    sprite->play("effect");
    return sprite;
}

// Also true when the target is gone or has no model, since the check refuses in those cases.
bool immune(const BuffParams& params) {
    return !checkBuffException({params.actor, params.oneself, {"immunity"}});
}

// Ends a stun from two places: the stun's own timer, and a new lightning strike that finds one
// still running.
void endStun(const std::weak_ptr<Actor>& weakEnemy) {
    auto enemy = weakEnemy.lock();
    if (!enemy || !enemy->alive()) return;
    buffdetail::resetBody(*enemy);
    enemy->action(ActionEvent{"idle"});
    if (enemy->model) enemy->model->state.debufflightningElemental.reset();
    // The local pointer keeps the view alive after it leaves the enemy's views, so its sprite and
    // timer can still be removed.
    if (auto running = runningView(*enemy, "lightningElemental")) {
        enemy->view.erase("lightningElemental");
        running->remove();
    }
}

// The burn is dealt here, in one sum at the end of the effect and not while it is shown. It runs
// from the effect's timer or, earlier, from a new fire strike.
void endBurn(const std::weak_ptr<Actor>& weakEnemy) {
    auto enemy = weakEnemy.lock();
    if (!enemy || !enemy->alive() || !enemy->model) return;
    // Looked up before the damage is dealt, because the death action below may take the enemy and
    // its views away.
    auto running = runningView(*enemy, "fireElemental");
    const double burn = running ? running->burn : 0;
    // health_damage adds up the damage taken, and death comes when it reaches the health stat:
    // with 100 health and 90 taken, a burn of 12 gives 102 and kills.
    enemy->model->state.health_damage += burn;
    // A dead enemy still takes the burn; its kind ignores the second death.
    if (own(*enemy, "health") <= enemy->model->state.health_damage)
        enemy->action(ActionEvent{"death"});
    // The death action may have removed the enemy, and then nothing is left to reset.
    if (!enemy->alive()) return;
    buffdetail::resetBody(*enemy);
    if (enemy->model) enemy->model->state.debuffFireElemental.reset();
    if (running) {
        enemy->view.erase("fireElemental");
        running->remove();
    }
}

}  // namespace

// Unlike the other two elementals, ice hangs a modifier with changed movement stats on the enemy.
// The modifier owns the ice sprite, and its expire event, not a timer set here, restores the body.
bool newIceElemental(const BuffParams& params) {
    auto enemy = params.actor;
    if (!enemy || !enemy->alive() || !enemy->model) return false;
    const std::string word = buffdetail::keyWord(params, "ice");
    const json record = elementalRecord(word);
    const double time = params.time.value_or(number(record, "continuousTime").value_or(0));
    const double percent = number(record, "addPercent").value_or(0);
    StatBlock model = params.model;
    // The two stats move in opposite directions. At 30 percent a move_delta of 10 gets a change of
    // -3, while a move_speed of 1000 gets +300. Values given by the caller are left alone.
    if (!model.number("move_delta"))
        model.set("move_delta", -(own(*enemy, "move_delta") * percent / 100));
    if (!model.number("move_speed"))
        model.set("move_speed", own(*enemy, "move_speed") * percent / 100);
    // Tested before anything is created, so a refusal leaves the enemy untouched.
    if (immune(params)) return false;

    model.set("duration_time", time);
    std::weak_ptr<Actor> weakEnemy = enemy;
    const foundation::Delegate outer = params.delegate;
    const auto active = params.effectActiveSpriteData;
    BufferParams b;
    b.name = "iceElemental";
    b.model = model;
    // The closure copies what it names, so it must use weakEnemy: naming enemy inside would
    // capture a strong pointer and let the modifier keep its enemy alive.
    b.delegate = foundation::Delegate([=](foundation::NotifyEvent& e) {
        buffdetail::passOn(outer, e);
        // The sprite is made when the modifier announces itself, in the modifier's own group and
        // views, so it belongs to the modifier and not to the enemy.
        if (e.name == "actor" && e.phase == "new") {
            auto self = std::dynamic_pointer_cast<Buffer>(e.target);
            if (!self || !self->alive()) return;
            foundation::Delegate frames([weakEnemy](foundation::NotifyEvent& s) {
                auto sprite = std::dynamic_pointer_cast<ActionSprite>(s.target);
                auto a = weakEnemy.lock();
                if (!sprite || !sprite->alive() || !a || s.name != "sprite") return;
                if (sprite->frame() % 2 != 0) return;
                static const Look ice{5, -15, 15,
                                      [] {
                                          return platform::Color{channel(rnd(0, 50)), 125,
                                                                 channel(rnd(200, 255)), 255};
                                      },
                                      [] { return 0.8; }};
                lookFrame(*sprite, *a, ice);
            });
            std::shared_ptr<ActionSprite> sprite;
            // Sprite data from the caller replaces the built-in ice sprite; the frame look is the
            // same for both.
            if (active) {
                sprite = buffdetail::runningSprite(*self, *active, std::nullopt, self->group.get(),
                                                   frames);
            } else {
                sprite = elementalSprite(*self, self->group.get(), "iceback", 20, frames);
            }
            if (sprite) self->view.set("effect", makeView(sprite));
        } else if (e.name == "model" && e.phase == "expire") {
            // The body is the enemy's, not the modifier's, so its tint and speed have to be put
            // back separately.
            if (auto a = weakEnemy.lock(); a && a->alive()) buffdetail::resetBody(*a);
            auto model = std::dynamic_pointer_cast<StatModel>(e.target);
            // The model's delegate is its modifier.
            if (model) {
                if (auto self = std::dynamic_pointer_cast<Buffer>(model->delegate.object()))
                    self->remove();
            }
        }
    });
    auto modifier = Buffer::create(b);
    modifier->apply(enemy);
    return true;
}

// Refusal comes first, then a running stun is ended, and only then is the chance rolled. A second
// strike can therefore free a stunned enemy without stunning it again. True means that the enemy
// did not refuse, not that a stun began.
bool newLightningElemental(const BuffParams& params) {
    auto enemy = params.actor;
    if (!enemy || !enemy->alive() || !enemy->model) return false;
    const std::string word = buffdetail::keyWord(params, "lightning");
    const json record = elementalRecord(word);
    const double time = params.time.value_or(number(record, "continuousTime").value_or(0));
    if (immune(params)) return false;
    std::weak_ptr<Actor> weakEnemy = enemy;
    if (auto marker = enemy->model->state.debufflightningElemental; marker && *marker > 0)
        endStun(weakEnemy);
    // Ending the old stun sends the enemy an idle action, so its state is tested again before
    // going on.
    if (!enemy->alive() || !enemy->model) return true;
    // Rolls from 1 to 50 out of 100 give no stun, so half of the strikes pass without one.
    if (randomInt(1, 100) <= 50) return true;

    // Holds the time at which the stun ends; a value above 0 tells the next strike that one is
    // running.
    enemy->model->state.debufflightningElemental = static_cast<double>(now()) + time;
    foundation::Delegate frames([weakEnemy](foundation::NotifyEvent& s) {
        auto sprite = std::dynamic_pointer_cast<ActionSprite>(s.target);
        auto a = weakEnemy.lock();
        if (!sprite || !sprite->alive() || !a || !a->alive() || s.name != "sprite") return;
        if (sprite->frame() % 2 != 0) return;
        static const Look lightning{10, 0, 360,
                                    [] {
                                        return platform::Color{channel(rnd(0, 100)), 200, 255, 255};
                                    },
                                    [] { return rnd(10, 20) / 10.0; }};
        lookFrame(*sprite, *a, lightning);
        // Repeating idle on the even frames holds the enemy in place for as long as the sprite
        // runs.
        if (buffdetail::bodyOf(*a)) a->action(ActionEvent{"idle"});
    });
    auto sprite = elementalSprite(*enemy, enemy->group.get(), "lightningfront", 0, frames);
    if (!sprite) return true;
    auto running = std::make_shared<ElementalView>();
    running->sprite = sprite;
    // A view left under the key is removed with its timer, which would otherwise end the new stun
    // too soon.
    if (auto old = runningView(*enemy, "lightningElemental")) old->remove();
    enemy->view.set("lightningElemental", running);
    // Kept in the view so that an early end can cancel it.
    running->timer =
        sprite->timer(time, [weakEnemy](const platform::TimerEvent&) { endStun(weakEnemy); });
    return true;
}

// Fixes the burn at the moment of the strike, shows the flames and leaves the damage to endBurn.
// There is no chance roll: unless refused, a strike goes on to start a burn.
bool newFireElemental(const BuffParams& params) {
    auto enemy = params.actor;
    if (!enemy || !enemy->alive() || !enemy->model) return false;
    const std::string word = buffdetail::keyWord(params, "fire");
    const json record = elementalRecord(word);
    const double time = params.time.value_or(number(record, "continuousTime").value_or(0));
    double burn = 0;
    if (auto given = params.model.number("health_damage")) {
        burn = *given;
    } else {
        const json level = foundation::defaultdata::getWeaponLevel();
        // The base is the first entry of the damage row, whatever the weapon's present level. With
        // 40 there and 50 percent the burn is 20; a missing or empty row gives 0.
        double first = 0;
        if (auto it = level.find("damage"); it != level.end() && it->is_array() && !it->empty())
            first = foundation::readNumberValue((*it)[0]).value_or(0);
        burn = first * number(record, "addPercent").value_or(0) / 100;
    }
    if (immune(params)) return false;
    std::weak_ptr<Actor> weakEnemy = enemy;
    // A second strike does not stack or extend the burn: the old one is dealt at once, ahead of
    // its time, and a new one starts.
    if (auto marker = enemy->model->state.debuffFireElemental; marker && *marker > 0)
        endBurn(weakEnemy);
    // The old burn may just have killed and removed the enemy. The strike was not refused, so the
    // answer is still true.
    if (!enemy->alive() || !enemy->model) return true;

    enemy->model->state.debuffFireElemental = static_cast<double>(now()) + time;
    foundation::Delegate frames([weakEnemy](foundation::NotifyEvent& s) {
        auto sprite = std::dynamic_pointer_cast<ActionSprite>(s.target);
        auto a = weakEnemy.lock();
        if (!sprite || !sprite->alive() || !a || !a->alive() || s.name != "sprite") return;
        if (sprite->frame() % 2 != 0) return;
        static const Look fire{10, -30, 30,
                               [] {
                                   return platform::Color{channel(rnd(200, 255)),
                                                          channel(rnd(20, 100)),
                                                          channel(rnd(20, 100)), 255};
                               },
                               [] { return 2.0; }};
        lookFrame(*sprite, *a, fire);
    });
    auto sprite = elementalSprite(*enemy, enemy->group.get(), "fireback", 0, frames);
    if (!sprite) return true;
    auto running = std::make_shared<ElementalView>();
    // endBurn reads the amount from this view, so it has to be stored before the timer can run
    // out.
    running->burn = burn;
    running->sprite = sprite;
    enemy->view.set("fireElemental", running);
    running->timer =
        sprite->timer(time, [weakEnemy](const platform::TimerEvent&) { endBurn(weakEnemy); });
    return true;
}

}  // namespace battle
