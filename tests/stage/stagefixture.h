#pragma once
// The stage suites' ground: a harness on the virtual clock, a fresh stage state made after
// it and removed before it goes, a seeded generator, and entities of the framework's shape
// on real grid views.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "battle/spritecache.h"
#include "battle/view.h"
#include "foundation/random.h"
#include "kit/sheets.h"
#include "platform/testing/harness.h"
#include "stage/stagemanager.h"
#include "stage/tablebuilder.h"
#include "stage/value.h"

namespace stage::testing {

// An entity as the framework shapes it: model, view and the rest in `v`, the delegate in `r`.
class TestEntity : public Object {
  public:
    static std::shared_ptr<TestEntity> create() {
        return std::shared_ptr<TestEntity>(new TestEntity());
    }
    int removals = 0;

  protected:
    void onRemove() override {
        ++removals;
        Object::onRemove();
    }

  private:
    TestEntity() = default;
};

class StageTest : public ::testing::Test {
  protected:
    StageTest() : folder(harness) {
        battle::SpriteCache::reset();
        foundation::seedRandom(7);
        battle::kit::addZombieSheet(folder);
        stageManager().reset();
    }
    ~StageTest() override {
        stageManager().remove();
        battle::SpriteCache::reset();
    }

    // A drawn view at grid cell (x, y).
    std::shared_ptr<battle::View> makeView(double x, double y) {
        battle::ViewParams p;
        p.view.resource = "resource/sprite/entity_test";
        p.view.motion = {{"idle", "idle"}, {"move", "move"}, {"death", "death"}};
        p.view.xSize = 6;
        p.view.ySize = 6;
        p.view.xUnit = x;
        p.view.yUnit = y;
        auto view = battle::View::create(p);
        view->draw();
        view->play("idle");
        return view;
    }

    // An entity at (x, y) with the given health out of 100.
    std::shared_ptr<TestEntity> makeEntity(double x, double y, double health = 100) {
        auto e = TestEntity::create();
        e->v->set(Key("model"), T{{"health", health},
                                  {"maxHealth", 100},
                                  {"actionDuration", 800},
                                  {"moveDistance", 1.5}});
        e->v->set(Key("view"), ViewRef::wrap(makeView(x, y)));
        e->r->set(Key("delegate"), T{{"displayGroup", "row"}});
        return e;
    }

    platform::testing::Harness harness;
    battle::kit::SheetFolder folder;
};

}  // namespace stage::testing
