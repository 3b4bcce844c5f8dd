#pragma once
// Shortcuts that make the framework's two widgets.
#include <memory>

#include "stage/customimagenumber.h"
#include "stage/customprogressline.h"

namespace stage::customdisplayobject {

std::shared_ptr<customimagenumber::ImageNumber> newImageNumber(const Value& params = {});
std::shared_ptr<customprogressline::ProgressLine> newProgressLine(const Value& params = {});

}  // namespace stage::customdisplayobject
