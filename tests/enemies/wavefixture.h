#pragma once
// The boss fixture with every wave class registered with the battle core, so the
// transformations find "zombiemushroom", and a few helpers the wave kinds' tests share.
#include <memory>
#include <set>
#include <string>

#include "battle/buffcollection.h"
#include "enemies/actorclasses.h"
#include "enemies/bossfixture.h"

namespace enemies::testing {

class WaveFixture : public BossFixture {
  protected:
    WaveFixture() { registerActorClasses(); }

    // An enemy of the class at (x, y) with time scale 1, through the world.
    template <class T>
    std::shared_ptr<T> summonAt(const battle::ClassData& cls, double x, double y,
                                foundation::Delegate delegate = {}) {
        force(90, 120, 100);
        return std::dynamic_pointer_cast<T>(world->summonBasic(&cls, x, y, std::move(delegate)));
    }
    // The heroine's centre height, where a blow lands for sure.
    double heroineY() const {
        auto* base = world->player()->base();
        return base->y + base->game.yAdjust;
    }
    double heroineDamage() const { return world->player()->model->state.health_damage; }
    // Live one-shot effects of the world playing `sequence`.
    int sparks(const std::string& sequence) const {
        int n = 0;
        for (const auto& e : world->effectGroup())
            n += e->alive() && e->motion() && e->motion()->sequence == sequence;
        return n;
    }
    // Drops the world was asked for.
    int drops() const {
        int n = 0;
        for (const auto& h : scene.heard) n += h.phase == "indemnity" && h.fields.state == "drop";
        return n;
    }
    // Deaths the world counted for the wave (its checks without a status).
    int waveDeathChecks() const {
        int n = 0;
        for (const auto& h : scene.heard) n += h.phase == "check_wave" && !h.fields.status;
        return n;
    }
    int deaths(const battle::Actor& actor) const {
        for (const auto& [weak, entry] : world->record().actor)
            if (weak.lock().get() == &actor) {
                auto it = entry.phase.find("death");
                return it == entry.phase.end() ? 0 : static_cast<int>(it->second.size());
            }
        return 0;
    }
    // A hit of the attack and knockback with the hit motion's draw fixed.
    void hitWith(battle::Actor& a, double attack, int draw = 1, double knockback = 0) {
        force(1, 10, draw);
        a.action(hitOf(attack, knockback));
    }
};

}  // namespace enemies::testing
