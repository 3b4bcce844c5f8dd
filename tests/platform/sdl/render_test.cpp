/*
 * Draws scenes through the SDL renderer and checks single pixels of the result. A test writes its
 * small PNGs into a scratch folder, opens a window whose runtime loads from there, builds display
 * objects, runs a frame and reads pixels back; a screenshot is saved on the way for a human to
 * look at. The window must be open before objects are made, and the frame drawn before a pixel is
 * read. Content is 480 x 320 points, so in a 480 x 320 window a point is a pixel, and at 960 x 640
 * it is two.
 */
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/sdl/fakeloop.h"
#include "platform/sdl/sdltestwindow.h"
#include "platform/sprite.h"

namespace platform::sdl {
namespace {

std::filesystem::path assetDir() {
    auto dir = testing_sdl::scratchRoot() / "images";
    std::filesystem::create_directories(dir);
    return dir;
}

// A PNG whose pixel (x, y) is colour(x, y) as 0xAARRGGBB.
template <class F>
std::string writePng(const std::string& name, int w, int h, F colour) {
    // ARGB8888 is a packed format, so a Uint32 written as 0xAARRGGBB means the same on either byte
    // order.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < h; ++y) {
        // pitch is the row length in bytes and may be more than w * 4, so the row start is found
        // in bytes before the cast.
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < w; ++x) row[x] = colour(x, y);
    }
    const auto file = assetDir() / name;
    IMG_SavePNG(s, file.c_str());
    SDL_FreeSurface(s);
    // The bare name is returned because images are loaded relative to the Documents directory,
    // which open() points at this folder.
    return name;
}

std::string solidPng(const std::string& name, int w, int h, Uint32 argb) {
    return writePng(name, w, h, [argb](int, int) { return argb; });
}

class RenderTest : public ::testing::Test {
  protected:
    // The base directory belongs to the window's runtime, so it has to be set for every window
    // opened.
    std::unique_ptr<SdlTestWindow> open(int w, int h) {
        auto win = std::make_unique<SdlTestWindow>(SdlTestWindowOptions{w, h});
        win->rt().setBaseDirectory(BaseDir::Documents, assetDir());
        return win;
    }
};

// Alpha is not compared. The trace text is the pixel expression itself, turned into a string by
// the macros below, so a failure names the spot that was sampled.
void expectColourAt(SDL_Color c, int r, int g, int b, int tolerance, const char* where) {
    SCOPED_TRACE(where);
    EXPECT_NEAR(c.r, r, tolerance);
    EXPECT_NEAR(c.g, g, tolerance);
    EXPECT_NEAR(c.b, b, tolerance);
}
#define expectColour(c, ...) expectColourAt(c, __VA_ARGS__, #c)
#define EXPECT_RGB(c, r, g, b) expectColourAt(c, r, g, b, 0, #c)

// A rect whose top-left corner is at (x, y).
std::shared_ptr<Rect> box(double x, double y, double w, double h, Color fill) {
    auto r = newRect(x, y, w, h);
    r->anchorX = r->anchorY = 0;
    r->fill = fill;
    return r;
}

// The content takes 480 * 2.25 = 1080 of the 1280 pixels, columns 100 to 1179, so 99 and 1180 are
// the first margin pixels on either side. contentScale is points per pixel, the inverse of 2.25.
TEST_F(RenderTest, LetterboxKeepsTheMarginsDrawable) {
    auto w = open(1280, 720);
    const auto& t = w->shell().transform();
    EXPECT_DOUBLE_EQ(t.contentScale(), 1 / 2.25);
    EXPECT_NEAR(t.screenOriginX(), -44.444444, 1e-4);
    EXPECT_DOUBLE_EQ(t.screenOriginY(), 0);
    EXPECT_EQ(t.imageSuffix(), "@2x");
    const DisplayMetrics& m = w->rt().displayMetrics();
    EXPECT_DOUBLE_EQ(m.contentScaleX, 1 / 2.25);
    EXPECT_NEAR(m.screenOriginX, -44.444444, 1e-4);
    EXPECT_EQ(m.imageSuffix, "@2x");
    EXPECT_EQ(m.pixelWidth, 1280);
    box(0, 0, 480, 320, {128, 128, 128, 255});
    // Lies wholly in the left margin: x from -40 to -10 is pixel 10 to 77, y from 100 to 130 is
    // pixel 225 to 292. The returned pointers are dropped, yet both boxes must be drawn, so the
    // scene has to keep its own hold on them.
    box(-40, 100, 30, 30, {255, 0, 0, 255});
    w->frame();
    w->screenshot("letterbox");
    EXPECT_RGB(w->pixel(640, 360), 128, 128, 128);
    EXPECT_RGB(w->pixel(100, 360), 128, 128, 128);
    EXPECT_RGB(w->pixel(99, 360), 0, 0, 0);
    EXPECT_RGB(w->pixel(1180, 360), 0, 0, 0);
    EXPECT_RGB(w->pixel(40, 250), 255, 0, 0);
}

