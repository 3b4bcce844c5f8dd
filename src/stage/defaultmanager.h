#pragma once
// The defaults loader: fills the stage state's default tables from the data modules, so that
// spawners and actions take their copies from there.
#include "stage/value.h"

namespace stage::defaultmanager {

// Into `default` of the current stage state: the impact templates phased, the entity, AI
// and item tables copied unphased (they are phased per spawn or use). An entry of the same
// key is replaced; other entries stay. Any argument is ignored; gives nothing.
Value create(const Value& ignored = {});

}  // namespace stage::defaultmanager
