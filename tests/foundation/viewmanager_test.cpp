/*
 * Checks how lists of view specs become named, placed display objects and how the resulting set is
 * taken down again. Each test creates a Harness, passes specs to ViewManager.create and reads the
 * set back by name. Bad specs are built inside timer callbacks, so that their errors reach the
 * harness instead of the test body.
 */
#include "foundation/viewmanager.h"

#include <gtest/gtest.h>

#include "foundation/managedgroup.h"
#include "platform/runtime.h"
#include "platform/testing/harness.h"

namespace {

using foundation::Anchor;
using foundation::ViewManager;
using foundation::ViewSet;
using foundation::ViewSpec;

// A 20 by 20 rectangle with no alignment, which places its top left corner at x and y. Without an
// index it takes its place in the list.
ViewSpec rect(std::string name, std::optional<double> index = std::nullopt) {
    ViewSpec s;
    s.type = "rect";
    s.name = std::move(name);
    s.index = index;
    s.w = 20;
    s.h = 20;
    return s;
}

TEST(ViewManager, BuildsEachTypeAnchoredAndPlaced) {
    platform::testing::Harness h;
    ViewSpec img;
    img.type = "image";
    img.name = "bg";
    img.img = "resource/image/bg_pop.png";
    img.x = 240;
    img.y = 160;
    img.w = 300;
    img.h = 100;
    img.align = Anchor::Center;
    img.alpha = 0.5;
    ViewSpec text;
    text.type = "text";
    text.name = "title";
    text.string = "Hello";
    text.x = 480;
    text.y = 320;
    text.align = Anchor::BottomRight;
    text.color = {255, 0, 0};
    ViewSpec box = rect("box");
    box.type = "roundRect";
    box.x = 10;
    box.y = 10;
    box.color = {0, 0, 255, 128};
    auto set = ViewManager.create({img, text, box});
    auto b = set->object("bg")->contentBounds();
    // A centred view is placed by its middle: 240 - 300 / 2 = 90 and 160 - 100 / 2 = 110.
    EXPECT_DOUBLE_EQ(b.xMin, 90);
    EXPECT_DOUBLE_EQ(b.yMin, 110);
    EXPECT_DOUBLE_EQ(set->object("bg")->alpha, 0.5);
    auto t = set->as<platform::Text>("title");
    ASSERT_TRUE(t);
    // The spec names no font, so these are the defaults.
    EXPECT_EQ(t->font().name, "bold");
    EXPECT_DOUBLE_EQ(t->font().size, 10);
    // Bottom right alignment pins the far corner to 480, 320 however wide the text turns out, so
    // no text size is needed here.
    EXPECT_DOUBLE_EQ(t->contentBounds().xMax, 480);
    EXPECT_DOUBLE_EQ(t->contentBounds().yMax, 320);
    EXPECT_EQ(t->color.r, 255);
    auto r = set->as<platform::RoundedRect>("box");
    ASSERT_TRUE(r);
    // The default radius, as the spec sets none.
    EXPECT_DOUBLE_EQ(r->cornerRadius, 8);
    EXPECT_DOUBLE_EQ(r->contentBounds().xMin, 10);
    EXPECT_EQ(r->fill.b, 255);
    EXPECT_EQ(r->fill.a, 128);
    EXPECT_EQ(set->element("box")->type, "roundRect");
    // Indexes given by default count from 1, so the third spec gets 3.
    EXPECT_DOUBLE_EQ(set->element("box")->index, 3);
}

TEST(ViewManager, SortRaisesByIndex) {
    platform::testing::Harness h;
    // Created in the order b, a, c. Sorting by the indexes 2, 1, 3 puts a at the back and c in
    // front.
    auto set = ViewManager.create({rect("b", 2), rect("a", 1), rect("c", 3)});
    set->sort();
    auto& g = *set->group();
    ASSERT_EQ(g.numChildren(), 3u);
    EXPECT_EQ(g.child(0)->name, "a");
    EXPECT_EQ(g.child(2)->name, "c");
}

TEST(ViewManager, SameNameDrawsBothAndKeepsTheLater) {
    platform::testing::Harness h;
    auto first = rect("x");
    auto second = rect("x");
    second.x = 100;
    auto set = ViewManager.create({first, second});
    // The name table holds one entry per name, but the earlier rectangle stays in the group and is
    // still drawn. Looking up "x" gives the one at 100.
    EXPECT_EQ(set->group()->numChildren(), 2u);
    EXPECT_DOUBLE_EQ(set->object("x")->x, 100);
}

TEST(ViewManager, RemoveDisposesElementsRecordsAndGroup) {
    platform::testing::Harness h;
    ViewSpec button;
    button.type = "button";
    button.name = "ok";
    button.none = "resource/image/btn_ok.png";
    button.w = 100;
    button.h = 38;
    auto set = ViewManager.create({rect("a"), button});
    auto own = foundation::newManagedGroup();
    auto loose = platform::newRect(0, 0, 5, 5);
    // Three kinds of kept value: a managed group, a bare display object and a plain number. The
    // first two must be disposed of with the set, while the number has nothing to remove.
    set->keep("fx", own);
    set->keep("loose", loose);
    set->keep("note", std::make_shared<int>(3));
    // Taken before the removal, because afterwards the set is empty and its group pointer null.
    auto group = set->group();
    auto btn = set->button("ok");
    ViewManager.remove(set);
    EXPECT_EQ(set->size(), 0u);
    EXPECT_FALSE(set->group());
    EXPECT_TRUE(group->isRemoved());
    EXPECT_TRUE(btn->isRemoved());
    EXPECT_TRUE(own->isRemoved());
    EXPECT_TRUE(loose->isRemoved());
    EXPECT_TRUE(h.drawNow().empty());
    // Removing an already emptied set must do nothing.
    ViewManager.remove(set);
}

TEST(ViewManager, BuildErrorsTakeTheUnhandledErrorPath) {
    platform::testing::Harness h;
    ViewSpec untyped;
    untyped.name = "bg";
    ViewSpec missing;
    missing.type = "image";
    missing.name = "pic";
    missing.img = "resource/image/none.png";
    ViewSpec noPath;
    noPath.type = "image";
    noPath.name = "pic2";
    std::vector<std::shared_ptr<ViewSet>> built;
    // One spec has no type, one names a file that does not exist and one gives no path. The spec
    // is captured by value because the loop's temporary list is gone before the timers run. The
    // error leaves create before push_back is reached, so built stays empty.
    for (const auto& bad : {untyped, missing, noPath})
        platform::performWithDelay(0, [&, bad](const platform::TimerEvent&) {
            built.push_back(ViewManager.create({rect("before"), bad}));
        });
    // Even timers with a delay of 0 wait until the clock is advanced, so nothing has been built
    // before this line.
    h.advance(50);
    EXPECT_TRUE(built.empty());
    ASSERT_EQ(h.errors().size(), 3u);
    EXPECT_NE(h.errors()[0].message.find("bg is no type"), std::string::npos);
    EXPECT_NE(h.errors()[1].message.find("'resource/image/none.png' is no image"),
              std::string::npos);
    EXPECT_NE(h.errors()[2].message.find("'pic2' is no image"), std::string::npos);
    // What was built before the fault stays, in its unfinished group.
    EXPECT_EQ(h.findAll("before").size(), 3u);
}

TEST(ViewManager, ElementListenersAreAttached) {
    platform::testing::Harness h;
    auto s = rect("hit");
    s.x = 0;
    s.y = 0;
    int touches = 0, taps = 0;
    s.touchEvent = [&](const platform::TouchEvent&) {
        ++touches;
        return true;
    };
    s.tapEvent = [&](const platform::TapEvent&) {
        ++taps;
        return true;
    };
    auto set = ViewManager.create({s});
    // The rectangle covers 0 to 20 both ways, so the press lands on it. The touch listener hears
    // its start and its end, making 2, and the tap listener hears one tap.
    h.press(10, 10);
    h.advance(200);
    EXPECT_EQ(touches, 2);
    EXPECT_EQ(taps, 1);
}

}  // namespace
