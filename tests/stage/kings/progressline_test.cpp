// The progress line on the virtual clock: values and their percent, touches, the tick, the
// parts and removal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/harness.h"
#include "stage/customprogressline.h"
#include "stage/tablebuilder.h"

namespace stage::customprogressline {
namespace {

// Fixture for the progress line: make() builds one with a recording listener, so a test can
// compare the whole sequence of reports as well as the state a line ends in.
class ProgressLine : public ::testing::Test {
  protected:
    using Line = std::shared_ptr<customprogressline::ProgressLine>;
    // A caller's own valueChangeListener is kept; otherwise one that fills `reports` is put in. It
    // goes into the table behind `params`, so create() sees it without a second table being
    // passed.
    Line make(T params) {
        auto t = params.ptr();
        if (!t->has(Key("valueChangeListener")))
            t->set(Key("valueChangeListener"), fn([this](const Value& e) {
                       // A report without a text phase is kept as "", so a change away from both
                       // bounds compares as {100, ""}.
                       reports.push_back({e["value"].number(), e["phase"].isText() ? e["phase"].text() : ""});
                       return Value();
                   }));
        return customprogressline::ProgressLine::create(params);
    }
    static platform::TouchEvent touchAt(double x, double y) {
        platform::TouchEvent e;
        e.x = x;
        e.y = y;
        return e;
    }
    struct Report {
        double value;
        std::string phase;
        // Equality of the doubles is exact, so expected reports must be values the line reaches
        // without rounding error, such as whole numbers.
        bool operator==(const Report&) const = default;
    };
    platform::testing::Harness h;
    std::vector<Report> reports;
};

TEST_F(ProgressLine, TouchesSnapToStepsOfFiveAboveTen) {
    auto line = make(T{{"width", 100}, {"height", 20}, {"isClick", true}});
    // The line is 100 wide with values 0 to 100, so x is the raw value. Up to 10 it stays as it is
    // (7 gives 7); above that it goes to the nearest five: 13 / 5 = 2.6 gives 15, 47 / 5 = 9.4
    // gives 45. 150 lies past the edge and is held at 100.
    const std::pair<double, double> cases[] = {{7, 7},   {10, 10}, {11, 10}, {13, 15}, {47, 45},
                                               {48, 50}, {52, 50}, {53, 55}, {99, 100}, {150, 100}};
    for (auto [at, expected] : cases) {
        // False means the touch was not claimed, although it did move the value.
        EXPECT_FALSE(line->touch(touchAt(at, 10)));
        EXPECT_EQ(line->params().value, expected) << at;
    }
    line->touch(touchAt(-30, 10));
    EXPECT_EQ(line->params().value, 0);
}

TEST_F(ProgressLine, EachDirectionMeasuresAndScalesFromItsOwnEdge) {
    struct Case {
        const char* direction;
        double tx, ty, percent;
        // The anchor is 0 or 1 on the axis the line grows along and 0.5 on the other.
        double anchorX, anchorY;
    };
    // Left and Top measure from 0, so 30 gives 30 percent. Right and Bottom measure from the far
    // edge: 100 - 30 = 70.
    for (const auto& c : {Case{"Left", 30, 50, 30, 0, 0.5}, Case{"Right", 30, 50, 70, 1, 0.5},
                          Case{"Top", 50, 30, 30, 0.5, 0}, Case{"Bottom", 50, 30, 70, 0.5, 1}}) {
        auto line = make(T{{"width", 100}, {"height", 100}, {"isClick", true}, {"direction", c.direction}});
        line->touch(touchAt(c.tx, c.ty));
        EXPECT_EQ(line->params().percent, c.percent) << c.direction;
        const auto& part = *line->progress();
        EXPECT_EQ(part.anchorX, c.anchorX) << c.direction;
        EXPECT_EQ(part.anchorY, c.anchorY) << c.direction;
        // In these cases anchorY is 0.5 only for Left and Right, which makes it the test for a
        // horizontal line.
        const bool across = c.anchorY == 0.5;
        // Only the growing axis is scaled, 70 percent giving 0.7; the other axis must stay at 1 or
        // the line would get thinner as it empties.
        EXPECT_DOUBLE_EQ(across ? part.xScale : part.yScale, c.percent / 100) << c.direction;
        EXPECT_EQ(across ? part.yScale : part.xScale, 1) << c.direction;
        // The edge it grows from stays where the background's edge is, less the inset.
        const auto box = part.contentBounds();
        // The inset is 2 on each side, so the fixed edge lies at 2 or at 100 - 2 = 98 whatever the
        // scale.
        if (std::string(c.direction) == "Left") EXPECT_NEAR(box.xMin, 2, 1e-9);
        if (std::string(c.direction) == "Right") EXPECT_NEAR(box.xMin + box.width(), 98, 1e-9);
        if (std::string(c.direction) == "Top") EXPECT_NEAR(box.yMin, 2, 1e-9);
        if (std::string(c.direction) == "Bottom") EXPECT_NEAR(box.yMin + box.height(), 98, 1e-9);
        line->removeSelf();
    }
}

TEST_F(ProgressLine, TouchesArriveThroughTheDisplayAndItsParents) {
    auto parent = platform::newGroup();
    parent->x = 100;
    parent->y = 40;
    std::vector<std::string> phases;
    auto line = make(T{{"x", 20}, {"y", 10}, {"width", 200}, {"height", 20}, {"isClick", true},
                       {"touchListener", fn([&](const Value& e) {
                            phases.push_back(e["phase"].text());
                            return Value();
                        })}});
    // The offsets add up: the line starts at x = 100 + 20 = 120 and covers y from 50 to 70, so the
    // touches at y = 60 hit it.
    parent->insert(line->displayObjects());
    h.touch(platform::TouchPhase::Began, 220, 60);  // 100 points into its 200
    h.advance(20);
    EXPECT_EQ(line->params().value, 50);
    // 150 - 120 = 30 points of 200 make 15 percent, already a multiple of five, so the snapping
    // does not alter it.
    h.touch(platform::TouchPhase::Moved, 150, 60);
    h.touch(platform::TouchPhase::Ended, 150, 60);
    h.advance(20);
    EXPECT_EQ(line->params().value, 15);
    EXPECT_EQ(phases, (std::vector<std::string>{"began", "moved", "ended"}));
}

TEST_F(ProgressLine, AClaimingListenerOrClickOffLeavesTheValue) {
    int calls = 0;
    auto claim = make(T{{"width", 100}, {"height", 20}, {"isClick", true}, {"value", 40},
                        {"touchListener", fn([&](const Value&) {
                             ++calls;
                             // Returning true claims the touch: touch() passes the true on and the
                             // value stays at 40.
                             return Value(true);
                         })}});
    EXPECT_TRUE(claim->touch(touchAt(90, 10)));
    EXPECT_EQ(claim->params().value, 40);
    auto off = make(T{{"width", 100}, {"height", 20}, {"value", 40},
                      {"touchListener", fn([&](const Value&) {
                           ++calls;
                           return Value();
                       })}});
    EXPECT_FALSE(off->touch(touchAt(90, 10)));
    EXPECT_EQ(off->params().value, 40);
    // The one call came from the first line. Without isClick the second never asks its listener.
    EXPECT_EQ(calls, 1);
}

TEST_F(ProgressLine, ThePercentNeverFallsBelowATenthAndIgnoresTheMinimum) {
    auto line = make(T{});
    // 0 and 0.5 both end at the floor of 0.1, while 1 is already taken as it is. 250 is held at
    // the default maximum of 100.
    const std::pair<double, double> cases[] = {{0, 0.1}, {0.5, 0.1}, {1, 1}, {60, 60}, {250, 100}};
    for (auto [value, percent] : cases) {
        line->setValue(value);
        EXPECT_DOUBLE_EQ(line->params().percent, percent) << value;
        EXPECT_DOUBLE_EQ(line->progress()->xScale, percent / 100) << value;
    }
    auto raised = make(T{{"valueMin", 20}, {"valueMax", 100}});
    raised->setValue(60);
    // The percent is counted from 0, not from the minimum: 60 of 100 is 60, where (60 - 20) / 80
    // would give 50.
    EXPECT_DOUBLE_EQ(raised->params().percent, 60);
    // A maximum at or below 0 keeps the floor and divides by nothing.
    auto none = make(T{{"valueMax", 0}});
    none->setValue(5);
    EXPECT_DOUBLE_EQ(none->params().percent, 0.1);
    EXPECT_EQ(none->params().value, 0);
    // Half of a maximum of 0 is still 0, so this path ends at the same floor.
    none->setValuePercent(50);
    EXPECT_DOUBLE_EQ(none->params().percent, 0.1);
}

TEST_F(ProgressLine, ChangesReportMaxAndMinAndTheSameValueReportsNothing) {
    auto line = make(T{{"value", 50}});
    line->setValue(120);
    line->setValue(120);
    line->setValue(-5);
    // 120 is held at 100 and reported once, since the second 120 changes nothing; -5 is held at 0.
    // The starting value of 50 made no report.
    EXPECT_EQ(reports, (std::vector<Report>{{100, "Max"}, {0, "Min"}}));
    EXPECT_TRUE(line->params().isMin);
    EXPECT_FALSE(line->params().isMax);
    reports.clear();
    // With both bounds at 40 the value is at its minimum and its maximum at once; the phase
    // reported is then "Min".
    auto flat = make(T{{"value", 30}, {"valueMin", 40}, {"valueMax", 40}});
    EXPECT_EQ(reports, (std::vector<Report>{{40, "Min"}}));  // the first set clamps it
    reports.clear();
    flat->setValue(10);
    flat->setValue(50);
    EXPECT_TRUE(reports.empty());  // clamped to the value it holds
    // Called directly, the listener reports even though the value has not changed.
    flat->eventValueChangeListener(40);
    EXPECT_EQ(reports, (std::vector<Report>{{40, "Min"}}));
    line->setValuePercent(std::nullopt);
    EXPECT_EQ(line->params().value, 0);
}

TEST_F(ProgressLine, TheTickAdvancesToTheBoundAndStartsAgainWhenMovedAway) {
    auto line = make(T{{"valueMax", 250}, {"timerMillisecond", 100}, {"timerTickAddValue", 100}});
    // Ticks at 100, 200 and 300 ms give 100, 200 and 300 held at 250. The time left up to 510 ms
    // shows that the ticker has stopped at the bound.
    h.advance(510);
    EXPECT_EQ(reports, (std::vector<Report>{{100, ""}, {200, ""}, {250, "Max"}}));
    EXPECT_FALSE(line->params().isTimerTicking);
    reports.clear();
    // Leaving the bound by hand reports "Min" at 0 and starts the ticker again; 110 ms hold one
    // tick of 100.
    line->setValue(0);
    h.advance(110);
    EXPECT_EQ(reports, (std::vector<Report>{{0, "Min"}, {100, ""}}));
    line->removeSelf();
    h.advance(500);
    EXPECT_EQ(reports.size(), 2u);
    // Calls on a removed line must neither fail nor bring it back.
    line->setValue(10);
    line->set(T{{"x", 40}});
    EXPECT_FALSE(line->live());
    EXPECT_TRUE(line->displayObjects()->isRemoved());
}

TEST_F(ProgressLine, PartsFollowTheirCreationParameters) {
    h.addImage("resource/test/back.png", platform::BaseDir::Resource, 10, 10);
    // Three ways to give a part: a known picture is stretched from 10 to 80 wide, while a missing
    // one and the text "null" leave their parts hidden. Hidden parts still count among the three
    // children.
    auto line = make(T{{"width", 80}, {"height", 10}, {"objectBackground", "resource/test/back.png"},
                       {"objectProgress", "resource/test/missing.png"}, {"objectOverlay", "null"}});
    EXPECT_EQ(line->background()->type(), platform::NodeType::Image);
    EXPECT_EQ(line->background()->width(), 80);
    EXPECT_FALSE(line->progress()->isVisible);
    EXPECT_FALSE(line->overlay()->isVisible);
    EXPECT_EQ(line->displayObjects()->numChildren(), 3u);
    auto drawn = make(T{{"width", 80}, {"height", 10}});
    EXPECT_TRUE(drawn->overlay()->isVisible);
    EXPECT_EQ(drawn->progress()->type(), platform::NodeType::Group);
    // A box of no size hides the line at every set.
    drawn->set(T{{"width", 0}});
    EXPECT_FALSE(drawn->displayObjects()->isVisible);
    // Both conditions must hold for the line to show: the box has a size again, but isVisible now
    // hides it.
    drawn->set(T{{"width", 80}, {"isVisible", false}});
    EXPECT_FALSE(drawn->displayObjects()->isVisible);
    // set() changes only the keys it is given, so the width of 80 stays from the call before, and
    // an unknown key does no harm.
    drawn->set(T{{"isVisible", true}, {"x", 12}, {"unknown", 3}});
    EXPECT_TRUE(drawn->displayObjects()->isVisible);
    EXPECT_EQ(drawn->displayObjects()->x, 12);
}

TEST_F(ProgressLine, TheDefaultMaskIsOnePlainRectangle) {
    auto mask = fGetDefaultObjectProgressMask(T{{"width", 30}, {"height", 6}});
    // An assertion that ends the test, because child(0) is read next.
    ASSERT_EQ(mask->numChildren(), 1u);
    const auto box = mask->child(0)->contentBounds();
    EXPECT_EQ(box.xMin, 0);
    EXPECT_EQ(box.width(), 30);
    EXPECT_EQ(box.height(), 6);
}

}  // namespace
}  // namespace stage::customprogressline
