#pragma once
// A stub module that nothing loads: `init` calls `show` on the object it is given, and
// `show` does nothing.
#include "stage/value.h"

namespace stage::treasure {

Value init(const Value& object);
Value show(const Value& self);

TablePtr module();

}  // namespace stage::treasure
