/*
 * Describes the elite as a changed copy of the base mushroom zombie and adds the smoke it can
 * blow. After standing, a random draw sends either the smoke or a move through action, which plays
 * the motion. The motion's frames come back to onBodyEvent, where frame 2 blows the smoke and the
 * exit returns to idle. The elite itself owns the smokes it has blown, so it drops finished ones
 * before adding another and removes the rest when it goes.
 */
#include "enemies/zombiemushroomelite.h"

#include <utility>

#include "battle/battleevent.h"
#include "battle/projectile.h"
#include "battle/services.h"
#include "enemies/zombiecommonfunction.h"

namespace enemies {

using battle::ActionEvent;
using battle::ActionResult;

const battle::ClassData& ZombieMushroomElite::classData() {
    static const battle::ClassData data = [] {
        battle::ClassData d;
        d.name = "zombiemushroomelite";
        d.base = &ZombieMushroom::classData();
        d.make = [] { return std::make_shared<ZombieMushroomElite>(); };
        d.code = "MST_MUSHROOM_S";
        // Stats, state and sprites start from the base class's values, so what is not overridden
        // below, such as attack stats, follows the base.
        battle::StatBlock model = *ZombieMushroom::classData().modelField();
        model.set("health", 160);
        d.model = model;
        battle::ActorState state = *ZombieMushroom::classData().stateField();
        state.feature = "elite";
        d.state = state;
        battle::SpriteData sprite = *ZombieMushroom::classData().spriteDataField();
        // The assignment replaces the base's motion list instead of adding to it, so a motion the
        // elite still needs has to be listed here.
        sprite.motion = {{"attack", "specialattack", 1, {}, "mushroom_attack.wav"},
                         {"idle", "specialstandby", 3},
                         {"move", "specialmove", 0},
                         {"hit", "specialhit", 1, {}, "mushroom_damaged.wav"},
                         {"bullet", "spore", 0},
                         {"effect", "damage", 0},
                         {"attackMushroomSmokeShot", "specialattack", 1}};
        d.spriteData = sprite;
        battle::SpriteData dying = *ZombieMushroom::classData().sprite("dumySpriteData");
        dying.motion = {{"death", "specialdie", 1, {}, "mushroom_dead.wav"}};
        d.sprites["dumySpriteData"] = dying;
        return d;
    }();
    return data;
}

ActionResult ZombieMushroomElite::action(const ActionEvent& event) {
    if (event.name != "attackMushroomSmokeShot") return ZombieMushroom::action(event);
    if (alive() && body_ && isAlive()) play(event.name);
    return std::nullopt;
}

void ZombieMushroomElite::onRemove() {
    // The exchange empties the member before the loop, so a removal that reaches back into this
    // object cannot disturb the list being walked.
    for (auto& smoke : std::exchange(smokes_, {}))
        if (smoke->alive()) smoke->remove();
    ZombieMushroom::onRemove();
}

void ZombieMushroomElite::afterStanding() {
    if (battle::randomInt(1, 10) <= 4)
        action(ActionEvent{"attackMushroomSmokeShot"});
    else
        action(ActionEvent{"move"});
}

bool ZombieMushroomElite::onBodyEvent(const std::string& motion, int frame,
                                      const std::string& phase) {
    // False marks the event as not handled here. The smoke motion answers true on every frame,
    // also on those that do nothing.
    if (motion != "attackMushroomSmokeShot") return false;
    if (phase == "exit")
        action(ActionEvent{"idle"});
    else if (frame == 2)
        blowSmoke();
    return true;
}

void ZombieMushroomElite::blowSmoke() {
    if (!group) return;
    const double x = group->x, y = group->y;
    battle::ProjectileParams p;
    // Both points lie on the elite's own row, 30 to either side: with x at 300 they are 330 and
    // 270.
    p.position = battle::ProjectilePosition{{x + 30, y}, {x - 30, y}};
    p.xScale = 0.8;
    p.yScale = 0.8;
    p.time = 1000;
    p.color = platform::Color{100, static_cast<std::uint8_t>(battle::randomInt(150, 200)),
                              static_cast<std::uint8_t>(battle::randomInt(0, 50)), 255};
    p.model = battle::StatBlock{{"attack", 0}};
    battle::ActorState state;
    state.type = "bullet";
    state.camp = "enemy";
    p.state = state;
    p.world = world();
    // The smoke drifts on by itself; what it finds matters only while the elite is there.
    std::weak_ptr<ZombieMushroomElite> self =
        std::static_pointer_cast<ZombieMushroomElite>(shared());
    // The elite owns the smoke, so the delegate holds only a weak pointer; a shared one could keep
    // the two alive through each other.
    p.delegate = foundation::Delegate([self](foundation::NotifyEvent& e) {
        auto me = self.lock();
        if (!me || !me->alive() || e.name != "actor") return;
        auto* world = battleWorld(*me);
        if (!world) return;
        if (e.phase == "hit") {
            // A hit counts only if its target is the smoke blown last, which is the one smoke_
            // points to.
            if (auto smoke = me->smoke_.lock(); smoke && smoke.get() == e.target.get())
                smokeCollisions(*world, *smoke, me.get());
        } else if (e.phase == "collision") {
            auto enemy = std::dynamic_pointer_cast<battle::Actor>(e.target);
            // The smoke can meet its own elite, which must not be converted.
            if (enemy && enemy != me) smokeConvert(*world, enemy);
        }
    });
    auto smoke = battle::BossProjectile::make<battle::BulletSmoke>(p);
    if (!smoke) return;
    std::erase_if(smokes_, [](const auto& s) { return !s->alive(); });
    smokes_.push_back(smoke);
    // Set before the launch, so that a hit reported while launching already matches.
    smoke_ = smoke;
    smoke->action(ActionEvent{"launch"});
}

}  // namespace enemies
