/*
 * Checks file names and sizes that depend on language and content scale, loading of scaled JSON,
 * and the on-screen progress bar, spinner and letterbox bars. Results depend on global state,
 * namely the language preference and the runtime's content scale, so a test builds its fixture or
 * harness before it calls anything. The visual tests move time forward by hand and then read
 * positions, masks and rotation from the objects they were given.
 */
#include "foundation/addeddisplay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/fixtures.h"
#include "platform/runtime.h"
#include "platform/testing/harness.h"

namespace {

using namespace foundation;

struct DisplayFixture : ftest::DocumentsFixture {};

// English uses the bare name, while the other two languages put their code before the extension.
// The preference changes between iterations, so the answer must follow its current value and not
// the first one seen.
TEST(AddedDisplay, PerLanguageImagePaths) {
    DisplayFixture f;
    for (auto [lang, expected] : {std::pair{"en", "resource/image/btn_cancel.png"},
                                  {"ja", "resource/image/btn_cancel_ja.png"},
                                  {"ko", "resource/image/btn_cancel_ko.png"}}) {
        SharedPreference.set("language", lang);
        EXPECT_EQ(convertLanguage("resource/image/btn_cancel"), expected);
    }
}

TEST(AddedDisplay, SuffixesFollowTheContentScale) {
    platform::testing::Harness h;
    EXPECT_EQ(nameSuffix("a.b.png"), "a.b.png");
    EXPECT_EQ(scaleValue(), 1);
    EXPECT_EQ(scaleCalc(10), 10);
    // An absent length stays absent instead of turning into zero.
    EXPECT_FALSE(scaleCalc(std::nullopt));
    auto plain = platform::newRect(0, 0, 10, 10);
    EXPECT_EQ(scaleSuffix(plain.get(), 2), 2);
    EXPECT_EQ(plain->xScale, 2);
    EXPECT_EQ(plain->game.yOrigin, 2);

    h.rt().setContentScale(2);
    // The mark goes in before every dot, not only before the extension.
    EXPECT_EQ(nameSuffix("a.b.png"), "a@2x.b@2x.png");
    EXPECT_EQ(suffixFileName("x.png"), "x@2x.png");
    EXPECT_EQ(scaleValue(), 2);
    EXPECT_EQ(scaleCalc(10), 5);
    auto twin = platform::newRect(0, 0, 10, 10);
    // The factor is divided by the content scale, 2 / 2 = 1, and the result goes to both axes and
    // both origins of the object as well as to the caller. Without arguments the factor counts as
    // 1, which gives the 0.5 below.
    EXPECT_EQ(scaleSuffix(twin.get(), 2), 1);
    for (double v : {twin->xScale, twin->yScale, twin->game.xOrigin, twin->game.yOrigin})
        EXPECT_EQ(v, 1);
    EXPECT_EQ(scaleSuffix(), 0.5);
}

TEST(AddedDisplay, UrlToFileName) {
    platform::testing::Harness h(platform::testing::HarnessOptions{.contentScale = 2});
    // Only the last folder and the file name survive, joined by an underscore.
    EXPECT_EQ(urlToFileName("resource/weapon/sword_01.png"),
              std::vector<std::string>{"weapon_sword_01.png"});
    // The first flag adds the scaled local name and the second the scaled URL, in that order after
    // the plain name.
    EXPECT_EQ(urlToFileName("resource/weapon/sword_01.png", true, true),
              (std::vector<std::string>{"weapon_sword_01.png", "weapon_sword_01@2x.png",
                                        "resource/weapon/sword_01@2x.png"}));
    // In the URL only the dot of the extension takes the mark; the one in the folder a.b stays as
    // it is.
    EXPECT_EQ(urlToFileName("http://h/a.b/c.png", false, true),
              (std::vector<std::string>{"a.b_c.png", "http://h/a.b/c@2x.png"}));
    EXPECT_EQ(urlToFileName("lone.png"), std::vector<std::string>{"lone.png"});
}

TEST(AddedDisplay, RequireSuffixFallsBackAndRefusesBadText) {
    platform::testing::Harness h(platform::testing::HarnessOptions{.contentScale = 2});
    auto scratch = std::filesystem::temp_directory_path() / "found3_require";
    std::filesystem::create_directories(scratch / "d");
    h.rt().setBaseDirectory(platform::BaseDir::Resource, scratch);
    std::ofstream(scratch / "d" / "plain.json") << R"({"which": "plain"})";
    std::ofstream(scratch / "d" / "twin.json") << R"({"which": "plain"})";
    std::ofstream(scratch / "d" / "twin@2x.json") << R"({"which": "twin"})";
    std::ofstream(scratch / "d" / "broken.json") << "{not json";
    EXPECT_EQ((*requireSuffix("d/plain"))["which"], "plain");
    EXPECT_EQ((*requireSuffix("d/twin"))["which"], "twin");
    // Broken JSON and an absent file both give an empty result, not an exception.
    EXPECT_FALSE(requireSuffix("d/broken"));
    EXPECT_FALSE(requireSuffix("d/missing"));
    h.rt().setContentScale(1);
    EXPECT_EQ((*requireSuffix("d/twin"))["which"], "plain");
    std::filesystem::remove_all(scratch);
}

TEST(AddedDisplay, ProgressBarSlidesItsMask) {
    platform::testing::Harness h;
    auto bar = addProgress(4);
    ASSERT_TRUE(bar->front());
    EXPECT_TRUE(bar->front()->mask());
    EXPECT_EQ(bar->display()->x, 260);
    EXPECT_EQ(bar->display()->y, 200);
    EXPECT_EQ(bar->front()->maskX, 14);
    bar->value(1);
    h.advance(20);
    // One step of four moves the mask to a quarter of its full 180: 180 * 1 / 4 = 45.
    EXPECT_DOUBLE_EQ(bar->front()->maskX, 45);
    bar->value(4);
    h.advance(20);
    EXPECT_DOUBLE_EQ(bar->front()->maskX, 180);
    // Taken before remove() so that the group can still be examined afterwards.
    auto group = bar->display();
    bar->remove();
    EXPECT_TRUE(group->isRemoved());
    bar->value(2);  // removed: nothing
    // A total of zero counts as full, so the mask ends at 180 and not at the result of 0 / 0.
    auto none = addProgress(0);
    none->value(0);
    h.advance(20);
    EXPECT_DOUBLE_EQ(none->front()->maskX, 180);
}

TEST(AddedDisplay, SpinnerTurnsAndStandsInForItsTarget) {
    platform::testing::Harness h;
    auto spin = addIndicator();
    EXPECT_EQ(spin->display()->x, 450);
    EXPECT_EQ(spin->display()->y, 30);
    // A full turn takes about 1450 ms, so 730 ms is roughly half of one; the 5 degrees of
    // tolerance absorb the frame steps.
    h.advance(730);
    EXPECT_NEAR(spin->display()->rotation, 180, 5);
    h.advance(720);
    EXPECT_NEAR(spin->display()->rotation, 360, 5);
    spin->remove();

    auto button = platform::newRect(100, 100, 40, 20);
    auto busy = addIndicator(button);
    EXPECT_FALSE(button->isVisible);
    EXPECT_EQ(busy->display()->x, 100);
    EXPECT_EQ(busy->display()->y, 100);
    auto img = busy->display();
    busy->remove();
    // A second remove() must change nothing.
    busy->remove();
    EXPECT_TRUE(button->isVisible);
    EXPECT_TRUE(img->isRemoved());
    // Both spinners are gone by now, so no rotation may still be running.
    EXPECT_EQ(h.rt().activeTransitionCount(), 0u);
}

TEST(AddedDisplay, LetterboxBarsStayOnTop) {
    struct Case {
        platform::Point origin;
        double thickness;  // of the top and left bars
    };
    // An origin of -53.5 puts the screen's edge 53.5 units left of the content, so the left bar is
    // that wide and the top bar has no height.
    for (auto c : {Case{{0, 0}, 0}, Case{{-53.5, 0}, 53.5}, Case{{0, -20}, 20}}) {
        platform::testing::Harness h;
        h.rt().setScreenOrigin(c.origin);
        loadAddedDisplay();
        // Loading twice must still leave a single group, which the count at the end of the loop
        // confirms.
        loadAddedDisplay();
        auto bars = letterboxBars();
        ASSERT_TRUE(bars);
        ASSERT_EQ(bars->numChildren(), 4u);
        auto top = bars->child(0)->contentBounds(), left = bars->child(2)->contentBounds();
        auto right = bars->child(3)->contentBounds();
        EXPECT_DOUBLE_EQ(top.height(), -c.origin.y);
        EXPECT_DOUBLE_EQ(top.yMin, c.origin.y);
        EXPECT_DOUBLE_EQ(left.width(), -c.origin.x);
        EXPECT_DOUBLE_EQ(left.xMin, c.origin.x);
        EXPECT_DOUBLE_EQ(right.xMin, 480);
        // A newcomer on the stage would cover the bars; after one step they must be the last child
        // again, and so be drawn on top.
        auto later = platform::newRect(240, 160, 600, 400);
        h.step();
        EXPECT_EQ(h.rt().stage().children().back(), bars);
        EXPECT_EQ(h.findAll("letterbox").size(), 1u);
    }
}

}  // namespace
