#pragma once
// The wave fixture with helpers the gas kings, the turtle kings and their gold defenders share.
#include <memory>
#include <string>

#include "battle/battleevent.h"
#include "battle/bulletearthquake.h"
#include "battle/bulletsmoke.h"
#include "battle/bulletspore.h"
#include "enemies/wavefixture.h"
#include "enemies/zombieturtlegolddefender.h"

namespace enemies::testing {

class KingsTwoFixture : public WaveFixture {
  protected:
    static std::shared_ptr<battle::ActionSprite> bodyOf(const battle::Actor& a) {
        return battle::viewObject<battle::ActionSprite>(a.view.get("body"));
    }
    static std::shared_ptr<battle::ActionSprite> viewOf(const battle::Actor& a, const std::string& key) {
        return battle::viewObject<battle::ActionSprite>(a.view.get(key));
    }
    static std::string motion(const battle::Actor& a) { return bodyOf(a)->motionName(); }
    // The boss tells its relay `phase` as it would at a skill frame.
    static void say(battle::Actor& boss, const std::string& phase) {
        auto e = battle::makeEvent("actor", phase, boss.shared());
        boss.Actor::notify(e);
    }
    template <class T>
    std::vector<std::shared_ptr<T>> bullets() const {
        std::vector<std::shared_ptr<T>> out;
        for (auto& s : world->enemyBulletGroup().snapshot())
            if (auto b = std::dynamic_pointer_cast<T>(s)) out.push_back(b);
        return out;
    }
    std::vector<std::shared_ptr<ZombieTurtleGoldDefender>> defenders() const {
        std::vector<std::shared_ptr<ZombieTurtleGoldDefender>> out;
        for (auto& e : world->enemyGroup().snapshot())
            if (auto d = std::dynamic_pointer_cast<ZombieTurtleGoldDefender>(e)) out.push_back(d);
        return out;
    }
    // Kept where it stands: no step moves it.
    static void freeze(battle::Actor& a) {
        a.model->inner.set("move_delta", 0.0);
        a.model->inner.set("move_delta_gap", 0.0);
    }
    // Every timed deed of a king put off, so a test opens only the one it looks at.
    static void holdAll(battle::Actor& k, std::initializer_list<const char*> keys) {
        for (const char* key : keys) k.model->inner.set(std::string(key) + "_cooltime_end", 1e12);
    }
    double heroineX() const { return world->player()->base()->x; }
    double heroineBaseY() const { return world->player()->base()->y; }
};

}  // namespace enemies::testing
