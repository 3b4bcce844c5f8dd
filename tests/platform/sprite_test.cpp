/*
 * Drives sprites frame by frame through the harness and checks which events they report, in what
 * order, and with which frame showing. Sheets are registered with the harness by size alone, a
 * sprite is built on one, and listeners record what happens once play is called and the clock is
 * stepped. Later tests cover removal during an event, placement of trimmed frames, invalid sheets
 * or frame numbers, and sharing of sequence lists. Because play reports nothing by itself, a test
 * has to step or advance before it looks at the log.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/sprite.h"
#include "platform/testing/harness.h"

using namespace platform;
using platform::testing::Harness;

namespace {

// A sheet of `n` 10×10 frames in a row, known to the harness without a file.
std::shared_ptr<ImageSheet> rowSheet(Harness& h, int n) {
    // The sheet is as wide as its frames together: for n = 4 the image is 40 by 10 and the frames
    // start at x 0, 10, 20 and 30.
    h.addImage("sheet.png", BaseDir::Resource, 10 * n, 10);
    SheetOptions o;
    for (int i = 0; i < n; ++i)
        o.frames.push_back({.x = 10.0 * i, .y = 0, .width = 10, .height = 10});
    return newImageSheet("sheet.png", BaseDir::Resource, o);
}

// Turns sprite events into short text such as "next:2", so that a whole run can be compared as one
// string. The listener keeps a pointer to the recorder, which must stay in place while the sprite
// can still report.
struct Recorder {
    std::vector<std::string> log;
    void attach(Sprite& s) {
        s.addSpriteListener([this](const SpriteEvent& e) {
            // The frame is read during the event, so the log also proves that the sprite has
            // already moved when the listener runs.
            log.push_back(std::string(toString(e.phase)) + ":" + std::to_string(e.target->frame()));
        });
    }
    std::string joined() const {
        std::string out;
        for (const auto& l : log) out += (out.empty() ? "" : " ") + l;
        return out;
    }
};

}  // namespace

TEST(Sprite, NoEventInsidePlayOrConstruction) {
    Harness h;
    auto s = newSprite(rowSheet(h, 4), {{.name = "run", .frames = {1, 2, 3, 4}, .time = 600}});
    Recorder r;
    r.attach(*s);
    s->play();
    EXPECT_TRUE(r.log.empty());
    h.step();
    EXPECT_EQ(r.joined(), "began:1");
}

TEST(Sprite, FiniteSequenceReportsEveryFrameThenEnded) {
    Harness h;
    auto s = newSprite(rowSheet(h, 4),
                       {{.name = "run", .frames = {1, 2, 3, 4}, .time = 600, .loopCount = 2}});
    Recorder r;
    r.attach(*s);
    s->play();
    h.advance(2000);
    // Each frame lasts 600 / 4 = 150 ms, so two passes take 1200 ms and fit in the 2000. The
    // second pass opens with loop:1 in place of next:1, and the end leaves the last frame showing.
    EXPECT_EQ(r.joined(), "began:1 next:2 next:3 next:4 loop:1 next:2 next:3 next:4 ended:4");
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(s->frame(), 4);
}

TEST(Sprite, EndlessSequenceLoopsOnWrap) {
    Harness h;
    auto s = newSprite(rowSheet(h, 3),
                       {{.name = "idle", .frames = {1, 2, 3}, .time = 300, .loopCount = 0}});
    Recorder r;
    r.attach(*s);
    s->play();
    // At 100 ms a frame, changes fall at 100, 200 and so on up to 600 ms. With the start that
    // makes seven events, and 650 stays clear of the next change.
    h.advance(650);
    EXPECT_EQ(r.joined(), "began:1 next:2 next:3 loop:1 next:2 next:3 loop:1");
}

TEST(Sprite, HighTimeScaleReportsEveryFrameInOrderWithinOneStep) {
    Harness h;
    // 8 frames over 100 ms at timeScale 10: 1.25 ms a frame, 13 frames in one 16.7 ms step.
    auto s = newSprite(rowSheet(h, 8),
                       {{.name = "fast", .frames = {1, 2, 3, 4, 5, 6, 7, 8}, .time = 100}});
    s->timeScale = 10;
    Recorder r;
    r.attach(*s);
    s->play();
    // One step yields 14 entries: began and the 13 frame changes. None may be skipped or merged,
    // even across the wrap from 8 to 1.
    h.step();
    EXPECT_EQ(
        r.joined(),
        "began:1 next:2 next:3 next:4 next:5 next:6 next:7 next:8 loop:1 next:2 next:3 next:4 "
        "next:5 next:6");
}

TEST(Sprite, RepeatedFramesAndSetSequence) {
    Harness h;
    auto s = newSprite(rowSheet(h, 4),
                       {{.name = "a", .frames = {1, 2}, .time = 100, .loopCount = 1},
                        {.name = "b", .frames = {4, 4, 3}, .time = 300, .loopCount = 1}});
    EXPECT_EQ(s->sequence(), "a");
    s->setSequence("nothing");  // unknown: ignored
    EXPECT_EQ(s->sequence(), "a");
    s->setSequence("b");
    EXPECT_EQ(s->numFrames(), 3);
    Recorder r;
    r.attach(*s);
    std::vector<int> sheetFrames;
    // frame() is the position within the sequence and sheetFrame() the picture on the sheet. In
    // {4, 4, 3} moving from position 1 to 2 is still reported although the picture stays 4, and
    // the ended event repeats the last picture, hence the two 3s.
    s->addSpriteListener(
        [&](const SpriteEvent& e) { sheetFrames.push_back(e.target->sheetFrame()); });
    s->play();
    h.advance(500);
    EXPECT_EQ(r.joined(), "began:1 next:2 next:3 ended:3");
    EXPECT_EQ(sheetFrames, (std::vector<int>{4, 4, 3, 3}));
}

TEST(Sprite, PauseResumesFromThePausedFrame) {
    Harness h;
    auto s = newSprite(rowSheet(h, 4), {{.name = "run", .frames = {1, 2, 3, 4}, .time = 400}});
    Recorder r;
    r.attach(*s);
    s->play();
    // At 100 ms a frame, 150 ms ends in the middle of frame 2.
    h.advance(150);
    s->pause();
    EXPECT_EQ(s->frame(), 2);
    h.advance(1000);
    EXPECT_EQ(s->frame(), 2);
    s->play();
    // Long enough to reach frame 3 whether frame 2 resumes with its remaining time or starts
    // afresh, and too short to reach frame 4. Resuming must not report a second began.
    h.advance(110);
    EXPECT_EQ(r.joined(), "began:1 next:2 next:3");
    s->setFrame(1);
    EXPECT_EQ(s->frame(), 1);
    EXPECT_EQ(r.log.size(), 3u);  // setFrame reports nothing
}

TEST(Sprite, ListenerPausingStopsTheRestOfTheStep) {
    Harness h;
    auto s = newSprite(rowSheet(h, 8),
                       {{.name = "fast", .frames = {1, 2, 3, 4, 5, 6, 7, 8}, .time = 80}});
    // A frame lasts 80 / 8 / 4 = 2.5 ms, so one step covers several. The pause at frame 3 must
    // also cancel the changes still due in that same step.
    s->timeScale = 4;
    std::vector<int> frames;
    s->addSpriteListener([&](const SpriteEvent& e) {
        frames.push_back(e.target->frame());
        if (e.target->frame() == 3) e.target->pause();
    });
    s->play();
    h.advance(200);
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 3}));
}

TEST(Sprite, RemovedInItsOwnListener) {
    Harness h;
    std::weak_ptr<Sprite> watch;
    int events = 0;
    {
        // The only strong reference here ends with the block. The sprite must be kept alive by the
        // display tree until it removes itself, and watch then shows that nothing else holds it.
        auto s = newSprite(rowSheet(h, 4), {{.name = "run", .frames = {1, 2, 3, 4}, .time = 40}});
        watch = s;
        s->addSpriteListener([&](const SpriteEvent& e) {
            ++events;
            e.target->removeSelf();
            // A second removal must be harmless.
            e.target->removeSelf();
        });
        s->addSpriteListener([&](const SpriteEvent&) { ++events; });  // not called after removal
        s->play();
    }
    h.advance(200);
    EXPECT_EQ(events, 1);
    EXPECT_TRUE(watch.expired());
}

TEST(Sprite, TrimmedFramesAreDrawnAtTheirSourceOffset) {
    Harness h;
    h.addImage("trim.png", BaseDir::Resource, 64, 64);
    SheetOptions o;
    // A 20 by 10 picture cut from a 32 by 32 original, in which it sat at (6, 4).
    o.frames.push_back({.x = 0,
                        .y = 0,
                        .width = 20,
                        .height = 10,
                        .trimmed = true,
                        .sourceX = 6,
                        .sourceY = 4,
                        .sourceWidth = 32,
                        .sourceHeight = 32});
    o.sheetContentWidth = 64;
    o.sheetContentHeight = 64;
    auto sheet = newImageSheet("trim.png", BaseDir::Resource, o);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->contentWidth(), 64);
    auto s = newSprite(sheet, {});
    s->x = 100;
    s->y = 100;
    EXPECT_EQ(s->width(), 32);  // the full frame's box
    EXPECT_EQ(s->height(), 32);
    h.step();
    const auto& items = h.rt().drawList().items;
    ASSERT_EQ(items.size(), 1u);
    const DrawItem& it = items[0];
    // The drawn rectangle is relative to the full box: it starts at the source offset and ends at
    // 6 + 20 = 26, while the part read from the sheet ends at 20.
    EXPECT_EQ(it.dest.xMin, 6);
    EXPECT_EQ(it.dest.yMin, 4);
    EXPECT_EQ(it.dest.xMax, 26);
    EXPECT_EQ(it.source.xMax, 20);
    // The box is centred on (100, 100); the picture sits 6, 4 into it.
    Point p = it.transform.apply(it.dest.xMin, it.dest.yMin);
    // Half of 32 is 16, so the box starts at 84 and the picture at (90, 88).
    EXPECT_EQ(p.x, 100 - 16 + 6);
    EXPECT_EQ(p.y, 100 - 16 + 4);
}

TEST(Sprite, SheetFailuresGiveNothing) {
    Harness h;
    // This image was never registered with the harness; the next one exists but has no frames.
    // Both give null, and a null sheet in turn gives a null sprite.
    EXPECT_EQ(
        newImageSheet("missing.png", BaseDir::Resource, {.frames = {{.width = 1, .height = 1}}}),
        nullptr);
    h.addImage("empty.png", BaseDir::Resource, 8, 8);
    EXPECT_EQ(newImageSheet("empty.png", BaseDir::Resource, {}), nullptr);
    EXPECT_EQ(newSprite(nullptr, {}), nullptr);
    // Frame numbers beyond the sheet are dropped instead of read out of range.
    auto s = newSprite(rowSheet(h, 2), {{.name = "bad", .frames = {1, 9, 2}, .time = 100}});
    EXPECT_EQ(s->numFrames(), 2);
}

// A shared list that fits the sheet is kept as it is; one that does not is fitted in the
// sprite's own copy, as a list given by value is, and the shared one stays unchanged.
TEST(Sprite, SharedListsAreKeptOnlyWhenTheyFit) {
    Harness h;
    auto sheet = rowSheet(h, 3);
    auto fits = std::make_shared<const std::vector<SpriteSequence>>(
        std::vector<SpriteSequence>{{.name = "run", .frames = {1, 2, 3}, .time = 300}});
    auto a = newSpriteSharing(sheet, fits);
    auto b = newSpriteSharing(sheet, fits);
    // Comparing addresses proves that the sprites use the shared list itself and not an equal
    // copy.
    EXPECT_EQ(&a->sequences(), fits.get());
    EXPECT_EQ(&b->sequences(), fits.get());

    const std::vector<SpriteSequence> bad{{.name = "bad", .frames = {1, 9, 2}, .time = 100},
                                          {.name = "none", .frames = {7}},
                                          {.name = "range", .start = 2, .count = 2}};
    auto list = std::make_shared<const std::vector<SpriteSequence>>(bad);
    auto fitted = newSpriteSharing(sheet, list);
    auto byValue = newSprite(sheet, bad);
    EXPECT_NE(&fitted->sequences(), list.get());
    // Three sequences go in and two remain: on a three-frame sheet, {1, 9, 2} loses its 9, and the
    // sequence whose one frame is 7 has nothing left. The range of two frames from 2 ends at 3 and
    // fits.
    ASSERT_EQ(fitted->sequences().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(fitted->sequences()[i].name, byValue->sequences()[i].name);
        EXPECT_EQ(fitted->sequences()[i].frames, byValue->sequences()[i].frames);
    }
    EXPECT_EQ((*list)[0].frames, (std::vector<int>{1, 9, 2}));
    // A null list still gives a sprite, with a sequence named "default"; a null sheet does not.
    EXPECT_EQ(newSpriteSharing(sheet, nullptr)->sequence(), "default");
    EXPECT_EQ(newSpriteSharing(nullptr, fits), nullptr);
}

TEST(Sprite, SpriteHeldBeyondItsRuntimeIsSafeToDrop) {
    std::shared_ptr<Sprite> kept;
    {
        Harness h;
        kept = newSprite(rowSheet(h, 2), {});
        kept->play();
        h.step();
    }
    // The harness is already gone here. There is nothing to assert: the test passes if dropping a
    // playing sprite does not reach into the destroyed runtime.
    kept.reset();
}
