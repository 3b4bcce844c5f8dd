// The heroine, her items and her buff tray on a composed stage with the stand-in sheets, for
// people to look at (build/screenshots/stage/heroine_*.png).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "battle/spritecache.h"
#include "foundation/defaultdata.h"
#include "foundation/preference.h"
#include "foundation/random.h"
#include "foundation/sceneglobals.h"
#include "platform/sdl/sdltestwindow.h"
#include "stage/actionfactory.h"
#include "stage/consumable.h"
#include "stage/defaultmanager.h"
#include "stage/entity.h"
#include "stage/entitymanager.h"
#include "stage/entityplayer.h"
#include "stage/functionfactory.h"
#include "stage/itemfactory.h"
#include "stage/stagecontext.h"
#include "stage/stagemanager.h"
#include "stage/stageview.h"
#include "stage/tablebuilder.h"
#include "stage/tablejson.h"
#include "stage/uibuffmanager.h"
#include "stage/entitysweep.h"

namespace stage {
namespace {

// Builds a stage by hand instead of using the composed fixture: the tables, the display, one
// manager per side and the heroine are all ready before a test body starts. Tests then only
// trigger something, advance the window's clock and take a picture.
class HeroineScreens : public ::testing::Test {
  protected:
    HeroineScreens() {
        // The sprite cache and the preferences outlive a single test, so they are cleared here and
        // again in the destructor. Otherwise one picture could depend on the test that ran before
        // it.
        battle::SpriteCache::reset();
        foundation::TempPreference.clearAll();
        foundation::installCodeTables(foundation::sceneGlobals());
        foundation::seedRandom(11);
        foundation::TempPreference.set("equip", "elemental", "PROP_VAROZ_ICE");
        stageManager().reset();
        // A rectangle centred on (240, 160) and 480 by 320 in size covers the whole window. Sent
        // to the back, it gives the pictures a plain ground to stand out from.
        back = platform::newRect(240, 160, 480, 320);
        back->setFillColor(60, 80, 70);
        back->toBack();
        stageManager().f = functionfactory::make();
        auto& s = *stageManager().v;
        display = stageview::create();
        s.set(Key("display"), display);
        defaultmanager::create();
        players = EntityManager::create();
        enemies = EntityManager::create();
        const Value entity = s.get("entity");
        // Both managers and the display are entered in the stage's tables before the heroine is
        // spawned. She can be recorded under "player" only afterwards, because the spawn returns
        // her.
        entity["player"].table()->set(Key("entityManager"), players);
        entity["enemy"].table()->set(Key("entityManager"), enemies);
        entity["enemy"].table()->set(Key("group"), T{});
        entity["enemy"].table()->set(Key("deathGroup"), T{});
        ensureTable(s, "ui")->set(Key("slot"), tablejson::fromJson(foundation::defaultdata::getSlot()));
        context = StageContext::create(T{}, display);
        heroine = entityplayer::spawn(T{{"stage", context}}).as<Entity>();
        entity["player"].table()->set(Key("entity"), heroine);
    }
    ~HeroineScreens() override {
        // Entities are removed while the stage manager still exists; tearing down the stage first
        // would leave their removal without it.
        for (const auto& m : {players, enemies}) testing::removeLiveEntities(m);
        stageManager().remove();
        back->removeSelf();
        battle::SpriteCache::reset();
        foundation::TempPreference.clearAll();
    }

    // Calls the item's function directly, without an icon or a tap. A `type` of {"ready", false}
    // leaves out the titles and the sound of the show, so that only the effect is seen.
    Value use(const std::string& name, Value tDefault, Value type = T{}) {
        return itemfactory::module()->get(name)(T{{"keyName", name},
                                                   {"target", heroine},
                                                   {"targetList", enemies},
                                                   {"tDefault", tDefault},
                                                   {"type", type}});
    }
    // Checks only that the picture was written. Its content is not compared with anything, so a
    // wrong drawing does not fail the test.
    void shot(const std::string& name) {
        EXPECT_TRUE(std::filesystem::exists(window.screenshot("heroine_" + name))) << name;
    }

