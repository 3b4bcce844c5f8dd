#include "battle/battleconfig.h"

namespace battle {

WaveDesign WaveDesign::clone() const {
    WaveDesign copy = *this;
    auto fresh = [](const std::shared_ptr<CoinWeights>& table) {
        return table ? std::make_shared<CoinWeights>(*table) : nullptr;
    };
    // The gold option changes the copy's weights under both names at once, never the scene's.
    if (gain_gold && gain_gold == indemnityInfo.gold.percent_list) {
        copy.gain_gold = copy.indemnityInfo.gold.percent_list = fresh(gain_gold);
    } else {
        copy.gain_gold = fresh(gain_gold);
        copy.indemnityInfo.gold.percent_list = fresh(indemnityInfo.gold.percent_list);
    }
    return copy;
}

}  // namespace battle
