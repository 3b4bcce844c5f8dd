// The wave kinds drawn on real pixels for people to look at: spores and the elite's smoke,
// rabbits hopping and sprinting, turtles walking and shielded, skulls circling and dashing,
// and a field with every wave class.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "battle/spritecache.h"
#include "battle/world.h"
#include "enemies/actorclasses.h"
#include "enemies/zombiekingcollection.h"
#include "enemies/zombiemushroom.h"
#include "enemies/zombiemushroomelite.h"
#include "enemies/zombierabbit.h"
#include "enemies/zombierabbitelite.h"
#include "enemies/zombieskull.h"
#include "enemies/zombiestandard.h"
#include "enemies/zombiestandardelite.h"
#include "enemies/zombieturtle.h"
#include "enemies/zombieturtleelite.h"
#include "foundation/preference.h"
#include "foundation/random.h"
#include "kit/battlekit.h"
#include "platform/sdl/sdltestwindow.h"

namespace enemies {
namespace {

using battle::ActionEvent;
using battle::Actor;

// Holds a real window and a world drawn into it, with the enemies free to act unless a test holds
// them. Checks confirm that the wanted moment was reached before the picture is taken.
class WaveKindsScreen : public ::testing::Test {
  protected:
    WaveKindsScreen() : window({.width = 960, .height = 640, .suite = "enemies"}) {
        battle::SpriteCache::reset();
        // A fixed seed, set before the world is created, makes the random draws repeat so that
        // pictures from two runs can be compared.
        foundation::seedRandom(5);
        foundation::TempPreference.clearAll();
        registerActorClasses();
        battle::kit::ConfigOptions o;
        o.summon = {{}};
        auto config = battle::kit::battleConfig(o);
        // End times this large keep the wave and the game from closing while a test waits for its
        // moment.
        config.wave.wave_end_time = 600000;
        config.wave.game_end_time = 600000;
        config.player.view.body.filename = "entity_varoz_gunner";
        config.player.view.body.motion = {
            {"idle", "idle", 0}, {"attack", "attack", 1}, {"death", "die", 1}};
        config.delegate = scene.delegate();
        battle::WorldOptions options;
        options.makePlayer = battle::kit::StandInHeroine::make;
        options.bossDirector = std::make_shared<ZombieKingCollection>();
        world = battle::World::create(config, options);
        window.advance(100);
    }
    ~WaveKindsScreen() override {
        // The world is removed before the sprite cache is reset, so its views are gone first. The
        // null check covers a world that was never created.
        if (world) world->remove();
        battle::SpriteCache::reset();
    }
    template <class T = Actor>
    std::shared_ptr<T> summon(const battle::ClassData& cls, double x, double y) {
        // The cast gives null when the class does not build a T, so the type argument has to match
        // the class data.
        return std::dynamic_pointer_cast<T>(world->summonBasic(&cls, x, y));
    }
    // Advances until `done` holds; false after `ms`.
    bool until(const std::function<bool()>& done, double ms = 10000) {
        // Steps in frames of 1/60 second, so the default 10000 allows about 600 frames. The
        // condition is called again for the result and must therefore stand two calls in the same
        // frame.
        for (double t = 0; t < ms && !done(); t += 1000.0 / 60) window.advance(1000.0 / 60);
        return done();
    }
    void shoot(const std::string& name) {
        // Draws one more frame so the picture shows the current state. The check covers the file's
        // existence, not its content.
        window.frame();
        EXPECT_TRUE(std::filesystem::exists(window.screenshot(name)));
    }
    static void hold(Actor& a) {
        // With both move values at zero the enemy stays where it was summoned, which keeps it in
        // the composed picture.
        a.model->inner.set("move_delta", 0.0);
        a.model->inner.set("move_delta_gap", 0.0);
    }

