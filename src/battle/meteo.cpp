/*
 * Runs one meteor from cast to impact, with sprite events and transition ends as its clock.
 * `action` puts the "bottom" sprite on her and the marker on the field. `onSprite` then follows
 * the motion of "bottom": it plays the effects, and on exit calls `meteo`, which turns that same
 * sprite into the falling rock. When the fall ends, `impact` fires the shot whose callback removes
 * the actor. `falling_` splits the two halves: before it is set a cancel ends the cast, afterwards
 * a cancel is ignored. Steps that finish later hold the actor weakly and ask `alive()` before
 * acting.
 */
#include "battle/meteo.h"

#include <cmath>
#include <numbers>

#include "battle/battleevent.h"
#include "battle/player.h"
#include "battle/services.h"
#include "battle/world.h"

namespace battle {
namespace {

// The first field of a row is the name `play` is called with. "bottom" and "bullet" share this
// list, so one sheet serves the cast, the falling rock and the marker. "active" and "after" show
// the same frames and differ only in how `onSprite` treats them.
std::vector<MotionRow> meteorList() {
    MotionRow fall{"bullet", "bullet", 1};
    fall.sound = "varoz_skill_mage_start.wav";
    return {{"before", "ready", 1},        fall,
            {"target", "before", 1},       {"active", "active", 1},
            {"targeting", "targeting", 1}, {"after", "active", 1}};
}

double degrees(double radians) {
    return radians * 180 / std::numbers::pi;
}

}  // namespace

// Built on the first call and shared from then on. `make` gives a bare object; its sprites exist
// only after `onNew` has run.
const ClassData& MeteoActor::classData() {
    static const ClassData data = [] {
        ClassData d;
        d.name = "meteoactor";
        d.base = &ClassData::actor();
        d.make = [] { return std::make_shared<MeteoActor>(); };
        return d;
    }();
    return data;
}

std::shared_ptr<MeteoActor> MeteoActor::create(const ActorParams& params,
                                               std::shared_ptr<PlayerActor> heroine) {
    return createKind<MeteoActor>(classData(), params, std::move(heroine));
}

// Makes every long-lived sprite up front under the names that `action` and `onSprite` look up. The
// small rising sparks are the exception: they are made one by one during the cast.
void MeteoActor::onNew(const ActorParams& params) {
    SkillActor::onNew(params);
    // Only the shock ring starts in her group; the rest find their places at the cast.
    auto* detached = group.get();
    ActionSpriteParams marker;
    marker.filename = "effect_skill_meteo";
    marker.motion = meteorList();
    marker.parent = detached;
    addSprite("bullet", marker);
    ActionSpriteParams cast = marker;
    addSprite("bottom", cast);
    ActionSpriteParams targeting;
    targeting.filename = "effect_skill_meteo";
    targeting.motion = std::vector<MotionRow>{{"effect", "targeting", 0}};
    // `atFeet` repeats this 0.5 when it works out the circle's drawn height, so the two must
    // change together.
    targeting.xScale = targeting.yScale = 0.5;
    targeting.parent = detached;
    addSprite("targeting", targeting);
    ActionSpriteParams casting;
    casting.filename = "effect_skill_meteo";
    casting.motion = std::vector<MotionRow>{{"effect", "ready", 1}};
    casting.parent = detached;
    addSprite("effectFireMagicCasting", casting);
    ActionSpriteParams spin = casting;
    spin.motion = std::vector<MotionRow>{{"effect", "active", 0}};
    addSprite("effectFireMagicSpin", spin);
    ActionSpriteParams ring;
    ring.filename = "effect_meteo_wind";
    ring.motion = std::vector<MotionRow>{{"effect", "wind", 1}};
    ring.x = 10;
    ring.y = 15;
    ring.xScale = 0.5;
    ring.yScale = 0.8;
    ring.timeScale = 2;
    addSprite("effectHalfWave", ring);
}

ActionResult MeteoActor::action(const ActionEvent& event) {
    if (!alive()) return std::nullopt;
    // Keeps the object in memory to the end of the call, even if `remove` or an event sent by
    // `play` drops the last other owner.
    auto hold = shared();
    if (event.name == "before" || event.name == "active") {
        auto cast = sprite("bottom");
        auto* her = heroineGroup();
        // Without the cast sprite or her group nothing starts: no marker is placed and no motion
        // is played.
        if (!cast || !her) return std::nullopt;
        cast->play(event.name);
        her->insert(cast->group());
        cast->group()->x = 0;
        cast->group()->y = -80;
        if (auto marker = sprite("bullet")) {
            // The marker goes into the world's background and not into her group, so the touched
            // point does not move along with her.
            auto w = std::dynamic_pointer_cast<World>(world());
            if (w && w->backgroundGroup()) w->backgroundGroup()->insert(marker->group());
            // A missing or non-finite coordinate becomes 0. The marker stands 50 above the touch:
            // y 100 gives 50, and a missing y gives -50. `meteo` later reads its target back from
            // this position.
            double tx = event.x.value_or(0), ty = event.y.value_or(0);
            marker->group()->x = std::isfinite(tx) ? tx : 0;
            marker->group()->y = (std::isfinite(ty) ? ty : 0) - 50;
            marker->play("target");
        }
    } else if (event.name == "cancel") {
        // Once the rock is falling no cancel stops it, not even her death; the shot's callback
        // does the removing.
        if (falling_) return std::nullopt;
        if (event.state == std::optional<std::string>("death")) {
            remove();
            return std::nullopt;
        }
        auto spin = sprite("effectFireMagicSpin");
        auto cast = sprite("bottom");
        // A visible spin means there is a cast to fade out. The removal hangs on the end of the
        // spin's fade in "after", so without a visible spin the actor has to be removed here.
        if (spin && spin->group()->isVisible && cast)
            cast->play("after");
        else
            remove();
    }
    return std::nullopt;
}

// Puts the circle at the lower edge of her body and behind her. With a body 100 high and a circle
// 40 high before scaling, y is 50 - 10 - 10 = 30. Without a body the height counts as 0.
void MeteoActor::atFeet() {
    auto h = heroine();
    auto circle = sprite("targeting");
    if (!h || !circle || !heroineGroup()) return;
    heroineGroup()->insert(circle->group());
    const double bodyH = h->body ? h->body->group()->height() : 0;
    circle->group()->y = bodyH / 2 - circle->group()->height() * 0.5 / 2 - 10;
    circle->group()->toBack();
    circle->play("effect");
}

// Each helper sprite has a branch that only dresses it and returns. "bottom" alone moves the cast
// on, and its motions "target" and "bullet" match no branch, so the events of the falling rock
// change nothing here.
void MeteoActor::onSprite(const std::string& name, ActionSprite& s,
                          foundation::NotifyEvent& event) {
    const std::string& phase = event.phase;
    if (name == "bullet") {
        if (phase == "began" && s.motionName() == "target") s.group()->isVisible = true;
        return;
    }
    if (name == "targeting") {
        if (phase == "began") s.group()->isVisible = true;
        s.group()->alpha = tenths(1, 10);
        return;
    }
    if (name == "effectFireMagicCasting") {
        if (phase == "began") {
            s.group()->isVisible = true;
        } else if (phase == "exit") {
            // Held weakly because the transition may outlast the sprite. The scale is read before
            // the growth starts: from 1 the effect swells to 1.1 while fading, then waits hidden
            // at 0.5 with full alpha.
            std::weak_ptr<ActionSprite> weak = std::static_pointer_cast<ActionSprite>(s.self());
            const double sx = s.group()->xScale, sy = s.group()->yScale;
            platform::TransitionParams grow;
            grow.xScale = sx * 1.1;
            grow.yScale = sy * 1.1;
            grow.alpha = 0;
            grow.time = 250;
            grow.onComplete = [weak, sx, sy] {
                auto c = weak.lock();
                if (!c || !c->alive()) return;
                c->group()->isVisible = false;
                c->group()->alpha = 1;
                c->group()->xScale = sx / 2;
                c->group()->yScale = sy / 2;
            };
            s.transition(std::move(grow));
        }
        return;
    }
    if (name == "effectFireMagicSpin") {
        if (phase == "began") s.group()->isVisible = true;
        s.group()->alpha = tenths(5, 10);
        // Set on every event and not only on "began", so the spin jitters for as long as it plays.
        s.group()->rotation = static_cast<double>(randomInt(0, 360));
        if (s.sprite()) {
            s.sprite()->x = static_cast<double>(randomInt(-10, 10));
            s.sprite()->y = static_cast<double>(randomInt(-10, 10));
        }
        return;
    }
    if (name == "effectHalfWave") {
        if (phase == "began") {
            s.group()->isVisible = true;
            s.setTimeScale(static_cast<double>(randomInt(2, 5)));
            // Scatters the ring around the place `onNew` gave it: x falls between 0 and 20, y
            // between 5 and 25.
            s.group()->x = 10 + static_cast<double>(randomInt(-10, 10));
            s.group()->y = 15 + static_cast<double>(randomInt(-10, 10));
            s.group()->rotation = static_cast<double>(randomInt(-10, 10));
            s.group()->alpha = tenths(5, 10);
        } else if (phase == "exit") {
            s.group()->isVisible = false;
        }
        return;
    }
    if (name != "bottom") return;
    const std::string motion = s.motionName();
    auto ring = sprite("effectHalfWave");
    auto h = heroine();
    if (motion == "before") {
        // Stands outside the phase tests, so each event of the motion adds one more spark.
        showEffectSmallMagicSpin();
        if (phase == "began") {
            atFeet();
            const double bodyH = h && h->body ? h->body->group()->height() : 0;
            for (const char* n : {"effectFireMagicCasting", "effectFireMagicSpin"}) {
                auto fx = sprite(n);
                if (!fx || !heroineGroup()) continue;
                heroineGroup()->insert(fx->group());
                // Above her head: a body 100 high gives -80, the same height at which `action`
                // puts the cast.
                fx->group()->y = -bodyH / 2 - 30;
                fx->play("effect");
            }
            perform("ready");
            // `perform` reaches the heroine and may end this actor through her, so `alive()` is
            // asked again after it.
            if (ring && alive()) ring->play("effect");
        } else if (phase == "exit") {
            // Hidden before `perform`: a cancel that comes back from it finds no visible spin and
            // removes the actor at once instead of playing "after".
            if (auto spin = sprite("effectFireMagicSpin")) spin->group()->isVisible = false;
            perform("active");
            if (!alive()) return;
            if (ring) ring->play("effect");
            meteo();
        }
    } else if (motion == "active") {
        showEffectSmallMagicSpin();
        if (phase == "began") {
            perform("active");
            if (!alive()) return;
            // This entry skips "before", so the spin has to be put on her here. It sits at the
            // middle of her body's width, 10 below the body's own y.
            if (auto spin = sprite("effectFireMagicSpin"); spin && heroineGroup() && h && h->body) {
                heroineGroup()->insert(spin->group());
                auto* b = h->body->group().get();
                spin->group()->x = b->x + b->width() / 2;
                spin->group()->y = b->y + 10;
                spin->play("effect");
            }
            atFeet();
            if (ring) ring->play("effect");
        } else if (phase == "exit") {
            if (ring) ring->play("effect");
            meteo();
        }
    } else if (motion == "after") {
        if (phase == "began") {
            perform("after");
            if (!alive()) return;
            // Fades a sprite out, hides it and then calls `done`. A growth of 0 keeps the scale.
            // If the sprite is missing, `done` is not called either.
            auto fade = [](const std::shared_ptr<ActionSprite>& fx, double time, double grow,
                           std::function<void()> done) {
                if (!fx) return;
                platform::TransitionParams t;
                t.alpha = 0;
                t.time = time;
                if (grow > 0) {
                    t.xScale = fx->group()->xScale * grow;
                    t.yScale = fx->group()->yScale * grow;
                }
                std::weak_ptr<ActionSprite> weak = fx;
                t.onComplete = [weak, done] {
                    if (auto f = weak.lock(); f && f->alive()) f->group()->isVisible = false;
                    if (done) done();
                };
                fx->transition(std::move(t));
            };
            if (auto marker = sprite("bullet")) {
                platform::TransitionParams t;
                t.xScale = marker->group()->xScale * 1.1;
                t.yScale = marker->group()->yScale * 1.05;
                t.alpha = 0;
                t.time = 250;
                marker->transition(std::move(t));
            }
            if (auto circle = sprite("targeting")) {
                platform::TransitionParams t;
                t.alpha = 0;
                t.time = 250;
                circle->transition(std::move(t));
            }
            fade(sprite("effectFireMagicCasting"), 150, 0, {});
            std::weak_ptr<MeteoActor> weak = std::static_pointer_cast<MeteoActor>(shared());
            // The spin's fade ends the actor: after 250 ms she goes back to "idle" and the actor
            // is removed. The spin grows to one and a half times its scale meanwhile.
            fade(sprite("effectFireMagicSpin"), 250, 1.5, [weak] {
                auto self = weak.lock();
                if (!self || !self->alive()) return;
                self->perform("idle");
                self->remove();
            });
        } else if (phase == "exit" || phase == "loop") {
            perform("idle");
        }
    }
}

// Turns the cast sprite into the rock and sends it to the marker. Does nothing if either sprite is
// gone or the actor is dead.
void MeteoActor::meteo() {
    auto cast = sprite("bottom");
    auto marker = sprite("bullet");
    if (!alive() || !cast || !marker) return;
    // Set before `play`, so that a cancel set off by the motion's events is already refused.
    falling_ = true;
    cast->play("bullet");
    auto* g = cast->group().get();
    // Hidden while it jumps to the start at (-100, -300) and shrinks to a tenth; it is shown again
    // on the last line, once the transition is set up.
    g->isVisible = false;
    g->xScale = g->yScale = 0.1;
    g->x = -100;
    g->y = -300;
    const double tx = marker->group()->x, ty = marker->group()->y;
    // Straight down (tx = -100) is 90 degrees, never a division by zero.
    const double angle =
        tx + 100 == 0 ? (ty + 300 < 0 ? -90.0 : 90.0) : degrees(std::atan((ty + 300) / (tx + 100)));
    // A marker at (200, 0) gives atan(300 / 300), 45 degrees, so the rock starts turned by 36 and
    // goes on to 60 during the fall.
    g->rotation = 0.8 * angle;
    // Points lower on the field look nearer: the rock ends at half size for y 0 and at full size
    // for y 160.
    const double scale = 0.5 + 0.5 * ty / 160;
    platform::TransitionParams t;
    // The rock stops 50 left of the marker and 180 above it: (200, 0) ends at (150, -180).
    t.x = tx - 50;
    t.y = ty - 180;
    t.xScale = t.yScale = scale;
    t.rotation = 60;
    t.time = 500;
    std::weak_ptr<MeteoActor> weak = std::static_pointer_cast<MeteoActor>(shared());
    // The target is captured by value, so the hit lands where the marker stood when the fall
    // began.
    t.onComplete = [weak, tx, ty] {
        auto self = weak.lock();
        if (!self || !self->alive()) return;
        if (auto c = self->sprite("bottom")) c->group()->isVisible = false;
        self->impact(tx, ty);
    };
    cast->transition(std::move(t));
    g->isVisible = true;
}

// Fires a shot at the marked point that carries only a "hit" motion and a box of 150 by 100. Its
// callback ends this actor.
void MeteoActor::impact(double tx, double ty) {
    auto h = heroine();
    BulletViews views;
    BulletSprite hit;
    hit.filename = "effect_skill_meteo";
    MotionRow row{"hit", "hit", 1};
    row.sound = "varoz_skill_mage.wav";
    hit.motion = {row};
    hit.xSize = 150;
    hit.ySize = 100;
    views.meteo = hit;
    std::weak_ptr<MeteoActor> weak = std::static_pointer_cast<MeteoActor>(shared());
    auto world = this->world();
    // The world is captured on its own because the callback removes the actor first; the shake for
    // a "hit" is still sent after that, even if the actor no longer exists.
    auto shot =
        fire(tx, ty, views, "firedamage", std::nullopt, [weak, world](foundation::NotifyEvent& e) {
            if (auto self = weak.lock(); self && self->alive()) self->remove();
            if (e.phase == "hit" && world) {
                auto shake = makeEvent("animation", "shake", e.target);
                shake.data = 16;
                battleFields(shake).value = 16.0;
                world->notify(shake);
            }
        });
    // Mana is paid only when a shot was really made. The heroine was fetched before `fire`, so the
    // payment does not depend on this actor still being alive.
    if (shot && h) h->action(ActionEvent{"skillManaCost"});
}

// One short-lived spark that climbs from her feet to above her head and then removes itself.
void MeteoActor::showEffectSmallMagicSpin() {
    auto* parent = heroineGroup();
    if (!alive() || !parent) return;
    ActionSpriteParams p;
    p.filename = "effect_skill_meteo";
    p.motion = std::vector<MotionRow>{{"effect", "active", 0}};
    const double scale = tenths(1, 5);
    p.xScale = p.yScale = scale;
    p.parent = parent;
    // The delegate needs the sprite, which exists only after `newSprite` returns. The holder
    // starts empty, so earlier events do nothing, and it is weak, so the sprite's own delegate
    // does not keep it alive.
    auto holder = std::make_shared<std::weak_ptr<ActionSprite>>();
    p.delegate = foundation::Delegate([holder](foundation::NotifyEvent& e) {
        if (auto s = holder->lock(); s && e.name == "sprite" && s->group())
            s->group()->rotation = static_cast<double>(randomInt(0, 360));
    });
    auto s = newSprite(p);
    if (!s) return;
    *holder = s;
    const double w = parent->width(), h = parent->height();
    s->group()->x = static_cast<double>(randomInt(-w / 2, w / 2));
    // With a group 100 high the spark starts at y between 0 and 20 and rises to -65 at the middle.
    s->group()->y = static_cast<double>(randomInt(h / 2 - 50, h / 2 - 30));
    s->group()->alpha = tenths(5, 10);
    s->play("effect");
    platform::TransitionParams rise;
    rise.x = 0;
    rise.y = -h / 2 - 15;
    rise.alpha = 0;
    rise.time = static_cast<double>(randomInt(100, 300));
    std::weak_ptr<ActionSprite> weak = s;
    rise.onComplete = [weak] {
        // Without this the sparks would pile up in her group, as a new one comes with each cast
        // event.
        if (auto sp = weak.lock()) sp->remove();
    };
    s->transition(std::move(rise));
}

}  // namespace battle
