/*
 * Reads, writes and replaces whole files in the runtime's documents folder. Each operation builds
 * a platform::Files from the base directories of the moment, so the write hook is all that is kept
 * between calls. Without a documents folder the calls return nothing or false. A two-step
 * replacement starts with a prepared temporary, may overwrite its bytes, and ends with either a
 * commit or a discard.
 */
#include "foundation/documents.h"

#include "foundation/addedlog.h"
#include "platform/runtime.h"

namespace foundation {

namespace {

platform::WriteHook& writeHook() {
    static platform::WriteHook hook;
    return hook;
}

platform::Files files() {
    platform::Folders folders;
    // With no runtime the four paths stay empty, which callers detect by testing
    // folders().documents.
    if (auto* rt = platform::Runtime::currentOrNull()) {
        folders.documents = rt->baseDirectory(platform::BaseDir::Documents);
        folders.caches = rt->baseDirectory(platform::BaseDir::Caches);
        folders.temporary = rt->baseDirectory(platform::BaseDir::Temporary);
        folders.resource = rt->baseDirectory(platform::BaseDir::Resource);
    }
    platform::Files f(folders);
    if (writeHook()) f.setWriteHook(writeHook());
    return f;
}

}  // namespace

std::optional<std::filesystem::path> documentsPath(std::string_view name) {
    auto f = files();
    if (f.folders().documents.empty()) return std::nullopt;
    return f.pathFor(platform::BaseDir::Documents, name);
}

std::optional<std::string> readDocumentsFile(std::string_view name) {
    auto f = files();
    if (f.folders().documents.empty()) return std::nullopt;
    auto content = f.readFile(platform::BaseDir::Documents, name);
    // A missing file and an entry that is no regular file both give no content; the attributes
    // tell them apart, so only the second is logged.
    if (!content) {
        auto a = f.attributes(platform::BaseDir::Documents, name);
        if (a && a->mode != "file")
            log("documents:", std::string(name), "is no regular file (" + a->mode +
                                                      " or link) and reads as absent");
    }
    return content;
}

bool writeDocumentsFile(std::string_view name, std::string_view bytes) {
    auto f = files();
    if (f.folders().documents.empty()) return false;
    // The platform writes owner-only (0600) files; the folder itself may not exist yet.
    std::error_code ec;
    // The error code keeps a filesystem error from throwing; the result rests on the write that
    // follows.
    std::filesystem::create_directories(f.folders().documents, ec);
    return f.writeFile(platform::BaseDir::Documents, name, bytes);
}

std::optional<std::filesystem::path> prepareDocumentsFile(std::string_view name,
                                                          std::string_view bytes) {
    auto f = files();
    if (f.folders().documents.empty()) return std::nullopt;
    std::error_code ec;
    std::filesystem::create_directories(f.folders().documents, ec);
    return f.prepareFile(platform::BaseDir::Documents, name, bytes);
}

bool overwritePreparedFile(const std::filesystem::path& temp, std::string_view bytes) {
    return platform::overwriteTemporary(temp, bytes);
}

bool commitDocumentsFile(const std::filesystem::path& temp, std::string_view name) {
    auto f = files();
    // The caller hands the temporary over with this call, so it is removed even when there is no
    // folder to commit into.
    if (f.folders().documents.empty()) {
        platform::discardTemporary(temp);
        return false;
    }
    return f.commitFile(temp, platform::BaseDir::Documents, name);
}

void discardPreparedFile(const std::filesystem::path& temp) {
    platform::discardTemporary(temp);
}

bool documentsFileExists(std::string_view name) {
    auto f = files();
    return !f.folders().documents.empty() && f.exists(platform::BaseDir::Documents, name);
}

void setDocumentsWriteHook(platform::WriteHook hook) {
    // Takes effect from the next operation, because files() reads the hook each time.
    writeHook() = std::move(hook);
}

}  // namespace foundation
