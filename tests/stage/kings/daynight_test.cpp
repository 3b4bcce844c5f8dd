/*
 * Checks a background made of a day and a night picture of the same scene, exchanged by fades.
 * onChange switches bgNow at once and returns the name of the new state, while the alphas follow
 * over about three seconds. The picture being left stays opaque until an end step hides it. The
 * tests advance the harness clock to look at the middle of a fade, past its end, at overlapping
 * fades and at a removal in between.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/random.h"
#include "platform/testing/harness.h"
#include "stage/createbackground.h"

using platform::testing::Harness;
using stage::DayNightBackground;

namespace {

struct DayNightBackgroundTest : ::testing::Test {
    DayNightBackgroundTest() {
        // A fixed seed makes the random choice of scene repeatable, yet all four pairs are
        // registered because the tests accept whichever index comes up.
        foundation::seedRandom(11);
        for (int i = 1; i <= 4; ++i) {
            const std::string base = "resource/image/bg" + std::to_string(i);
            harness.addImage(base + ".png", platform::BaseDir::Resource, 480, 320);
            harness.addImage(base + "_night.png", platform::BaseDir::Resource, 480, 320);
        }
    }
    Harness harness;
};

bool endsWith(const std::string& s, const std::string& tail) {
    // The size test comes first because the unsigned subtraction would wrap around for a string
    // shorter than the tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

TEST_F(DayNightBackgroundTest, DayLiesInFrontOfItsTransparentNightTwin) {
    auto bg = DayNightBackground::create();
    const int i = bg->index();
    ASSERT_GE(i, 1);
    ASSERT_LE(i, 4);
    auto day = bg->bgDay(), night = bg->bgNight();
    ASSERT_TRUE(day && night);
    EXPECT_TRUE(endsWith(day->file(), "bg" + std::to_string(i) + ".png"));
    EXPECT_TRUE(endsWith(night->file(), "bg" + std::to_string(i) + "_night.png"));
    EXPECT_EQ(night->alpha, 0);
    EXPECT_EQ(day->alpha, 1);
    // A higher index in the parent is drawn further in front.
    EXPECT_GT(day->parent()->indexOf(*day), day->parent()->indexOf(*night));
    EXPECT_EQ(bg->bgNow(), day);
    const auto box = day->contentBounds();
    EXPECT_DOUBLE_EQ(box.xMin, 0);
    EXPECT_DOUBLE_EQ(box.yMin, 0);
    EXPECT_DOUBLE_EQ(box.xMax, 480);
    EXPECT_DOUBLE_EQ(box.yMax, 320);
}

TEST_F(DayNightBackgroundTest, ChangesFadeToNightThenBackToDay) {
    auto bg = DayNightBackground::create();
    auto day = bg->bgDay(), night = bg->bgNight();
    EXPECT_EQ(bg->onChange(), "night");
    EXPECT_EQ(bg->bgNow(), night);  // at once, so the caller brings it to the front
    harness.advance(1500);
    // Half of a 3000 ms fade has passed. Day stays opaque beneath, so nothing behind the pair
    // shows through, and drops to 0 only when night is complete.
    EXPECT_NEAR(night->alpha, 0.5, 0.02);
    EXPECT_EQ(day->alpha, 1);
    harness.advance(1600);
    EXPECT_EQ(night->alpha, 1);
    EXPECT_EQ(day->alpha, 0);
    EXPECT_EQ(bg->bgNow(), night);

    EXPECT_EQ(bg->onChange(), "day");
    EXPECT_EQ(bg->bgNow(), day);
    harness.advance(3100);
    EXPECT_EQ(day->alpha, 1);
    EXPECT_EQ(night->alpha, 0);
    EXPECT_EQ(bg->onChange(), "night");
}

TEST_F(DayNightBackgroundTest, ChangeDuringTheFadeToNightCountsAsNight) {
    auto bg = DayNightBackground::create();
    auto day = bg->bgDay(), night = bg->bgNight();
    bg->onChange();
    harness.advance(1000);
    // Night is only about a third visible at this point. The direction follows bgNow, which the
    // first call already switched, and not the alphas.
    EXPECT_EQ(bg->onChange(), "day");
    EXPECT_EQ(bg->bgNow(), day);
    // The first fade ends at 3000 ms and the second, begun at 1000, at about 4000; the clock now
    // reaches 4100. The end step of the first must not leave day hidden.
    harness.advance(3100);  // both fades over: the later one decides
    EXPECT_EQ(day->alpha, 1);
    EXPECT_EQ(night->alpha, 0);
    EXPECT_EQ(bg->bgNow(), day);
}

TEST_F(DayNightBackgroundTest, RemoveDuringAFadeCancelsItAndItsEndStep) {
    auto bg = DayNightBackground::create();
    auto day = bg->bgDay(), night = bg->bgNight();
    bg->onChange();
    harness.advance(1000);
    // The local pointers keep both pictures readable after the removal, so a night alpha that no
    // longer changes proves that the fade was cancelled.
    const double alpha = night->alpha;
    bg->remove();
    harness.advance(3000);
    EXPECT_EQ(night->alpha, alpha);
    EXPECT_EQ(day->alpha, 1);  // the end step never ran
    EXPECT_TRUE(day->isRemoved());
    EXPECT_TRUE(night->isRemoved());
    // A change requested after removal starts nothing and answers with an empty name, and no
    // picture counts as current any more.
    EXPECT_EQ(bg->onChange(), "");
    EXPECT_EQ(bg->bgNow(), nullptr);
}