// The smaller of the two ratios decides the scale and the other axis gets the spare room. For 480
// x 400 the ratios are 1 and 1.25, so the scale is 1 and the 80 spare points put the top edge at
// -40. A scale of 1.5 still uses plain images, 2 and 2.25 use the twins.
TEST(ContentTransformTest, WindowSizes) {
    struct Case {
        int w, h;
        double scale, ox, oy;
        const char* suffix;
    } cases[] = {
        {960, 640, 0.5, 0, 0, "@2x"},
        {720, 480, 1 / 1.5, 0, 0, ""},
        {480, 400, 1, 0, -40, ""},
        {1280, 720, 1 / 2.25, -44.444444, 0, "@2x"},
    };
    for (const Case& c : cases) {
        const auto t = ContentTransform::fit(c.w, c.h);
        EXPECT_NEAR(t.contentScale(), c.scale, 1e-9) << c.w << "x" << c.h;
        EXPECT_NEAR(t.screenOriginX(), c.ox, 1e-4) << c.w << "x" << c.h;
        EXPECT_NEAR(t.screenOriginY(), c.oy, 1e-4) << c.w << "x" << c.h;
        EXPECT_EQ(t.imageSuffix(), c.suffix) << c.w << "x" << c.h;
    }
}

TEST_F(RenderTest, TwinsForSizedImagesAndSheetsAtScaleTwo) {
    solidPng("twin.png", 10, 10, 0xFFFF0000);
    // The twin is blue and the plain file red, so the colour on screen tells which file was
    // loaded.
    solidPng("twin@2x.png", 20, 20, 0xFF0000FF);
    for (int scale : {2, 1}) {
        auto w = open(480 * scale, 320 * scale);
        auto sized = newImage("twin.png", BaseDir::Documents, 10, 10);
        ASSERT_TRUE(sized);
        sized->x = 20;
        sized->y = 20;
        // Without a size the image takes its size from the file, so swapping in the twin would
        // double it.
        auto own = newImage("twin.png", BaseDir::Documents);
        ASSERT_TRUE(own);
        own->x = 60;
        own->y = 20;
        // Frames are given in the plain file's 10 x 10 size; when the twin is used they have to be
        // scaled to its 20 x 20 pixels.
        auto sheet = newImageSheet("twin.png", BaseDir::Documents, {{{0, 0, 10, 10}}, 10, 10});
        ASSERT_TRUE(sheet);
        auto sprite = newSprite(sheet, {});
        sprite->x = 100;
        sprite->y = 20;
        w->frame();
        w->screenshot("twins_" + std::to_string(scale) + "x");
        const int s = scale;
        // The own-size image is the file named, at either scale.
        EXPECT_RGB(w->pixel(60 * s, 20 * s), 255, 0, 0);
        if (scale == 2) {
            EXPECT_RGB(w->pixel(20 * s, 20 * s), 0, 0, 255);
            EXPECT_RGB(w->pixel(100 * s, 20 * s), 0, 0, 255);
        } else {
            EXPECT_RGB(w->pixel(20, 20), 255, 0, 0);
            EXPECT_RGB(w->pixel(100, 20), 255, 0, 0);
        }
    }
}

