#pragma once
// A stub module that nothing loads.
#include "stage/value.h"

namespace stage::tablefunctionphase {

// A function is called and its result given; any other value comes back.
Value getParam(const Value& value);
// Nothing.
Value phase(const Value& value);

TablePtr module();

}  // namespace stage::tablefunctionphase
