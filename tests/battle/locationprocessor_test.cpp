/*
 * Runs locationprocessor::show() under the test harness to check exact layout values, and in an
 * SDL window to check a real pixel. Both tests reset SpriteCache before show() and again at the
 * end, so sheets cached under one runtime are not carried into the next.
 */
#include "locationprocessor.h"

#include <gtest/gtest.h>

#include "battle/spritecache.h"
#include "platform/sdl/sdltestwindow.h"
#include "platform/testing/harness.h"

namespace battle {
namespace {

TEST(LocationProcessor, LaysOutEverySequenceOfTheRabbitSheet) {
    platform::testing::Harness harness;
    SpriteCache::reset();
    auto layout = locationprocessor::show();
    ASSERT_TRUE(layout.background);
    EXPECT_EQ(layout.background->fill, (platform::Color{100, 100, 100, 255}));
    EXPECT_DOUBLE_EQ(layout.background->contentBounds().width(), 480);
    EXPECT_DOUBLE_EQ(layout.background->contentBounds().height(), 320);
    // Stops the test on a wrong count, because sheets[0] is read next.
    ASSERT_EQ(layout.sheets.size(), 1u);
    const auto& shown = layout.sheets[0];
    EXPECT_EQ(shown.sheetGroup->y, 40);
    ASSERT_FALSE(shown.sprites.empty());
    for (std::size_t i = 0; i < shown.sprites.size(); ++i) {
        const auto& sprite = shown.sprites[i];
        EXPECT_EQ(sprite->tint, (platform::Color{255, 255, 255, 255}));
        EXPECT_EQ(sprite->timeScale, 0.1);
        EXPECT_TRUE(sprite->isPlaying());
        // Sprites stand in a row, each one scaled width further right, starting one width after
        // 40. With a scaled width of 20 the first is at 60 and the second at 80.
        EXPECT_DOUBLE_EQ(sprite->parent()->x,
                         40 + static_cast<double>(i + 1) * sprite->width() * sprite->xScale);
        const auto& rect = shown.rects[i];
        EXPECT_EQ(rect->fill, (platform::Color{255, 255, 0, 255}));
        EXPECT_EQ(rect->blendMode, platform::BlendMode::Add);
        EXPECT_DOUBLE_EQ(rect->alpha, 0.2);
        // Both hang in the same parent, so the x checked above places the rectangle too.
        EXPECT_EQ(rect->parent(), sprite->parent());
    }
    SpriteCache::reset();
}

TEST(LocationProcessor, Screenshot) {
    SpriteCache::reset();
    platform::sdl::SdlTestWindow window({.width = 960, .height = 640, .suite = "battle"});
    auto layout = locationprocessor::show();
    window.advance(500);
    const auto file = window.screenshot("locationprocessor");
    EXPECT_TRUE(std::filesystem::exists(file));
    // In a 960 by 640 window this point answers to (450, 300) of the 480 by 320 layout, near the
    // far corner, where only the background's grey is expected.
    const SDL_Color corner = window.pixel(900, 600);
    EXPECT_EQ(corner.r, 100);
    EXPECT_EQ(corner.g, 100);
    EXPECT_EQ(corner.b, 100);
    SpriteCache::reset();
}

}  // namespace
}  // namespace battle
