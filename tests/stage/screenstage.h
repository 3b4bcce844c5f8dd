/*
 * Builds a playable stage in a constructor and undoes it in the destructor. The constructor seeds
 * the generator, resets the shared stage manager, then fills its state in steps: display, default
 * tables, entity managers and groups, and last the heroine and the factory, which both receive one
 * context over that display. The sprite cache, the preference and the stage manager are shared by
 * the whole process, so two of these must not live at once.
 */
#pragma once
// The screen suites' stage on the stand-in sheets: a test window, a plain backdrop, the stage
// state with its display and default tables, the two entity managers, the heroine and the enemy
// factory. Everything it made is taken down again, so suites can make one per test.
#include <cstdint>
#include <memory>
#include <vector>

#include "battle/spritecache.h"
#include "foundation/preference.h"
#include "foundation/random.h"
#include "foundation/sceneglobals.h"
#include "platform/sdl/sdltestwindow.h"
#include "stage/defaultmanager.h"
#include "stage/enemyfactory.h"
#include "stage/entity.h"
#include "stage/entitymanager.h"
#include "stage/entityplayer.h"
#include "stage/functionfactory.h"
#include "stage/stagecontext.h"
#include "stage/stagemanager.h"
#include "stage/stageview.h"
#include "stage/tablebuilder.h"
#include "stage/entitysweep.h"

namespace stage::testing {

struct ScreenStage {
    // Declared first, so it is made before the other members and destroyed after them: the
    // backdrop and the entities go while it still stands.
    platform::sdl::SdlTestWindow window{{.width = 480, .height = 320, .suite = "stage"}};
    std::shared_ptr<platform::Rect> back;
    std::shared_ptr<EntityManager> players = EntityManager::create(), enemies = EntityManager::create();
    std::shared_ptr<EnemyFactory> factory = enemyfactory::factory();
    Value display;

    explicit ScreenStage(std::uint64_t seed) {
        battle::SpriteCache::reset();
        foundation::seedRandom(seed);
        foundation::installCodeTables(foundation::sceneGlobals());
        foundation::TempPreference.set("game", "stage", "STAGE_ZOMBIEHILL_01");
        back = platform::newRect(240, 160, 480, 320);
        back->setFillColor(60, 80, 70);
        stageManager().reset();
        // Set after the reset, which empties the function table.
        stageManager().f = functionfactory::make();
        auto& s = *stageManager().v;
        display = stageview::create();
        s.set(Key("display"), display);
        defaultmanager::create();
        const Value entity = s.get("entity");
        entity["player"].table()->set(Key("entityManager"), players);
        entity["enemy"].table()->set(Key("entityManager"), enemies);
        entity["enemy"].table()->set(Key("group"), T{});
        entity["enemy"].table()->set(Key("deathGroup"), T{});
        const auto context = StageContext::create(T{}, display);
        entity["player"].table()->set(Key("entity"), entityplayer::spawn(T{{"stage", context}}));
        factory->create(T{{"stage", context}});
        entity["enemy"].table()->set(Key("factory"), factory);
    }
    ScreenStage(const ScreenStage&) = delete;
    ScreenStage& operator=(const ScreenStage&) = delete;

    ~ScreenStage() {
        // Entities leave through their managers while the stage state is still there; removing the
        // stage manager's state below replaces it with a new one.
        for (const auto& m : {enemies, players}) removeLiveEntities(m);
        factory->remove();
        stageManager().remove();
        back->removeSelf();
        foundation::TempPreference.set("game", "stage", nullptr);
        battle::SpriteCache::reset();
    }
};

}  // namespace stage::testing
