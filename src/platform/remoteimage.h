#pragma once
// A picture from the network: downloaded with GET into a base folder, then shown as an
// image at its own size on the current runtime.
#include <functional>
#include <memory>
#include <string>

#include "platform/http.h"

namespace platform {

class Image;

struct RemoteImageEvent {
    bool isError = false;
    int status = 0;
    std::shared_ptr<Image> target;  // null when the download or the image failed
    std::string url;
};

using RemoteImageListener = std::function<void(const RemoteImageEvent&)>;

void loadRemoteImage(Http& http, const std::string& url, RemoteImageListener listener,
                     const std::string& fileName, BaseDir base = BaseDir::Temporary);

}  // namespace platform
