/*
 * Draws numbers through the real sprite code against a made-up digit sheet and checks which places
 * are visible, in what order and where. Place 0 is the digit at the anchor, so right-aligned
 * numbers are read from their last digit and left-aligned ones from their first. The sprite cache
 * is shared between tests and is therefore reset both before and after each one.
 */
#include "battle/imagenumber.h"

#include <gtest/gtest.h>

#include "battle/spritecache.h"
#include "kit/sheets.h"

namespace battle {
namespace {

class ImageNumberTest : public ::testing::Test {
  protected:
    ImageNumberTest() : folder(harness) {
        SpriteCache::reset();
        std::vector<std::string> frames;
        for (int d = 0; d <= 9; ++d)
            frames.push_back("number_small_number" + std::to_string(d) + "_1");
        folder.add("resource/sprite/number_small", frames);
        // Only digits are mapped, which leaves the minus sign and the point without a sprite.
        for (char c = '0'; c <= '9'; ++c) names[c] = std::string("number") + c;
    }
    ~ImageNumberTest() override { SpriteCache::reset(); }
    std::shared_ptr<ImageNumber> make(const std::string& align) {
        ImageNumberParams p;
        p.x = 460;
        p.y = 51;
        p.align = align;
        p.filepath = "resource/sprite/number_small";
        p.imageName = names;
        return ImageNumber::create(p);
    }
    // Lists visible places by index, not by position on screen, so for right alignment 120 comes
    // out as 0, 2, 1.
    std::vector<std::string> shown(const ImageNumber& n) {
        std::vector<std::string> out;
        for (int i = 0; i < ImageNumber::kPlaces; ++i)
            if (n.place(i)->isVisible) out.push_back(n.place(i)->sequence());
        return out;
    }

    platform::testing::Harness harness;
    kit::SheetFolder folder;
    std::map<char, std::string> names;
};

TEST_F(ImageNumberTest, RightAlignedDigitsEndAtTheAnchor) {
    auto n = make("right");
    n->draw(120);
    EXPECT_EQ(shown(*n), (std::vector<std::string>{"number0", "number2", "number1"}));
    EXPECT_EQ(n->place(0)->x, 0);
    EXPECT_LT(n->place(1)->x, n->place(0)->x);
    // Place 0 ends exactly at the anchor x of 460, and higher places grow to the left.
    EXPECT_DOUBLE_EQ(n->place(0)->contentBounds().xMax, 460);
    EXPECT_DOUBLE_EQ(n->place(0)->contentBounds().yMin, 51) << "y is the digits' top";
    n->draw(0);
    EXPECT_EQ(shown(*n), (std::vector<std::string>{"number0"}));
}

TEST_F(ImageNumberTest, LeftAlignedReadsFromTheAnchor) {
    auto n = make("left");
    // Five digits come first so that the shorter number after it must hide the two places left
    // over.
    n->draw(12345);
    n->draw(120);
    EXPECT_EQ(shown(*n), (std::vector<std::string>{"number1", "number2", "number0"}));
    EXPECT_GT(n->place(1)->x, n->place(0)->x);
    const auto drawnBefore = harness.findAll(platform::NodeType::Sprite).size();
    n->draw(-1.5);  // unmapped characters stay hidden
    // Fifteen digits exceed the places available, and 11 are expected to show. The sprite count
    // must stay the same, as drawing reuses the existing places.
    n->draw(123456789012345.0);
    EXPECT_EQ(shown(*n).size(), 11u);
    EXPECT_EQ(harness.findAll(platform::NodeType::Sprite).size(), drawnBefore);
}

}  // namespace
}  // namespace battle
