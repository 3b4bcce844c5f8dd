// The image number on the stand-in digit sheet "number_small" (frames 1 to 10 are the digits
// 0 to 9, 11 × 14 points each), on the virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/sheets.h"
#include "platform/testing/harness.h"
#include "stage/customdisplayobject.h"
#include "stage/tablebuilder.h"

namespace stage::customimagenumber {
namespace {

constexpr const char* kDigits = "resource/sprite/number_small";

// Lists the sheet frames in child order, each one higher than its digit, so 123 reads 2, 3, 4. A
// null group gives an empty list, and children that are not sprites are passed over.
std::vector<int> frames(const std::shared_ptr<platform::Group>& g) {
    std::vector<int> out;
    if (!g) return out;
    for (const auto& c : g->children())
        if (auto s = std::dynamic_pointer_cast<platform::Sprite>(c)) out.push_back(s->sheetFrame());
    return out;
}

std::vector<bool> shown(const std::shared_ptr<platform::Group>& g) {
    std::vector<bool> out;
    if (g)
        for (const auto& c : g->children()) out.push_back(c->isVisible);
    return out;
}

class CustomImageNumber : public ::testing::Test {
  protected:
    std::shared_ptr<ImageNumber> make(T params) {
        auto t = params.ptr();
        if (!t->has(Key("fileNumberSheet"))) t->set(Key("fileNumberSheet"), kDigits);
        return customdisplayobject::newImageNumber(params);
    }
    // Notes each event as its phase and value, such as "change 3", so a whole roll can be compared
    // as one list.
    Value recorder() {
        return fn([this](const Value& e) {
            heard.push_back(e["phase"].text() + " " + numberText(e["value"].number()));
            return Value();
        });
    }
    platform::testing::Harness h;
    std::vector<std::string> heard;
};

TEST_F(CustomImageNumber, GravityLaysTheDigitsOutFromTheOrigin) {
    struct Case {
        const char* gravity;
        double left, top, width, height;
    };
    // 123 is three digits of 11 by 14. Left starts at x 100 and is 33 wide, Right ends there and
    // so starts at 67, and Bottom stacks the digits 42 high with the lowest ending at y 100, so it
    // starts at 58.
    for (const auto& c : {Case{"Left", 100, 100, 33, 14}, Case{"Right", 67, 100, 33, 14},
                          Case{"Bottom", 100, 58, 11, 42}}) {
        auto w = make(T{{"x", 100}, {"y", 100}, {"gravity", c.gravity}});
        w->showValue(123);
        ASSERT_TRUE(w->number()) << c.gravity;
        EXPECT_EQ(frames(w->number()), (std::vector<int>{2, 3, 4})) << c.gravity;
        const auto box = w->number()->contentBounds();
        EXPECT_NEAR(box.xMin, c.left, 1e-9) << c.gravity;
        EXPECT_NEAR(box.yMin, c.top, 1e-9) << c.gravity;
        EXPECT_NEAR(box.width(), c.width, 1e-9) << c.gravity;
        EXPECT_NEAR(box.height(), c.height, 1e-9) << c.gravity;
        EXPECT_TRUE(w->state().isVisible);
        w->removeSelf();
    }
}

TEST_F(CustomImageNumber, TheMinimumHidesTheMaximumClampsAndFractionsAreTakenDown) {
    auto w = make(T{});
    EXPECT_FALSE(w->state().isVisible);  // 0 at the minimum 0
    w->showValue(1);
    EXPECT_EQ(frames(w->number()), (std::vector<int>{2}));
    EXPECT_TRUE(w->state().isVisible);
    // Above the maximum the value itself is cut to kValueMax, which has 11 digits, and isMax is
    // set.
    w->showValue(25000000000.0);
    EXPECT_TRUE(w->state().isMax);
    EXPECT_EQ(w->state().value, kValueMax);
    EXPECT_EQ(frames(w->number()).size(), 11u);
    // A value back under the maximum clears isMax. This one is too large for 32 bits, so its
    // digits must not pass through a plain int.
    w->showValue(9876543210.0);
    EXPECT_FALSE(w->state().isMax);
    EXPECT_EQ(frames(w->number()), (std::vector<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    w->showValue(4.9);
    EXPECT_EQ(frames(w->number()), (std::vector<int>{5}));
    // Not-a-number takes the digits away instead of keeping the previous ones.
    w->showValue(NAN);
    EXPECT_FALSE(w->number());
    // The given digit size replaces the sheet's 11 by 14.
    auto sized = make(T{{"aNumberWidth", 20}, {"aNumberHeight", 30}});
    sized->showValue(7);
    EXPECT_NEAR(sized->number()->contentBounds().width(), 20, 1e-9);
    EXPECT_NEAR(sized->number()->contentBounds().height(), 30, 1e-9);
}

TEST_F(CustomImageNumber, APushCountsOneUnitPerFortyMillisecondSlide) {
    auto w = make(T{{"value", 2}});
    w->showAnimationPush(5, recorder());
    // Both events arrive inside the call, before the clock moves. A change names the value being
    // slid to, not the one already reached.
    EXPECT_EQ(heard, (std::vector<std::string>{"start 2", "change 3"}));
    EXPECT_TRUE(w->state().isUsingAnimation);
    EXPECT_EQ(w->state().timerMillisecond, 40);
    // At 60 the first slide, which ended at 40, has given way to the second, towards 4. The third
    // ends at 120, so the finish is heard well before 180.
    h.advance(60);
    EXPECT_EQ(heard.back(), "change 4");
    h.advance(120);
    EXPECT_EQ(heard, (std::vector<std::string>{"start 2", "change 3", "change 4", "change 5", "finish 5"}));
    EXPECT_FALSE(w->state().isUsingAnimation);
    // At the end the rolling copies are hidden and the still number takes over with 5, frame 6.
    EXPECT_FALSE(w->animation()->isVisible);
    EXPECT_EQ(frames(w->number()), (std::vector<int>{6}));
}

TEST_F(CustomImageNumber, OnlyTheChangingDigitsRoll) {
    struct Case {
        double from, to;
        std::vector<bool> outgoing, incoming;
    };
    // From 19 to 20 both digits change. From 100 to 99 the lengths differ, so all of them roll.
    // From 21 to 20 the tens are equal and stay hidden in both copies, leaving the units to roll.
    for (const auto& c : {Case{19, 20, {true, true}, {true, true}},
                          Case{100, 99, {true, true, true}, {true, true}},
                          Case{21, 20, {false, true}, {false, true}}}) {
        auto w = make(T{{"value", c.from}});
        w->showAnimationPush(c.to);
        EXPECT_EQ(shown(w->animationFrom()), c.outgoing) << c.from;
        EXPECT_EQ(shown(w->animationTo()), c.incoming) << c.from;
        w->removeSelf();
    }
}

TEST_F(CustomImageNumber, TheCopiesSlideUpWhenCountingUpAndDownWhenCountingDown) {
    auto up = make(T{{"x", 50}, {"y", 60}, {"value", 3}});
    up->showAnimationPush(4);
    EXPECT_NEAR(up->animation()->x, 50, 1e-9);
    EXPECT_NEAR(up->animation()->y, 60, 1e-9);
    // The incoming copy waits one digit height below and the slide's target is -14, so the
    // movement is upwards. Counting down swaps the signs and also uses a different alpha, 0.5.
    EXPECT_EQ(up->animationTo()->y, 14);
    ASSERT_TRUE(up->timerAnimation().params());
    EXPECT_EQ(up->timerAnimation().params()->y, -14);
    ASSERT_TRUE(up->timerAnimation().params());
    EXPECT_EQ(up->timerAnimation().params()->alpha, 0);
    auto down = make(T{{"value", 4}});
    down->showAnimationPush(3);
    EXPECT_EQ(down->animationTo()->y, -14);
    EXPECT_EQ(down->animationTo()->alpha, 0.5);
    ASSERT_TRUE(down->timerAnimation().params());
    EXPECT_EQ(down->timerAnimation().params()->y, 14);
    ASSERT_TRUE(down->timerAnimation().params());
    EXPECT_EQ(down->timerAnimation().params()->alpha, 0.5);
}

TEST_F(CustomImageNumber, PushesThatChangeNothingAndRollsToTheMinimum) {
    auto w = make(T{{"value", 7}, {"valueMin", 3}});
    w->showAnimationPush(7, recorder());
    // Pushing to the present value or below the minimum is refused outright: no event is sent and
    // the value stays.
    w->showAnimationPush(2, recorder());
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(w->state().value, 7);
    // The minimum itself is allowed as a target. Four slides from 7 to 3 take 160 milliseconds,
    // and the number stays visible there, unlike a value that starts at the minimum.
    w->showAnimationPush(3, recorder());
    h.advance(300);
    EXPECT_EQ(heard.back(), "finish 3");
    EXPECT_EQ(frames(w->number()), (std::vector<int>{4}));
    EXPECT_TRUE(w->state().isVisible);
}

TEST_F(CustomImageNumber, ASecondPushTurnsTheRollAndOnlyHearsItsStart) {
    auto w = make(T{{"value", 5}});
    w->showAnimationPush(9, recorder());
    h.advance(50);
    std::vector<std::string> second;
    // The roll under way keeps its first listener. The new one hears its start and nothing after,
    // while the first gets the finish at the new target, 4.
    w->showAnimationPush(4, fn([&](const Value& e) {
        second.push_back(e["phase"].text());
        return Value();
    }));
    h.advance(400);
    EXPECT_EQ(second, (std::vector<std::string>{"start"}));
    EXPECT_EQ(heard.back(), "finish 4");
    EXPECT_EQ(w->state().value, 4);
}

TEST_F(CustomImageNumber, DelayedShowAndHideKeepTheLatestRequest) {
    auto w = make(T{{"value", 0}});
    // This makes the digits for 8 but leaves the widget hidden, so the delayed show has something
    // to reveal.
    w->createNumberImage(T{{"value", 8}});
    w->doShow(1000);
    // The later request replaces the earlier one: at 1500 the show due at 1000 has not happened,
    // and it comes at 2000.
    w->doShow(2000);
    h.advance(1500);
    EXPECT_FALSE(w->state().isVisible);
    h.advance(520);
    EXPECT_TRUE(w->state().isVisible);
    EXPECT_TRUE(w->number()->isVisible);
    w->doHide(500);
    // Showing at once does not call off the waiting hide, which still takes effect after its 500
    // milliseconds.
    w->doShow(0);
    EXPECT_TRUE(w->state().isVisible);
    h.advance(520);
    EXPECT_FALSE(w->state().isVisible);
    // A roll is never hidden.
    w->showAnimationPush(12);
    w->doHide(0);
    EXPECT_TRUE(w->state().isVisible);
}

TEST_F(CustomImageNumber, ADecorationHidesTheWidgetUntilTheNextValueThenSitsBesideIt) {
    auto w = make(T{{"x", 200}, {"y", 100}, {"value", 12}});
    auto star = platform::newRect(0, 0, 10, 10);
    auto dot = platform::newRect(0, 0, 6, 6);
    // The decoration's arrival hides both it and the widget, and showValue brings them back.
    w->createAroundImage(T{{"object", Value(DisplayRef::wrap(star))}, {"direction", "Top"}, {"paddingY", -2}});
    w->createAroundImage(T{{"object", Value(DisplayRef::wrap(dot))}, {"direction", "Right"}});
    EXPECT_FALSE(w->state().isVisible);
    EXPECT_FALSE(star->isVisible);
    w->showValue(345);
    EXPECT_TRUE(w->state().isVisible);
    w->updateAroundObject();
    // Top: the middle of its bottom edge on the middle of the number's top, 2 points up.
    const auto top = star->contentBounds();
    // 345 is 33 wide from x 200, so its middle is 216.5. The number's top is at 100, and paddingY
    // -2 lifts the star's lower edge to 98.
    EXPECT_NEAR(top.xMin + top.width() / 2, 200 + 33.0 / 2, 1e-9);
    EXPECT_NEAR(top.yMin + top.height(), 98, 1e-9);
    // Only the first decoration follows: the right one stays against the two digits.
    const auto right = dot->contentBounds();
    // 222 is 200 plus two digits of 11. Had it followed the three digits of 345, it would be at
    // 233.
    EXPECT_NEAR(right.xMin, 222, 1e-9);
    // A call without an object adds no decoration and does no harm.
    w->createAroundImage(T{});
    w->resetValue();
    EXPECT_EQ(w->state().value, 0);
}

TEST_F(CustomImageNumber, RemovalStopsTheRollAndEverythingAfter) {
    auto w = make(T{{"value", 1}});
    w->showAnimationPush(9, recorder());
    w->doShow(500);
    // Held separately so the group can be checked after the widget has been removed.
    auto rolling = w->animation();
    w->removeSelf();
    EXPECT_TRUE(rolling->isRemoved());
    // Long enough for the delayed show and the whole roll, yet no event follows those sent before
    // the removal.
    h.advance(1000);
    EXPECT_EQ(heard, (std::vector<std::string>{"start 1", "change 2"}));
    w->showValue(3);
    w->showAnimationPush(5);
    w->doShow(0);
    EXPECT_FALSE(w->live());
}

TEST(CustomImageNumberSheets, BadDescriptorsDrawNothingAndShortListsSkipTheirMissingDigits) {
    platform::testing::Harness h;
    // The folder works through the harness, so the harness has to be made first and outlive it.
    battle::kit::SheetFolder folder(h);
    // Five frames cover the digits 0 to 4. Of 1905 the 9 and the 5 have no frame and are left out,
    // so 1 and 0 remain as frames 2 and 1.
    folder.add("resource/sprite/digits_short",
               battle::kit::SheetFolder::names("digits", {{"d", 5}}));
    folder.write("resource/sprite/digits_bad.json", "{ not json");
    h.addImage("resource/sprite/digits_bad.png", platform::BaseDir::Resource, 10, 10);
    auto shortSheet = create(T{{"fileNumberSheet", "resource.sprite.digits_short"}});
    shortSheet->showValue(1905);
    EXPECT_EQ(frames(shortSheet->number()), (std::vector<int>{2, 1}));
    // Three ways to fail: a descriptor that does not parse beside an existing image, a sheet that
    // is absent, and a path that climbs out with "..".
    for (const char* bad : {"resource/sprite/digits_bad", "resource/sprite/none", "../x"}) {
        auto w = create(T{{"fileNumberSheet", bad}});
        EXPECT_FALSE(w->hasSheet()) << bad;
        w->showValue(42);
        EXPECT_FALSE(w->number()) << bad;
        // Visibility follows the value and not the sheet, so the state says visible although
        // nothing is drawn.
        EXPECT_TRUE(w->state().isVisible) << bad;
    }
}

TEST(CustomImageNumberSheets, TheDoubleResolutionDescriptorServesContentScaleTwo) {
    // The sheet is named as usual. The content scale alone decides that the @2x file is used.
    platform::testing::Harness h({.contentScale = 2});
    auto w = create(T{{"fileNumberSheet", kDigits}});
    w->showValue(5);
    ASSERT_TRUE(w->number());
    auto digit = std::dynamic_pointer_cast<platform::Sprite>(w->number()->child(0));
    ASSERT_TRUE(digit);
    EXPECT_NE(digit->sheet()->file().find("number_small@2x"), std::string::npos);
}

}  // namespace
}  // namespace stage::customimagenumber
