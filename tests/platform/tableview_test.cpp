/*
 * Exercises a scrolling list of rows through simulated touches and direct calls, checking which
 * rows are rendered, which row events a touch produces, and how dragging, flinging and the scroll
 * limits behave. The Table fixture builds a list and logs its callbacks as text; tests move a
 * finger, advance the clock, and then compare the logs and the scroll position. Scroll positions
 * run from 0 at the top down to the view height minus the content height, so scrolling towards the
 * end makes them more negative. Rows are numbered from 1.
 */
#include "platform/tableview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>
#include <algorithm>
#include <functional>

#include "platform/runtime.h"
#include "platform/testing/harness.h"

using namespace platform;
using platform::testing::Harness;

namespace {

// A 160-point view at (0, 0), 200 wide, rows of 40; every event is logged.
struct Table {
    // Declared first so that it is destroyed last: the view and the callbacks go while the runtime
    // still exists.
    Harness h;
    std::vector<std::string> touches, limits;
    std::vector<int> renders;
    std::shared_ptr<TableView> view;
    std::function<void(const RowRenderEvent&)> extraRender;

    // The callbacks hold a pointer to this object, so a Table must not be copied or moved once
    // built.
    explicit Table(int rows = 25, bool withMask = false) {
        TableViewParams p;
        p.width = 200;
        p.height = 160;
        if (withMask) {
            h.addImage("resource/image/test_mask.png", BaseDir::Resource, 200, 160);
            p.mask = "resource/image/test_mask.png";
        }
        p.onRowRender = [this](const RowRenderEvent& e) {
            renders.push_back(e.index);
            // The label is a child of the row, so looking it up by name tells whether the row's
            // content still exists.
            auto label = newRect(0, 0, 10, 10, e.row.get());
            label->name = "row" + std::to_string(e.index);
            // Empty while the constructor inserts rows. A test that sets it must reload rows
            // already on show for it to take effect.
            if (extraRender) extraRender(e);
        };
        p.onRowTouch = [this](const RowTouchEvent& e) {
            touches.push_back(e.phase + ":" + std::to_string(e.index));
        };
        p.onScroll = [this](const ScrollEvent& e) { limits.push_back(e.direction); };
        view = TableView::create(p);
        for (int i = 0; i < rows; ++i) view->insertRow({40, {10, 10, 10, 255}, {90, 90, 90, 255}});
    }
    // A touch held at each point for a few frames, so that the lift carries no speed.
    void slowDrag(double y0, double y1, double x = 100) {
        h.touch(TouchPhase::Began, x, y0);
        h.advance(20);
        h.touch(TouchPhase::Moved, x, y1);
        h.advance(200);
        h.touch(TouchPhase::Moved, x, y1);
        h.advance(20);
        h.touch(TouchPhase::Ended, x, y1);
        h.advance(20);
    }
};

}  // namespace

TEST(TableView, RendersOnlyRowsNearTheViewAndRendersThemAgainOnReturn) {
    Table t;
    // 160 visible, one view height either side: rows covering 0..320 (the view is at the top).
    EXPECT_EQ(t.view->renderedCount(), 8);
    EXPECT_TRUE(t.view->isRendered(1));
    EXPECT_FALSE(t.view->isRendered(9));
    t.view->scrollTo(-1e9);
    // The request is clamped to the end of the content: 25 rows of 40 make 1000 points, so the
    // lowest position is 160 - 1000 = -840.
    EXPECT_DOUBLE_EQ(t.view->scrollY(), 160 - 25 * 40);
    EXPECT_FALSE(t.view->isRendered(1));
    EXPECT_EQ(t.h.find("row1"), nullptr);
    EXPECT_TRUE(t.view->isRendered(25));
    // At most three view heights of 160 are covered, plus a partly covered row at either edge: 560
    // / 40 = 14 rows.
    EXPECT_LE(t.view->renderedCount() * 40, 3 * 160 + 80);
    t.view->scrollTo(0);
    EXPECT_TRUE(t.view->isRendered(1));
    EXPECT_NE(t.h.find("row1"), nullptr);
}

