// A field of entities in their row layers with a piercing impact crossing two of them and
// its hit flash, on the stand-in sheets, for people to look at
// (build/screenshots/stage/field.png).
#include <gtest/gtest.h>

#include <filesystem>

#include "battle/spritecache.h"
#include "foundation/addedlocation.h"
#include "foundation/random.h"
#include "platform/sdl/sdltestwindow.h"
#include "stage/entity.h"
#include "stage/entitymanager.h"
#include "stage/impact.h"
#include "stage/stagemanager.h"
#include "stage/stageview.h"
#include "stage/tablebuilder.h"

namespace stage {
namespace {

// Maps the motion names that entities use to sequences of the sheet. Two names may share a
// sequence, as hit and death do here, and idle is drawn by "standby".
Value standardView() {
    return T{{"resource", "resource/sprite/entity_standard"},
             {"motion", T{{"idle", "standby"},
                          {"move", "move"},
                          {"attack", "attack"},
                          {"hit", "hit"},
                          {"death", "hit"}}},
             {"xSize", 6},
             {"ySize", 6}};
}

TEST(StageFieldScreen, EntitiesInRowLayersWithAnImpactAndItsFlash) {
    // The sprite cache is shared between tests, so it is emptied before the window opens and again
    // at the end.
    battle::SpriteCache::reset();
    // A fixed seed keeps random draws the same from run to run, so that pictures can be compared.
    foundation::seedRandom(11);
    platform::sdl::SdlTestWindow window({.width = 480, .height = 320, .suite = "stage"});
    stageManager().reset();
    auto back = platform::newRect(240, 160, 480, 320);
    back->setFillColor(70, 90, 70);
    back->toBack();
    const Value display = stageview::create();
    auto manager = stage::EntityManager::create();
    // The entities need somewhere to report to; this delegate ignores the event and answers nil.
    const Value delegate = T{{"notify", Function::make([](const Value&) { return Value(); })}};

    // Rows 4 to 16, overlapping: a lower row stands lower on the screen and in front.
    struct Place {
        double x, row;
    };
    const Place places[] = {{14, 16}, {18, 12}, {22, 8}, {26, 6}, {30, 4}};
    std::vector<std::shared_ptr<Entity>> field;
    for (const auto& p : places) {
        auto e = Entity::create(T{{"manager", manager},
                                  {"model", T{{"name", "standard"},
                                              {"health", 100},
                                              {"maxHealth", 100},
                                              {"defense", 0},
                                              {"quality", T{}}}},
                                  {"delegate", delegate},
                                  {"view", standardView()}});
        e->moveUnitTo(T{{"x", p.x}, {"y", p.row}, {"motion", "idle"}});
        // The group index runs against the row: row 16 gets an index 12 lower than row 4. Swapping
        // the direction would put the far entities in front of the near ones.
        auto group = stageview::rowGroup(display, foundation::Y_MAX - static_cast<int>(p.row));
        ASSERT_TRUE(group);
        auto* sprite = e->view()->sprite();
        ASSERT_TRUE(sprite);
        // The entity hands out a bare sprite pointer, while the group takes shared ownership,
        // hence the way through shared_from_this. Until this insert the sprite is not in its row's
        // layer.
        group->insert(std::static_pointer_cast<platform::DisplayObject>(sprite->shared_from_this()));
        field.push_back(e);
    }

    // Piercing, along row 6 through the two lowest entities, with a hit flash.
    const Value flashView = T{{"resource", "resource/sprite/entity_standard"},
                              {"motion", T{{"normal", "damage"}}},
                              {"xSize", 6},
                              {"ySize", 6}};
    // The flight starts at (22, 5), takes 1000 to reach x 26 and another 1000 to reach x 46, with
    // yUnit unchanged. Damage is 0, so the hits do not wear down the entities' health of 100
    // before the picture is taken.
    auto impact = Impact::create(
        T{{"impact",
           T{{"view", T{{"resource", "resource/sprite/entity_standard"},
                        {"motion", T{{"normal", "damage"}}},
                        {"xSize", 6},
                        {"ySize", 6},
                        {"xUnit", 22},
                        {"yUnit", 5}}},
             {"model", T{{"damage", 0},
                         {"count", 0},
                         {"interval", 10000},
                         {"type", L{"piercing"}},
                         {"effect", T{{"view", flashView}}},
                         {"move", L{T{{"duration", 1000}, {"xUnit", 26}, {"yUnit", 5}},
                                    T{{"duration", 1000}, {"xUnit", 46}, {"yUnit", 5}}}}}}}}});
    // This is the manager the entities were created with; the impact gets its targets through it.
    impact->action(manager);
    // 300 lies well inside the first leg of the flight, so the impact is still under way. The
    // check that it is live guards against a picture without it.
    window.advance(300);
    ASSERT_TRUE(impact->live());
    EXPECT_TRUE(std::filesystem::exists(window.screenshot("field")));

    impact->remove();
    // The loop runs over the test's own vector and not the manager's list, because removing an
    // entity changes that list. The sprite cache is emptied after the entities, the impact and the
    // stage manager have gone.
    for (auto& e : field) e->remove();
    stageManager().remove();
    back->removeSelf();
    battle::SpriteCache::reset();
}

}  // namespace
}  // namespace stage
