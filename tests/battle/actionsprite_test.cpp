/*
 * Plays motions of ActionSprite over a generated sheet on a simulated clock and checks what the
 * sprite reports. The fixture's delegate writes every event with its frame and time into one list,
 * which the tests compare after advancing the clock. Sounds and alerts go to lists of their own
 * through replaced sinks. A test that starts a second motion clears the event list first, since
 * old entries would otherwise be counted with the new ones.
 */
#include "battle/actionsprite.h"

#include <gtest/gtest.h>

#include "battle/services.h"
#include "battle/spritecache.h"
#include "kit/sheets.h"

namespace battle {
namespace {

struct Heard {
    std::string phase;
    int frame;
    std::int64_t time;
};

class ActionSpriteTest : public ::testing::Test {
  protected:
    ActionSpriteTest() : folder(harness) {
        SpriteCache::reset();
        // Both sinks capture this fixture, so the destructor has to replace them before the lists
        // they write to are gone.
        setSoundSink([this](const std::string& file) { sounds.push_back(file); });
        setAlertSink(
            [this](const std::string&, const std::string& m, const auto&) { alerts.push_back(m); });
        folder.add("resource/sprite/walker",
                   kit::SheetFolder::names("walker", {{"walk", 4}, {"one", 1}, {"long", 10}}));
    }
    ~ActionSpriteTest() override {
        setSoundSink({});
        setAlertSink({});
        SpriteCache::reset();
    }
    std::shared_ptr<ActionSprite> make(std::vector<MotionRow> rows,
                                       const std::string& file = "walker") {
        ActionSpriteParams p;
        p.filename = file;
        p.motion = std::move(rows);
        p.delegate = foundation::Delegate([this](foundation::NotifyEvent& e) {
            auto* s = dynamic_cast<ActionSprite*>(e.target.get());
            // The event is stored before the hook runs, so an event whose hook throws or moves the
            // sprite is still in the list.
            heard.push_back({e.phase, s ? s->frame() : -1, harness.now()});
            if (onEvent) onEvent(*s, e);
        });
        return ActionSprite::create(p);
    }
    std::vector<std::string> phases() const {
        std::vector<std::string> out;
        for (const auto& h : heard) out.push_back(h.phase);
        return out;
    }

    // Declared first because the sheet folder is constructed from it; members are initialised in
    // this order and destroyed in reverse.
    platform::testing::Harness harness;
    kit::SheetFolder folder;
    std::vector<Heard> heard;
    std::vector<std::string> sounds, alerts;
    std::function<void(ActionSprite&, foundation::NotifyEvent&)> onEvent;
};

TEST_F(ActionSpriteTest, PassesAndEndsOfAMotion) {
    using V = std::vector<std::string>;
    // Passes before the last report three events, the last one five: four frames with the final
    // one repeated as the exit. So "walk" with loop 3 gives 3 + 3 + 5 = 11. A single frame played
    // twice still reports just a beginning and an exit.
    struct Case {
        const char* sequence;
        int loop;
        V expected;
    } cases[] = {
        {"walk", 1, V{"began", "next", "next", "next", "exit"}},
        {"walk", 3,
         V{"began", "next", "next", "began", "next", "next", "began", "next", "next", "next",
           "exit"}},
        {"one", 2, V{"began", "exit"}},
    };
    for (const auto& c : cases) {
        heard.clear();
        auto sprite = make({{"m", c.sequence, c.loop}});
        sprite->play("m");
        harness.advance(5000);
        EXPECT_EQ(phases(), c.expected) << c.sequence << " loop " << c.loop;
        EXPECT_TRUE(sprite->ended());
        // Taken away before the next case, so that a sprite of this case can add nothing to the
        // cleared list.
        sprite->remove();
    }
}

TEST_F(ActionSpriteTest, FramesArriveOnTimeAndTheEndIsHeld) {
    auto sprite = make({{"m", "walk", 1}});
    const auto start = harness.now();
    sprite->play("m");
    harness.advance(2000);
    ASSERT_EQ(heard.size(), 5u);
    // 4 frames over 600 ms, shown as 5: each 120 ms.
    for (std::size_t i = 0; i < heard.size(); ++i) {
        // The third event (i = 2) is due 240 ms after the start and passes from 223 ms up to, but
        // not including, 257 ms.
        const double ideal = static_cast<double>(start) + 120.0 * static_cast<double>(i);
        EXPECT_GE(static_cast<double>(heard[i].time), ideal - 17) << i;
        EXPECT_LT(static_cast<double>(heard[i].time), ideal + 17) << i;
    }
    EXPECT_EQ(heard.back().frame, 5);
    EXPECT_EQ(sprite->frame(), 5) << "held on the repeated frame";
}

TEST_F(ActionSpriteTest, EndlessMotionLoopsAndNeverExits) {
    auto sprite = make({{"m", "walk", 0}});
    sprite->play("m");
    harness.advance(1300);
    std::vector<std::string> p = phases();
    // Must stop the test on a shorter list, as the range below reads eleven entries. Eleven events
    // in 1300 ms are ten gaps of at most 130 ms on average.
    ASSERT_GE(p.size(), 11u);
    EXPECT_EQ(std::vector<std::string>(p.begin(), p.begin() + 11),
              (std::vector<std::string>{"began", "next", "next", "next", "next", "loop", "next",
                                        "next", "next", "next", "loop"}));
    EXPECT_EQ(std::count(p.begin(), p.end(), "exit"), 0);
}

TEST_F(ActionSpriteTest, SoundOnItsFrameOfEveryPass) {
    MotionRow row{"m", "walk", 2};
    row.sound = "resource/sound/step.wav";
    auto sprite = make({row});
    sprite->play("m");
    harness.advance(3000);
    // Two passes must give exactly two entries, with no extra one for the repeated last frame.
    EXPECT_EQ(sounds,
              (std::vector<std::string>{"resource/sound/step.wav", "resource/sound/step.wav"}));
}

TEST_F(ActionSpriteTest, PlayRulesPauseAndResume) {
    auto sprite = make({{"m", "long", 1}});
    // A motion name that is not in the rows starts nothing and reports nothing.
    sprite->play("nothing");
    harness.advance(500);
    EXPECT_TRUE(heard.empty());

    sprite->play("m");
    harness.advance(420);  // frames 1..4 at ~136 ms each
    const auto before = heard.size();
    sprite->pause();
    // Longer than the whole motion (11 shown frames of about 136 ms make 1500 ms), so a sprite
    // that kept running would surely be noticed.
    harness.advance(2000);
    EXPECT_EQ(heard.size(), before);
    const int frozen = sprite->frame();
    sprite->resume();
    // Just over one frame's time. The next event must carry the frame after the frozen one, which
    // shows that the 2000 ms of pause were not caught up.
    harness.advance(150);
    ASSERT_GT(heard.size(), before);
    EXPECT_EQ(heard[before].frame, frozen + 1);
    EXPECT_EQ(heard[before].phase, "next");

    heard.clear();
    sprite->play("m");  // replay restarts at frame 1
    harness.advance(20);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard[0].phase, "began");
    EXPECT_EQ(heard[0].frame, 1);