TEST(TableView, OnePhysicalTapGivesOneRowEvent) {
    struct Case {
        const char* what;
        std::function<void(Harness&)> input;
        std::vector<std::string> expected;
    };
    // y = 50 lies in row 2, which covers 40 to 80, and y = 85 lies in row 3. A finger that already
    // gave press and release must not add a tap, but a tap event arriving alone still has to be
    // reported.
    const std::vector<Case> cases = {
        {"moved 5 points, lifted on the row",
         [](Harness& h) {
             h.touch(TouchPhase::Began, 100, 50);
             h.advance(20);
             h.touch(TouchPhase::Moved, 104, 53);
             h.advance(20);
             h.touch(TouchPhase::Ended, 104, 53);
         },
         {"press:2", "release:2"}},
        {"the harness's press", [](Harness& h) { h.press(100, 50); }, {"press:2", "release:2"}},
        {"a tap event alone", [](Harness& h) { h.tap(100, 50); }, {"tap:2"}},
        {"lifted on another row",
         [](Harness& h) {
             h.touch(TouchPhase::Began, 100, 50);
             h.advance(20);
             h.touch(TouchPhase::Ended, 100, 85);
         },
         {"press:2", "cancelled:2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Table t;
        c.input(t.h);
        // Leaves time for a late second event to show up before the log is compared.
        t.h.advance(200);
        EXPECT_EQ(t.touches, c.expected);
        EXPECT_DOUBLE_EQ(t.view->scrollY(), 0);
    }
}

TEST(TableView, TheTouchThatOpenedTheListTapsNoRow) {
    // A button whose release opens a list under the finger, as a dialog's OK opens an overlay.
    Harness h;
    std::vector<std::string> touches;
    std::shared_ptr<TableView> view;
    auto button = newRect(0, 0, 200, 100);
    button->addTouchListener([&](const TouchEvent& e) {
        // Once the list exists the button does nothing, so the second press below cannot open
        // another.
        if (e.phase != TouchPhase::Ended || view) return true;
        TableViewParams p;
        p.width = 200;
        p.height = 160;
        p.onRowTouch = [&](const RowTouchEvent& r) { touches.push_back(r.phase + ":" + std::to_string(r.index)); };
        view = TableView::create(p);
        for (int i = 0; i < 5; ++i) view->insertRow({40});
        return true;
    });
    h.press(100, 50);
    h.advance(200);
    ASSERT_TRUE(view);
    // The finger went down before the list existed, so its release belongs to no row. The next
    // full press shows that the list does respond to touches of its own.
    EXPECT_TRUE(touches.empty());
    h.press(100, 50);
    h.advance(200);
    EXPECT_EQ(touches, (std::vector<std::string>{"press:2", "release:2"}));
}

TEST(TableView, DragMovesTheContentAndCancelsTheRow) {
    Table t;
    t.view->scrollTo(-200);
    t.touches.clear();
    // At scroll position -200, y = 60 is content point 260, inside row 7 (240 to 280). Moving 40
    // points down takes the position to -160.
    t.slowDrag(60, 100);
    EXPECT_DOUBLE_EQ(t.view->scrollY(), -160);
    EXPECT_EQ(t.touches, (std::vector<std::string>{"press:7", "cancelled:7"}));
    // The tap the platform makes of no drag: none came (the touch moved too far).
    t.h.advance(500);
    EXPECT_DOUBLE_EQ(t.view->scrollY(), -160);
}

TEST(TableView, DragBegunOnAFocusTakingButtonPressesItAndDoesNotScroll) {
    Table t;
    std::vector<std::string> button;
    // Takes its touch's focus at touch-down, as the game's buttons do.
    t.extraRender = [&](const RowRenderEvent& e) {
        if (e.index != 1) return;
        auto b = newRect(150, 5, 30, 30, e.row.get());
        b->anchorX = b->anchorY = 0;
        // The listener keeps a raw pointer, because a shared one stored in the button's own
        // listener would keep the button alive for ever.
        b->addTouchListener([&, raw = b.get()](const TouchEvent& ev) {
            if (ev.phase == TouchPhase::Began) {
                raw->runtime().setFocus(raw->shared_from_this(), ev.id);
                button.push_back("press");
            }
            // Since the listener does not claim the touch, it is the focus taken above that has to
            // keep the table from scrolling.
            return false;
        });
    };
    // Row 1 was rendered before extraRender was set, so it is rendered again to get its button.
    t.view->reloadRow(1);
    t.touches.clear();
    t.h.drag(160, 15, 160, 120, 300);
    t.h.advance(800);
    EXPECT_EQ(button, std::vector<std::string>{"press"});
    EXPECT_DOUBLE_EQ(t.view->scrollY(), 0);
    EXPECT_TRUE(t.touches.empty());
}

TEST(TableView, FlingIsCappedSlowedByFrictionAndStopsAtTheLimit) {
    Table t(100);
    // 150 points up in 50 ms: 3 points per ms, capped to 1.
    t.h.drag(100, 155, 100, 5, 50);
    t.h.advance(16.67 * 4);
    // One frame of friction has already acted on the capped speed of 1, leaving 0.972.
    EXPECT_DOUBLE_EQ(std::abs(t.view->velocity()), 1 * std::pow(0.972, 1));
    const double v1 = t.view->velocity();
    const double y1 = t.view->scrollY();
    t.h.step();
    EXPECT_NEAR(t.view->velocity(), v1 * 0.972, 1e-9);
    // The content moves by the speed held before this frame's friction is applied.
    EXPECT_NEAR(t.view->scrollY(), y1 + v1 * kFrameMs, 1e-9);
    t.h.advance(20000);
    EXPECT_EQ(t.view->velocity(), 0);
    // At a speed of 1 and a loss of 0.028 a frame, a fling covers at most about 16.67 / 0.028 =
    // 595 points, far short of the 3840 available here.
    EXPECT_GT(t.view->scrollY(), 160 - 100 * 40);  // friction stopped it before the end

    // Twelve rows leave 480 - 160 = 320 points of scroll, less than the fling could cover. It must
    // stop exactly at the end, lose its speed and report the limit once.
    Table s(12);
    s.h.drag(100, 155, 100, 5, 50);
    s.h.advance(5000);
    EXPECT_DOUBLE_EQ(s.view->scrollY(), 160 - 12 * 40);
    EXPECT_EQ(s.view->velocity(), 0);
    EXPECT_EQ(s.limits, std::vector<std::string>{"bottom"});
}

TEST(TableView, OneLimitEventPerArrival) {
    Table t(6);  // 240 of content, 80 of scroll
    t.slowDrag(150, 10);
    EXPECT_DOUBLE_EQ(t.view->scrollY(), -80);
    // Pushing on while already at the limit is not a new arrival, so the log stays at one entry.
    t.slowDrag(150, 10);  // held against the bottom
    EXPECT_EQ(t.limits, std::vector<std::string>{"bottom"});
    // Moving 20 points back to -60 is enough to make the next arrival count again.
    t.slowDrag(10, 30);  // leaves it
    t.slowDrag(150, 10);
    EXPECT_EQ(t.limits, (std::vector<std::string>{"bottom", "bottom"}));
    t.slowDrag(10, 150);
    EXPECT_EQ(t.limits, (std::vector<std::string>{"bottom", "bottom", "top"}));

    // Three rows are shorter than the view, so nothing can move, yet an upward drag still reports
    // the bottom.
    Table fits(3);
    fits.slowDrag(110, 20);
    EXPECT_DOUBLE_EQ(fits.view->scrollY(), 0);
    EXPECT_EQ(fits.limits, std::vector<std::string>{"bottom"});
}

TEST(TableView, ReloadRowRendersOnlyARenderedRow) {
    Table t;
    t.renders.clear();
    t.view->reloadRow(2);
    EXPECT_EQ(t.renders, std::vector<int>{2});
    // Row 20 is outside the rendered window, so the reload calls no callback. Its content is made
    // when scrolling to -600 brings it near.
    t.view->reloadRow(20);
    EXPECT_EQ(t.renders, std::vector<int>{2});
    t.view->scrollTo(-600);
    EXPECT_NE(std::find(t.renders.begin(), t.renders.end(), 20), t.renders.end());
}

TEST(TableView, DeleteAllRowsLeavesNoRowForALateCallback) {
    Table t;
    t.view->scrollTo(-300);
    // Stands for a callback that kept a weak reference to a row. After the deletion it must find
    // the row either gone or marked as removed.
    std::weak_ptr<Group> late = t.view->rowGroup(10);
    ASSERT_FALSE(late.expired());
    t.view->deleteAllRows();
    EXPECT_EQ(t.view->rowCount(), 0);
    EXPECT_DOUBLE_EQ(t.view->scrollY(), 0);
    EXPECT_EQ(t.view->rowGroup(10), nullptr);
    auto g = late.lock();
    EXPECT_TRUE(!g || g->isRemoved());
}

TEST(TableView, TouchesOutsideTheMaskOrInAHiddenHolderReachNoRow) {
    Table t(25, true);
    auto holder = newGroup();
    holder->insert(t.view->group());
    // Row 6, which covers 200 to 240, is already rendered below the window, so the mask has to be
    // what keeps the tap from it.
    t.h.tap(100, 200);  // below the 160-point window
    t.h.advance(100);
    EXPECT_TRUE(t.touches.empty());
    holder->isVisible = false;
    t.h.press(100, 50);
    t.h.advance(200);
    EXPECT_TRUE(t.touches.empty());
    holder->isVisible = true;
    t.h.press(100, 50);
    t.h.advance(200);
    EXPECT_EQ(t.touches, (std::vector<std::string>{"press:2", "release:2"}));
}

TEST(TableView, ManyRowsRenderAWindowOnly) {
    Table t(10000);
    EXPECT_EQ(t.view->renderedCount(), 8);
    t.view->scrollTo(-200000);
    // Three view heights make 480 points, or 12 rows, and one more when the window cuts through
    // rows. The count must not depend on the 10000 rows in the list.
    EXPECT_LE(t.view->renderedCount(), 13);
}
