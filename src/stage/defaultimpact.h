#pragma once
// The framework's twelve impact templates (the attacks of its enemies), keyed by name. Sizes
// are grid cells, worked out here; sounds and sheets are full resource paths.
#include "stage/value.h"

namespace stage::defaultimpact {

// A new table of the twelve templates on each call, so nobody can change the module's data.
TablePtr templates();

}  // namespace stage::defaultimpact
