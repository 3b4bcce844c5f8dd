#pragma once
// A headless battle on the virtual clock: the stand-in heroine, director and scene, a small
// catalogue, and recorders in place of the catalogue words the world calls.
#include <gtest/gtest.h>

#include <map>

#include "battle/buffcollection.h"
#include "battle/spritecache.h"
#include "battle/world.h"
#include "foundation/preference.h"
#include "foundation/random.h"
#include "kit/battlekit.h"
#include "kit/testzombie.h"

namespace battle {

class WorldFixture : public ::testing::Test {
  protected:
    WorldFixture() : folder(harness) {
        SpriteCache::reset();
        foundation::seedRandom(7);
        foundation::TempPreference.clearAll();
        foundation::TempPreference.set("game", "stage", "STAGE_TEST");
        kit::addBattleSheets(harness, folder);
        catalogue["STAGE_TEST"] = {{"raw", {{"reward", {"REWARD_FIRST", "REWARD_SECOND"}}}}};
        catalogue["ITEM_SHOP_HGRANADE"] = {
            {"raw", {{"pick", {{"addPercent", 10}, {"actionFunctionName", "superbomb"}}}}}};
        catalogue["MST_BOSS_ZOMBIE"] = {
            {"resource", {{"icon", "resource/image/ico_boss_zombie.png"}}}};
        catalogue["ITEM_TEST"] = {{"resource", {{"icon", {{"normal", "ico_item_test.png"}}}}}};
        for (const char* word : {"barrier", "summonImmunity", "newChangeGold", "superbomb",
                                 "hppotion", "mppotion", "weapon"})
            record(word);
    }
    ~WorldFixture() override {
        // The world goes while the recorders are still registered, so a word it calls during
        // removal lands in calls. A test that never called start() has no world to remove.
        if (world) world->remove();
        world.reset();
        for (auto& [word, fn] : saved) registerBuff(word, fn);
        SpriteCache::reset();
    }

    // The word's calls are kept (with the time and the actor) instead of run.
    void record(const std::string& word) {
        // The old function is copied before registerBuff replaces it. Record a word once only: a
        // second call would save the first recorder as the original, and the destructor would then
        // leave a function that points at a dead fixture.
        if (const BuffFn* fn = findBuff(word))
            saved[word] = *fn;
        else
            saved[word] = nullptr;
        registerBuff(word, [this, word](BuffParams& p) {
            calls.push_back({word, p.time, p.actor ? p.actor.get() : nullptr, p.defaultData});
        });
    }
    int callCount(const std::string& word) const {
        int n = 0;
        for (const auto& c : calls) n += c.word == word;
        return n;
    }

    std::shared_ptr<World> start(BattleConfig config) {
        // Replaces whatever delegate the caller put in the config, so the scene hears this battle.
        config.delegate = scene.delegate();
        WorldOptions options;
        options.bossDirector = director;
        options.makePlayer = kit::StandInHeroine::make;
        // Looks the code up at each call, so entries added after start() are found too. It holds
        // the fixture's address, hence the world must not outlive the fixture.
        options.catalogue = [this](const std::string& code) -> std::optional<nlohmann::json> {
            auto it = catalogue.find(code);
            if (it == catalogue.end()) return std::nullopt;
            return it->second;
        };
        options.download = download;
        world = World::create(std::move(config), options);
        return world;
    }
    std::shared_ptr<World> start(const kit::ConfigOptions& options = {}) {
        return start(kit::battleConfig(options));
    }
    std::shared_ptr<kit::StandInHeroine> heroine() const {
        return std::dynamic_pointer_cast<kit::StandInHeroine>(world->player());
    }
    std::vector<std::shared_ptr<Actor>> enemies() const { return world->enemyGroup().snapshot(); }
    static std::vector<const ClassData*> zombies(int n) {
        return std::vector<const ClassData*>(static_cast<std::size_t>(n),
                                             &kit::TestZombie::classData());
    }

    struct Call {
        std::string word;
        std::optional<double> time;
        // Identifies the actor without keeping it alive: compare it, but don't follow it after the
        // actor may be gone.
        const Actor* actor;
        nlohmann::json data;
    };
    // Declared first because folder is built from it, which also makes it the last member
    // destroyed.
    platform::testing::Harness harness;
    kit::SheetFolder folder;
    kit::RecordingScene scene;
    std::shared_ptr<kit::StandInDirector> director = std::make_shared<kit::StandInDirector>();
    std::map<std::string, nlohmann::json> catalogue;
    ImageDownload download;
    std::shared_ptr<World> world;
    std::vector<Call> calls;
    std::map<std::string, BuffFn> saved;
};

}  // namespace battle