TEST_F(RenderTest, TintAndBlendModes) {
    auto w = open(480, 320);
    solidPng("white.png", 8, 8, 0xFFFFFFFF);
    solidPng("red.png", 8, 8, 0xFFFF0000);
    solidPng("grey.png", 8, 8, 0xFF808080);
    solidPng("orange.png", 8, 8, 0xFFFF8000);
    auto place = [](std::shared_ptr<Image> img, double x) {
        img->anchorX = img->anchorY = 0;
        img->x = x;
        img->y = 10;
        return img;
    };
    // Each case: background, then the image over it, sampled at its centre.
    place(newImage("white.png", BaseDir::Documents, 20, 20), 10)->tint = {255, 0, 0, 255};

    box(40, 10, 20, 20, {0, 255, 0, 255});
    place(newImage("red.png", BaseDir::Documents, 20, 20), 40)->blendMode = BlendMode::Add;

    box(70, 10, 20, 20, {0, 255, 0, 255});
    auto half = place(newImage("red.png", BaseDir::Documents, 20, 20), 70);
    half->blendMode = BlendMode::Add;
    // Alpha scales what is added: half of red's 255 is 128, while the green below stays at 255.
    half->alpha = 0.5;

    box(100, 10, 20, 20, {128, 128, 128, 255});
    // Screen gives a + b - a * b / 255, here 128 + 128 - 64 = 192 or one less by rounding, hence
    // the tolerance of 1.
    place(newImage("grey.png", BaseDir::Documents, 20, 20), 100)->blendMode = BlendMode::Screen;

    box(130, 10, 20, 20, {128, 128, 128, 255});
    auto orange = place(newImage("orange.png", BaseDir::Documents, 20, 20), 130);
    orange->blendMode = BlendMode::Screen;
    // The tint has to be applied before the blend: orange (255, 128, 0) becomes (128, 128, 0),
    // which screened over grey is (191, 191, 128). Untinted, red would come out as 255.
    orange->tint = {128, 255, 255, 255};

    place(newImage("white.png", BaseDir::Documents, 20, 20), 160)->alpha = 0.5;

    box(190, 10, 20, 20, {128, 128, 128, 255});
    // The same sum as for the grey image, but for a plain shape, which has no texture.
    box(190, 10, 20, 20, {128, 128, 128, 255})->blendMode = BlendMode::Screen;

    w->frame();
    w->screenshot("tint_blend");
    EXPECT_RGB(w->pixel(20, 20), 255, 0, 0);
    EXPECT_RGB(w->pixel(50, 20), 255, 255, 0);
    expectColour(w->pixel(80, 20), 128, 255, 0, 1);
    expectColour(w->pixel(110, 20), 191, 191, 191, 1);
    expectColour(w->pixel(140, 20), 191, 191, 128, 1);
    expectColour(w->pixel(170, 20), 128, 128, 128, 1);
    expectColour(w->pixel(200, 20), 191, 191, 191, 1);
}

TEST_F(RenderTest, MirrorRotationAndTrimmedFrames) {
    auto w = open(480, 320);
    writePng("halves.png", 20, 10, [](int x, int) { return x < 10 ? 0xFFFF0000u : 0xFF0000FFu; });
    auto img = newImage("halves.png", BaseDir::Documents, 40, 20);
    img->x = 60;
    img->y = 40;
    // The image spans x 40 to 80 with red on the left; mirrored about its centre, blue is on the
    // left, so pixel 45 is blue and 75 red.
    img->xScale = -1;

    // Anchored at its left middle and turned 90° clockwise: it hangs below the anchor.
    auto bar = newRect(200, 50, 40, 20);
    bar->anchorX = 0;
    bar->anchorY = 0.5;
    bar->rotation = 90;
    bar->fill = {0, 255, 0, 255};

    solidPng("frame.png", 16, 16, 0xFFFFFF00);
    // An 8 x 8 piece trimmed from a 20 x 20 frame, where it sat at (4, 6). The sprite keeps the
    // full frame's size, so with its corner at (300, 100) the piece covers x 304 to 311 and y 106
    // to 113. The pixels just outside must stay black.
    SheetFrame f{0, 0, 8, 8, true, 4, 6, 20, 20};
    auto sheet = newImageSheet("frame.png", BaseDir::Documents, {{f}, 16, 16});
    ASSERT_TRUE(sheet);
    auto sprite = newSprite(sheet, {});
    sprite->anchorX = sprite->anchorY = 0;
    sprite->x = 300;
    sprite->y = 100;

    w->frame();
    w->screenshot("transforms");
    EXPECT_RGB(w->pixel(45, 40), 0, 0, 255);
    EXPECT_RGB(w->pixel(75, 40), 255, 0, 0);
    EXPECT_RGB(w->pixel(200, 80), 0, 255, 0);
    // Would be green if the bar were not turned.
    EXPECT_RGB(w->pixel(230, 50), 0, 0, 0);
    EXPECT_RGB(w->pixel(304, 106), 255, 255, 0);
    EXPECT_RGB(w->pixel(303, 106), 0, 0, 0);
    EXPECT_RGB(w->pixel(304, 105), 0, 0, 0);
    EXPECT_RGB(w->pixel(311, 113), 255, 255, 0);
    EXPECT_RGB(w->pixel(312, 114), 0, 0, 0);
}

