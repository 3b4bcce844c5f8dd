#pragma once
// A stage composed as a scene would compose it: the function registry in the holder's slot,
// a StageDisplay, the default tables, the player and enemy managers with the enemy group and
// death counts, the item-slot record in `ui.slot`, a stage context whose delegate records
// the stage events, and the heroine from `entityplayer.spawn` in `entity.player.entity`.
// The store is fresh and the code tables installed, so the tests set "equip" and "shop" as
// the lobby would (before `compose`, which reads them).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/preference.h"
#include "foundation/random.h"
#include "foundation/sceneglobals.h"
#include "stage/defaultmanager.h"
#include "stage/entityplayer.h"
#include "stage/functionfactory.h"
#include "stage/stagecontext.h"
#include "stage/stageview.h"
#include "stage/tablejson.h"
#include "foundation/defaultdata.h"
#include "fieldfixture.h"

namespace stage::testing {

class ComposedStageTest : public FieldTest {
  protected:
    Recorder stageRec;  // the stage delegate: "playerDie", "playerAlive", "gameover"
    Recorder enemyRec;  // the delegate of plain enemies made with `enemy`
    Value display;
    std::shared_ptr<EntityManager> players, enemies;
    std::shared_ptr<StageContext> context;
    std::shared_ptr<Entity> heroine;
    std::vector<std::string> sounds;  // files played through the registry, in order

    int played(const std::string& file) const {
        int n = 0;
        for (const auto& s : sounds) n += s == "resource/sound/" + file ? 1 : 0;
        return n;
    }

    ComposedStageTest() {
        foundation::TempPreference.clearAll();
        foundation::installCodeTables(foundation::sceneGlobals());
        addHeroineSheets(folder);
    }
    ~ComposedStageTest() override {
        for (const auto& manager : {players, enemies}) {
            if (!manager) continue;
            std::vector<ObjectPtr> listed;
            manager->list()->forEach([&](const Key&, const Value& e) {
                if (const auto& o = e.object()) listed.push_back(o);
            });
            for (const auto& o : listed)
                if (o->live()) o->remove();
        }
        stageManager().remove();
        foundation::TempPreference.clearAll();
    }

    // The composer's steps in order; the heroine last.
    void compose() {
        stageManager().f = functionfactory::make();
        // The registry's player, with a record of what it was asked to play.
        if (const TablePtr sound = stageManager().f->get("sound").table()) {
            const Value play = sound->get("play");
            sound->set(Key("play"), Function::make([this, play](const Value& file) {
                           sounds.push_back(file.text());
                           return play(file);
                       }));
        }
        auto& s = *stageManager().v;
        display = stageview::create();
        s.set(Key("display"), display);
        defaultmanager::create();
        players = EntityManager::create();
        enemies = EntityManager::create();
        const Value entity = s.get("entity");
        entity["player"].table()->set(Key("entityManager"), players);
        entity["enemy"].table()->set(Key("entityManager"), enemies);
        entity["enemy"].table()->set(Key("group"), T{});
        entity["enemy"].table()->set(Key("deathGroup"), T{});
        ensureTable(s, "ui")->set(Key("slot"), tablejson::fromJson(foundation::defaultdata::getSlot()));
        context = StageContext::create(stageRec.delegate(), display);
        heroine = entityplayer::spawn(T{{"stage", context}}).as<Entity>();
        entity["player"].table()->set(Key("entity"), heroine);
    }

    // A plain enemy in the enemy manager at (x, y).
    std::shared_ptr<Entity> enemy(double x, double y, double health = 500, double maxHealth = 500,
                                  double defense = 0) {
        return spawn(enemyRec, x, y, model(health, maxHealth, defense), enemies);
    }

    // The sheets the heroine, the items and the buffs play (10 × 10 cells, frames of the
    // kit's length), and the pictures and sounds they use.
    void addHeroineSheets(battle::kit::SheetFolder& f) {
        using battle::kit::SheetFolder;
        f.add("resource/sprite/entity_varoz",
              SheetFolder::names("entity_varoz", {{"standby", 4}, {"attack", 4}, {"die", 6},
                                                  {"damage", 2}, {"skillready", 2},
                                                  {"skillactive", 2}, {"skillafter", 2}}));
        std::vector<std::pair<std::string, int>> titles = {{"itemtitleback", 4}, {"fieldbackuse", 4}};
        for (const char* item : {"hppotion", "superbomb", "magicrune", "berserktotem", "barrier",
                                 "blassofdevil"}) {
            titles.emplace_back(std::string(item) + "titlefront", 4);
            titles.emplace_back(std::string(item) + "front", 4);
        }
        f.add("resource/sprite/effect_item_title", SheetFolder::names("effect_item_title", titles));
        f.add("resource/sprite/effect_item_active",
              SheetFolder::names("effect_item_active", {{"hppotionback", 4}, {"magicrunedown", 4},
                                                        {"berserkback", 4}, {"barrierfront", 4}}));
        f.add("resource/sprite/effect_barrier_damage",
              SheetFolder::names("effect_barrier_damage", {{"damage", 3}}));
        f.add("resource/sprite/effect_item_superbomb",
              SheetFolder::names("effect_item_superbomb", {{"before", 4}, {"after", 4}, {"small", 3}}));
        for (const char* image :
             {"item_hp_potion", "item_super_bomb", "item_attackrune", "item_berserk_totem",
              "item_barrier", "item_devils_bless", "ico_equip_none", "item_slot_light", "mask_ui_buff"})
            harness.addImage(std::string("resource/image/") + image + ".png",
                             platform::BaseDir::Resource, 60, 60);
        for (const char* sound : {"varoz_damaged.wav", "varoz_dead.wav", "item_used.wav",
                                  "item_superbomb.wav", "item_barrier_damaged.wav"})
            f.write(std::string("resource/sound/") + sound, "sound");
    }

    // Whole 60 Hz frames of the virtual clock.
    void advance(double ms) { harness.advance(ms); }
    TablePtr buffRegistry() const { return heroine->v->path({"control", "buff"}).table(); }
};

}  // namespace stage::testing
