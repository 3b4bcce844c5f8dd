#pragma once
// Display helpers of every screen.
#include <memory>
#include <string>

#include "platform/display.h"

namespace foundation {

// An image of `path` (under the resource folder) drawn w×h with its top-left corner at
// (x, y), inside `group` or on top of the stage; nothing when it cannot be made.
std::shared_ptr<platform::Image> imageResize(const std::string& path, double x, double y, double w,
                                             double h, platform::Group* group = nullptr);

}  // namespace foundation
