/*
 * Makes three gust sprites at random places, one in each horizontal band, and hides them until the
 * "wind" action plays them. The sprites report back to notify: at "began" a gust appears, pushes
 * the enemies and slides right, and at "exit" the first gust removes the whole actor. A push may
 * end in the actor's own removal, so the code holds a reference and tests alive() again after it.
 */
#include "battle/wind.h"

#include "battle/services.h"
#include "battle/world.h"

namespace battle {
namespace {

// The index picks the row of heights in onNew, and the entry at 0 is the gust whose end removes
// the actor.
const char* const kGusts[] = {"wind_top", "wind_mid", "wind_bottom"};

}  // namespace

const ClassData& WindActor::classData() {
    static const ClassData data = [] {
        ClassData d;
        d.name = "windactor";
        d.base = &ClassData::actor();
        d.make = [] { return std::make_shared<WindActor>(); };
        return d;
    }();
    return data;
}

std::shared_ptr<WindActor> WindActor::create(const ActorParams& params) {
    return std::static_pointer_cast<WindActor>(Actor::create(classData(), params));
}

void WindActor::onNew(const ActorParams& params) {
    Actor::onNew(params);
    const double cx = 240, cy = 160;
    // With cy 160 the bands are 30 to 80, 80 to 240 and 240 to 450; x falls between 120 and 360.
    const double ys[3][2] = {{30, cy / 2}, {cy - cy / 2, cy + cy / 2}, {cy + cy / 2, 450}};
    MotionRow row{"wind", "knockback", 1};
    row.sound = "varoz_wind_skill.wav";
    for (int i = 0; i < 3; ++i) {
        ActionSpriteParams p;
        p.filename = "effect_skill_knockback";
        p.motion = std::vector<MotionRow>{row};
        p.delegate = foundation::Delegate(shared());
        p.x = static_cast<double>(randomInt(cx / 2, cx + cx / 2));
        p.y = static_cast<double>(randomInt(ys[i][0], ys[i][1]));
        auto s = newSprite(p);
        if (!s) continue;
        s->group()->isVisible = false;
        view.set(kGusts[i], makeView(s));
    }
}

ActionResult WindActor::action(const ActionEvent& event) {
    if (!alive() || event.name != "wind") return std::nullopt;
    auto hold = shared();
    for (const char* name : kGusts)
        if (auto s = viewObject<ActionSprite>(view.get(name))) s->play("wind");
    return std::nullopt;
}

foundation::Reply WindActor::notify(foundation::NotifyEvent& event) {
    if (!alive() || event.name != "sprite") return nullptr;
    auto s = std::dynamic_pointer_cast<ActionSprite>(event.target);
    if (!s) return nullptr;
    auto hold = shared();
    if (event.phase == "began") {
        s->group()->isVisible = true;
        knockback();
        if (!alive()) return nullptr;
        platform::TransitionParams slide;
        slide.x = 150;
        // Relative to where the gust stands: one at x 200 slides to 350.
        slide.delta = true;
        slide.alpha = static_cast<double>(randomInt(2, 8)) * 0.1;
        slide.time = 250;
        s->transition(std::move(slide));
    } else if (event.phase == "exit") {
        if (s == viewObject<ActionSprite>(view.get(kGusts[0]))) remove();
    }
    return nullptr;
}

void WindActor::knockback() {
    auto w = std::dynamic_pointer_cast<World>(world());
    if (!w) return;
    // A copy of the set, since a push may take enemies out of it.
    for (auto& enemy : w->enemyGroup().snapshot()) {
        // The push is the controller's work: an enemy's own `action` need not know it.
        if (!enemy->alive() || !enemy->controller) continue;
        // The controller reads the push from a subject's model, so a short-lived actor is made to
        // carry the value and removed right after.
        ActorParams p;
        p.model = StatBlock{{"knockback", 100}};
        auto pusher = Actor::create(ClassData::actor(), p);
        ActionEvent push{"knockback"};
        push.subject = pusher->model;
        auto controller = enemy->controller;
        controller->notify(*enemy, push);
        pusher->remove();
        if (!alive()) return;
    }
}

}  // namespace battle
