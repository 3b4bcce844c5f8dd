#pragma once
// Changes applied to an impact template before an impact is built from it.
#include "stage/value.h"

namespace stage::impactmanager {

// {impactOriginal, impactChange}, either possibly a getter (called first): the template,
// changed in place by changeKeyData of the change's `v` part when both carry a `v` part, else
// as it came.
Value setImpact(const Value& params);

}  // namespace stage::impactmanager
