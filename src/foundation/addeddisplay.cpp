#include "foundation/addeddisplay.hpp"

namespace foundation {

std::shared_ptr<platform::Image> imageResize(const std::string& path, double x, double y, double w,
                                             double h, platform::Group* group) {
    auto image = platform::newImage(path, platform::BaseDir::Resource, w, h, group);
    if (!image) return nullptr;
    image->anchorX = 0;
    image->anchorY = 0;
    image->x = x;
    image->y = y;
    return image;
}

}  // namespace foundation
