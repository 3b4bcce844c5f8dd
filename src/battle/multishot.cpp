/*
 * Turns action events into a bow animation, and lets that animation decide when the skill pays and
 * shoots. An action named "before" or "active" plays the matching motion on the "light" sprite;
 * the end of "before" starts "active" by itself. The beginning of "active" starts the ring,
 * shakes, performs the mana cost and the "active" step, then fires the arrows. Those steps can end
 * the actor, so liveness is tested again between them.
 */
#include "battle/multishot.h"

#include <cmath>
#include <numbers>

#include "battle/collision.h"
#include "battle/player.h"
#include "battle/services.h"

namespace battle {

const ClassData& MultishotActor::classData() {
    static const ClassData data = [] {
        ClassData d;
        d.name = "MultishotActor";
        d.base = &ClassData::actor();
        d.make = [] { return std::make_shared<MultishotActor>(); };
        return d;
    }();
    return data;
}

std::shared_ptr<MultishotActor> MultishotActor::create(const ActorParams& params,
                                                       std::shared_ptr<PlayerActor> heroine) {
    return createKind<MultishotActor>(classData(), params, std::move(heroine));
}

void MultishotActor::onNew(const ActorParams& params) {
    SkillActor::onNew(params);
    ActionSpriteParams bow;
    bow.filename = "effect_skill_multishot";
    MotionRow active{"active", "active", 1};
    active.sound = "varoz_skill_archer.wav";
    bow.motion = std::vector<MotionRow>{{"before", "ready", 1}, {"bullet", "arrow", 1}, active};
    bow.x = 80;
    bow.y = -10;
    bow.yAdjust = 20;
    addSprite("light", bow);
    ActionSpriteParams ring;
    ring.filename = "effect_halfwave";
    ring.motion = std::vector<MotionRow>{{"effect", "halfwave", 1}};
    ring.x = -20;
    ring.y = 10;
    ring.timeScale = 2;
    addSprite("effectHalfWave", ring);
}

ActionResult MultishotActor::action(const ActionEvent& event) {
    if (!alive()) return std::nullopt;
    // Holds a reference until the method returns, so that `remove()` or a callback from `play`
    // cannot free the actor in mid-call.
    auto hold = shared();
    if (event.name == "before" || event.name == "active") {
        auto bow = sprite("light");
        if (!bow) return std::nullopt;
        bow->play(event.name);
        if (auto* g = heroineGroup()) g->insert(bow->group());
    } else if (event.name == "cancel") {
        remove();
    }
    return std::nullopt;
}

void MultishotActor::onSprite(const std::string& name, ActionSprite& s,
                              foundation::NotifyEvent& event) {
    const std::string& phase = event.phase;
    if (name == "effectHalfWave") {
        if (phase == "began") {
            s.group()->isVisible = true;
            s.setTimeScale(static_cast<double>(randomInt(1, 3)));
            // Scatters the ring around the offsets given in `onNew`, x from -30 to -10 and y from
            // 0 to 20. The bases -20 and 10 are repeated here, so change both places together.
            s.group()->x = -20 + static_cast<double>(randomInt(-10, 10));
            s.group()->y = 10 + static_cast<double>(randomInt(-10, 10));
            s.group()->rotation = static_cast<double>(randomInt(-10, 0));
            s.group()->alpha = tenths(8, 10);
        } else if (phase == "exit") {
            s.group()->isVisible = false;
        }
        return;
    }
    if (name != "light") return;
    // Taken as a copy, because `play` below switches the sprite to another motion.
    const std::string motion = s.motionName();
    if (motion == "before") {
        if (phase == "began") {
            perform("ready");
            s.group()->isVisible = true;
        } else if (phase == "exit") {
            s.play("active");
        }
    } else if (motion == "active") {
        if (phase == "began") {
            if (auto ring = sprite("effectHalfWave")) ring->play("effect");
            shake(8);
            perform("skillManaCost");
            perform("active");
            // The performed steps may have removed this actor; then neither the sprite nor the
            // arrows may be touched.
            if (!alive()) return;
            s.group()->isVisible = true;
            bullet();
        } else if (phase == "exit") {
            s.group()->isVisible = false;
        }
    }
}

void MultishotActor::bullet() {
    auto h = heroine();
    if (!alive() || !h || !h->group) return;
    // Read once, so the whole fan spreads from one height: with y = 200 the arrows end at 100,
    // 150, 200, 250 and 300.
    const double y = h->group->y;
    for (double d : {-100.0, -50.0, 0.0, 50.0, 100.0}) {
        BulletViews views;
        BulletSprite arrow;
        arrow.filename = "effect_skill_multishot";
        arrow.motion = {{"bullet", "arrow", 1}};
        arrow.xSize = 40;
        arrow.ySize = 10;
        views.bullet = arrow;
        auto shot = fire(150, y, views, "nonedamage", 1);
        // An arrow that could not be made is skipped and the rest of the fan still flies.
        if (!shot || !shot->alive() || !shot->base()) continue;
        setLastX(*shot->base(), 0);
        shot->base()->toFront();
        // Tilts the picture to suit its offset: d = 100 gives atan(100 / 480), about 11.8 degrees,
        // and d = 0 stays level.
        if (auto s = shot->sprite("bullet"); s && s->sprite())
            s->sprite()->rotation = std::atan(d / 480) * 180 / std::numbers::pi;
        BulletActor::Flight f;
        f.x = 480;
        f.y = y + d;
        f.time = 400;
        shot->fly(f);
        if (!alive()) return;
    }
}

}  // namespace battle
