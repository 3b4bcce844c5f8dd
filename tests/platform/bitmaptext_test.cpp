/*
 * Checks bitmap text against numbers worked out by hand: first where each character lands, then
 * when it appears, leaves and completes. The small test font supplies the widths and the banner
 * settings supply the times, so changing either shifts the expected values in the tests. Animation
 * moves only when the harness clock is advanced, which lets a test stop just before and just after
 * a chosen moment.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/bitmaptext.h"
#include "platform/runtime.h"
#include "platform/testing/harness.h"

using namespace platform;
using platform::testing::Harness;

namespace {

// Font "T": "A" 10 wide, "B" 14 wide, ":" 4 wide, all 20 high; space 6, spacing -2, lines -4.
void registerTestFont(Harness& h) {
    // The three frames stand side by side and fill the width: 10 + 14 + 4 = 28.
    h.addImage("font_t.png", BaseDir::Resource, 28, 20);
    SheetOptions o;
    o.frames = {{.x = 0, .y = 0, .width = 10, .height = 20},
                {.x = 10, .y = 0, .width = 14, .height = 20},
                {.x = 24, .y = 0, .width = 4, .height = 20}};
    // Characters pair with frames by position, so "AB:" must keep the order of the frame list.
    registerBitmapFont("T", newImageSheet("font_t.png", BaseDir::Resource, o),
                       {.characters = "AB:", .spaceWidth = 6, .charSpacing = -2, .lineSpacing = -4});
    setBitmapCharOffset("T", ":", 4);
}

bool visible(const BitmapText& t, std::size_t i) { return t.character(i)->isVisible; }

// Character i, counted from 0, comes in at 1000 + 40 * i ms. Callers that only want a duration
// pass an empty callback.
BitmapInOut banner(std::function<void()> done) {
    return {.inDelay = 1000,
            .inCharDelay = 40,
            .start = {.y = -100, .xScale = 4, .time = 500},
            .outDelay = 1000,
            .outCharDelay = 40,
            .end = {.x = 300, .time = 750},
            .onComplete = std::move(done)};
}

}  // namespace

TEST(BitmapText, LaysOutCentredWithSpacingOffsetsAndUnknownCharacters) {
    Harness h;
    registerTestFont(h);
    // "AB :Z": A 10, B 14, space 6, ":" 4, unknown Z 6; four gaps of -2.
    auto t = BitmapText::create({.text = "AB :Z", .font = "T", .x = 240, .y = 160});
    ASSERT_EQ(t->charCount(), 5u);
    EXPECT_DOUBLE_EQ(t->contentWidth(), 10 + 14 + 6 + 4 + 6 - 8);
    EXPECT_DOUBLE_EQ(t->contentHeight(), 20);
    // Positions are relative to the text's own centre. The width is 32, so left is -16 and "A", 10
    // wide, is centred at -11.
    const double left = -t->contentWidth() / 2;
    EXPECT_DOUBLE_EQ(t->character(0)->x, left + 5);
    // Each step is a width plus the spacing of -2: 8 past "A", then 7 for half of "B", giving -1.
    EXPECT_DOUBLE_EQ(t->character(1)->x, left + 8 + 7);
    EXPECT_DOUBLE_EQ(t->character(3)->x, left + 8 + 12 + 4 + 2);
    EXPECT_DOUBLE_EQ(t->character(0)->y, 0);
    EXPECT_DOUBLE_EQ(t->character(3)->y, 4);  // ":" sits lower
    EXPECT_EQ(t->character(0)->type(), NodeType::Sprite);
    EXPECT_EQ(t->character(2)->type(), NodeType::Group);  // the space draws nothing
    EXPECT_EQ(t->character(4)->type(), NodeType::Group);  // nor does a character outside the set
    // Sheet frames count from 1, so "B" is frame 2.
    EXPECT_EQ(std::static_pointer_cast<Sprite>(t->character(1))->sheetFrame(), 2);
    EXPECT_EQ(t->x, 240);
}

TEST(BitmapText, WrapsBetweenWordsAndCentresEachLine) {
    Harness h;
    registerTestFont(h);
    // "AB AB" is 10 + 14 + 6 + 10 + 14 - 8 = 46 wide: a wrap width of 30 puts "AB" on two lines.
    auto t = BitmapText::create({.text = "AB AB", .font = "T", .wrapWidth = 30});
    ASSERT_EQ(t->charCount(), 4u);  // the space at the break is dropped
    // Each line is 10 + 14 - 2 = 22 wide.
    EXPECT_DOUBLE_EQ(t->contentWidth(), 22);
    EXPECT_DOUBLE_EQ(t->contentHeight(), 20 + 20 - 4);
    // With the space gone, index 2 is the "A" that opens the second line.
    EXPECT_DOUBLE_EQ(t->character(0)->x, t->character(2)->x);
    EXPECT_DOUBLE_EQ(t->character(0)->y, -18 + 10);
    // The block is 36 high, so its top is at -18. The second line starts 20 - 4 = 16 lower and its
    // centre is another 10 down, at 8.
    EXPECT_DOUBLE_EQ(t->character(2)->y, -18 + 16 + 10);
    auto lines = BitmapText::create({.text = "A\nB", .font = "T"});
    EXPECT_EQ(lines->charCount(), 2u);
    // The newline breaks the line without counting as a character, and each line is centred by
    // itself, which puts a lone "A" at 0.
    EXPECT_DOUBLE_EQ(lines->character(0)->x, 0);
}

TEST(BitmapText, InOutBringsCharactersInOneByOneThenOutAndCompletesOnce) {
    Harness h;
    registerTestFont(h);
    int done = 0;
    auto t = BitmapText::create({.text = "ABA", .font = "T", .color = {255, 0, 0, 255}});
    // Watches the text without keeping it alive, for the check after the test gives up its own
    // pointer.
    std::weak_ptr<BitmapText> weak = t;
    t->inOut(banner([&] { ++done; }));
    EXPECT_EQ(t->character(1)->tint, (Color{255, 0, 0, 255}));
    // The character delay counts once per character, not once per gap: 3 * 40 = 120 each way, 3490
    // in all.
    EXPECT_EQ(BitmapText::inOutDuration(banner({}), 3), 1000 + 120 + 500 + 1000 + 120 + 750);

    h.advance(990);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(visible(*t, i));
    h.advance(20);  // 1010: the first is in, drawn from the start state
    EXPECT_TRUE(visible(*t, 0));
    EXPECT_FALSE(visible(*t, 1));
    // Only 10 of the 500 ms have passed, so it is still close to the start values of -100 and 4.
    EXPECT_LT(t->character(0)->y, -50);
    EXPECT_GT(t->character(0)->xScale, 3);
    h.advance(40);  // 1050
    EXPECT_TRUE(visible(*t, 1));
    EXPECT_FALSE(visible(*t, 2));
    // The third character starts at 1080 and lands at 1580, well before this.
    h.advance(1000);  // 2050: all in and at rest
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(visible(*t, i));
        EXPECT_DOUBLE_EQ(t->character(i)->y, 0);
        EXPECT_DOUBLE_EQ(t->character(i)->xScale, 1);
    }
    const double rest0 = t->character(0)->x, rest2 = t->character(2)->x;
    // Out starts at 1000 + 120 + 500 + 1000 = 2620. The third character follows 80 ms later, at
    // 2700, so at 2680 it has not moved.
    h.advance(2680 - 2050);  // out from 2620, 40 ms apart: the first moves, the last still rests
    EXPECT_GT(t->character(0)->x, rest0);
    EXPECT_DOUBLE_EQ(t->character(2)->x, rest2);
    h.advance(3490 - 2680 - 20);  // just before the end
    EXPECT_EQ(done, 0);
    EXPECT_FALSE(t->isRemoved());
    // From here the test holds no strong pointer, and the run must still finish and call back.
    t.reset();
    h.advance(40);
    EXPECT_EQ(done, 1);
    // Either the text is already freed, or something still holds it but it has been removed. The
    // order matters: lock is dereferenced only when the pointer has not expired.
    EXPECT_TRUE(weak.expired() || weak.lock()->isRemoved());
    h.advance(5000);
    EXPECT_EQ(done, 1);
}

TEST(BitmapText, StopHaltsAndRestartRunsFromTheBeginning) {
    Harness h;
    registerTestFont(h);
    int done = 0;
    auto t = BitmapText::create({.text = "AB", .font = "T"});
    t->inOut(banner([&] { ++done; }));
    h.advance(1500);
    ASSERT_TRUE(visible(*t, 0));
    t->stop();
    EXPECT_FALSE(t->isAnimating());
    // Far longer than a whole run, so a stopped animation neither completes nor removes its text.
    h.advance(10000);
    EXPECT_EQ(done, 0);
    EXPECT_FALSE(t->isRemoved());

    t->restart();
    EXPECT_FALSE(visible(*t, 0));  // back to the beginning: hidden until it comes in
    EXPECT_TRUE(t->isAnimating());
    // For two characters this is 3410 ms, counted from the restart. The 1500 ms played before the
    // stop must not shorten it, and the callback given to the first inOut is used again.
    const double total = BitmapText::inOutDuration(banner({}), 2);
    h.advance(total - 30);
    EXPECT_EQ(done, 0);
    h.advance(60);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(t->isRemoved());
}

TEST(BitmapText, FontWithoutSheetDrawsNothingButKeepsItsTiming) {
    Harness h;
    registerBitmapFont("NOSHEET", nullptr, {.characters = "AB", .spaceWidth = 16});
    // A font registered without a sheet and a name that was never registered must behave alike:
    // placeholders for characters, with full timing and removal.
    for (const char* font : {"NOSHEET", "NEVER_REGISTERED"}) {
        int done = 0;
        auto t = BitmapText::create({.text = "AB", .font = font});
        ASSERT_EQ(t->charCount(), 2u);
        EXPECT_EQ(t->character(0)->type(), NodeType::Group);
        t->inOut(banner([&] { ++done; }));
        // The extra 20 ms carries the clock past the end, so completion does not hang on the exact
        // last frame.
        h.advance(BitmapText::inOutDuration(banner({}), 2) + 20);
        EXPECT_EQ(done, 1) << font;
        EXPECT_TRUE(t->isRemoved()) << font;
    }
    // Characters without a frame take the space width, so two of them make 2 * 16 = 32.
    EXPECT_DOUBLE_EQ(BitmapText::create({.text = "AB", .font = "NOSHEET"})->contentWidth(), 32);
}
