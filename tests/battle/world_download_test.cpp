// The weapon picture downloaded from the local game server before the battle starts.
#include <gtest/gtest.h>

#include "battle/spritecache.h"
#include "battle/world.h"
#include "kit/battlekit.h"
#include "network/network_fixture.h"

namespace battle {
namespace {

// Runs a battle whose weapon picture is a URL, using the network fixture's server and harness.
// World creation returns before the player exists, so tests pump until the player appears and only
// then look at the weapon.
class WorldDownloadTest : public ntest::NetworkTest {
  protected:
    void SetUp() override {
        NetworkTest::SetUp();
        SpriteCache::reset();
        folder = std::make_unique<kit::SheetFolder>(docs.harness);
        kit::addBattleSheets(docs.harness, *folder);
    }
    // The world goes first, while its sheets still exist, and the base fixture last, because the
    // sheet folder was built on its harness.
    void TearDown() override {
        if (world) world->remove();
        world.reset();
        folder.reset();
        SpriteCache::reset();
        NetworkTest::TearDown();
    }
    void start(const std::string& weapon) {
        kit::ConfigOptions o;
        o.weaponImage = weapon;
        auto config = kit::battleConfig(o);
        config.delegate = scene.delegate();
        WorldOptions options;
        options.makePlayer = kit::StandInHeroine::make;
        options.bossDirector = std::make_shared<kit::StandInDirector>();
        world = World::create(config, options);
    }
    // The weapon is the last child of the player's group, so this needs a player to exist.
    std::shared_ptr<platform::DisplayObject> weapon() const {
        return world->player()->group->children().back();
    }

    std::unique_ptr<kit::SheetFolder> folder;
    kit::RecordingScene scene;
    std::shared_ptr<World> world;
};

TEST_F(WorldDownloadTest, BattleStartsWhenThePictureArrives) {
    start(base() + "/picture/sword.png");
    EXPECT_FALSE(world->player());
    ASSERT_TRUE(pump([&] { return world->player() != nullptr; }));
    EXPECT_TRUE(world->isRun());
    EXPECT_EQ(weapon()->type(), platform::NodeType::Image);
    EXPECT_FALSE(weapon()->isVisible);
    // The cached file's name comes from the URL path, with the slash turned into an underscore:
    // /picture/sword.png becomes picture_sword.png.
    auto cached = docs.harness.rt().baseDirectory(platform::BaseDir::Caches) / "picture_sword.png";
    EXPECT_TRUE(std::filesystem::exists(cached));
    // Extra turns give a repeated "load" the chance to show up before the count is checked.
    settle(5);
    EXPECT_EQ(scene.count("load"), 1);
}

TEST_F(WorldDownloadTest, NotFoundStartsWithAnEmptyWeapon) {
    start(base() + "/picture/no.such.png");
    ASSERT_TRUE(pump([&] { return world->player() != nullptr; }));
    EXPECT_TRUE(world->isRun());
    // A failed download leaves an empty group where the image node would be, and the battle runs
    // all the same.
    EXPECT_EQ(weapon()->type(), platform::NodeType::Group);
    settle(5);
    EXPECT_EQ(scene.count("load"), 1);
}

}  // namespace
}  // namespace battle
