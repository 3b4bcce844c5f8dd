/*
 * Drives the battle's combo, hit, score and gold counters against a headless harness and reads
 * back their digit places and groups. The fixture registers digit sheets and title images before
 * it creates the counters. Each test then sets values and checks where the numbers land. Random
 * spots come from a seeded generator, so a run repeats exactly.
 */
#include "battle/uinumber.h"

#include <gtest/gtest.h>

#include "battle/spritecache.h"
#include "foundation/random.h"
#include "kit/sheets.h"

namespace battle {
namespace {

class UiNumberTest : public ::testing::Test {
  protected:
    UiNumberTest() : folder(harness) {
        SpriteCache::reset();
        foundation::seedRandom(11);
        std::vector<std::string> small, combo;
        // Two digit sets share the combo sheet, so it gets 20 frames against 10 for the small
        // sheet.
        for (int d = 0; d <= 9; ++d) {
            small.push_back("number_small_number" + std::to_string(d) + "_1");
            combo.push_back("number_combo_hit" + std::to_string(d) + "_1");
            combo.push_back("number_combo_combo" + std::to_string(d) + "_1");
        }
        folder.add("resource/sprite/number_small", small);
        folder.add("resource/sprite/number_combo", combo);
        harness.addImage("resource/image/typo_hit.png", platform::BaseDir::Resource, 42, 32);
        harness.addImage("resource/image/typo_combo.png", platform::BaseDir::Resource, 82, 34);
        ui = UiNumber::create();
    }
    ~UiNumberTest() override { SpriteCache::reset(); }
    // Counts the digit places now showing, which equals the number of digits drawn.
    static int visible(const ImageNumber& n) {
        int count = 0;
        for (int i = 0; i < ImageNumber::kPlaces; ++i) count += n.place(i)->isVisible;
        return count;
    }

    platform::testing::Harness harness;
    kit::SheetFolder folder;
    std::shared_ptr<UiNumber> ui;
};

TEST_F(UiNumberTest, ComboPopsUpAtRandomSpots) {
    // A zero before any combo builds nothing, so the group is still null.
    ui->combo(0);
    EXPECT_EQ(ui->comboGroup(), nullptr);

    ui->combo(3);
    ASSERT_NE(ui->comboGroup(), nullptr);
    // The digit's right edge and the title's left edge meet at x 260. They are measured on the
    // first combo, which is neither turned nor scaled.
    EXPECT_DOUBLE_EQ(ui->comboNumber()->place(0)->contentBounds().xMax, 260);
    EXPECT_EQ(ui->comboNumber()->place(0)->sequence(), "combo3");
    EXPECT_EQ(ui->comboGroup()->rotation, 0);
    EXPECT_EQ(ui->comboGroup()->xScale, 1);
    auto titleBounds = ui->comboGroup()->children().back()->contentBounds();
    EXPECT_DOUBLE_EQ(titleBounds.xMin, 260);
    EXPECT_DOUBLE_EQ(titleBounds.yMin, 170);

    for (int i = 0; i < 30; ++i) {
        ui->combo(4 + i);
        platform::Group* g = ui->comboGroup();
        EXPECT_GE(g->x, 400);
        EXPECT_LE(g->x, 460);
        EXPECT_GE(g->y, 270);
        EXPECT_LE(g->y, 300);
        EXPECT_GE(g->rotation, -15);
        EXPECT_LE(g->rotation, -5);
        EXPECT_TRUE(g->xScale == 1.1 || g->xScale == 1.2 || g->xScale == 1.3) << g->xScale;
        EXPECT_EQ(g->xScale, g->yScale);
    }
    // Zero hides an existing group but keeps it, and the next combo shows it again at a new spot.
    const double x = ui->comboGroup()->x, y = ui->comboGroup()->y;
    ui->combo(0);
    EXPECT_FALSE(ui->comboGroup()->isVisible);
    ui->combo(5);
    EXPECT_TRUE(ui->comboGroup()->isVisible);
    EXPECT_TRUE(ui->comboGroup()->x != x || ui->comboGroup()->y != y);
}

TEST_F(UiNumberTest, HitsAndTotals) {
    ui->hit(2);
    ui->hit(2);
    platform::Group* g = ui->hitGroup();
    ASSERT_NE(g, nullptr);
    EXPECT_GE(g->x, 350);
    EXPECT_LE(g->x, 460);
    EXPECT_GE(g->y, 200);
    EXPECT_LE(g->y, 300);
    EXPECT_TRUE(g->xScale == 1.1 || g->xScale == 1.2) << g->xScale;

    // No value shows no digits, while 0 still shows one.
    ui->score(std::nullopt);
    EXPECT_EQ(visible(*ui->scoreNumber()), 0);
    ui->score(0);
    EXPECT_EQ(visible(*ui->scoreNumber()), 1);
    ui->gold(12345);
    EXPECT_EQ(visible(*ui->goldNumber()), 5);
    EXPECT_DOUBLE_EQ(ui->goldNumber()->place(0)->contentBounds().xMax, 460);

    // After removal a hit is ignored and creates no new group.
    ui->remove();
    ui->hit(3);
    EXPECT_EQ(ui->hitGroup(), nullptr);
}

}  // namespace
}  // namespace battle
