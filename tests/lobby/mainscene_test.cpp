// The menu bar (tab presses at the touch's start, the quick start, the ear) and the
// achievements placeholder.
#include <gtest/gtest.h>

#include "entryroad_fixture.h"
#include "fixtures.h"
#include "foundation/addeddisplay.h"
#include "lobby/achievement.h"
#include "lobby/mainscene.h"
#include "platform/runtime.h"

namespace {

using namespace entrytest;
namespace mainscene = lobby::mainscene;
using platform::TouchPhase;

struct MenuBar : ::testing::Test {
    ftest::DocumentsFixture docs;
    std::vector<Report> reports;
    void SetUp() override { freshFlags(); }
    void TearDown() override {
        if (auto bar = mainscene::current()) bar->remove();
    }
    // The centre of a tab button, from 1 at the top.
    static platform::Point tab(int n) { return {40, 10 + 40.0 * (n - 1) + 20}; }
    double alphaOf(const std::shared_ptr<mainscene::MainScene>& bar, const char* name) {
        return bar->column()->button(name)->button()->alpha;
    }
    bool startShown(const std::shared_ptr<mainscene::MainScene>& bar) {
        return bar->column()->button("start")->button()->isVisible;
    }
    bool rabbitShown(const std::shared_ptr<mainscene::MainScene>& bar) {
        return bar->rabbit()->group()->isVisible;
    }
};

TEST_F(MenuBar, OpensOnHomeWithTheRabbitAndWithoutTheQuickStart) {
    foundation::sceneGlobals().BACK_KEY = false;
    auto bar = mainscene::init(keepReports(reports));
    EXPECT_TRUE(foundation::sceneGlobals().BACK_KEY);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].name, "mainscene");
    EXPECT_EQ(reports[0].phase, "home");
    EXPECT_FALSE(reports[0].before);
    EXPECT_EQ(reports[0].target, bar);
    EXPECT_EQ(alphaOf(bar, "home"), 1);
    for (const char* t : {"status", "gamble", "message", "achievement", "option"})
        EXPECT_EQ(alphaOf(bar, t), 0.01) << t;
    EXPECT_TRUE(rabbitShown(bar));
    EXPECT_FALSE(startShown(bar));
    EXPECT_EQ(bar->beforeSelect(), "home");
}

TEST_F(MenuBar, ATabActsWhenTheTouchStartsAndTheQuickStartWhenItIsReleased) {
    auto bar = mainscene::init(keepReports(reports));
    auto& h = docs.harness;
    // A nearly invisible tab still takes the touch, and the report comes before the touch ends.
    h.touch(TouchPhase::Began, tab(2).x, tab(2).y);
    h.step();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].phase, "status");
    EXPECT_EQ(reports[1].before, "home");
    EXPECT_EQ(alphaOf(bar, "status"), 1);
    EXPECT_EQ(alphaOf(bar, "home"), 0.01);
    EXPECT_TRUE(startShown(bar));
    EXPECT_FALSE(rabbitShown(bar));
    // Moving off the button afterwards undoes nothing and reports nothing.
    h.touch(TouchPhase::Moved, 240, 160);
    h.touch(TouchPhase::Ended, 240, 160);
    h.advance(50);
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(alphaOf(bar, "status"), 1);

    // The tab already chosen reports again, with itself as before.
    h.press(tab(2).x, tab(2).y);
    h.advance(100);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[2].before, "status");

    // The quick start: nothing at the touch's start, "start" at its release on the button.
    h.touch(TouchPhase::Began, 40, 284);
    h.step();
    EXPECT_EQ(reports.size(), 3u);
    h.touch(TouchPhase::Ended, 40, 284);
    h.step();
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[3].name, "mainscene");
    EXPECT_EQ(reports[3].phase, "start");
    EXPECT_FALSE(reports[3].before);
    // A release off the quick start reports nothing.
    h.touch(TouchPhase::Began, 40, 284);
    h.touch(TouchPhase::Moved, 240, 284);
    h.touch(TouchPhase::Ended, 240, 284);
    h.advance(50);
    EXPECT_EQ(reports.size(), 4u);

    // Back home: the rabbit takes the quick start's place, and its place takes no report.
    h.press(tab(1).x, tab(1).y);
    h.advance(100);
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(reports[4].phase, "home");
    EXPECT_EQ(reports[4].before, "status");
    EXPECT_TRUE(rabbitShown(bar));
    h.press(40, 284);
    h.advance(100);
    EXPECT_EQ(reports.size(), 5u);
}

TEST_F(MenuBar, TheEarTwitchesEveryHalfSecondUntilRemoved) {
    auto bar = mainscene::init(keepReports(reports));
    auto ear = bar->rabbit()->object("ear");
    ASSERT_TRUE(ear);
    EXPECT_EQ(ear->rotation, 15);
    auto& h = docs.harness;
    auto at = [&](double ms) {
        h.advance(ms - static_cast<double>(h.now()));
        return ear->rotation;
    };
    EXPECT_EQ(at(480), 15);
    EXPECT_NEAR(at(625), 12.5, 0.5);
    EXPECT_NEAR(at(750), 10, 0.5);
    EXPECT_NEAR(at(875), 12.5, 0.5);
    EXPECT_NEAR(at(1250), 10, 0.5);
    EXPECT_NEAR(at(1495), 15, 0.5);

    bar->remove();
    EXPECT_TRUE(ear->isRemoved());
    h.step();  // a removed object's transitions are let go in the next frame
    EXPECT_EQ(h.rt().activeTimerCount(), 0u);
    EXPECT_EQ(h.rt().activeTransitionCount(), 0u);
    EXPECT_FALSE(mainscene::current());
    h.advance(2000);
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(MenuBar, ANewMenuBarReplacesTheOldOne) {
    auto first = mainscene::init(keepReports(reports));
    auto second = mainscene::init(keepReports(reports));
    EXPECT_TRUE(first->isRemoved());
    EXPECT_EQ(mainscene::current(), second);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_FALSE(reports[1].before);  // the new bar's first choice
}

struct AchievementTab : ::testing::Test {
    ftest::DocumentsFixture docs;
    std::vector<Report> reports;
};

TEST_F(AchievementTab, ShowsThePlaceholderAtTheBackInTheCurrentLanguage) {
    for (const char* lang : {"en", "ko", "ja"}) {
        useLanguage(lang);
        auto cover = platform::newRect(240, 160, 10, 10);  // something already on screen
        auto tab = lobby::achievement::init(keepReports(reports));
        auto group = tab->viewGroup();
        ASSERT_TRUE(group);
        EXPECT_EQ(docs.harness.rt().stage().indexOf(*group), 0) << lang;
        ASSERT_EQ(group->numChildren(), 2u);
        auto bg = std::dynamic_pointer_cast<platform::Image>(group->child(0));
        auto soon = std::dynamic_pointer_cast<platform::Image>(group->child(1));
        ASSERT_TRUE(bg && soon);
        EXPECT_TRUE(bg->file().ends_with("resource/image/bg3.png"));
        EXPECT_EQ(bg->contentBounds().xMax, 480);
        const std::string suffix = std::string(lang) == "en" ? "" : std::string("_") + lang;
        EXPECT_TRUE(soon->file().ends_with("img_coming_soon" + suffix + ".png")) << soon->file();
        docs.harness.advance(100);
        tab->remove();
        EXPECT_TRUE(group->isRemoved());
        cover->removeSelf();
    }
    EXPECT_TRUE(reports.empty());
}

}  // namespace
