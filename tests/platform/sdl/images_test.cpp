/*
 * Checks how picture files are accepted and how their textures are cached. The tests write small
 * pictures to a scratch folder, use it as the Caches directory, and read results from the loader's
 * answers, the cache's counters and window pixels. A texture is in use while a drawn node needs it
 * and idle afterwards, and the frame after a node is removed makes that change. The budget limits
 * what is kept idle, but never evicts what is in use.
 */
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <fstream>

#include "platform/sdl/fakeloop.h"
#include "platform/sdl/sdltestwindow.h"
#include "platform/sprite.h"

namespace platform::sdl {
namespace {

std::filesystem::path dir() {
    auto d = testing_sdl::scratchRoot() / "downloads";
    std::filesystem::create_directories(d);
    return d;
}

// The caller owns the surface and must free it with SDL_FreeSurface.
SDL_Surface* solid(int w, int h, Uint32 argb) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, argb);
    return s;
}

// Writes a one-colour PNG, red by default, replacing any file of that name. The tests use this to
// change a picture behind the cache's back.
std::filesystem::path png(const std::string& name, int w, int h, Uint32 argb = 0xFFFF0000) {
    SDL_Surface* s = solid(w, h, argb);
    const auto file = dir() / name;
    IMG_SavePNG(s, file.c_str());
    SDL_FreeSurface(s);
    return file;
}

TEST(SdlImageLoaderTest, HeadersAreReadAndBadPicturesAreNothing) {
    SdlImageLoader loader;
    std::vector<std::string> debug;
    // Each refusal sends one line here, which the count of five at the end relies on.
    loader.setDebugSink([&](const std::string& line) { debug.push_back(line); });

    const auto good = png("good.png", 30, 20);
    auto info = loader.probe(good);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 30);
    EXPECT_EQ(info->height, 20);

    SDL_Surface* s = solid(40, 24, 0xFF00FF00);
    const auto jpeg = dir() / "photo.jpg";
    IMG_SaveJPG(s, jpeg.c_str(), 90);
    SDL_FreeSurface(s);
    info = loader.probe(jpeg);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 40);
    EXPECT_EQ(info->height, 24);

    const auto wide = png("wide.png", 4097, 2);
    SDL_Surface* bmpSurface = solid(8, 8, 0xFF0000FF);
    // BMP data under a .png name: the loader goes by content, so the extension does not help it.
    const auto bmp = dir() / "picture.png";
    SDL_SaveBMP(bmpSurface, bmp.c_str());
    SDL_FreeSurface(bmpSurface);
    std::ifstream in(good, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const auto truncated = dir() / "truncated.png";
    std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    const auto huge = dir() / "huge.png";
    std::filesystem::copy_file(good, huge, std::filesystem::copy_options::overwrite_existing);
    // Still begins as a valid PNG, but is padded to 16777217 bytes, one more than 16 MiB, so its
    // size alone has to rule it out.
    std::filesystem::resize_file(huge, (16u << 20) + 1);

    debug.clear();
    for (const auto& bad : {wide, bmp, truncated, huge, dir() / "missing.png"}) {
        EXPECT_FALSE(loader.probe(bad)) << bad;
    }
    EXPECT_EQ(debug.size(), 5u);
}

TEST(SdlImageLoaderTest, TheGamesOwnFilesAreCheckedByHeaderOnly) {
    const auto file = png("trusted.png", 16, 16);
    SdlImageLoader loader(dir());
    EXPECT_TRUE(loader.probe(file));
    // A folder passed to the loader does not lift the limit on width: 5000 pixels is refused there
    // too.
    EXPECT_FALSE(loader.probe(png("too-wide.png", 5000, 1)));
}

TEST(TextureCacheTest, AReplacedFileLoadsAfresh) {
    SdlTestWindow w({480, 320});
    w.rt().setBaseDirectory(BaseDir::Caches, dir());
    png("picture.png", 10, 10, 0xFFFF0000);
    auto first = newImage("picture.png", BaseDir::Caches, 20, 20);
    ASSERT_TRUE(first);
    first->x = 240;
    first->y = 160;
    w.frame();
    // The window has one pixel per content unit, so this reads the picture's centre.
    EXPECT_EQ(w.pixel(240, 160).r, 255);
    // Downloaded again: new contents, new size on disk.
    png("picture.png", 12, 12, 0xFF0000FF);
    first->removeSelf();
    auto second = newImage("picture.png", BaseDir::Caches, 20, 20);
    ASSERT_TRUE(second);
    second->x = 240;
    second->y = 160;
    w.frame();
    const SDL_Color c = w.pixel(240, 160);
    EXPECT_EQ(c.r, 0);
    EXPECT_EQ(c.b, 255);
}

