// The enemies on the stand-in sheets, for people to look at (build/screenshots/stage/):
// "enemies" shows the six kinds with variants and auras, an item aura, the ice, fire and
// lightning views and the transform clouds; "enemy_deaths" shows death pieces in flight, a
// coin and the floating points with "x3".
#include <gtest/gtest.h>

#include <filesystem>

#include "stage/elementalmanager.h"
#include "stage/impact.h"
#include "stage/screenstage.h"

namespace stage {
namespace {

// Sets out enemies on the stage, starts their effects, lets the window run briefly and saves a
// picture. The one check per test is that the file exists; the looks are judged by eye. The time
// given to advance matters, since it must fall while the short effects are still showing.
class EnemyScreens : public ::testing::Test, protected testing::ScreenStage {
  protected:
    std::vector<std::shared_ptr<Impact>> shots;

    EnemyScreens() : ScreenStage(11) {}
    // The derived destructor runs before the stage base goes, so live impacts are removed while it
    // still stands.
    ~EnemyScreens() override {
        for (auto& s : shots)
            if (s->live()) s->remove();
    }

    // The empty indemnity leaves these enemies without a drop; those that need one are written out
    // in full.
    static Value at(double x, double y, Value feature = {}) {
        return T{{"spawnPosition", T{{"xUnit", x}, {"yUnit", y}}}, {"feature", feature}, {"indemnity", T{}}};
    }
    void hit(const Value& e, Value type) {
        shots.push_back(Impact::create(T{{"impact", T{{"view", T{{"resource", "resource/sprite/effect_gold"},
                                                                   {"motion", T{{"normal", "gold"}}}}},
                                                       {"model", T{{"name", "shot"}, {"damage", 1}, {"type", type}}}}}}));
        elementalmanager::doDamage(T{{"oneself", e}, {"impact", shots.back()}});
    }
};

TEST_F(EnemyScreens, KindsVariantsAurasAndEffects) {
    const Value normal = factory->spawnStandard(at(8, 16, L{"normal"}));
    factory->spawnStandard(at(15, 16, L{"elite"}));
    factory->spawnStandard(at(22, 16, L{"gold"}));
    factory->spawnStandard(T{{"spawnPosition", T{{"xUnit", 29}, {"yUnit", 16}}},
                             {"feature", L{"normal"}},
                             {"indemnity", T{{"items", "barrier"}}}});
    factory->spawnTurtle(at(36, 16));
    factory->spawnMushroom(at(8, 8, L{"elite"}));
    factory->spawnRabbit(at(15, 8));
    factory->spawnSkull(T{{"spawnPosition", T{{"xUnit", 22}, {"yUnit", 8}}}, {"type", T{{"spawnEffect", false}}}});
    factory->spawnGhoul(T{{"spawnPosition", T{{"xUnit", 30}, {"yUnit", 9}}}, {"feature", L{"normal"}}});
    // The last five each take one effect, so that the views do not cover one another.
    const Value iced = factory->spawnStandard(at(8, 2, L{"normal"}));
    const Value burnt = factory->spawnStandard(at(15, 2, L{"normal"}));
    const Value stunned = factory->spawnStandard(at(22, 2, L{"normal"}));
    const Value toMushroom = factory->spawnStandard(at(29, 2, L{"normal"}));
    const Value toGold = factory->spawnStandard(at(36, 2, L{"normal"}));
    hit(iced, T{{"iceElemental", 100}});
    hit(burnt, T{{"fireElemental", 100}});
    hit(stunned, T{{"lightningElemental", 100}});
    hit(toMushroom, T{{"changeMushroom", 100}});
    hit(toGold, T{{"changeFeatureGold", 100}});
    // At 300 ms the stun and the burn, which end at about 500 ms, still show, and so do the slow
    // and both transforms, which run for seconds.
    window.advance(300);
    EXPECT_TRUE(std::filesystem::exists(window.screenshot("enemies")));
    (void)normal;
}

TEST_F(EnemyScreens, DeathPiecesCoinAndPoints) {
    const Value a = factory->spawnStandard(T{{"spawnPosition", T{{"xUnit", 12}, {"yUnit", 8}}},
                                             {"feature", L{"normal"}},
                                             {"indemnity", T{{"money", 100}}}});
    const Value b = factory->spawnTurtle(at(24, 8));
    // One blow far above their health kills both; it carries no false score flag, unlike the blow
    // in the enemy fixture.
    for (const Value& e : {a, b}) e.as<Entity>()->notify(T{{"name", "damage"}, {"value", 1e9}});
    // Less than the coin's 500 ms flight, so it is caught before it pays.
    window.advance(450);
    EXPECT_TRUE(std::filesystem::exists(window.screenshot("enemy_deaths")));
}

}  // namespace
}  // namespace stage
