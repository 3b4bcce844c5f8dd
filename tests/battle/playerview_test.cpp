// The heroine preview on the stand-in sheets: body sheet and sequence, the weapon picture's
// size, depth and poses per class, facing and scale, which figure `remove` takes, failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "battle/playerview.h"
#include "battle/spritecache.h"
#include "foundation/config.h"
#include "foundation/addedlog.h"
#include "platform/display.h"
#include "platform/testing/harness.h"

namespace battle {
namespace {

using Pose = WeaponView::Pose;

// Gathers the debug lines written during a test so that failures can be checked by their message.
// The content scale has to be known when the harness is built, which is why it comes in through
// the constructor.
struct Preview : ::testing::Test {
    platform::testing::Harness harness;
    std::vector<std::string> lines;

    Preview() : Preview(1) {}
    explicit Preview(double scale) : harness(options(scale)) {
        SpriteCache::reset();
        foundation::config().IS_DEBUG = true;
        foundation::setDebugSink([this](std::string_view l) { lines.emplace_back(l); });
    }
    ~Preview() override {
        // The sink holds `this` and writes to `lines`, so it has to be taken away before the
        // fixture's members are destroyed.
        foundation::setDebugSink(nullptr);
        SpriteCache::reset();
    }
    static platform::testing::HarnessOptions options(double scale) {
        platform::testing::HarnessOptions o;
        o.contentScale = scale;
        return o;
    }
    // Looks for a part of a line, so the expected text may stand inside a longer one.
    bool said(const std::string& text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

// What one class should look like. `sheet` is the body sheet of the normal figure, `bigSequence`
// its sequence on the big sheet, `front` says whether the weapon lies over the body, and `poses`
// holds x, y and rotation of the weapon for frames 1 to 4.
struct Row {
    const char* cls;
    const char* weapon;
    const char* sheet;
    const char* bigSequence;
    bool front;
    std::vector<Pose> poses;
};

const std::vector<Row>& rows() {
    static const std::vector<Row> r = {
        {"PROP_VAROZ_CLASS_ARCHER", "resource/image/weapon_basic_crossbow_lv0.png",
         "entity_varoz_archer", "archer", true,
         {{77, -43, -30}, {77, -45, -30}, {77, -48, -30}, {77, -45, -30}}},
        {"PROP_VAROZ_CLASS_GUNNER", "resource/image/weapon_basic_rifle_lv0.png",
         "entity_varoz_gunner", "gunner", true,
         {{-22, 0, 119}, {-21, 2, 119}, {-23, 4, 122}, {-21, 2, 119}}},
        {"PROP_VAROZ_CLASS_MAGE", "resource/image/weapon_basic_staff_lv0.png",
         "entity_varoz_mage", "mage", false,
         {{78, 17, 15}, {78, 16, 15}, {78, 13, 10}, {78, 16, 15}}},
    };
    return r;
}

TEST_F(Preview, EachClassNormalAndBigMatchesItsTable) {
    for (const auto& row : rows()) {
        for (bool big : {false, true}) {
            SCOPED_TRACE(std::string(row.cls) + (big ? " big" : " normal"));
            auto preview = PlayerView::init({.flip = false, .big = big});
            auto figure = preview->create({row.cls, row.weapon, 100, 200});
            ASSERT_TRUE(figure);
            ASSERT_TRUE(figure->body && figure->body->sprite());
            EXPECT_EQ(figure->group->x, 100);
            EXPECT_EQ(figure->group->y, 200);
            EXPECT_EQ(figure->group->xScale, 1);
            EXPECT_EQ(figure->body->motionName(), "idle");
            auto* sprite = figure->body->sprite();
            // Normal figures have a sheet per class and play "idle" on it. Big ones share one
            // sheet, where the sequence is named after the class, yet the motion is called "idle"
            // in both cases.
            EXPECT_NE(sprite->sheet()->file().find(big ? "entity_varoz_big" : row.sheet),
                      std::string::npos);
            EXPECT_EQ(sprite->sequence(), big ? row.bigSequence : "idle");

            auto picture = figure->image;
            ASSERT_TRUE(picture);
            EXPECT_EQ(picture->parent(), figure->group.get());
            // The big figure shrinks the weapon picture to 0.45 but not its offsets: the loop
            // below expects the same poses for both sizes.
            EXPECT_DOUBLE_EQ(picture->xScale, big ? 0.45 : 1);
            EXPECT_DOUBLE_EQ(picture->yScale, big ? 0.45 : 1);
            const auto& kids = figure->group->children();
            auto bodyAt = figure->group->indexOf(*figure->body->group());
            auto pictureAt = figure->group->indexOf(*picture);
            // The order of the children is the order of drawing. A weapon in front must come after
            // the body and be the very last child; the mage's staff must satisfy neither.
            EXPECT_EQ(pictureAt > bodyAt, row.front);
            EXPECT_EQ(pictureAt == static_cast<std::ptrdiff_t>(kids.size()) - 1, row.front);

            // Both sheets hold the same four poses, frame by frame; the sprite's closing
            // frame has no pose of its own and keeps the fourth.
            std::vector<bool> seen(4, false);
            for (int i = 0; i < 40; ++i) {
                harness.step();
                // Frames count from 1, so the closing frame 5 is taken as 4 and reads `poses[3]`.
                // The check for at least 1 keeps a frame of 0 from reading before the start of the
                // row.
                const int f = std::min(figure->body->frame(), 4);
                ASSERT_GE(f, 1);
                seen[f - 1] = true;
                const Pose& want = row.poses[f - 1];
                EXPECT_EQ(picture->x, want.x) << f;
                EXPECT_EQ(picture->y, want.y) << f;
                EXPECT_EQ(picture->rotation, want.rotation) << f;
                EXPECT_TRUE(picture->isVisible);
            }
            // Without this the loop could pass on a figure stuck on its first frame, since each
            // step compares just the pose of the current frame.
            EXPECT_EQ(seen, std::vector<bool>(4, true));
            preview->remove();
            EXPECT_TRUE(picture->isRemoved());
        }
    }
}

// The flip turns the x scale negative and leaves y alone; a scale given to `create` is multiplied
// in, so flip with 0.5 gives -0.5 and 0.5.
TEST_F(Preview, FlipAndScaleMultiply) {
    auto preview = PlayerView::init({.flip = true, .big = true});
    auto plain = preview->create({"PROP_VAROZ_CLASS_GUNNER",
                                  "resource/image/weapon_basic_rifle_lv0.png", 10, 20});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->group->xScale, -1);
    EXPECT_EQ(plain->group->yScale, 1);
    auto scaled = preview->create({"PROP_VAROZ_CLASS_GUNNER",
                                   "resource/image/weapon_basic_rifle_lv0.png", 10, 20,
                                   std::pair{0.5, 0.5}});
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->group->xScale, -0.5);
    EXPECT_EQ(scaled->group->yScale, 0.5);
    plain->remove();
}

// The preview remembers the latest figure and no earlier one. A second `remove` therefore does
// nothing instead of falling back to the first figure, which its holder must remove itself.
TEST_F(Preview, RemoveTakesOnlyTheLastFigure) {
    auto preview = PlayerView::init({});
    auto first = preview->create({"PROP_VAROZ_CLASS_ARCHER",
                                  "resource/image/weapon_basic_crossbow_lv0.png", 50, 50});
    auto second = preview->create({"PROP_VAROZ_CLASS_MAGE",
                                   "resource/image/weapon_basic_staff_lv0.png", 150, 50});
    ASSERT_TRUE(first && second);
    EXPECT_EQ(preview->last(), second);
    preview->remove();
    EXPECT_FALSE(second->alive());
    EXPECT_TRUE(second->group == nullptr || second->group->isRemoved());
    EXPECT_TRUE(first->alive());
    EXPECT_TRUE(first->group->isOnStage());
    // Time moves on after the removal to show that the first figure keeps running without its
    // neighbour.
    harness.advance(200);
    EXPECT_EQ(first->body->motionName(), "idle");
    // Nothing is left to remove.
    preview->remove();
    EXPECT_TRUE(first->alive());
    first->remove();
}

TEST_F(Preview, FailuresBuildNothingAndSaySo) {
    const std::string rifle = "resource/image/weapon_basic_rifle_lv0.png";
    struct Case {
        std::string cls, weapon, message;
    };
    // Two messages are told apart. An unknown or empty class, or an empty weapon path, names both
    // class and weapon and ends in "PlayerView". A known class whose picture cannot be had ends in
    // "weaponImage"; that includes a web address and a path that climbs out with "..", although
    // both end in the path of a picture that loads elsewhere in these tests.
    const std::vector<Case> cases = {
        {"PROP_VAROZ_CLASS_NINJA", rifle,
         "PROP_VAROZ_CLASS_NINJA ca " + rifle + " weapon cannot be create PlayerView"},
        {"", rifle, " ca " + rifle + " weapon cannot be create PlayerView"},
        {"PROP_VAROZ_CLASS_GUNNER", "",
         "PROP_VAROZ_CLASS_GUNNER ca  weapon cannot be create PlayerView"},
        {"PROP_VAROZ_CLASS_GUNNER", "resource/image/weapon_none.png",
         "PROP_VAROZ_CLASS_GUNNER weapon cannot be create weaponImage"},
        {"PROP_VAROZ_CLASS_GUNNER", "http://127.0.0.1/resource/image/weapon_basic_rifle_lv0.png",
         "PROP_VAROZ_CLASS_GUNNER weapon cannot be create weaponImage"},
        {"PROP_VAROZ_CLASS_GUNNER", "../bundle/resource/image/weapon_basic_rifle_lv0.png",
         "PROP_VAROZ_CLASS_GUNNER weapon cannot be create weaponImage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls + " / " + c.weapon);
        lines.clear();
        auto preview = PlayerView::init({.flip = true, .big = true});
        const auto before = harness.rt().stage().numChildren();
        EXPECT_FALSE(preview->create({c.cls, c.weapon, 0, 0}));
        // A figure that fails halfway must leave no group or body behind, so the stage has to hold
        // as many children as before the call.
        EXPECT_EQ(harness.rt().stage().numChildren(), before);
        EXPECT_FALSE(preview->last());
        EXPECT_TRUE(said(c.message)) << (lines.empty() ? "(no line)" : lines.back());
    }
}

TEST_F(Preview, FigureChangesLeaveTheTableAlone) {
    auto preview = PlayerView::init({.big = true});
    auto figure = preview->create({"PROP_VAROZ_CLASS_ARCHER",
                                   "resource/image/weapon_basic_crossbow_lv0.png", 0, 0});
    ASSERT_TRUE(figure);
    // Each figure owns its copy of the poses. One value is changed and then the whole sequence
    // erased, so a shared table would lose its four poses and the next figure would have no "idle"
    // to read.
    figure->imagePosition["idle"][0] = {1, 2, 3};
    figure->imagePosition.erase("idle");
    const auto& table = PlayerView::viewData().at("PROP_VAROZ_CLASS_ARCHER");
    EXPECT_EQ(table.view.body.filename, "entity_varoz_archer");
    ASSERT_EQ(table.view.weapon.position.at("idle").size(), 4u);
    EXPECT_EQ(table.view.weapon.position.at("idle")[0].x, 77);
    // The table describes the weapon but must not keep the picture made for a figure, or later
    // figures could meet it there.
    EXPECT_FALSE(table.view.weapon.object);
    auto next = preview->create({"PROP_VAROZ_CLASS_ARCHER",
                                 "resource/image/weapon_basic_crossbow_lv0.png", 0, 0});
    ASSERT_TRUE(next);
    EXPECT_EQ(next->imagePosition.at("idle")[0].y, -43);
    // By now the preview's last figure is `next`, so the first one is removed through itself.
    figure->remove();
    preview->remove();
}

struct PreviewAtDoubleScale : Preview {
    PreviewAtDoubleScale() : Preview(2) {}
};

// At content scale 2 the "@2x" file is chosen, but it must not appear larger. Picture size times
// scale has to match the 1x size: 80 x 30 for the normal figure, 36 x 13.5 for the big one.
TEST_F(PreviewAtDoubleScale, TwinIsDrawnAtTheNominalSize) {
    for (bool big : {false, true}) {
        auto preview = PlayerView::init({.big = big});
        auto figure = preview->create({"PROP_VAROZ_CLASS_GUNNER",
                                       "resource/image/weapon_basic_rifle_lv0.png", 0, 0});
        ASSERT_TRUE(figure && figure->image);
        auto picture = std::dynamic_pointer_cast<platform::Image>(figure->image);
        ASSERT_TRUE(picture);
        EXPECT_NE(picture->file().find("weapon_basic_rifle_lv0@2x.png"), std::string::npos);
        // The 1x picture is 80 x 30.
        const double factor = big ? 0.45 : 1;
        EXPECT_DOUBLE_EQ(picture->width() * picture->xScale, 80 * factor);
        EXPECT_DOUBLE_EQ(picture->height() * picture->yScale, 30 * factor);
        preview->remove();
    }
}

}  // namespace
}  // namespace battle