    harness.advance(5000);
    ASSERT_EQ(heard.back().phase, "exit");
    heard.clear();
    sprite->resume();
    harness.advance(1000);
    EXPECT_TRUE(heard.empty()) << "a resume after exit reports nothing";
}

TEST_F(ActionSpriteTest, FastAndLongStepsSkipNothingAndJumpsContinueFromThere) {
    auto fast = make({{"m", "walk", 3}});
    fast->setTimeScale(10);
    fast->play("m");
    // At time scale 10 a frame of 120 ms shrinks to about 12 ms, less than this step, yet all 11
    // events of three passes must still arrive.
    harness.advance(17);
    harness.advance(5000);
    EXPECT_EQ(phases().size(), 11u);
    fast->remove();

    heard.clear();
    bool jumped = false;
    onEvent = [&](ActionSprite& s, foundation::NotifyEvent& e) {
        if (!jumped && s.frame() == 2) {
            // Set before the jump, so that the hook cannot jump twice. Frame 7 itself is not
            // reported: the list goes from 2 straight to 8.
            jumped = true;
            s.setFrame(7);
        }
    };
    auto sprite = make({{"m", "long", 1}});
    sprite->play("m");
    harness.advance(5000);
    ASSERT_GE(heard.size(), 3u);
    EXPECT_EQ(heard[1].frame, 2);
    EXPECT_EQ(heard[2].frame, 8);
    EXPECT_EQ(heard.back().phase, "exit");
}

TEST_F(ActionSpriteTest, DelegateErrorsStayInsideTheSprite) {
    onEvent = [](ActionSprite&, foundation::NotifyEvent&) { throw std::runtime_error("boom"); };
    auto sprite = make({{"m", "walk", 1}});
    sprite->play("m");
    harness.advance(2000);
    EXPECT_EQ(phases().back(), "exit");
    EXPECT_TRUE(harness.errors().empty());
}

TEST_F(ActionSpriteTest, FailingSheetStillEndsFiniteMotions) {
    auto sprite = make({{"m", "walk", 1}, {"forever", "walk", 0}}, "missing");
    EXPECT_EQ(sprite->sprite(), nullptr);
    auto again = make({{"m", "walk", 1}}, "missing");
    // Two sprites over the same failing file raise one alert between them.
    EXPECT_EQ(alerts.size(), 1u);
    sprite->play("m");
    harness.step();
    harness.step();
    // Without a sheet a finite motion skips its frames and goes to the exit, so whoever waits for
    // its end is not left hanging. An endless motion has no end to report and stays silent.
    EXPECT_EQ(phases(), (std::vector<std::string>{"exit"}));
    heard.clear();
    sprite->play("forever");
    harness.advance(1000);
    EXPECT_TRUE(heard.empty());
}

TEST_F(ActionSpriteTest, MissingFieldsAreProgrammingErrors) {
    ActionSpriteParams p;
    // An empty list still counts as a given value, so the filename is the field left out here;
    // below it is the other way round.
    p.motion = std::vector<MotionRow>{};
    EXPECT_THROW(ActionSprite::create(p), std::invalid_argument);
    p.filename = "walker";
    p.motion.reset();
    EXPECT_THROW(ActionSprite::create(p), std::invalid_argument);
}

TEST_F(ActionSpriteTest, RunningSpriteOutlivesClearCache) {
    auto sprite = make({{"m", "walk", 1}});
    // Cleared between making and playing, so the sprite has to live on what it already holds.
    SpriteCache::clearCache();
    sprite->play("m");
    harness.advance(2000);
    EXPECT_EQ(phases().back(), "exit");
}

}  // namespace
}  // namespace battle