TEST_F(RenderTest, TextureMemoryFollowsLiveImages) {
    auto w = open(480, 320);
    solidPng("mem.png", 64, 32, 0xFF00FF00);
    // Taken before the image exists, so the checks look only at the difference: 64 * 32 pixels of
    // 4 bytes are 8192.
    const std::size_t before = w->rt().textureMemoryBytes();
    auto img = newImage("mem.png", BaseDir::Documents, 64, 32);
    w->frame();
    EXPECT_EQ(w->rt().textureMemoryBytes(), before + 8192);
    // Hidden, it is still the image's: the texture stays.
    img->isVisible = false;
    w->frame();
    EXPECT_EQ(w->rt().textureMemoryBytes(), before + 8192);
    img->removeSelf();
    // The scene's hold and the test's own pointer must both go before the texture can be freed;
    // the frames that follow give the renderer time to do it.
    img.reset();
    w->frame();
    w->frame();
    EXPECT_EQ(w->rt().textureMemoryBytes(), before);
}

TEST_F(RenderTest, ShapesWithRoundCornersCirclesAndStrokes) {
    auto w = open(960, 640);
    auto rr = newRoundedRect(100, 100, 120, 60, 16);
    rr->fill = {0, 128, 255, 255};
    rr->strokeWidth = 4;
    rr->stroke = {255, 255, 255, 255};
    auto c = newCircle(300, 100, 40);
    c->fill = {255, 0, 0, 255};
    auto veil = newRect(240, 240, 480, 100);
    veil->fill = {0, 0, 0, 255};
    veil->alpha = 0.9;
    w->frame();
    w->screenshot("shapes");
    // At two pixels a point this is content (100, 100), the middle of the rounded rect.
    EXPECT_RGB(w->pixel(200, 200), 0, 128, 255);
    // The corner is cut round.
    EXPECT_RGB(w->pixel(2 * 41 + 1, 2 * 71 + 1), 0, 0, 0);
    EXPECT_RGB(w->pixel(600, 200), 255, 0, 0);
    // Inside the circle's bounding box but 52 points from its centre, with a radius of 40.
    EXPECT_RGB(w->pixel(2 * 262 + 2, 2 * 62 + 2), 0, 0, 0);
    // The stroke straddles the edge.
    EXPECT_RGB(w->pixel(2 * 100, 2 * 70), 255, 255, 255);
}

// The image covers x 190 to 290 and the mask is centred on it, so at offset 0 the white half shows
// 190 to 240. Offset 50 moves the white half to 240 to 290, and the left half then falls outside
// the mask picture, which must hide it too. Both mask paths have to give the same result.
TEST_F(RenderTest, MaskHalfWhiteShowsTheLeftHalf) {
    writePng("mask_half.png", 100, 100,
             [](int x, int) { return x < 50 ? 0xFFFFFFFFu : 0xFF000000u; });
    solidPng("white100.png", 100, 100, 0xFFFFFFFF);
    for (bool general : {false, true}) {
        for (double offset : {0.0, 50.0}) {
            auto w = open(480, 320);
            // Must be set before the frame, as it decides which mask path the painter takes.
            w->painter().setForceGeneralMasks(general);
            auto img = newImage("white100.png", BaseDir::Documents, 100, 100);
            img->x = 240;
            img->y = 160;
            auto mask = newMask("mask_half.png", BaseDir::Documents);
            ASSERT_TRUE(mask);
            img->setMask(mask);
            img->maskX = offset;
            w->frame();
            w->screenshot(std::string("mask_") + (general ? "general" : "fast") + "_" +
                          std::to_string(static_cast<int>(offset)));
            const int left = 190 + 12, right = 190 + 87;
            if (offset == 0) {
                EXPECT_RGB(w->pixel(left, 160), 255, 255, 255);
                EXPECT_RGB(w->pixel(right, 160), 0, 0, 0);
            } else {
                EXPECT_RGB(w->pixel(left, 160), 0, 0, 0);
                EXPECT_RGB(w->pixel(right, 160), 255, 255, 255);
            }
        }
    }
}

