#pragma once
// The stage's layered display, bottom to top: an unnamed group, `map`, `entity` (whose only
// child `layer` holds Y_MAX row groups, row 1 lowest), `die` (also `effect`) and `ui`.
#include <cstdint>

#include "stage/value.h"

namespace stage::stageview {

// A new StageDisplay {displayGroup, map, entity, layer, die, effect, ui} on the current
// runtime. Its argument is ignored.
TablePtr create(const Value& ignored = {});
// Row group `row` (1 to Y_MAX) of a StageDisplay's `layer`, or null.
std::shared_ptr<platform::Group> rowGroup(const Value& display, std::int64_t row);

TablePtr module();

}  // namespace stage::stageview
