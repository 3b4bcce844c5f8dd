/*
 * Forwards each call unchanged to the widget's own create function, so a caller needs only this
 * one header.
 */
#include "stage/customdisplayobject.h"

namespace stage::customdisplayobject {

std::shared_ptr<customimagenumber::ImageNumber> newImageNumber(const Value& params) {
    return customimagenumber::create(params);
}

std::shared_ptr<customprogressline::ProgressLine> newProgressLine(const Value& params) {
    return customprogressline::create(params);
}

}  // namespace stage::customdisplayobject
