/*
 * Exercises a drawn battle entity: its one-time draw, motion changes, moves across a pause, and
 * removal. The fixture builds two small sprite sheets and a recording delegate, and make() joins
 * them into a view. Tests then step the harness clock and compare the view's sprite, its motion
 * name and the events the delegate heard.
 */
#include "battle/view.h"

#include <gtest/gtest.h>

#include "battle/spritecache.h"
#include "foundation/addedlocation.h"
#include "foundation/random.h"
#include "kit/sheets.h"

namespace battle {
namespace {

// Records each event by name, adding the phase for sprite events. Its reply matters only for
// "remove", where keep decides whether the sprite outlives the view.
struct Delegate : foundation::EventTarget, foundation::Notifier {
    std::vector<std::string> heard;
    bool keep = false;
    foundation::Reply notify(foundation::NotifyEvent& e) override {
        heard.push_back(e.name == "sprite" ? "sprite:" + e.phase : e.name);
        if (e.name == "remove") return keep;
        return nullptr;
    }
};

class ViewTest : public ::testing::Test {
  protected:
    ViewTest() : folder(harness) {
        SpriteCache::reset();
        foundation::seedRandom(3);
        folder.add("resource/sprite/entity_varoz",
                   kit::SheetFolder::names("entity_varoz", {{"attack", 4}, {"idle", 2}}));
        folder.add(
            "resource/sprite/entity_standard",
            kit::SheetFolder::names("entity_standard", {{"standby", 2}, {"walk", 4}, {"hit", 2}}));
        delegate = std::make_shared<Delegate>();
    }
    ~ViewTest() override { SpriteCache::reset(); }
    // Maps motion names to sheet sequences. The varoz sheet has "idle" but no "standby", so its
    // idle entry is replaced; it also lacks the walk and hit frames, so only idle and attack are
    // playable there.
    std::shared_ptr<View> make(const std::string& resource) {
        ViewParams p;
        p.view.resource = resource;
        p.view.motion = {
            {"idle", "standby"}, {"move", "walk"}, {"death", "hit"}, {"attack", "attack"}};
        if (resource == "resource/sprite/entity_varoz") p.view.motion["idle"] = "idle";
        p.view.xSize = 2;
        p.view.ySize = 3;
        p.view.xUnit = 5;
        p.view.yUnit = 7;
        p.delegate = foundation::Delegate(delegate);
        return View::create(p);
    }

    platform::testing::Harness harness;
    kit::SheetFolder folder;
    std::shared_ptr<Delegate> delegate;
};

TEST_F(ViewTest, DrawOnceAndDeathHoldsItsMotion) {
    auto view = make("resource/sprite/entity_standard");
    auto geometry = view->viewData();
    // Before drawing, position and width are 0, but the unit sizes from the parameters are already
    // filled in.
    EXPECT_EQ(geometry->x, 0);
    EXPECT_EQ(geometry->w, 0);
    EXPECT_EQ(geometry->xUnit, 5);
    EXPECT_EQ(geometry->ySize, 3);
    // Only the first draw takes effect: the second returns false and sends no further "ondraw".
    EXPECT_TRUE(view->draw());
    EXPECT_FALSE(view->draw());
    EXPECT_EQ(view->sprite()->x, -20);
    EXPECT_EQ(delegate->heard, (std::vector<std::string>{"ondraw"}));

    // Once death plays, neither play("move") nor a unit move may change the motion, yet the move
    // still shifts the sprite.
    view->play("death");
    view->play("move");
    UnitMove step;
    step.x = 10;
    step.y = 4;
    view->moveUnitTo(step);
    EXPECT_EQ(view->nowMotion(), "death");
    EXPECT_EQ(view->sprite()->sequence(), "hit");
    const auto p = foundation::unitToLocation(10, 4, 2, 3);
    EXPECT_EQ(view->sprite()->x, p.x);
    EXPECT_EQ(view->sprite()->y, p.y);
}

TEST_F(ViewTest, HeroineAttackIsNotCutShort) {
    auto view = make("resource/sprite/entity_varoz");
    view->draw(platform::Point{100, 100});
    view->play("attack");
    harness.advance(100);
    // At 100 ms the attack is still running, so idle is refused. It is accepted after the attack's
    // "ended" event.
    view->play("idle");
    EXPECT_EQ(view->sprite()->sequence(), "attack");
    harness.advance(1000);
    EXPECT_EQ(delegate->heard.back(), "sprite:ended");
    view->play("idle");
    EXPECT_EQ(view->sprite()->sequence(), "idle");
}

TEST_F(ViewTest, PausedMoveRunsTheRestAfterResume) {
    auto view = make("resource/sprite/entity_standard");
    view->draw(platform::Point{50, 50});
    bool done = false;
    UnitMove move;
    move.x = 20;
    move.y = 10;
    move.duration = 1000;
    move.onComplete = [&] { done = true; };
    // The move lasts 1000 ms and 400 run before the pause. The 3000 paused milliseconds do not
    // count: after resuming, 584 more make 984, still short, and another 34 make 1018, past the
    // end.
    view->moveUnitTo(move);
    harness.advance(400);
    view->pause();
    harness.advance(3000);
    // An idle request made during the pause must not displace the unfinished move.
    view->play("idle");
    view->resume();
    EXPECT_EQ(view->nowMotion(), "move");
    harness.advance(584);
    EXPECT_FALSE(done);
    harness.advance(34);
    EXPECT_TRUE(done);
    const auto target = foundation::unitToLocation(20, 10, 2, 3);
    EXPECT_NEAR(view->sprite()->x, target.x, 2);
    EXPECT_NEAR(view->sprite()->y, target.y, 2);
    EXPECT_NE(std::find(delegate->heard.begin(), delegate->heard.end(), "pause"),
              delegate->heard.end());
}

TEST_F(ViewTest, DelegateMayKeepTheSpriteOnRemoval) {
    auto view = make("resource/sprite/entity_standard");
    view->draw();
    // Holding a shared pointer keeps the node readable after the view has let go of it.
    auto sprite = view->sprite()->shared_from_this();
    // With a true reply the sprite stays in place, though the view still drops its own sprite and
    // geometry. A false reply removes the sprite too.
    delegate->keep = true;
    view->remove();
    EXPECT_FALSE(sprite->isRemoved());
    EXPECT_EQ(view->sprite(), nullptr);
    EXPECT_FALSE(view->viewData());

    auto other = make("resource/sprite/entity_standard");
    other->draw();
    auto gone = other->sprite()->shared_from_this();
    delegate->keep = false;
    other->remove();
    EXPECT_TRUE(gone->isRemoved());
}

}  // namespace
}  // namespace battle
