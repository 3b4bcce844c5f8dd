/*
 * Turns a download into an image: each HTTP event is repackaged for the listener, with an image
 * made from the saved file once the download succeeds.
 */
#include "platform/remoteimage.h"

#include "platform/display.h"

namespace platform {

void loadRemoteImage(Http& http, const std::string& url, RemoteImageListener listener,
                     const std::string& fileName, BaseDir base) {
    http.download(
        url, "GET",
        [listener = std::move(listener), fileName, base](const HttpEvent& e) {
            RemoteImageEvent out;
            out.isError = e.isError;
            out.status = e.status;
            out.url = e.url;
            // Another status, even 204, leaves target null without setting isError, so listeners
            // should test target.
            if (!e.isError && e.status == 200 && e.fileName) out.target = newImage(fileName, base);
            if (listener) listener(out);
        },
        {}, fileName, base);
}

}  // namespace platform
