/*
 * Feeds SDL events to the input layer and the real-time loop and checks what listeners hear.
 * Recorder hooks a Runtime's listeners and keeps events in arrival order, so a test pushes input,
 * runs a frame or a loop step, and only then reads the lists. InputTest works through a test
 * window and looks at touches and the back key. DriverTest assembles shell, clock, runtime and
 * input itself and runs them on a fake time source, so seconds of loop time pass without real
 * waiting.
 */
#include <gtest/gtest.h>

#include "platform/sdl/realtimedriver.h"
#include "platform/sdl/sdltestwindow.h"

namespace platform::sdl {
namespace {

// The listeners capture this, so a Recorder must stay at its address for as long as the runtime
// may call them. Attach it before the first step, or early events such as Start are missed.
struct Recorder {
    std::vector<TouchEvent> touches;
    std::vector<KeyEvent> keys;
    std::vector<ApplicationEventType> apps;
    void attach(Runtime& rt) {
        rt.addTouchListener([this](const TouchEvent& e) {
            touches.push_back(e);
            return false;
        });
        rt.addKeyListener([this](const KeyEvent& e) {
            keys.push_back(e);
            return false;
        });
        rt.addApplicationListener([this](const ApplicationEvent& e) { apps.push_back(e.type); });
    }
};

// The event is only queued: the window itself does not change state, and the effect shows at the
// next frame or loop step. windowID has to be the window's own, as a real event's would be.
void pushWindowEvent(SDL_Window* window, Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    e.window.windowID = SDL_GetWindowID(window);
    SDL_PushEvent(&e);
}

class InputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // At this size the content is scaled by 2.25 and has side margins, so a test that mixed up
        // pixels and content points would fail.
        w = std::make_unique<SdlTestWindow>(SdlTestWindowOptions{1280, 720});
        rec.attach(w->rt());
    }
    std::unique_ptr<SdlTestWindow> w;
    Recorder rec;
};

// The 480 x 320 content fills the height at 720 / 320 = 2.25 pixels a point, leaving 100 pixels or
// 44.44 points at each side. Pixel 640 is 640 / 2.25 - 44.44 = 240, and 730 is 280. The start
// point stays at the press through the whole touch.
TEST_F(InputTest, MouseIsOneFingerInContentPoints) {
    w->mouseDown(640, 360);
    w->mouseMove(730, 360);
    w->mouseUp(730, 360);
    w->frame();
    ASSERT_EQ(rec.touches.size(), 3u);
    const TouchPhase phases[] = {TouchPhase::Began, TouchPhase::Moved, TouchPhase::Ended};
    const double xs[] = {240, 280, 280};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rec.touches[i].phase, phases[i]);
        EXPECT_NEAR(rec.touches[i].x, xs[i], 1e-9);
        EXPECT_NEAR(rec.touches[i].y, 160, 1e-9);
        EXPECT_NEAR(rec.touches[i].xStart, 240, 1e-9);
        EXPECT_NEAR(rec.touches[i].yStart, 160, 1e-9);
        EXPECT_EQ(rec.touches[i].id, rec.touches[0].id);
        // All three were delivered in the one frame, so they carry that frame's time.
        EXPECT_EQ(rec.touches[i].time, w->rt().mstime());
    }
    rec.touches.clear();
    // A press in the left margin still counts and gets a negative x: 50 / 2.25 - 44.44 = -22.22.
    w->mouseDown(50, 360);
    w->mouseUp(50, 360);
    w->frame();
    ASSERT_EQ(rec.touches.size(), 2u);
    EXPECT_NEAR(rec.touches[0].x, -22.2222222, 1e-6);
}

