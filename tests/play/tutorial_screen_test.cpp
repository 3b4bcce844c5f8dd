// Pictures of the tutorial for people to look at (build/screenshots/tutorial/), in every
// language: each step at its hint, the laser in full, the wind's push, both item pages and the
// ending dialog in both modes. Touches go in as mouse events through SDL's queue.
#include <gtest/gtest.h>

#include "foundation/addedlocalization.h"
#include "foundation/gamedata.h"
#include "foundation/popup.h"
#include "foundation/preference.h"
#include "platform/sdl/sdltestwindow.h"
#include "play/playfixture.h"
#include "play/scoreboard_fixture.h"
#include "play/tutorial.h"

namespace play::testing {
namespace {

// Drives the tutorial through a real window and saves pictures along the way. The test sets a
// language, then lets playThrough make the gestures of a whole run in "main" and again in
// "option", and last presses the ending's button itself. Between gestures, until runs frames until
// the tutorial reports the next step, so a gesture is not sent to a step that has not begun. The
// callback given to the tutorial counts in calls, which the test zeroes before each run.
class TutorialScreens : public ::testing::Test {
  public:
    platform::sdl::SdlTestWindow window{{.width = 960, .height = 640, .suite = "tutorial"}};
    int calls = 0;

    TutorialScreens() {
        TempPreference.clearAll();
        foundation::gamedata::install(serverCatalogue());
        foundation::localizationDataChange(serverTexts());
    }
    // Runs before the window member is destroyed, so the tutorial and dialog go while their window
    // still exists. The language goes back to "en" because the test's last one is "ja".
    ~TutorialScreens() override {
        tutorial::remove();
        foundation::PopUp().remove();
        foundation::SharedPreference.set("language", "en");
        foundation::languageCheck();
        foundation::gamedata::install({});
    }

    // Content points to window pixels.
    int px(double v) { return static_cast<int>(v * window.rt().contentScale()); }
    // Counts 1000/60 ms for each frame, so the default limit is about 1200 frames.
    template <class F>
    bool until(F done, double maxMs = 20000) {
        for (double t = 0; t < maxMs; t += 1000.0 / 60) {
            if (done()) return true;
            window.frame();
        }
        // Looks once more, as the last frame may have met the condition.
        return done();
    }
    void tap(double x, double y) {
        window.mouseDown(px(x), px(y));
        window.frame();
        window.mouseUp(px(x), px(y));
        window.frame();
    }
    // A null object fails here but ends only this helper; the caller goes on.
    void click(const std::shared_ptr<platform::DisplayObject>& object) {
        ASSERT_TRUE(object);
        const auto b = object->contentBounds();
        tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
        window.advance(150);
    }
    void shot(const std::string& name) {
        window.frame();
        EXPECT_TRUE(std::filesystem::exists(window.screenshot(name))) << name;
    }

    // Plays a run to its ending dialog, with pictures of every step when `steps` holds.
    void playThrough(const std::string& mode, const std::string& language, bool steps) {
        auto t = tutorial::play([this] { ++calls; }, mode);
        window.advance(300);
        // Without `steps` only the "ending" names are saved: nine pictures for a full run, one
        // otherwise.
        auto take = [&](const std::string& name) {
            if (steps || name.starts_with("ending")) shot(name + "_" + language);
        };
        take("step1");
        tap(440, 180);
        ASSERT_TRUE(until([&] { return t->step() == 2; }));
        window.advance(600);
        take("step2");

        // The hold must outlast the charge: released after 800 ms it would fall back to idle.
        window.mouseDown(px(440), px(180));
        window.advance(2200);
        window.mouseUp(px(440), px(180));
        window.advance(400);
        // Taken before the wait for step 3, when the laser is already gone.
        take("laser");
        ASSERT_TRUE(until([&] { return t->step() == 3; }));
        window.advance(900);
        take("step3");

        window.mouseDown(px(150), px(190));
        // 19 moves, one a frame, make a swipe of about 317 ms; one that stops at 350 would be
        // ignored.
        for (double x = 150; x <= 420; x += 15) {
            window.mouseMove(px(x), px(190));
            window.frame();
        }
        window.mouseUp(px(420), px(190));
        window.advance(200);
        take("wind");
        ASSERT_TRUE(until([&] { return t->step() == 4; }));
        // Step 4 begins with the rabbit still there, when the potion ignores taps; the instruction
        // comes after it.
        ASSERT_TRUE(until([&] { return t->description != nullptr; }));
        window.advance(300);
        take("step4");

        tap(58, 40);
        ASSERT_TRUE(until([&] { return t->step() == 5; }));
        window.advance(100);
        take("page1");
        // The third click turns to the second page, the sixth opens the ending dialog.
        for (int n = 1; n <= 3; ++n) click(findNext());
        take("page2");
        for (int n = 4; n <= 6; ++n) click(findNext());
        ASSERT_TRUE(foundation::PopUp().isOpen());
        window.advance(500);
        take("ending_" + mode);
    }
    std::shared_ptr<platform::DisplayObject> findNext() {
        auto run = tutorial::current();
        if (!run) return nullptr;
        return find(run->viewGroup(), "next");
    }
    // Depth first, a parent before its children; the first match wins.
    static std::shared_ptr<platform::DisplayObject> find(
        const std::shared_ptr<platform::DisplayObject>& at, const std::string& name) {
        if (!at) return nullptr;
        if (at->name == name) return at;
        if (auto g = std::dynamic_pointer_cast<platform::Group>(at))
            for (std::size_t i = 0; i < g->numChildren(); ++i)
                if (auto hit = find(g->child(i), name)) return hit;
        return nullptr;
    }
};

TEST_F(TutorialScreens, EveryStepAndBothEndings) {
    // At scale 2 the content point (440, 180) is pixel (880, 360).
    ASSERT_EQ(window.rt().contentScale(), 2);
    for (const std::string l : {"en", "ko", "ja"}) {
        SCOPED_TRACE(l);
        foundation::SharedPreference.set("language", l);
        foundation::languageCheck();
        for (const std::string mode : {"main", "option"}) {
            calls = 0;
            // Step pictures carry no mode in their names, so a second full run would reuse them.
            playThrough(mode, l, mode == "main");
            auto button = foundation::PopUp().button(mode == "main" ? "start" : "ok");
            ASSERT_TRUE(button);
            click(button->button());
            EXPECT_EQ(calls, 1);
            EXPECT_EQ(tutorial::current(), nullptr);
        }
    }
}

}  // namespace
}  // namespace play::testing