TEST(TextureCacheTest, PicturesNoNodeDrawsAreKeptWithinTheBudget) {
    SdlTestWindow w({480, 320});
    w.rt().setBaseDirectory(BaseDir::Caches, dir());
    auto& cache = w.painter().textures();
    // Four bytes per pixel make 8192 for each picture.
    const std::size_t one = 64 * 32 * 4;
    // Counted from what the cache already holds, so there is room for exactly two pictures more,
    // 16384 bytes.
    cache.setBudget(cache.bytes() + 2 * one);
    for (const char* name : {"kept-a.png", "kept-b.png", "kept-c.png"}) png(name, 64, 32);
    const std::size_t start = cache.decodes();
    auto show = [&](const char* name) {
        // The frame is needed because the counters are read straight after, and drawing is what
        // puts the texture in use.
        auto img = newImage(name, BaseDir::Caches, 64, 32);
        w.frame();
        return img;
    };
    auto a = show("kept-a.png");
    auto b = show("kept-b.png");
    a->removeSelf();
    b->removeSelf();
    w.frame();
    // Both pictures are idle and fill the allowance exactly, so neither is dropped.
    EXPECT_EQ(cache.idleBytes(), 2 * one);
    // Drawn again: no decode, and in use once more.
    b = show("kept-b.png");
    EXPECT_EQ(cache.decodes(), start + 2);
    EXPECT_EQ(cache.idleBytes(), one);
    // A third picture in use takes the budget's room: the one unused longest goes.
    auto c = show("kept-c.png");
    EXPECT_EQ(cache.decodes(), start + 3);
    EXPECT_EQ(cache.idleBytes(), 0u);
    a = show("kept-a.png");
    EXPECT_EQ(cache.decodes(), start + 4);
    // Over the budget while in use: nothing in use is freed.
    const std::size_t inUse = cache.bytes();
    EXPECT_GE(inUse, 3 * one);
    // Three pictures in use already exceed the allowance of two, and even a budget of 0 may not
    // free them.
    cache.setBudget(0);
    w.frame();
    EXPECT_EQ(cache.bytes(), inUse);
    c->removeSelf();
    w.frame();
    // With no budget, the texture goes as soon as it falls idle, so showing the picture again
    // costs a fifth decode.
    EXPECT_EQ(cache.idleBytes(), 0u);
    c = show("kept-c.png");
    EXPECT_EQ(cache.decodes(), start + 5);
}

TEST(TextureCacheTest, APreloadedPictureIsDrawnWithoutADecodeAndPushesNothingOut) {
    SdlTestWindow w({480, 320});
    w.rt().setBaseDirectory(BaseDir::Caches, dir());
    auto& cache = w.painter().textures();
    const std::size_t one = 64 * 32 * 4;
    cache.setBudget(cache.bytes() + 2 * one);
    png("pre-a.png", 64, 32, 0xFF00FF00);
    png("pre-b.png", 64, 32);
    png("pre-c.png", 64, 32);
    png("pre-broken.png", 64, 32);
    // Replaces the valid PNG just written, so the file exists but cannot be decoded.
    std::ofstream(dir() / "pre-broken.png", std::ios::trunc) << "not a picture";
    const std::size_t start = cache.decodes();
    const auto file = [](const char* name) { return (dir() / name).string(); };

    EXPECT_TRUE(cache.preload(file("pre-a.png")));
    EXPECT_TRUE(cache.preload(file("pre-a.png")));  // held already: no second decode
    EXPECT_EQ(cache.decodes(), start + 1);
    EXPECT_EQ(cache.idleBytes(), one);
    // Drawn: the kept texture, the same pixels, no decode.
    auto a = newImage("pre-a.png", BaseDir::Caches, 64, 32);
    ASSERT_TRUE(a);
    a->x = 240;
    a->y = 160;
    w.frame();
    EXPECT_EQ(cache.decodes(), start + 1);
    EXPECT_EQ(cache.idleBytes(), 0u);
    EXPECT_EQ(w.pixel(240, 160).g, 255);

    // What does not fit beside what is held is let go, and nothing held goes for it.
    EXPECT_TRUE(cache.preload(file("pre-b.png")));
    // pre-a in use and pre-b idle fill the two places. pre-c is decoded to find that it does not
    // fit, which is why the count rises to three although it is refused.
    EXPECT_FALSE(cache.preload(file("pre-c.png")));
    EXPECT_EQ(cache.idleBytes(), one);
    EXPECT_EQ(cache.decodes(), start + 3);
    // A broken or missing file is nothing, and a broken one is not decoded again.
    EXPECT_FALSE(cache.preload(file("pre-broken.png")));
    EXPECT_FALSE(cache.preload(file("pre-broken.png")));
    EXPECT_FALSE(cache.preload(file("pre-missing.png")));
    // Only the first try at the broken file adds to the count. The repeat is remembered as a
    // failure, and the missing file never gets as far as a decode.
    EXPECT_EQ(cache.decodes(), start + 4);
    auto broken = newImage("pre-broken.png", BaseDir::Caches, 64, 32);
    w.frame();
    EXPECT_EQ(cache.decodes(), start + 4);
}

TEST(TextureCacheTest, AnUndrawableSheetFrameDrawsNothing) {
    SdlTestWindow w({480, 320});
    w.rt().setBaseDirectory(BaseDir::Caches, dir());
    png("sheet.png", 16, 16, 0xFFFFFFFF);
    // Inside the declared sheet, outside the picture it maps to.
    auto sheet = newImageSheet("sheet.png", BaseDir::Caches, {{{8, 8, 16, 16}}, 16, 16});
    // Either outcome is accepted: no sheet at all, or a sprite that draws nothing. The picture is
    // white, so a red value of 0 proves none of it was drawn.
    if (sheet) {
        auto sprite = newSprite(sheet, {});
        sprite->x = 240;
        sprite->y = 160;
    }
    w.frame();
    EXPECT_EQ(w.pixel(240, 160).r, 0);
}

}  // namespace
}  // namespace platform::sdl
