#pragma once
// The enemy side that `spawn` needs: the object in the stage state's `entity.enemy.factory`
// makes an enemy entity and hands out the common enemy delegate. The enemy factory implements
// it; tests give the state a small maker of their own.
#include "stage/value.h"

namespace stage {

class EnemyMaker : public Object {
  public:
    // {manager, model, view, control, posSpawnX, posSpawnY, delegate, target, targetManager,
    // moveListener, healthListener, damageListener, deathListener} -> the entity, or nothing.
    virtual Value createEntity(const Value& params) = 0;
    // A new common enemy delegate.
    virtual Value createCommonDelegate() = 0;

  protected:
    EnemyMaker() = default;
};

}  // namespace stage
