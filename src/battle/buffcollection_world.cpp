// The catalogue's way into the battle world.
#include "battle/buffcollection.h"
#include "battle/world.h"

namespace battle::buffdetail {

std::shared_ptr<Actor> summonEnemy(ActorWorld* world, const std::string& className, double x,
                                   double y, foundation::Delegate delegate) {
    // The cast of a null pointer is null, so a missing world and one of another kind both end in
    // the same null result.
    auto* battle = dynamic_cast<World*>(world);
    const ClassData* cls = enemyClass(className);
    if (!battle || !cls) return nullptr;
    return battle->summonBasic(cls, x, y, std::move(delegate));
}

void raiseWorldGold(ActorWorld* world, double value) {
    auto* battle = dynamic_cast<World*>(world);
    if (!battle) return;
    // Taken by reference, so the raise changes the wave's own design; only the "normal" row is
    // touched.
    auto& weights = battle->wave().design.gain_gold;
    if (!weights) return;
    auto it = weights->byType.find("normal");
    if (it != weights->byType.end()) raiseGoldWeights(it->second, value);
}

}  // namespace battle::buffdetail
