/*
 * Makes the elite out of the standard zombie by editing a copy of its class data and by taking
 * over the body's move motion; other events go to the base notify. At frame 2 a move becomes a
 * dash beyond the line and a normal step elsewhere, and its exit picks the next motion. A dash
 * slides the group and adds a trail sprite to it, tracked by a weak pointer and by a view entry
 * under the trail's address, which must be dropped along with the trail.
 */
#include "enemies/zombiestandardelite.h"

#include "battle/battleevent.h"
#include "platform/easing.h"

namespace enemies {

namespace {
// Beyond this x the elite dashes instead of walking.
constexpr double kDashLine = 300;
}  // namespace

const battle::ClassData& ZombieStandardElite::classData() {
    static const battle::ClassData data = [] {
        battle::ClassData d;
        d.name = "zombiestandardelite";
        d.base = &ZombieStandard::classData();
        d.make = [] { return std::make_shared<ZombieStandardElite>(); };
        d.code = "MST_ZOMBIE_S";
        // Copied from the standard record, so changes made there carry over; that record must have
        // both a state and a sprite.
        battle::ActorState state = *ZombieStandard::classData().stateField();
        state.feature = "elite";
        d.state = state;
        battle::SpriteData sprite = *ZombieStandard::classData().spriteDataField();
        sprite.filename = "entity_standard_sp";
        for (auto& row : sprite.motion)
            if (row.name == "hit") row.loop = 1;
        d.spriteData = sprite;
        battle::SpriteData trail;
        trail.filename = "effect_charge";
        trail.motion = {{"effect", "back", 0}};
        trail.xSize = 40;
        trail.ySize = 60;
        d.sprites["effectDashSpriteData"] = trail;
        return d;
    }();
    return data;
}

foundation::Reply ZombieStandardElite::notify(foundation::NotifyEvent& event) {
    if (!alive() || event.name != "sprite" || !fromBody(event) || !isAlive() ||
        body_->motionName() != "move")
        return ZombieStandard::notify(event);
    auto hold = shared();
    // The test is strict: at exactly 300, or without a group, the zombie walks. From 450 it dashes
    // to 350 and then 250 with no standby between, if each slide is over when its motion exits.
    const bool far = group && group->x > kDashLine;
    if (event.phase == "exit") {
        play(far ? "move" : "idle");
    } else if (body_->frame() == 2) {
        if (far)
            dash();
        else
            step();
    }
    return nullptr;
}

void ZombieStandardElite::dash() {
    if (auto old = effectDash_.lock()) {
        view.erase(static_cast<const void*>(old.get()));
        old->remove();
    }
    // A missing record or a failed sprite ends the dash before the slide, so the zombie stays
    // where it is.
    const battle::SpriteData* data = Actor::classData().sprite("effectDashSpriteData");
    if (!data) return;
    battle::ActionSpriteParams p;
    p.filename = data->filename;
    p.motion = data->motion;
    p.parent = group.get();
    // The trail flickers: half alpha on each advanced frame.
    auto holder = std::make_shared<std::weak_ptr<battle::ActionSprite>>();
    // The delegate is needed before the sprite exists, so it finds the sprite through a holder
    // filled afterwards; the weak pointer in it keeps the sprite from owning itself.
    p.delegate = foundation::Delegate([holder](foundation::NotifyEvent& e) -> foundation::Reply {
        if (auto trail = holder->lock()) trail->setAlpha(e.phase == "next" ? 0.5 : 1);
        return nullptr;
    });
    auto trail = newSprite(p);
    if (!trail) return;
    *holder = trail;
    trail->group()->xScale *= 0.3;
    trail->group()->yScale *= 0.8;
    effectDash_ = trail;
    view.set(static_cast<const void*>(trail.get()), battle::makeView(trail));
    trail->play("effect");

    // The trail is a child of the sliding group: while the group goes 100 left, the trail goes 30
    // right inside it and so falls behind.
    platform::TransitionParams grow;
    grow.delta = true;
    grow.x = 30;
    grow.xScale = 0.2;
    grow.time = 400;
    grow.easing = platform::Easing::InExpo;
    std::weak_ptr<ZombieStandardElite> self =
        std::static_pointer_cast<ZombieStandardElite>(shared());
    std::weak_ptr<battle::ActionSprite> weakTrail = trail;
    grow.onComplete = [self, weakTrail] {
        auto t = weakTrail.lock();
        if (!t) return;
        // A later dash's trail is not this one's to remove.
        if (auto me = self.lock()) {
            if (me->effectDash_.lock() != t) return;
            me->view.erase(static_cast<const void*>(t.get()));
            me->effectDash_.reset();
        }
        t->remove();
    };
    trail->transition(std::move(grow));

    platform::TransitionParams move;
    move.delta = true;
    move.x = -100;
    move.time = 400;
    move.easing = platform::Easing::InExpo;
    transition(std::move(move));
}

}  // namespace enemies
