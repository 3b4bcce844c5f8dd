#pragma once
// The stage suites' composed stage: the kit's composer (without the wave director) on the
// fixture sheets of the field suites, the heroine's sheets and the landscape's pictures.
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
#include "kit/stagecomposer.h"

namespace stage::testing {

class ComposedStageTest : public FieldTest {
  protected:
    Recorder enemyRec;  // the delegate of plain enemies made with `enemy`
    kit::StageComposer composer{harness};
    Value display;
    std::shared_ptr<EntityManager> players, enemies;
    std::shared_ptr<StageContext> context;
    std::shared_ptr<Entity> heroine;

    // The stage events the composer's delegate heard: "playerDie", "playerAlive", "gameover".
    kit::StageDelegateLog& stageEvents() { return composer.delegate(); }
    int played(const std::string& file) const {
        int n = 0;
        for (const auto& s : composer.sounds) n += s == "resource/sound/" + file ? 1 : 0;
        return n;
    }

    ComposedStageTest() {
        foundation::TempPreference.clearAll();
        foundation::installCodeTables(foundation::sceneGlobals());
        addHeroineSheets(folder);
        for (int i = 1; i <= 4; ++i) {
            const std::string base = "resource/image/bg" + std::to_string(i);
            harness.addImage(base + ".png", platform::BaseDir::Resource, 480, 320);
            harness.addImage(base + "_night.png", platform::BaseDir::Resource, 480, 320);
        }
    }
    ~ComposedStageTest() override {
        composer.teardown();
        foundation::TempPreference.clearAll();
    }

    // The composer's steps up to the factory, on the store as the test set it, without the
    // wave director (the suites make one when they need it).
    void compose() {
        kit::ComposeOptions options;
        options.stage = foundation::TempPreference.get("game", "stage", "STAGE_ZOMBIEHILL_01");
        options.seed = 7;
        options.director = false;
        options.keepStore = true;
        composer.compose(options);
        display = composer.display();
        players = composer.players();
        enemies = composer.enemies();
        context = composer.context();
        heroine = composer.heroine();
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
