/*
 * Adds the kings to the enemy fixture: their sheets, the registered director, and lists of the
 * sounds played and the phases a king reports. A test takes one of two routes. It calls startStage
 * and waits until fieldKing finds the king the boss wave brought, or it starts a battle, usually a
 * quiet one, and makes a king by hand with king or kingNamed. Either way the world must exist
 * before a king is asked for.
 */
#pragma once
// A headless battle with the kings' sheets at their real frame counts, the boss director, and
// recorders for the sounds and for what a caller of the director hears.
#include <algorithm>
#include <string>
#include <vector>

#include "battle/services.h"
#include "enemies/bossactor.h"
#include "enemies/enemyfixture.h"
#include "enemies/zombiekingcollection.h"
#include "enemies/zombiestandardking.h"

namespace enemies::testing {

class BossFixture : public EnemyFixture {
  protected:
    using Names = battle::kit::SheetFolder;
    BossFixture() {
        folder.add(
            "resource/sprite/entity_standard_king",
            Names::names("entity_standard_king",
                         {{"attack", 5}, {"standby", 4}, {"move", 4}, {"body", 5}, {"head", 7}}));
        folder.add("resource/sprite/entity_boss_standby",
                   Names::names("entity_boss_standby", {{"standby", 4},
                                                        {"ready", 4},
                                                        {"alarm", 5},
                                                        {"summon", 6},
                                                        {"throw", 4},
                                                        {"hit", 4}}));
        folder.add("resource/sprite/entity_boss_intro_attack",
                   Names::names("entity_boss_intro_attack",
                                {{"start", 8}, {"attack", 7}, {"poison", 8}}));
        folder.add("resource/sprite/effect_shockwave",
                   Names::names("effect_shockwave", {{"shockwave", 4}}));
        folder.add("resource/sprite/effect_boss_aura",
                   Names::names("effect_boss_aura", {{"aura", 4}}));
        folder.add("resource/sprite/entity_boss_die",
                   Names::names("entity_boss_die", {{"body", 5}, {"under", 8}, {"blood", 1}}));
        folder.add("resource/sprite/entity_rabbit_bullrabbit",
                   Names::names("entity_rabbit_bullrabbit", {{"move", 8}, {"body", 11}, {"head", 9}}));
        folder.add("resource/sprite/entity_rabbit_richking",
                   Names::names("entity_rabbit_richking", {{"move", 6}, {"body", 11}, {"head", 9}}));
        // The sheet's attack frames as the generator names them: their sequence name is empty.
        auto skullKing = Names::names(
            "entity_skullking", {{"standby", 4}, {"die", 13}, {"intro", 11}, {"ready", 2}});
        // Adds skullking_attack__1 to skullking_attack__3, the doubled underscore marking the
        // empty sequence name.
        for (int n = 1; n <= 3; ++n) skullKing.push_back("skullking_attack__" + std::to_string(n));
        folder.add("resource/sprite/entity_skullking", skullKing);
        folder.add("resource/sprite/effect_gold_back",
                   Names::names("effect_gold_back", {{"back", 6}}));
        for (const char* sheet : {"entity_mushroom_gasking", "entity_mushroom_goldgasking"})
            folder.add(std::string("resource/sprite/") + sheet,
                       Names::names(sheet, {{"attack", 4}, {"standby", 4}, {"move", 7}, {"die", 7}}));
        folder.add("resource/sprite/entity_turtle_sobukking",
                   Names::names("entity_turtle_sobukking",
                                {{"standby", 4}, {"move", 4}, {"attack", 5}, {"die", 4}, {"head", 4}}));
        folder.add("resource/sprite/entity_turtle_goldpigking",
                   Names::names("entity_turtle_goldpigking",
                                {{"move", 4}, {"attack", 5}, {"body", 4}, {"stop", 4}}));
        registerBossDirector();
        // The sink writes into this fixture, so the destructor has to take it out again before the
        // list is gone.
        battle::setSoundSink([this](const std::string& file) { sounds.push_back(file); });
    }
    ~BossFixture() override {
        // The world must go here and not in the base destructor, because the sound list belongs to
        // this class and is destroyed before the base destructors run. The sink stays until the
        // world is gone, so sounds made during removal still have a place to go. After the reset
        // the base finds no world and skips its own removal.
        if (world) world->remove();
        world.reset();
        battle::setSoundSink({});
    }

