// The table view on real pixels: its rows clipped by the mask's window, centred on the view,
// with a row cut at the window's top and bottom edges (build/screenshots/sdl/tableview_mask.png).
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include "platform/sdl/fakeloop.h"
#include "platform/sdl/sdltestwindow.h"
#include "platform/tableview.h"

namespace platform::sdl {
namespace {

TEST(TableViewScreen, RowsAreClippedByTheMaskWindow) {
    const auto dir = testing_sdl::scratchRoot() / "tableview";
    std::filesystem::create_directories(dir / "resource");
    // A 200 x 160 mask whose white window leaves 20 points at each side and 10 above and below.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 200, 160, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < 160; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < 200; ++x)
            row[x] = x >= 20 && x < 180 && y >= 10 && y < 150 ? 0xFFFFFFFFu : 0xFF000000u;
    }
    IMG_SavePNG(s, (dir / "resource" / "mask_list.png").c_str());
    SDL_FreeSurface(s);

    SdlTestWindow w({480, 320});
    w.rt().setBaseDirectory(BaseDir::Resource, dir);
    // A grey ground under the view shows where the view clips.
    auto ground = newRect(0, 0, 480, 320);
    ground->anchorX = ground->anchorY = 0;
    ground->fill = {90, 90, 90, 255};
    TableViewParams p;
    p.left = 140;
    p.top = 80;
    p.width = 200;
    p.height = 160;
    p.mask = "resource/mask_list.png";
    p.hideScrollBar = true;
    p.onRowRender = [](const RowRenderEvent& e) {
        auto mark = newRect(4, 4, 32, 32, e.row.get());
        mark->anchorX = mark->anchorY = 0;
        mark->fill = {255, 255, 255, 255};
    };
    auto view = TableView::create(p);
    for (int i = 0; i < 12; ++i) {
        const Color c = i % 2 ? Color{200, 40, 40, 255} : Color{40, 40, 200, 255};
        view->insertRow({40, c, c});
    }
    // Rows 1 and 5 are cut by the window's top and bottom edges.
    view->scrollTo(-25);
    w.frame();
    w.screenshot("tableview_mask");
    auto at = [&](double x, double y) { return w.pixel(static_cast<int>(x), static_cast<int>(y)); };
    // Inside the window: row 2 (red) at content 60 (view 35), row 1 (blue) at view 12.
    EXPECT_EQ(at(140 + 100, 80 + 35).r, 200);
    EXPECT_EQ(at(140 + 100, 80 + 12).b, 200);
    // Above and below the window (view 5 and 155), and left of it (view x 10): the ground.
    for (auto [x, y] : {std::pair{100.0, 5.0}, {100.0, 155.0}, {10.0, 60.0}, {190.0, 60.0}}) {
        const SDL_Color c = at(140 + x, 80 + y);
        EXPECT_EQ(c.r, 90) << x << "," << y;
        EXPECT_EQ(c.b, 90) << x << "," << y;
    }
}

}  // namespace
}  // namespace platform::sdl