TEST_F(RenderTest, RectangularMaskOnAGroupSameOnBothPaths) {
    writePng("mask_rect.png", 60, 40, [](int x, int y) {
        return x >= 10 && x < 50 && y >= 10 && y < 30 ? 0xFFFFFFFFu : 0xFF000000u;
    });
    // One list of samples for each path, fast at 0 and general at 1. The paths are compared with
    // each other and not with fixed colours.
    std::vector<SDL_Color> seen[2];
    for (int general = 0; general < 2; ++general) {
        auto w = open(480, 320);
        w->painter().setForceGeneralMasks(general);
        auto g = newGroup();
        g->x = 100;
        g->y = 100;
        auto a = box(-40, -40, 50, 80, {255, 0, 0, 255});
        auto b = box(10, -40, 50, 80, {0, 0, 255, 255});
        g->insert(a);
        g->insert(b);
        g->setMask(newMask("mask_rect.png", BaseDir::Documents));
        w->frame();
        w->screenshot(std::string("mask_group_") + (general ? "general" : "fast"));
        // 11 rows of 15 samples. Sample i is at x = 65 + 5 * (i % 15), y = 75 + 5 * (i / 15), so
        // sample 20 is pixel (90, 80). Column 110 lies on the seam between the red and blue boxes.
        for (int y = 75; y <= 125; y += 5) {
            for (int x = 65; x <= 135; x += 5) seen[general].push_back(w->pixel(x, y));
        }
    }
    ASSERT_EQ(seen[0].size(), seen[1].size());
    int differing = 0;
    for (std::size_t i = 0; i < seen[0].size(); ++i) {
        if (seen[0][i].r != seen[1][i].r || seen[0][i].g != seen[1][i].g ||
            seen[0][i].b != seen[1][i].b) {
            // Only the first four differences are printed in full; the total is checked at the
            // end.
            if (differing++ < 4) {
                ADD_FAILURE() << "sample " << i << ": fast " << int(seen[0][i].r) << ","
                              << int(seen[0][i].g) << "," << int(seen[0][i].b) << " general "
                              << int(seen[1][i].r) << "," << int(seen[1][i].g) << ","
                              << int(seen[1][i].b);
            }
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST_F(RenderTest, NestedMasksCompose) {
    writePng("mask_left.png", 100, 100,
             [](int x, int) { return x < 50 ? 0xFFFFFFFFu : 0xFF000000u; });
    writePng("mask_top.png", 100, 100,
             [](int, int y) { return y < 50 ? 0xFFFFFFFFu : 0xFF000000u; });
    solidPng("white100.png", 100, 100, 0xFFFFFFFF);
    auto w = open(480, 320);
    auto g = newGroup();
    g->x = 240;
    g->y = 160;
    g->setMask(newMask("mask_top.png", BaseDir::Documents));
    // Made inside the group at its origin, so both masks are centred on (240, 160).
    auto img = newImage("white100.png", BaseDir::Documents, 100, 100, g.get());
    img->setMask(newMask("mask_left.png", BaseDir::Documents));
    w->frame();
    w->screenshot("mask_nested");
    // Only the top-left quarter passes both masks. The top right is hidden by the image's mask,
    // the bottom left by the group's, the bottom right by both.
    EXPECT_RGB(w->pixel(215, 135), 255, 255, 255);
    EXPECT_RGB(w->pixel(265, 135), 0, 0, 0);
    EXPECT_RGB(w->pixel(215, 185), 0, 0, 0);
    EXPECT_RGB(w->pixel(265, 185), 0, 0, 0);
}

}  // namespace
}  // namespace platform::sdl
