/*
 * Plays the heroine's laser as a chain of sprite events. An action starts the "light" sprite on
 * "before" or "active"; onSprite moves it on from "before" to "active", where the mana action is
 * performed, the beam sprite switches to "laser" and a bullet is fired. "cancel" starts "after",
 * which fades the spin and removes the actor. The events of "light" thus drive the other sprites,
 * while the beam, the ring and the sparks mostly look after their own visibility and jitter.
 */
#include "battle/laser.h"

#include "battle/player.h"
#include "battle/services.h"

namespace battle {
namespace {

// Shared by the beam and the light, which are played by the first name in each row. action passes
// "before" and "active" straight through as such names, so they must stay in step.
std::vector<MotionRow> laserList() {
    return {{"before", "ready", 1},  {"laser", "laseractive", 1}, {"end", "laserend", 1},
            {"active", "active", 1}, {"ready", "laserready", 1},  {"after", "after", 1}};
}

// Offsets are drawn from a fixed base and not from the current place, so repeated calls do not
// make the sprite wander: base 100 stays within about 90 to 110.
void jitter(ActionSprite& s, double base_x, double base_y) {
    s.group()->x = base_x + static_cast<double>(randomInt(-10, 10));
    s.group()->y = base_y + static_cast<double>(randomInt(-10, 10));
}

}  // namespace

const ClassData& LaserActor::classData() {
    static const ClassData data = [] {
        ClassData d;
        d.name = "laseractor";
        d.base = &ClassData::actor();
        d.make = [] { return std::make_shared<LaserActor>(); };
        return d;
    }();
    return data;
}

std::shared_ptr<LaserActor> LaserActor::create(const ActorParams& params,
                                               std::shared_ptr<PlayerActor> heroine) {
    return createKind<LaserActor>(classData(), params, std::move(heroine));
}

void LaserActor::onNew(const ActorParams& params) {
    SkillActor::onNew(params);
    ActionSpriteParams ring;
    ring.filename = "effect_halfwave";
    ring.motion = std::vector<MotionRow>{{"effect", "halfwave", 1}};
    ring.x = -20;
    ring.y = 10;
    ring.timeScale = 2;
    addSprite("effectHalfWave", ring);
    ActionSpriteParams spark;
    spark.filename = "effect_skill_laser";
    spark.motion = std::vector<MotionRow>{{"effect", "after", 0}};
    spark.x = 100;
    spark.timeScale = 2;
    auto sparkSprite = addSprite("effectSpark", spark);
    ActionSpriteParams beam;
    beam.filename = "effect_skill_laser";
    beam.motion = laserList();
    beam.x = 250;
    beam.yAdjust = 20;
    addSprite("bullet", beam);
    // A copy of the beam's settings, yAdjust included; only x differs. The spin below copies the
    // spark in the same way and changes only the motion.
    ActionSpriteParams light = beam;
    light.x = 100;
    addSprite("light", light);
    ActionSpriteParams spin = spark;
    spin.motion = std::vector<MotionRow>{{"effect", "ready", 0}};
    auto spinSprite = addSprite("effectSpin", spin);
    if (sparkSprite) sparkSprite->group()->toBack();
    if (spinSprite) spinSprite->group()->toFront();
}

ActionResult LaserActor::action(const ActionEvent& event) {
    if (!alive()) return std::nullopt;
    // Keeps the actor alive to the end of the call, even if an event set off by play removes it.
    auto hold = shared();
    if (event.name == "before" || event.name == "active") {
        // A cancelled laser is on its way out: a later hold of the touch casts nothing.
        if (cancelled_) return std::nullopt;
        if (auto spin = sprite("effectSpin")) {
            spin->group()->isVisible = true;
            spin->play("effect");
        }
        if (event.name == "active") {
            if (auto spark = sprite("effectSpark")) {
                spark->group()->isVisible = true;
                spark->play("effect");
            }
        }
        if (auto light = sprite("light")) light->play(event.name);
    } else if (event.name == "cancel") {
        // A second cancel is ignored, so "after" and the removal it leads to are started from here
        // only once.
        if (cancelled_) return std::nullopt;
        cancelled_ = true;
        if (auto spark = sprite("effectSpark")) spark->group()->isVisible = false;
        if (auto light = sprite("light")) light->play("after");
        // currentPlay holds the motion of the latest "bullet" or "light" event, so the beam is
        // sent to "end" only if that was "laser".
        if (currentPlay == "laser")
            if (auto beam = sprite("bullet")) beam->play("end");
    }
    return std::nullopt;
}

void LaserActor::onSprite(const std::string& name, ActionSprite& s,
                          foundation::NotifyEvent& event) {
    const std::string& phase = event.phase;
    // A copy, so that the tests below still see the motion this event was for after play has
    // switched the sprite to another.
    const std::string motion = s.motionName();
    if (name == "bullet" || name == "light") currentPlay = motion;
    auto beam = sprite("bullet");
    auto light = sprite("light");
    if (name == "effectSpark" || name == "effectSpin") {
        if (phase != "began") return;
        jitter(s, 100, 0);
        if (name == "effectSpark") s.group()->rotation = static_cast<double>(randomInt(-5, 5));
        s.group()->alpha = tenths(5, 10);
        return;
    }
    if (name == "effectHalfWave") {
        if (phase == "began") {
            s.group()->isVisible = true;
            s.setTimeScale(static_cast<double>(randomInt(1, 3)));
            jitter(s, -20, 10);
            s.group()->rotation = static_cast<double>(randomInt(-10, 0));
            s.group()->alpha = tenths(5, 10);
        } else if (phase == "exit") {
            s.group()->isVisible = false;
        }
        return;
    }
    if (name == "bullet") {
        // The end of the beam hides the light as well; the beam's other motions need nothing here.
        if (motion == "end" && phase == "exit") {
            if (light) light->group()->isVisible = false;
            s.group()->isVisible = false;
        }
        return;
    }
    if (name != "light") return;
    if (motion == "before") {
        showEffectSmallLightning();
        if (phase == "began") {
            perform("ready");
            s.group()->isVisible = true;
            if (beam) {
                beam->play("ready");
                beam->group()->isVisible = true;
            }
        } else if (phase == "exit") {
            // Carries the chain on by itself: the light's "active" begins without another action
            // call.
            s.play("active");
        }
    } else if (motion == "active") {
        // Runs on every event of this motion and not just its start, which keeps the shaking and
        // flicker going while it plays.
        shake(5);
        showEffectSmallLightning();
        s.setAlpha(tenths(5, 10));
        if (beam) beam->setAlpha(tenths(2, 10));
        if (phase == "began") {
            if (auto ring = sprite("effectHalfWave")) ring->play("effect");
            // The cost is performed before "active" and before the shot. Either call may remove
            // this actor, hence the check before the beam is switched and the bullet fired.
            perform("skillManaCost");
            perform("active");
            if (!alive()) return;
            if (beam) beam->play("laser");
            laser();
        }
    } else if (motion == "after") {
        if (phase == "began") {
            showEffectSmallLightning();
            perform("after");
            s.setTimeScale(0.5);
            if (auto spin = sprite("effectSpin")) {
                // The fade's callback holds the actor weakly, so a pending fade does not keep it
                // alive. The actor goes when the fade ends after 500 ms, or at once if there is no
                // spin sprite to fade.
                std::weak_ptr<Actor> weak = shared();
                platform::TransitionParams fade;
                fade.alpha = 0.2;
                fade.time = 500;
                fade.onComplete = [weak] {
                    if (auto self = weak.lock()) self->remove();
                };
                spin->transition(std::move(fade));
            } else {
                remove();
            }
        } else if (phase == "exit") {
            perform("idle");
            s.group()->isVisible = false;
            if (beam) beam->group()->isVisible = false;
        }
    }
}

// Fires a bullet separate from the "bullet" sprite, which is only the view made in onNew. The
// height comes from the heroine's group at the moment of firing, and the sound is set on this row
// alone, so the rows of laserList carry none.
void LaserActor::laser() {
    auto h = heroine();
    if (!alive() || !h || !h->group) return;
    BulletViews views;
    BulletSprite beam;
    beam.filename = "effect_skill_laser";
    MotionRow row{"laser", "laseractive", 1};
    row.sound = "varoz_skill_gunner.wav";
    beam.motion = {row};
    beam.xSize = 480;
    beam.ySize = 92;
    views.laser = beam;
    fire(310, h->group->y, views, "lightningdamage", std::nullopt);
}

void LaserActor::showEffectSmallLightning() {
    auto* parent = heroineGroup();
    if (!alive() || !parent) return;
    ActionSpriteParams p;
    p.filename = "effect_damage_elemental";
    p.motion = std::vector<MotionRow>{{"effect", "lightningfront", 1}};
    p.timeScale = tenths(10, 20);
    const double scale = tenths(5, 20);
    p.xScale = p.yScale = scale;
    p.parent = parent;
    // The delegate is needed before the sprite exists, so it gets a shared slot that is filled
    // afterwards. The slot is weak because the sprite would otherwise be kept alive by its own
    // delegate; events that arrive while it is empty are ignored, so play has to come after the
    // slot is filled.
    auto holder = std::make_shared<std::weak_ptr<ActionSprite>>();
    p.delegate = foundation::Delegate([holder](foundation::NotifyEvent& e) {
        auto s = holder->lock();
        if (!s || e.name != "sprite") return;
        s->setAlpha(tenths(1, 5));
        if (e.phase == "exit") s->remove();
    });
    auto s = newSprite(p);
    if (!s) return;
    *holder = s;
    // One draw ties height to tilt: r = 40 puts the flash about 20 lower at rotation -40, and r =
    // -50 puts it about 25 higher at rotation 50.
    const double r = static_cast<double>(randomInt(-50, 40));
    s->group()->x = 20 + static_cast<double>(randomInt(-10, 10));
    s->group()->y = static_cast<double>(randomInt(-10, 10)) + r / 2;
    s->group()->rotation = -r;
    s->play("effect");
}

}  // namespace battle