TEST_F(InputTest, SyntheticDuplicatesOtherButtonsAndStrayReleasesAreDropped) {
    // Finger positions are fractions of the window, so 0.5 is the middle, content (240, 160). The
    // mouse events below carry SDL_TOUCH_MOUSEID, SDL's mark for a mouse made up from a finger,
    // and must not count as a second touch.
    SDL_Event e{};
    e.type = SDL_FINGERDOWN;
    e.tfinger.touchId = 7;
    e.tfinger.fingerId = 3;
    e.tfinger.x = e.tfinger.y = 0.5f;
    SDL_PushEvent(&e);
    SDL_Event m{};
    m.type = SDL_MOUSEBUTTONDOWN;
    m.button.which = SDL_TOUCH_MOUSEID;
    m.button.button = SDL_BUTTON_LEFT;
    m.button.windowID = SDL_GetWindowID(w->shell().window());
    m.button.x = 640;
    m.button.y = 360;
    SDL_PushEvent(&m);
    e.type = SDL_FINGERUP;
    SDL_PushEvent(&e);
    m.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&m);
    // A finger made up from the mouse, motion with no button, right clicks, a release
    // without a press: none of them is a touch.
    e.type = SDL_FINGERDOWN;
    e.tfinger.touchId = SDL_MOUSE_TOUCHID;
    SDL_PushEvent(&e);
    w->mouseMove(700, 300, false);
    w->mouseDown(640, 360, SDL_BUTTON_RIGHT);
    w->mouseUp(640, 360, SDL_BUTTON_RIGHT);
    w->mouseUp(640, 360);
    w->frame();
    // Just the real finger's down and up are left.
    ASSERT_EQ(rec.touches.size(), 2u);
    EXPECT_EQ(rec.touches[0].phase, TouchPhase::Began);
    EXPECT_EQ(rec.touches[1].phase, TouchPhase::Ended);
    EXPECT_NEAR(rec.touches[0].x, 240, 1e-6);
    EXPECT_NEAR(rec.touches[0].y, 160, 1e-6);
}

TEST_F(InputTest, EscapeIsTheBackKeyWithoutRepeats) {
    w->key(SDLK_ESCAPE, true);
    // The third argument marks a key repeat, which must not give a second Down. The letter key
    // gives no event either.
    w->key(SDLK_ESCAPE, true, true);
    w->key(SDLK_a, true);
    w->key(SDLK_ESCAPE, false);
    w->frame();
    ASSERT_EQ(rec.keys.size(), 2u);
    EXPECT_EQ(rec.keys[0].keyName, "back");
    EXPECT_EQ(rec.keys[0].phase, KeyPhase::Down);
    EXPECT_EQ(rec.keys[1].keyName, "back");
    EXPECT_EQ(rec.keys[1].phase, KeyPhase::Up);
}

TEST_F(InputTest, FocusLossCancelsTouchesButIsNoSuspend) {
    w->mouseDown(640, 360);
    w->frame();
    pushWindowEvent(w->shell().window(), SDL_WINDOWEVENT_FOCUS_LOST);
    w->frame();
    ASSERT_EQ(rec.touches.size(), 2u);
    EXPECT_EQ(rec.touches[1].phase, TouchPhase::Cancelled);
    EXPECT_TRUE(rec.apps.empty());
    // The touch has already ended as Cancelled, so this release has no press to match and must add
    // nothing.
    w->mouseUp(640, 360);
    w->frame();
    EXPECT_EQ(rec.touches.size(), 2u);
}