    // The order of these members matters: they are destroyed in reverse, so the world goes before
    // the scene its delegate reports to and before the window.
    platform::sdl::SdlTestWindow window;
    battle::kit::RecordingScene scene;
    std::shared_ptr<battle::World> world;
};

TEST_F(WaveKindsScreen, Mushrooms) {
    auto shooter = summon<ZombieMushroom>(ZombieMushroom::classData(), 300, 110);
    auto elite = summon<ZombieMushroomElite>(ZombieMushroomElite::classData(), 380, 230);
    // The two standard zombies stand within a few points of each other, close to the elite at 380,
    // to be caught in its smoke. They are held so they cannot walk out of it.
    auto a = summon(ZombieStandard::classData(), 406, 228);
    auto b = summon(ZombieStandardElite::classData(), 414, 232);
    for (auto* z : {a.get(), b.get()}) hold(*z);
    // Shot and smoke are triggered directly instead of waiting for the enemies to decide on them.
    shooter->bullet();
    elite->action(ActionEvent{"attackMushroomSmokeShot"});
    ASSERT_TRUE(until([&] { return elite->smoke() != nullptr; }, 1000));
    window.advance(650);
    EXPECT_TRUE(shooter->spore());
    // One transformed zombie is enough; which of the two it is does not matter.
    EXPECT_TRUE(a->view.get("effectChangeMushroom") || b->view.get("effectChangeMushroom"));
    shoot("mushrooms");
}

TEST_F(WaveKindsScreen, Rabbits) {
    auto sprinter = summon<ZombieRabbitElite>(ZombieRabbitElite::classData(), 480, 220);
    // The sprinter gets under way before the hopper is summoned, so both can be in motion in one
    // picture.
    ASSERT_TRUE(until([&] { return sprinter->body()->motionName() == "move"; }));
    window.advance(200);
    auto hopper = summon<ZombieRabbit>(ZombieRabbit::classData(), 420, 120);
    double x = hopper->group->x;
    // Being in the move motion is not enough, as the rabbit may not have left the ground position
    // yet; its x must also have dropped. The sprinter is checked again afterwards because this
    // wait may outlast its run.
    ASSERT_TRUE(until([&] { return hopper->body()->motionName() == "move" && hopper->group->x < x; }));
    window.advance(100);
    EXPECT_EQ(sprinter->body()->motionName(), "move");
    shoot("rabbits");
}

TEST_F(WaveKindsScreen, Turtles) {
    auto walker = summon<ZombieTurtle>(ZombieTurtle::classData(), 440, 120);
    auto shield = summon<ZombieTurtleElite>(ZombieTurtleElite::classData(), 360, 230);
    hold(*shield);
    // The slower condition is waited for first; the walker is then caught in a move while the
    // shield is up.
    ASSERT_TRUE(until([&] { return shield->buff.count("buffbarrier") > 0; }, 8000));
    ASSERT_TRUE(until([&] { return walker->body()->motionName() == "move"; }, 4000));
    window.advance(400);
    shoot("turtles");
}

TEST_F(WaveKindsScreen, Skulls) {
    auto host = summon(ZombieStandard::classData(), 300, 130);
    hold(*host);
    // The skull is summoned on the very spot of the held zombie, so that it finds this one as its
    // master.
    auto defender = summon<ZombieSkull>(ZombieSkull::classData(), 300, 130);
    auto attacker = summon<ZombieSkull>(ZombieSkull::classData(), 480, 230);
    // The roles are set by hand, which gives one skull of each kind in every run.
    defender->model->state.feature = "defender";
    attacker->model->state.feature = "attacker";
    ASSERT_TRUE(until([&] { return attacker->body()->motionName() == "dash"; }, 4000));
    window.advance(300);
    EXPECT_EQ(defender->master(), host);
    EXPECT_LT(attacker->group->x, 480);
    shoot("skulls");
}

TEST_F(WaveKindsScreen, EveryKind) {
    // A stage-6 wave: every wave class, strong by the stage's health factor.
    world->wave().design.health = 32;
    const battle::ClassData* kinds[] = {
        &ZombieStandard::classData(),    &ZombieStandardElite::classData(),
        &ZombieMushroom::classData(),    &ZombieMushroomElite::classData(),
        &ZombieRabbit::classData(),      &ZombieRabbitElite::classData(),
        &ZombieTurtle::classData(),      &ZombieTurtleElite::classData(),
        &ZombieSkull::classData()};
    // Three columns, each kind on its own row.
    int i = 0;
    for (const auto* cls : kinds) {
        // The column repeats every three kinds and the row moves down 22 each time: the first
        // stands at (460, 70), the fifth at (380, 158) and the ninth at (300, 246).
        summon(*cls, 460 - 80 * (i % 3), 70 + 22 * i);
        ++i;
    }
    window.advance(700);
    std::set<std::string> codes;
    // The set counts distinct codes, so nine enemies sharing a code would not pass. Classes
    // without a code fall together under "?".
    for (const auto& e : world->enemyGroup().snapshot())
        codes.insert(e->classData().codeField().value_or("?"));
    EXPECT_EQ(codes.size(), 9u);
    shoot("every_kind");
}

}  // namespace
}  // namespace enemies