    // Declared first, so it exists before the constructor body makes display objects and is
    // destroyed after the other members have let go of theirs.
    platform::sdl::SdlTestWindow window{{.width = 480, .height = 320, .suite = "stage"}};
    std::shared_ptr<platform::Rect> back;
    Value display;
    std::shared_ptr<EntityManager> players, enemies;
    std::shared_ptr<StageContext> context;
    std::shared_ptr<Entity> heroine;
};

TEST_F(HeroineScreens, StandingAndEachItemsShow) {
    window.advance(200);
    shot("standing");
    const char* items[] = {"hppotion", "superbomb", "magicrune", "berserktotem", "barrier", "blassofdevil"};
    for (const char* item : items) {
        // The show alone: the item's own effect would cover it.
        itemfactory::ready(T{{"keyName", item}, {"target", heroine}});
        // The picture is taken early in the show. The further 1500 ms let it run out, so that one
        // item's titles do not appear in the next item's picture.
        window.advance(70);
        shot(std::string("show_") + item);
        window.advance(1500);
    }
}

TEST_F(HeroineScreens, BarrierRuneAndTotemOnHer) {
    use("magicrune", T{{"continuousTime", 8000}, {"addPercent", 1000}, {"resourceIcon", "resource/image/item_attackrune.png"}},
        T{{"ready", false}});
    use("berserktotem", T{{"continuousTime", 8000}, {"resourceIcon", "resource/image/item_berserk_totem.png"}},
        T{{"ready", false}});
    window.advance(300);
    shot("rune_totem");
    use("barrier", T{{"continuousTime", 8000}, {"resourceIcon", "resource/image/item_barrier.png"}}, T{{"ready", false}});
    window.advance(300);
    shot("barrier");
    // The damage comes before the collision notice, the same order an impact uses. The notice is
    // what sets off the barrier's flash, and 40 ms later it is on the screen.
    actionfactory::damageTarget(T{{"target", heroine}, {"value", 10}});
    notifyDelegate(heroine->r->get("delegate"), T{{"name", "collision"}, {"target", heroine}});
    window.advance(40);
    shot("barrier_hit");
}

TEST_F(HeroineScreens, TheBombFallsAndExplodes) {
    // Three enemies of 500 health stand side by side, so one bomb of 2000 damage is enough for all
    // of them.
    for (double x : {26.0, 32.0, 38.0}) {
        auto e = Entity::create(T{{"manager", enemies},
                                  {"model", T{{"name", "standard"}, {"health", 500}, {"maxHealth", 500}, {"defense", 0}}},
                                  {"delegate", T{}},
                                  {"view", T{{"resource", "resource/sprite/entity_standard"},
                                             {"motion", T{{"idle", "standby"}, {"death", "hit"}}},
                                             {"xSize", 6},
                                             {"ySize", 6}}}});
        e->moveUnitTo(T{{"x", x}, {"y", 8}, {"motion", "idle"}});
        actionfactory::setDisplayLayer(T{{"view", e->v->get("view")}});
    }
    use("superbomb", T{{"damage", 2000}}, T{{"ready", false}});
    // The pictures fall at 250, 1150 and 1550 ms after the use: during the fall, just after the
    // explosion, and among the small blasts that follow it.
    window.advance(250);
    shot("bomb_falling");
    window.advance(900);
    shot("bomb_explosion");
    window.advance(400);
    shot("bomb_blasts");
}

TEST_F(HeroineScreens, TheTrayRunsDown) {
    // Shared by the closures of all three buffs, so one assignment moves every entry of the tray
    // at once. Each closure holds its own reference and can still be called after this scope ends.
    auto percent = std::make_shared<double>(0);
    auto buff = [&] {
        return T{{"name", "shown"}, {"getPercent", fn([percent](const Value&) -> Value { return *percent; })}};
    };
    auto add = [&](const char* name, const char* icon, double time) {
        uibuffmanager::add(T{{"target", heroine},
                             {"name", name},
                             {"resourceIcon", std::string("resource/image/") + icon},
                             {"buff", buff()},
                             {"continuousTime", time}});
    };
    // One entry has a time of 0 and two have 8000, while all report the same percentage, so each
    // picture sets both kinds side by side.
    add("lasting", "item_devils_bless.png", 0);
    add("magicrune", "item_attackrune.png", 8000);
    add("barrier", "item_barrier.png", 8000);
    window.advance(100);
    shot("tray_0");
    *percent = 50;
    // The tray needs running time after the number changes, since it learns of it only by calling
    // `getPercent`.
    window.advance(500);
    shot("tray_50");
    *percent = 90;
    window.advance(500);
    shot("tray_90");
}

}  // namespace
}  // namespace stage