// The real-time loop on a fake time source: sleeping moves the source.
class DriverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The last argument 0 keeps a driver already set in the environment.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        ShellConfig config;
        config.hidden = true;
        config.renderDriver = "software";
        config.audio = false;
        std::string error;
        shell = SdlShell::open(config, &error);
        ASSERT_TRUE(shell) << error;
        clock = std::make_shared<RealTimeClock>();
        runtime = std::make_unique<Runtime>(shell->runtimeOptions(clock));
        input = std::make_unique<SdlInput>(*runtime, shell->window(), shell->sdlRenderer(),
                                           shell->transform());
        // Opening the window queues events of its own; dropping them leaves the loop with just
        // those a test pushes.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        rec.attach(*runtime);
        DriverHooks hooks;
        hooks.now = [this] { return now; };
        // Even a sleep of zero moves the source by 0.25 ms, or runUntil could spin forever at one
        // time.
        hooks.sleep = [this](double ms) { now += std::max(ms, 0.25); };
        // A waiting event is returned at once with no time passed; otherwise the whole timeout
        // goes by.
        hooks.waitEvent = [this](SDL_Event& e, int ms) {
            if (SDL_PollEvent(&e)) return true;
            now += ms;
            return false;
        };
        hooks.quitRequested = [this] { return quit; };
        driver = std::make_unique<RealTimeDriver>(*runtime, *clock, *input, hooks);
    }
    // Steps the loop until the fake source reaches `until`.
    void runUntil(double until) {
        while (now < until && driver->step()) {
        }
    }

    double now = 1000;
    bool quit = false;
    std::unique_ptr<SdlShell> shell;
    std::shared_ptr<RealTimeClock> clock;
    std::unique_ptr<Runtime> runtime;
    std::unique_ptr<SdlInput> input;
    // Declared after the objects it is built on, so it is destroyed before them.
    std::unique_ptr<RealTimeDriver> driver;
    Recorder rec;
};

TEST_F(DriverTest, SixtyFramesASecondAndStartFirst) {
    // The source starts at 1000, so this is one second. The runtime's clock counts from its own
    // start, and so reads about 1000 and not 2000, give or take a frame of 16.7 ms.
    runUntil(2000);
    EXPECT_NEAR(driver->frames(), 60, 1);
    ASSERT_FALSE(rec.apps.empty());
    EXPECT_EQ(rec.apps[0], ApplicationEventType::Start);
    EXPECT_NEAR(runtime->mstime(), 1000, 17);
}

TEST_F(DriverTest, AStallMovesTheClockAtMostAHundredMs) {
    runUntil(1100);
    const auto before = runtime->mstime();
    // The source jumps 500 ms between two steps, but one step may pass on 100 at most; the other
    // 400 are lost to the runtime.
    now += 500;
    driver->step();
    EXPECT_EQ(runtime->mstime() - before, 100);
}

TEST_F(DriverTest, MinimisedTheClockStandsAndNoTimerFires) {
    runUntil(1100);
    int fired = 0;
    runtime->performWithDelay(200, [&](const TimerEvent&) { ++fired; });
    pushWindowEvent(shell->window(), SDL_WINDOWEVENT_MINIMIZED);
    runUntil(1150);
    const auto atSuspend = runtime->mstime();
    // Five seconds of source time pass, far beyond the timer's 200 ms, while the clock may move by
    // one frame at most.
    runUntil(6150);
    EXPECT_LE(runtime->mstime() - atSuspend, 17);
    EXPECT_EQ(fired, 0);
    pushWindowEvent(shell->window(), SDL_WINDOWEVENT_RESTORED);
    // The argument is worked out once, so the loop runs 20 ms past the present. The clock must not
    // catch up on the five seconds: the timer has used up roughly 90 of its 200 ms at most.
    runUntil(now + 20);
    EXPECT_LE(runtime->mstime() - atSuspend, 40);
    EXPECT_EQ(fired, 0);
    const std::vector<ApplicationEventType> expected{
        ApplicationEventType::Start, ApplicationEventType::Suspend, ApplicationEventType::Resume};
    EXPECT_EQ(rec.apps, expected);
}

TEST_F(DriverTest, WindowCloseExitsOnceAndRunReturnsZero) {
    runUntil(1050);
    SDL_Event q{};
    q.type = SDL_QUIT;
    SDL_PushEvent(&q);
    // A second quit in the queue must not give a second Exit.
    SDL_PushEvent(&q);
    EXPECT_EQ(driver->run(), 0);
    EXPECT_EQ(std::count(rec.apps.begin(), rec.apps.end(), ApplicationEventType::Exit), 1);
}

TEST_F(DriverTest, AProgrammaticQuitEndsWithoutExit) {
    runUntil(1050);
    quit = true;
    EXPECT_EQ(driver->run(), 0);
    EXPECT_EQ(std::count(rec.apps.begin(), rec.apps.end(), ApplicationEventType::Exit), 0);
}

}  // namespace
}  // namespace platform::sdl
