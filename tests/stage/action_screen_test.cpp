// The action library's views on a real stage display, on the stand-in sheets, for people to
// look at (build/screenshots/stage/views.png): four zombies layered by row, a ready flash, a
// tinted cloud behind one, a damage flash in the "screen" blend, a warning on the effect
// layer and a bullet half-way.
#include <gtest/gtest.h>

#include <filesystem>

#include "battle/spritecache.h"
#include "foundation/addedlocation.h"
#include "foundation/random.h"
#include "platform/sdl/sdltestwindow.h"
#include "stage/actionfactory.h"
#include "stage/entity.h"
#include "stage/entitymanager.h"
#include "stage/stagemanager.h"
#include "stage/stageview.h"
#include "stage/tablebuilder.h"

namespace stage {
namespace {

// The motion table maps the names the stage asks for to motions of the sheet; "death" has no
// motion of its own here and plays "hit". The entity measures 6 by 6 units.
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

// Builds the resource table that the view action takes: a sheet path below resource/sprite/ and
// the one motion to play from it.
Value sheet(const char* resource, const char* motion) {
    return T{{"resource", std::string("resource/sprite/") + resource}, {"motion", motion}};
}

TEST(ActionScreens, ViewsOnRowLayers) {
    // The cache is emptied before the window opens, so no sheet loaded by an earlier test in the
    // same process is reused here.
    battle::SpriteCache::reset();
    // A fixed seed makes random choices repeat from run to run, which keeps the screenshot
    // comparable.
    foundation::seedRandom(5);
    platform::sdl::SdlTestWindow window({.width = 480, .height = 320, .suite = "stage"});
    stageManager().reset();
    // Centred at (240, 160), the rectangle covers the whole 480 by 320 window and gives the
    // sprites a plain ground to stand out from.
    auto back = platform::newRect(240, 160, 480, 320);
    back->setFillColor(70, 90, 70);
    back->toBack();
    const Value display = stageview::create();
    // The display is registered before any entity or view is made, since setDisplayLayer below is
    // given a view and no display, and has to find the row groups by itself.
    stageManager().v->set(Key("display"), display);
    auto enemies = EntityManager::create();
    auto players = EntityManager::create();

    // Rows 12, 9, 6.5 and 4: each lower row stands lower on the screen and in front.
    struct Place {
        double x, row;
    };
    const Place places[] = {{16, 12}, {20, 9}, {24, 6.5}, {28, 4}};
    // Holds the entities for the whole test; the views further down pick their targets from it by
    // index, in the order of places.
    std::vector<std::shared_ptr<Entity>> field;
    for (const auto& p : places) {
        auto delegate = Table::make();
        // This listener table is what notify walks through below, so it has to exist before the
        // first event; the delegate is a bare table with no defaults.
        delegate->set(Key("eventListener"), T{});
        // The delegate owns the notify function, so capturing it strongly would make a cycle that
        // is never freed. The weak pointer breaks it, and an event that comes after the delegate
        // has gone returns nil.
        std::weak_ptr<Table> weak = delegate;
        delegate->set(Key("notify"), Function::make([weak](const Value& e) -> Value {
                          auto d = weak.lock();
                          if (!d) return {};
                          // Passes the event on to each registered listener; their answers are
                          // dropped.
                          d->get("eventListener").table()->forEach(
                              [&](const Key&, const Value& fn) { fn(e); });
                          return {};
                      }));
        auto e = Entity::create(T{{"manager", enemies},
                                  {"model", T{{"name", "standard"}, {"health", 100}, {"maxHealth", 100}}},
                                  {"delegate", delegate},
                                  {"view", standardView()}});
        // The position comes first because the next call derives the layer from the row where the
        // view stands.
        e->moveUnitTo(T{{"x", p.x}, {"y", p.row}, {"motion", "idle"}});
        // Moves the view to its row's layer and returns the layer number; any other answer ends
        // the test here, before the number is used as a group index.
        const Value row = actionfactory::setDisplayLayer(T{{"view", e->v->get("view")}});
        ASSERT_TRUE(row.isNumber());
        // Known only now that the layer has been chosen, so it is added to the delegate after the
        // entity has been created.
        delegate->set(Key("displayGroup"),
                      DisplayRef::wrap(stageview::rowGroup(display, static_cast<std::int64_t>(row.number()))));
        field.push_back(e);
    }

    // Loop 0 keeps the motion running, so the flash is still on screen when the picture is taken.
    // The offset of -20 is relative to the target and lifts it.
    actionfactory::view(T{{"target", field[0]},
                          {"resource", sheet("entity_boss_standby", "ready")},
                          {"position", T{{"y", -20}}},
                          {"type", T{{"loop", 0}, {"toFront", true}}}});
    actionfactory::view(T{{"target", field[1]},
                          {"resource", sheet("effect_transformcloud", "transformcloud")},
                          {"type", T{{"loop", 0}, {"toBack", true}}},
                          {"listener", T{{"ondraw", Function::make([](const Value& e) {
                                              // The tint is set from the ondraw listener, which
                                              // receives the view in its event. The guard skips a
                                              // view that has no sprite.
                                              if (auto v = viewOf(e["view"]); v && v->sprite())
                                                  v->sprite()->tint = platform::Color{120, 255, 120, 255};
                                              return Value();
                                          })}}}});
    actionfactory::view(T{{"target", field[2]},
                          {"resource", sheet("effect_elemental_damage", "firedamage")},
                          {"type", T{{"loop", 0}, {"toFront", true}}},
                          {"listener", T{{"ondraw", Function::make([](const Value& e) {
                                              // The blend mode is set in the same way, through the
                                              // sprite handed to ondraw.
                                              if (auto v = viewOf(e["view"]); v && v->sprite())
                                                  v->sprite()->blendMode = platform::BlendMode::Screen;
                                              return Value();
                                          })}}}});
    // Without a target the view needs its own display group, and the position is a place in that
    // group, not an offset.
    actionfactory::view(T{{"resource", sheet("entity_boss_standby", "alarm")},
                          {"displayGroup", display["effect"]},
                          {"position", T{{"x", 400}, {"y", 80}}},
                          {"type", T{{"loop", 0}}}});
    // The bullet flies from x 26 to x 2 along row 5 in one move of 1000 ms. Damage and count are
    // 0, and the target manager holds no entities.
    const Value shot = actionfactory::bullet(
        T{{"oneself", field[3]},
          {"target", players},
          {"impact", T{{"view", T{{"resource", "resource/sprite/entity_standard"},
                                  {"motion", T{{"normal", "damage"}}},
                                  {"xSize", 6},
                                  {"ySize", 6}}},
                       {"model", T{{"name", "shot"}, {"damage", 0}, {"count", 0}, {"interval", 1000}}}}},
          {"startingPoint", T{{"position", T{{"x", 26}, {"y", 5}}}}},
          {"destination", T{{"position", T{{"x", 2}, {"y", 5}}}}},
          {"params", T{{"moveCount", 1}, {"moveDuration", 1000}, {"animation", false}}}});
    ASSERT_TRUE(shot.as<Object>());
    // 520 ms is just over half of the flight, so the bullet is caught near the middle of its path.
    window.advance(520);
    EXPECT_FALSE(stageManager().group("impactGroup")->empty());
    // Exactly the four view calls above; the bullet is counted in impactGroup instead.
    EXPECT_EQ(stageManager().group("viewGroup")->size(), 4u);
    EXPECT_TRUE(std::filesystem::exists(window.screenshot("views")));

    // Torn down from the inside out: entities, then the stage, then the backdrop, and the cache
    // last, all while the window still exists.
    for (auto& e : field) e->remove();
    stageManager().remove();
    back->removeSelf();
    battle::SpriteCache::reset();
}

}  // namespace
}  // namespace stage
