// The reward choice's gold side: a quarter of the box's catalogue price, decimals kept.
#include "play/reward.h"

#include <gtest/gtest.h>

#include "foundation/gamedata.h"
#include "platform/testing/harness.h"
#include "play/playfixture.h"

namespace play::reward {
namespace {

TEST(RewardChoiceGold, AQuarterOfThePrice) {
    platform::testing::Harness h;
    struct Case {
        double price;
        const char* shown;
    } cases[] = {{1000, "250"}, {250, "62.5"}, {10000000, "2,500,000"}, {0, "0"}};
    for (const auto& c : cases) {
        // Each case starts from a fresh catalogue and installs its price before the choice is
        // created, as the gold text is worked out from the installed one.
        auto catalogue = testing::sceneCatalogue("STAGE_ZOMBIEHILL_01");
        catalogue.versions["GAMBLE_BOX_1"]["price"] = c.price;
        foundation::gamedata::install(catalogue);
        auto choice = init(nullptr, "GAMBLE_BOX_1");
        EXPECT_EQ(goldText("GAMBLE_BOX_1"), c.shown);
        EXPECT_EQ(h.findAs<platform::Text>("gold")->text(), c.shown);
        choice->remove();
    }
    // A box the catalogue doesn't know is worth "0".
    EXPECT_EQ(goldText("GAMBLE_BOX_9"), "0");
    foundation::gamedata::install({});
}

}  // namespace
}  // namespace play::reward
