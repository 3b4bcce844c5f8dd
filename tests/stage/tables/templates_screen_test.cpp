// Every entity template in its idle motion and every impact template in its flying motion,
// each at its grid size, on the stand-in sheets of the build's trees, for people to look at
// (build/screenshots/stage/templates.png). No text, so one picture serves every language.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "battle/spritecache.h"
#include "battle/view.h"
#include "foundation/addedlocation.h"
#include "platform/display.h"
#include "platform/sdl/sdltestwindow.h"
#include "stage/defaultentity.h"
#include "stage/defaultimpact.h"
#include "stage/stagemanager.h"

namespace stage {
namespace {

struct Piece {
    std::string resource, sequence;
    double w, h;  // grid cells
};

std::vector<Piece> pieces(const TablePtr& all, const char* motion) {
    std::vector<Piece> out;
    all->forEach([&](const Key&, const Value& t) {
        const Value view = t["view"];
        if (!view.isTable()) return;  // the spawn tables
        out.push_back({view["resource"].text(), view["motion"][motion].text(),
                       view["xSize"].number(), view["ySize"].number()});
    });
    return out;
}

TEST(TableScreens, EveryTemplateDrawnFromTheStandInSheets) {
    battle::SpriteCache::reset();
    platform::sdl::SdlTestWindow window({.width = 960, .height = 640, .suite = "stage"});
    window.rt().setBaseDirectory(platform::BaseDir::Documents,
                                 std::filesystem::path(VAROZ_TEST_BUILD_DIR) / "assets-download");
    stageManager().reset();
    auto back = platform::newRect(240, 160, 480, 320);
    back->setFillColor(60, 80, 60);

    // Shelves of cells, 2 cells apart: the entities, then the impacts on shelves of their own.
    constexpr double kGap = 2, kWidth = 110;
    const double cell = foundation::X_UNIT;
    auto board = platform::newGroup();
    std::vector<std::shared_ptr<battle::View>> views;
    double x = kGap, y = kGap, shelf = 0;
    auto place = [&](const Piece& p) {
        if (x + p.w > kWidth) {
            x = kGap;
            y += shelf + kGap;
            shelf = 0;
        }
        battle::ViewParams params;
        params.view.resource = p.resource;
        params.view.motion = {{"idle", p.sequence}};
        params.view.xSize = p.w;
        params.view.ySize = p.h;
        auto view = battle::View::create(params);
        view->draw();
        view->play("idle");
        auto* sprite = view->sprite();
        ASSERT_TRUE(sprite) << p.resource << " " << p.sequence;
        board->insert(
            std::static_pointer_cast<platform::DisplayObject>(sprite->shared_from_this()));
        // Sheets are drawn at their frame size: scale each to its grid box.
        if (sprite->width() > 0 && sprite->height() > 0) {
            sprite->xScale = p.w * cell / sprite->width();
            sprite->yScale = p.h * cell / sprite->height();
        }
        sprite->x = (x + p.w / 2) * cell;
        sprite->y = (y + p.h / 2) * cell;
        views.push_back(view);
        x += p.w + kGap;
        shelf = std::max(shelf, p.h);
    };
    for (const auto& p : pieces(defaultentity::templates(), "idle")) place(p);
    x = kWidth;  // the impacts start a shelf of their own
    for (const auto& p : pieces(defaultimpact::templates(), "normal")) place(p);
    const double height = y + shelf + kGap;
    const double scale = std::min(480 / (kWidth * cell), 320 / (height * cell));
    board->xScale = board->yScale = scale;
    board->x = (480 - kWidth * cell * scale) / 2;

    window.advance(200);
    EXPECT_EQ(views.size(), 33u);
    EXPECT_TRUE(std::filesystem::exists(window.screenshot("templates")));

    for (auto& v : views) v->remove();
    board->removeSelf();
    back->removeSelf();
    stageManager().remove();
    battle::SpriteCache::reset();
}

}  // namespace
}  // namespace stage
