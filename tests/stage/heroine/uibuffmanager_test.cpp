/*
 * Exercises the row of buff icons that uibuffmanager draws for an entity. The fixture's add and
 * del send requests for its heroine, and tray, icon, timer and disc then read the outcome back
 * from the "ui" table of the buff registry. An icon, its timer and its list entry share one name,
 * so a test follows a buff through all three by that name. Timed icons also depend on the clock: a
 * test changes the buff's percent or empties its record, then advances time before looking.
 * compose() has to run first in each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/display.h"
#include "stage/actionrecord.h"
#include "stage/composerfixture.h"
#include "stage/uibuffmanager.h"

namespace stage {
namespace {

class UiBuffManager : public testing::ComposedStageTest {
  protected:
    // A buff record that reports the percent the test sets.
    Value fakeBuff(double* percent) {
        // The lambda reads through the pointer on each call, so a test can move the buff's
        // progress after add. The pointed-to double must outlive the record. A negative number
        // yields nil, standing for a buff that gives no answer.
        return T{{"name", "fake"}, {"getPercent", fn([percent](const Value&) -> Value {
                                          if (*percent < 0) return {};
                                          return *percent;
                                      })}};
    }
    // A continuousTime of 0 asks for a permanent icon, which needs no buff record; timed icons
    // pass one so that their mask has a percent to follow.
    Value add(const char* name, double time, Value buff = {}) {
        return uibuffmanager::add(T{{"target", heroine},
                                    {"name", name},
                                    {"resourceIcon", "resource/image/item_barrier.png"},
                                    {"buff", buff},
                                    {"continuousTime", time}});
    }
    void del(const char* name) { uibuffmanager::del(T{{"target", heroine}, {"name", name}}); }
    TablePtr tray() const { return buffRegistry()->get("ui").table(); }
    std::shared_ptr<platform::Group> icon(const char* name) const {
        return displayAs<platform::Group>(tray()->path({"displayGroup", name}));
    }
    // Returns the stored record itself, so comparing pointers shows whether a later add replaced
    // the timer.
    std::shared_ptr<ActionRecord> timer(const char* name) const {
        return tray()->path({"timer", name}).as<ActionRecord>();
    }
    // Finds the masked circle that a timed icon carries. Call it only for a shown icon, because
    // the group is dereferenced directly.
    std::shared_ptr<platform::DisplayObject> disc(const char* name) const {
        for (const auto& c : icon(name)->children())
            if (c->type() == platform::NodeType::Circle) return c;
        return nullptr;
    }
    // The registry's own list of buff names, counted from 1. The tray keeps a separate list of
    // shown icons.
    Value listed() const { return buffRegistry()->get("list"); }
};

// Slots start at x 100 and are one icon width of 35 apart, giving 100, 135 and 170. Deleting the
// first moves the others down one slot, so "totem" goes from 135 to 100.
TEST_F(UiBuffManager, IconsRunLeftToRightAndCloseUp) {
    compose();
    double p = 0;
    add("rune", 8000, fakeBuff(&p));
    add("totem", 8000, fakeBuff(&p));
    add("wall", 0);
    struct At {
        const char* name;
        double x;
    };
    for (const At& a : {At{"rune", 100}, At{"totem", 135}, At{"wall", 170}}) {
        SCOPED_TRACE(a.name);
        auto g = icon(a.name);
        ASSERT_TRUE(g);
        EXPECT_DOUBLE_EQ(g->x, a.x);
        EXPECT_DOUBLE_EQ(g->y, 307.5);
        EXPECT_DOUBLE_EQ(g->width(), 35);
        EXPECT_DOUBLE_EQ(g->height(), 25);
        EXPECT_EQ(g->parent(), displayAs<platform::Group>(display["ui"]).get());
    }
    EXPECT_EQ(buffRegistry()->get("count"), Value(3));

    del("rune");
    EXPECT_DOUBLE_EQ(icon("totem")->x, 100);
    EXPECT_DOUBLE_EQ(icon("wall")->x, 135);
    EXPECT_TRUE(tray()->path({"displayGroup", "rune"}).isNil());
    EXPECT_EQ(buffRegistry()->get("count"), Value(2));
    EXPECT_EQ(listed()[1], Value("totem"));
    // The registry keeps the record; the tray only forgets the icon.
    EXPECT_FALSE(buffRegistry()->path({"group", "rune"}).isNil());

    // A name the tray does not show is still delisted.
    buffRegistry()->get("list").table()->append(Value("ghost"));
    // The list was extended by hand, so the count is raised from 2 to 3 to agree with it; del must
    // then bring it back to 2.
    buffRegistry()->set(Key("count"), 3);
    del("ghost");
    EXPECT_EQ(buffRegistry()->get("count"), Value(2));
}

TEST_F(UiBuffManager, APermanentIconIsAPlainPictureWithoutTimer) {
    compose();
    add("wall", 0);
    auto g = icon("wall");
    ASSERT_TRUE(g);
    // Exactly two children also proves that no timer disc was drawn. Their order matters, as the
    // light has to lie in front of the picture.
    ASSERT_EQ(g->numChildren(), 2u);
    auto picture = std::dynamic_pointer_cast<platform::Image>(g->child(0));
    ASSERT_TRUE(picture);
    EXPECT_DOUBLE_EQ(picture->width(), 35);
    EXPECT_DOUBLE_EQ(picture->height(), 25);
    auto light = std::dynamic_pointer_cast<platform::Image>(g->child(1));
    ASSERT_TRUE(light);
    EXPECT_DOUBLE_EQ(light->width(), 8);
    EXPECT_DOUBLE_EQ(light->x, -3);
    EXPECT_DOUBLE_EQ(light->alpha, 0.5);
    EXPECT_TRUE(tray()->path({"timer", "wall"}).isNil());
    // A second add of a shown name draws nothing more.
    add("wall", 0);
    EXPECT_EQ(tray()->get("list").table()->length(), 1u);
}

// The mask starts one icon height up, at -25, and moves down with the percent: at 50 it stands at
// -25 + 25 * 0.5 = -12.5. Both 100 percent and a missing answer leave it where it was.
TEST_F(UiBuffManager, TheMaskSlidesWithTheBuffsTime) {
    compose();
    double p = 0;
    add("rune", 8000, fakeBuff(&p));
    auto d = disc("rune");
    ASSERT_TRUE(d && d->mask());
    EXPECT_DOUBLE_EQ(d->maskX, 0);
    EXPECT_DOUBLE_EQ(d->maskY, -25);
    p = 50;
    // The extra 20 ms keeps the checks clear of the half-second boundaries, so each later step of
    // 500 ms crosses exactly one.
    advance(520);
    EXPECT_DOUBLE_EQ(d->maskY, -12.5);
    p = 100;
    advance(500);
    EXPECT_DOUBLE_EQ(d->maskY, -12.5);
    p = -1;  // no answer
    advance(500);
    EXPECT_DOUBLE_EQ(d->maskY, -12.5);
    // A second add of the shown name leaves the icon and its timer as they are.
    auto running = timer("rune");
    add("rune", 8000, fakeBuff(&p));
    EXPECT_EQ(timer("rune"), running);
    EXPECT_EQ(tray()->get("list").table()->length(), 1u);
}

TEST_F(UiBuffManager, AnIconsTimerEndsOnceItsBuffIsGone) {
    compose();
    double p = 10;
    auto buff = fakeBuff(&p);
    add("rune", 8000, buff);
    auto first = timer("rune");
    ASSERT_TRUE(first && !first->ended());
    del("rune");
    // The record given to add shares this table, so clearing it here takes getPercent away from
    // the running timer, which notices only once time passes.
    buff.table()->clear();  // the buff's removal empties its record
    advance(520);
    EXPECT_TRUE(first->ended());
    EXPECT_TRUE(tray()->path({"timer", "rune"}).isNil());

    // Deleted and added again: a new icon and timer in the last slot, which the old timer's
    // end leaves alone.
    double q = 10;
    auto old = fakeBuff(&q);
    add("totem", 8000, old);
    auto oldTimer = timer("totem");
    del("totem");
    // del leaves the record in the registry's group, so it is taken out by hand before the name is
    // added with a new buff.
    buffRegistry()->get("group").table()->set(Key("totem"), Value());
    add("totem", 8000, fakeBuff(&q));
    auto newTimer = timer("totem");
    ASSERT_NE(oldTimer, newTimer);
    old.table()->clear();
    advance(520);
    EXPECT_TRUE(oldTimer->ended());
    // Both timers used the key "totem". An ending timer may clear that entry only while it is
    // still its own, or the new icon would lose its timer.
    EXPECT_EQ(timer("totem"), newTimer);
    EXPECT_FALSE(newTimer->ended());
}

// add answers false when it refuses a target and nil when it has drawn the icon, so the two
// outcomes must not be confused.
TEST_F(UiBuffManager, AMissingOrRemovedTargetChangesNothing) {
    compose();
    EXPECT_EQ(uibuffmanager::add(T{{"name", "rune"}, {"continuousTime", 0}}), Value(false));
    auto gone = enemy(20, 10);
    gone->remove();
    EXPECT_EQ(uibuffmanager::add(T{{"target", gone}, {"name", "rune"}, {"continuousTime", 0}}), Value(false));
    uibuffmanager::del(T{{"target", gone}, {"name", "rune"}});
    // An entity without a registry gets one.
    auto other = enemy(20, 10);
    EXPECT_TRUE(uibuffmanager::add(T{{"target", other}, {"name", "rune"}, {"continuousTime", 0}}).isNil());
    EXPECT_EQ(other->v->path({"control", "buff", "count"}), Value(1));
}

}  // namespace
}  // namespace stage