    // A battle whose boss wave asks the real director.
    void startStage(battle::BattleConfig config) {
        config.delegate = scene.delegate();
        config.wave.bossLast = {"ZombieStandardKing"};
        config.wave.bossRandomPercent = 0;
        battle::WorldOptions options;
        options.bossDirector = std::make_shared<ZombieKingCollection>();
        options.makePlayer = battle::kit::StandInHeroine::make;
        options.catalogue = [this](const std::string& code) -> std::optional<nlohmann::json> {
            auto it = catalogue.find(code);
            if (it == catalogue.end()) return std::nullopt;
            return it->second;
        };
        options.download = download;
        world = battle::World::create(std::move(config), options);
    }
    // The standard king among the world's enemies, or null.
    std::shared_ptr<ZombieStandardKing> fieldKing() const {
        // Needs a started world. Returns the first match, and null until the boss wave has brought
        // the king, so tests can poll it.
        for (auto& e : world->enemyGroup().snapshot())
            if (auto k = std::dynamic_pointer_cast<ZombieStandardKing>(e)) return k;
        return nullptr;
    }

    foundation::Delegate caller() {
        // The record outlives the fixture: kings may report after it is gone.
        return foundation::Delegate([record = heardRecord](foundation::NotifyEvent& e) {
            // Keeps the phases of "actor" events in the order they arrive; events of other names
            // are dropped.
            if (e.name == "actor") record->push_back(e.phase);
        });
    }
    // Any king by its boss name, through the director.
    template <class King = BossActor>
    std::shared_ptr<King> kingNamed(const std::string& name, bool withCaller = true) {
        // Null when the king made is not of the type asked for, so a test that names a subclass
        // should check the result. Without a caller the king gets an empty delegate, and heard
        // stays free of its reports.
        return std::dynamic_pointer_cast<King>(ZombieKingCollection::createKing(
            {world, name, withCaller ? caller() : foundation::Delegate{}}));
    }
    std::shared_ptr<ZombieStandardKing> king(bool withCaller = true) {
        // The same route as kingNamed with the name fixed, giving the concrete type.
        return std::dynamic_pointer_cast<ZombieStandardKing>(ZombieKingCollection::createKing(
            {world, "ZombieStandardKing", withCaller ? caller() : foundation::Delegate{}}));
    }
    int heardCount(const std::string& phase) const {
        return static_cast<int>(std::count(heard.begin(), heard.end(), phase));
    }
    int soundCount(const std::string& file) const {
        return static_cast<int>(std::count(sounds.begin(), sounds.end(), file));
    }
    // Live enemies other than `boss`.
    std::vector<std::shared_ptr<battle::Actor>> others(const battle::Actor& boss) const {
        std::vector<std::shared_ptr<battle::Actor>> out;
        for (auto& e : world->enemyGroup().snapshot())
            if (e.get() != &boss) out.push_back(e);
        return out;
    }
    // A hit of the given attack and knockback.
    static battle::ActionEvent hitOf(double attack, double knockback = 0) {
        // The knockback is always written into the block, even when it is 0: hitOf(30) carries
        // attack 30 and knockback 0.
        return battle::ActionEvent{"hit", battle::StatModel::create(battle::StatBlock{
                                              {"attack", attack}, {"knockback", knockback}})};
    }

    // Shared with the delegates from caller(), each of which holds its own reference, so a late
    // report still has a list to go into.
    std::shared_ptr<std::vector<std::string>> heardRecord =
        std::make_shared<std::vector<std::string>>();
    // A short name for the same list. It must be declared after heardRecord, since members are
    // initialised in that order, and heardRecord must never be pointed at another list.
    std::vector<std::string>& heard = *heardRecord;
    std::vector<std::string> sounds;
};

}  // namespace enemies::testing
