// The generated tree read the way the game reads it: the platform's images, masks and image
// sheets on the SDL shell (dummy video, software renderer), the sprite cache, and sounds
// and streams on SDL2_mixer.
#include <SDL.h>
#include <gtest/gtest.h>

#include <set>

#include "assetgen/art.h"
#include "assetgen/manifest.h"
#include "assetgen/sheet.h"
#include "battle/spritecache.h"
#include "platform/display.h"
#include "platform/sdl/fakeloop.h"
#include "platform/sdl/sdlaudio.h"
#include "platform/sdl/sdltestwindow.h"
#include "platform/sprite.h"

namespace assetgen {
namespace {

namespace fs = std::filesystem;
using platform::BaseDir;
using platform::sdl::SdlTestWindow;
using platform::sdl::SdlTestWindowOptions;

// Read on the first call and kept for the whole run, so references taken from it, such as the
// ImageEntry and sheet references in the tests, stay valid.
const Manifest& manifest() {
    static const Manifest m = loadManifest(VAROZ_ASSET_MANIFEST);
    return m;
}

// Builds a window of 480 x 320 content units at the given scale, so scale 2 gives 960 x 640
// pixels. Both folders are set here, before a test loads its first asset, because the tests pass
// relative paths.
std::unique_ptr<SdlTestWindow> window(int scale) {
    auto w = std::make_unique<SdlTestWindow>(
        SdlTestWindowOptions{480 * scale, 320 * scale, "assets", false});
    w->rt().setBaseDirectory(BaseDir::Resource, VAROZ_ASSET_RESOURCE_DIR);
    w->rt().setBaseDirectory(BaseDir::Documents, VAROZ_ASSET_DOWNLOAD_DIR);
    return w;
}

// The last frame's pixels, as drawn.
Raster backBuffer(SdlTestWindow& w, int width, int height) {
    std::vector<Uint32> px(static_cast<std::size_t>(width) * height);
    // A null rectangle reads the whole target, so width and height must match its real pixel size.
    // The one caller uses a scale 1 window and passes 480 x 320.
    SDL_RenderReadPixels(w.shell().sdlRenderer(), nullptr, SDL_PIXELFORMAT_RGBA32, px.data(),
                         width * 4);
    Raster r(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // RGBA32 fixes the order of the bytes in memory, so p[0] is red on machines of either
            // byte order. Alpha is set to 255 because the comparison looks at colour alone.
            const auto* p = reinterpret_cast<const std::uint8_t*>(&px[y * width + x]);
            r.set(x, y, {p[0], p[1], p[2], 255});
        }
    return r;
}

// Moves the anchor to the corner, so an image whose x and y are left alone starts at the window's
// top left and its pixels can be computed from its size. Null passes through for the caller's
// ASSERT to report.
std::shared_ptr<platform::Image> topLeft(std::shared_ptr<platform::Image> img) {
    if (img) img->anchorX = img->anchorY = 0;
    return img;
}

TEST(LoadAssets, IntroIsFoundInTheDefaultResourceFolder) {
    // Built directly and not through window(), which would set the folder itself and hide what the
    // default is.
    SdlTestWindow w({480, 320, "assets", false});
    EXPECT_EQ(w.rt().baseDirectory(BaseDir::Resource), fs::path(VAROZ_ASSET_RESOURCE_DIR));
    auto intro = platform::newImage("resource/image/intro.png");
    ASSERT_TRUE(intro);
    EXPECT_EQ(intro->width(), 480);
    EXPECT_EQ(intro->height(), 320);
}

TEST(LoadAssets, EveryImageAndMaskLoadsAndScaleTwoTakesTheTwin) {
    std::string error;
    ASSERT_TRUE(initMedia(&error)) << error;
    for (int scale : {1, 2}) {
        auto w = window(scale);
        for (const auto& f : expand(manifest())) {
            // Twins are not requested by their own name here. They have to be reached through the
            // plain path when the window's scale is 2.
            if (f.scale != 1) continue;
            if (f.kind == FileKind::Mask) {
                auto mask = platform::newMask(f.path);
                ASSERT_TRUE(mask) << f.path;
                // The entry number indexes the list of the file's own kind, so the kind has to be
                // known before masks or images is indexed. The expected size is the manifest's at
                // both scales.
                EXPECT_EQ(mask->width(), manifest().masks[f.entry].size.w) << f.path;
                continue;
            }
            if (f.kind != FileKind::Image) continue;
            const ImageEntry& e = manifest().images[f.entry];
            // Sized, as the game places them: that is what takes the twin.
            auto img = topLeft(platform::newImage(f.path, BaseDir::Resource, e.size.w, e.size.h));
            ASSERT_TRUE(img) << f.path;
            EXPECT_EQ(img->width(), e.size.w) << f.path;
            EXPECT_EQ(img->height(), e.size.h) << f.path;
            // The "2x" badge sits in the top right corner of the drawn part.
            Rect part = e.bar ? *e.bar : Rect{0, 0, e.size.w, e.size.h};
            w->frame();
            // Samples the last column and the second row of the part. For a part 100 wide at the
            // origin that is pixel (99, 1) at scale 1 and (199, 1) at scale 2.
            SDL_Color c = w->pixel(scale * (part.x + part.w) - 1, scale * part.y + 1);
            // The match is exact and is checked both ways: the badge has to show at scale 2 and
            // has to be absent at scale 1.
            bool badge = c.r == 170 && c.g == 20 && c.b == 40;
            EXPECT_EQ(badge, scale == 2) << f.path;
            // Every image is drawn at the same corner, so one left in place would still be on
            // screen when the next is sampled.
            img->removeSelf();
        }
    }
}

TEST(LoadAssets, EverySheetServesTheManifestsSequences) {
    for (int scale : {1, 2}) {
        auto w = window(scale);
        // The cache is reached through static calls and outlives the window, so sheets cached at
        // scale 1 could otherwise answer the requests made at scale 2.
        battle::SpriteCache::reset();
        for (const auto& s : manifest().sheets) {
            SCOPED_TRACE(s.path + " at scale " + std::to_string(scale));
            // The download-only sheet is read as a downloaded copy, the others as built in.
            battle::SheetRequest request;
            request.isJSON = s.tree == Tree::Download;
            auto got = battle::SpriteCache::imageSheetFromFilePath(s.path, request);
            ASSERT_TRUE(got);
            auto frames = sheetFrames(s);
            EXPECT_EQ(got->sheet->frameCount(), frames.size());
            // At scale 2 the width must divide by 256, so a plain sheet 128 wide served in place
            // of its twin leaves 128 and fails.
            EXPECT_EQ(got->sheet->pixelSize().width % (128 * scale), 0);
            std::map<std::string, std::size_t> want, have;
            // Counts the frames of each sequence. Comparing whole maps then catches a missing
            // sequence, an extra one and a wrong length in one check.
            for (const auto& f : frames) ++want[f.sequence];
            for (const auto& q : got->sequences) have[q.name] = q.frames.size();
            EXPECT_EQ(have, want);
        }
        // Drops the cached sheets while the window they were loaded under still exists.
        battle::SpriteCache::reset();
    }
}

// The contact page drawn again from the sheets through the platform, one 480 x 320 view at
// a time. Captions are the platform's own text, so only the pictures are compared.
TEST(LoadAssets, ContactSheetThroughThePlatformMatches) {
    std::string error;
    ASSERT_TRUE(initMedia(&error)) << error;
    Raster generated;
    ASSERT_TRUE(loadPng(VAROZ_ASSET_CONTACT, generated, &error)) << error;
    ContactLayout layout = contactLayout(manifest());
    ASSERT_EQ(generated.width(), layout.page.w);

    auto w = window(1);
    auto page = platform::newGroup();
    // Everything is parented to the page, so moving the page later shifts the whole drawing. The
    // zero anchors make r.x and r.y the top left corner.
    auto rect = [&](Rect r, platform::Color c) {
        auto o = platform::newRect(r.x, r.y, r.w, r.h, page.get());
        o->anchorX = o->anchorY = 0;
        o->fill = c;
    };
    rect({0, 0, layout.page.w, layout.page.h}, {32, 32, 40, 255});
    for (const auto& t : layout.tiles) {
        rect(t.box, {70, 72, 86, 255});
        const auto& s = manifest().sheets[t.sheet];
        std::shared_ptr<platform::ImageSheet> sheet;
        // Only the source of the descriptor differs between the branches. A downloaded copy names
        // its own picture, while a built-in sheet has its .json and .png side by side under one
        // base path.
        if (s.tree == Tree::Download) {
            auto copy = battle::spriteFromJson(s.path);
            ASSERT_TRUE(copy) << s.path;
            sheet = platform::newImageSheet(copy->imageName, BaseDir::Documents,
                                            copy->descriptor.sheet);
        } else {
            auto d = battle::descriptorFromText([&] {
                std::ifstream in(fs::path(VAROZ_ASSET_RESOURCE_DIR) / (s.path + ".json"));
                return std::string(std::istreambuf_iterator<char>(in), {});
            }());
            ASSERT_TRUE(d) << s.path;
            sheet = platform::newImageSheet(s.path + ".png", BaseDir::Resource, d->sheet);
        }
        ASSERT_TRUE(sheet) << s.path;
        auto sprite = platform::newSprite(sheet, {}, page.get());
        sprite->anchorX = sprite->anchorY = 0;
        sprite->x = t.picture.x;
        sprite->y = t.picture.y;
        // The caption is two lines split at the newline. They are placed 21 and 8 pixels above the
        // bottom of the box, inside the 28 rows that the comparison skips.
        std::size_t nl = t.caption.find('\n');
        platform::TextOptions text;
        text.text = t.caption.substr(0, nl);
        text.x = t.box.x + t.box.w / 2.0;
        text.y = t.box.y + t.box.h - 21;
        text.fontSize = 9;
        text.parent = page.get();
        platform::newText(text);
        text.text = t.caption.substr(nl + 1);
        text.y += 13;
        platform::newText(text);
    }
    Raster drawn(layout.page.w, layout.page.h);
    for (int oy = 0; oy < layout.page.h; oy += 320)
        for (int ox = 0; ox < layout.page.w; ox += 480) {
            // The page slides under a fixed window. With ox at 480 the page's x is -480, so page
            // column 480 lands on window column 0 and is copied back to column 480 of drawn.
            page->x = -ox;
            page->y = -oy;
            w->frame();
            drawn.copy(backBuffer(*w, 480, 320), {0, 0, 480, 320}, ox, oy);
        }
    std::string shot =
        (SdlTestWindow::screenshotDir("assets") / "assets-contact-platform.png").string();
    fs::create_directories(SdlTestWindow::screenshotDir("assets"));
    // Saved before the comparison, so the picture named in the failure message exists when a pixel
    // differs.
    ASSERT_TRUE(savePng(drawn, shot, &error)) << error;

    std::set<std::pair<int, int>> captions;
    int worst = 0, worstX = 0, worstY = 0;
    for (int y = 0; y < layout.page.h; ++y)
        for (int x = 0; x < layout.page.w; ++x) {
            bool caption = false;
            for (const auto& t : layout.tiles)
                if (x >= t.box.x && x < t.box.x + t.box.w && y >= t.box.y + t.box.h - 28 &&
                    y < t.box.y + t.box.h)
                    caption = true;
            if (caption) continue;
            Color a = drawn.at(x, y), b = generated.at(x, y);
            int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
            // Keeps only the worst pixel, the first one in row order on a tie, so a shifted
            // picture gives one message and not thousands.
            if (d > worst) worst = d, worstX = x, worstY = y;
        }
    EXPECT_LE(worst, 2) << "at (" << worstX << ", " << worstY << "), see " << shot;
}

void loadingMaskShowsTheBarInProportion(int scale) {
    auto w = window(scale);
    auto front = platform::newImage("resource/image/ui_loading_front.png");
    ASSERT_TRUE(front);
    front->x = 240;
    front->y = 160;
    auto mask = platform::newMask("resource/image/ui_loading_mask.png");
    ASSERT_TRUE(mask);
    front->setMask(mask);
    // The arrow binds tighter than the leading star, so the star unwraps the entry's optional bar.
    // The manifest has to list this image with a bar.
    const Rect bar =
        *std::find_if(manifest().images.begin(), manifest().images.end(), [](const ImageEntry& e) {
             return e.path == "resource/image/ui_loading_front.png";
         })->bar;
    // The picture is centred on (240, 160), so its corner is at (136, 130), and 104 and 30 must
    // stay half its width and height. The row runs through the middle of the bar.
    const int left = 240 - 104 + bar.x, row = 160 - 30 + bar.y + bar.h / 2;
    // The count of lit columns must equal the offset, so the bar has to be at least 180 wide for
    // the last step.
    for (int offset : {0, 90, 180}) {
        front->maskX = offset;
        w->frame();
        w->screenshot("loading_mask_" + std::to_string(scale) + "x_" + std::to_string(offset));
        int shown = 0;
        for (int x = left; x < left + bar.w; ++x) {
            // Takes one pixel for each content column, so the count is in the same units as the
            // offset at both scales.
            SDL_Color c = w->pixel(x * scale, row * scale);
            bool lit = c.r || c.g || c.b;
            if (lit) ++shown;
            // From the left, a share that grows with the offset.
            bool expected = x - left < offset;
            EXPECT_EQ(lit, expected) << "offset " << offset << " column " << x - left;
        }
        EXPECT_EQ(shown, offset);
    }
}

TEST(LoadAssets, LoadingMaskShowsTheBarInProportion) {
    for (int scale : {1, 2}) loadingMaskShowsTheBarInProportion(scale);
}

TEST(LoadAssets, SoundsLoadAndStreamsOpen) {
    // Declared before audio, which is opened on it, so it is destroyed after audio.
    platform::testing_sdl::FakeLoop loop;
    std::string error;
    auto audio = platform::sdl::SdlAudio::open(loop, {}, &error);
    ASSERT_TRUE(audio) << error;
    const fs::path root = VAROZ_ASSET_RESOURCE_DIR;
    for (const auto& s : manifest().sounds) {
        auto sound = audio->loadSound(root / s.path);
        // EXPECT and not ASSERT, so one bad file does not hide the others. Only a sound that
        // loaded is disposed of.
        EXPECT_TRUE(sound) << s.path;
        if (sound) audio->dispose(sound);
    }
    for (const auto& m : manifest().music) {
        auto stream = audio->loadStream(root / m.path);
        EXPECT_TRUE(stream) << m.path;
        if (stream) audio->dispose(stream);
        // Music is tried by both routes, as a stream handle and by path, and is stopped before the
        // next file starts.
        EXPECT_TRUE(audio->playMusic(root / m.path)) << m.path;
        audio->stopMusic();
    }
}

}  // namespace
}  // namespace assetgen
