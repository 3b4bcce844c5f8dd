// The result board's rows: the stored values as shown, their labels, colours and panels.
#include "play/scoreboard.h"

#include <gtest/gtest.h>

#include "foundation/addedlocalization.h"
#include "foundation/preference.h"
#include "platform/testing/harness.h"

namespace play::scoreboard {
namespace {

using foundation::TempPreference;

// The board is opened without a delegate, as these tests look at what it draws and press no OK.
// The destructor's body runs before h is destroyed, so remove() still finds the runtime that holds
// the board's objects.
struct ScoreBoardRows : ::testing::Test {
    platform::testing::Harness h;
    ScoreBoardRows() { TempPreference.clearAll(); }
    ~ScoreBoardRows() override { remove(); }
    std::shared_ptr<platform::Text> text(const std::string& name) {
        return h.findAs<platform::Text>(name);
    }
};

// The same stored text goes into each row. The play_time row reads it as milliseconds and drops
// the rest of a second: 125400 is 125 whole seconds, shown as 2:05, and 59999 stays at 0:59. A
// negative time shows 0:00, while the other rows keep the sign; text that is no number counts as
// 0.
TEST_F(ScoreBoardRows, StoredValuesAsShown) {
    struct Case {
        const char* stored;  // null: absent
        const char* shown;
        const char* time;
    } cases[] = {
        {"125400", "125,400", "2:05"},  {"59999", "59,999", "0:59"},
        {"600000", "600,000", "10:00"}, {"1234567", "1,234,567", "20:34"},
        {"-1234", "-1,234", "0:00"},    {"2500.5", "2,500.5", "0:02"},
        {"junk", "0", "0:00"},          {nullptr, "0", "0:00"},
    };
    for (const auto& c : cases) {
        for (const auto& row : kRows)
            TempPreference.set("game", row.key,
                               c.stored ? nlohmann::json(c.stored) : nlohmann::json());
        init(nullptr);
        for (const auto& row : kRows) {
            const std::string key = row.key;
            EXPECT_EQ(text(key + "_value")->text(), key == "play_time" ? c.time : c.shown)
                << key << " " << (c.stored ? c.stored : "absent");
        }
    }
}

TEST_F(ScoreBoardRows, LabelsColoursAndPanels) {
    init(nullptr);
    double lastY = 0;
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const std::string key = kRows[i].key;
        auto label = text(key + "_label"), value = text(key + "_value");
        ASSERT_TRUE(label && value) << key;
        EXPECT_EQ(label->text(), foundation::lc(kRows[i].label));
        EXPECT_EQ(label->y, value->y);
        if (i == 0) {
            EXPECT_EQ(label->color, (platform::Color{255, 255, 255, 255}));
            EXPECT_EQ(value->color, (platform::Color{255, 0, 0, 255}));
            EXPECT_EQ(label->font().size, 16);
        } else {
            EXPECT_EQ(label->color, (platform::Color{255, 209, 120, 255}));
            EXPECT_EQ(value->color, (platform::Color{255, 255, 255, 255}));
            EXPECT_EQ(label->font().size, 13);
            EXPECT_EQ(value->font().size, 15);
            // The step from the total to the first row is 30, since it crosses from one panel to
            // the next; the rows below it are 20 apart.
            EXPECT_EQ(label->y - lastY, i == 1 ? 30 : 20) << key;
        }
        lastY = label->y;
    }
    auto total = h.find("totalPanel"), rows = h.find("rowPanel");
    EXPECT_EQ(total->width(), 220);
    EXPECT_EQ(total->height(), 30);
    EXPECT_EQ(rows->width(), 220);
    EXPECT_EQ(rows->height(), 120);
    EXPECT_FALSE(h.find("best")->isVisible);
}

TEST_F(ScoreBoardRows, TheVeilKeepsTouchesFromTheBattle) {
    int below = 0;
    auto battle = platform::newRect(240, 160, 480, 320);
    // Returning true marks the touch as handled; the comma expression counts it first.
    battle->addTouchListener([&](const platform::TouchEvent&) { return ++below, true; });
    battle->addTapListener([&](const platform::TapEvent&) { return ++below, true; });
    init(nullptr);
    // Both points lie near the corners of the 480 by 320 area, so it is the veil and not a button
    // that must stop them.
    h.press(20, 20);
    h.tap(460, 300);
    h.advance(200);
    EXPECT_EQ(below, 0);
    remove();
    // The same press gets through once the board is gone, which proves that the listeners work and
    // the zero above means something.
    h.press(20, 20);
    h.advance(200);
    EXPECT_GT(below, 0);
}

}  // namespace
}  // namespace play::scoreboard
