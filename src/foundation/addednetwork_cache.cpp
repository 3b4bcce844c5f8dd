/*
 * Serves files and pictures from a kept copy when it is recent enough, and otherwise queues a
 * download through DownloadQueue. The public calls only settle the folder, the kind and the
 * freshness limit; fetch does the rest. A kept copy or a refused path is reported before the call
 * returns, with a null handle, while a download reports later from its exchange listener.
 */
#include "foundation/addednetwork.h"
#include "foundation/debugio.h"
#include "platform/digest.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/runtime.h"

namespace foundation::network {

namespace {

// Both are in seconds, to be compared with file modification times: 86400 is one day, 604800 is
// seven.
constexpr double kFileLifetime = 86400;
constexpr double kPictureLifetime = 604800;

// Built afresh for each use, so the folders are those of the runtime current at that moment.
platform::Files files() {
    platform::Folders folders;
    if (auto* rt = platform::Runtime::currentOrNull()) {
        folders.documents = rt->baseDirectory(platform::BaseDir::Documents);
        folders.caches = rt->baseDirectory(platform::BaseDir::Caches);
        folders.temporary = rt->baseDirectory(platform::BaseDir::Temporary);
        folders.resource = rt->baseDirectory(platform::BaseDir::Resource);
    }
    return platform::Files(folders);
}

DownloadEvent failure(int code, std::string data) {
    DownloadEvent e;
    e.code = code;
    e.data = std::move(data);
    return e;
}

// A kept picture as an image; a file that is no picture goes, so it is fetched next time.
DownloadEvent pictureEvent(const std::string& name, bool cache) {
    auto picture = platform::newImage(name, platform::BaseDir::Caches);
    if (!picture) {
        files().removeFile(platform::BaseDir::Caches, name);
        return failure(400, "cannot load image");
    }
    DownloadEvent e;
    e.code = 200;
    e.image = std::move(picture);
    e.cache = cache;
    return e;
}

Handle fetch(const std::string& address, const DownloadListener& listener,
             const std::optional<std::string>& fileName, platform::BaseDir folder,
             std::optional<double> freshAfter, bool picture) {
    // Without a given name the address alone decides it, so the same address finds its earlier
    // copy; pictures get ".png" whatever the address ends in.
    const std::string name =
        fileName ? *fileName : platform::md5Hex(address) + (picture ? ".png" : "");
    auto report = [listener](const DownloadEvent& e) {
        if (listener) listener(e);
    };
    auto store = files();
    // Refused before any disk or network work, because the steps below read and remove files by
    // this name.
    if (folder == platform::BaseDir::Resource || !platform::isPlainRelativePath(name) ||
        store.baseFolder(folder).empty()) {
        report(failure(400, "invalid path"));
        return nullptr;
    }
    if (freshAfter) {
        auto attributes = store.attributes(folder, name);
        // The copy must be strictly newer than the limit: with a limit of 113600, a file modified
        // at 113600 is fetched again and one at 113601 is served.
        if (attributes && attributes->mode == "file" &&
            static_cast<double>(attributes->modification) > *freshAfter) {
            if (picture) {
                report(pictureEvent(name, true));
            } else {
                DownloadEvent e;
                e.code = 200;
                e.data = name;
                e.cache = true;
                report(e);
            }
            return nullptr;
        }
    }
    ExchangeQueue::Exchange exchange;
    exchange.address = address;
    exchange.method = picture ? "GET" : "POST";
    exchange.download = true;
    exchange.fileName = name;
    exchange.folder = folder;
    exchange.listener = [report, name, folder, picture](const platform::HttpEvent& e) {
        if (e.status == 200 && e.fileName) {
            if (picture) {
                report(pictureEvent(name, false));
            } else {
                DownloadEvent ok;
                ok.code = 200;
                ok.data = name;
                report(ok);
            }
            return;
        }
        // Whatever lies under this name goes, so a later call cannot take it for a fresh copy. A
        // 404 is reported as 404; a status of zero or below becomes 400.
        files().removeFile(folder, name);
        // A 200 whose file could not be kept is no success either.
        report(failure(e.status > 0 && e.status != 200 ? e.status : 400, e.response));
    };
    return DownloadQueue().push(std::move(exchange));
}

// No limit makes fetch skip the kept copy altogether. Otherwise it is now less the lifetime: at
// 200000 with 86400 it is 113600.
std::optional<double> limit(bool force, double lifetime) {
    if (force) return std::nullopt;
    return debugWallSeconds() - lifetime;
}

std::optional<double> since(bool force, double time) {
    if (force) return std::nullopt;
    return time;
}

}  // namespace

Handle file(const std::string& address, DownloadListener listener,
            const std::optional<std::string>& fileName, std::optional<platform::BaseDir> folder,
            bool force) {
    return fetch(address, listener, fileName, folder.value_or(platform::BaseDir::Caches),
                 limit(force, kFileLifetime), false);
}

Handle fileByTime(const std::string& address, DownloadListener listener,
                  const std::optional<std::string>& fileName,
                  std::optional<platform::BaseDir> folder, double time, bool force) {
    return fetch(address, listener, fileName, folder.value_or(platform::BaseDir::Caches),
                 since(force, time), false);
}

// The handle is dropped, so the caller has no means to cancel a picture download.
void image(const std::string& address, DownloadListener listener,
           const std::optional<std::string>& fileName, bool force) {
    fetch(address, listener, fileName, platform::BaseDir::Caches, limit(force, kPictureLifetime),
          true);
}

void imageByTime(const std::string& address, DownloadListener listener,
                 const std::optional<std::string>& fileName, double time, bool force) {
    fetch(address, listener, fileName, platform::BaseDir::Caches, since(force, time), true);
}

}  // namespace foundation::network
