#pragma once
// Per-user folders and every file operation of the game. Calls name a base folder and a
// relative path; relative paths from outside data must be plain segments, so nothing a
// server sends can reach outside its root. Whole-file writes are atomic: a crash leaves
// either the old file or the new one, never a torn mix.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/basedir.h"

namespace platform {

struct Folders {
    std::filesystem::path root;  // the per-user data root
    std::filesystem::path documents;
    std::filesystem::path caches;
    std::filesystem::path temporary;
    std::filesystem::path resource;  // read-only
};

struct FileAttributes {
    std::int64_t modification = 0;  // whole seconds of st_mtime
    std::int64_t change = 0;        // whole seconds of st_ctime
    std::int64_t size = 0;
    std::string mode;  // "file", "directory" or "other"
};

// $XDG_DATA_HOME/varoz, or $HOME/.local/share/varoz when that is unset or relative.
std::filesystem::path dataRoot();
Folders defaultFolders(const std::filesystem::path& resourceRoot);

// True for plain relative paths: segments split at "/", none empty, "." or "..", no "\" or
// NUL, no leading "/".
bool isPlainRelativePath(std::string_view path);

// Called before each chunk of a whole-file write with the offset and length of the chunk;
// returns how many of those bytes may be written. Fewer than asked makes the write fail
// there, as a full disk would.
using WriteHook = std::function<std::size_t(std::size_t offset, std::size_t length)>;

// Atomic whole-file write of an absolute target (temporary beside it, fsync, rename, fsync
// of the folder). On failure the temporary goes and the target is untouched.
bool writeFileAtomic(const std::filesystem::path& target, std::string_view bytes,
                     const WriteHook& hook = {});
// The two halves of writeFileAtomic, for a caller that must know every write succeeded before
// it replaces anything: the bytes in a fresh synced temporary beside the target (nothing on
// failure, with no temporary left), then the rename over the target (the temporary goes on
// failure).
std::optional<std::filesystem::path> writeTemporaryBeside(const std::filesystem::path& target,
                                                          std::string_view bytes,
                                                          const WriteHook& hook = {});
bool commitTemporary(const std::filesystem::path& temp, const std::filesystem::path& target);
// Rewrites a temporary in place with as many bytes as it holds, so that no new space is needed.
bool overwriteTemporary(const std::filesystem::path& temp, std::string_view bytes);
void discardTemporary(const std::filesystem::path& temp);

// True for the names writeFileAtomic and downloads give their temporaries.
bool isLeftoverTemporary(std::string_view fileName);
// A fresh temporary name beside `target`: ".<name>.<kind>-<random>".
std::filesystem::path temporaryBeside(const std::filesystem::path& target, std::string_view kind);

inline constexpr std::size_t kMaxReadBytes = 64u * 1024 * 1024;

class Files {
  public:
    explicit Files(Folders folders);

    // Makes the folders (mode 0700), empties the temporary folder and removes temporaries
    // left by an interrupted write in documents and caches.
    bool start();

    const Folders& folders() const { return folders_; }
    const std::filesystem::path& baseFolder(BaseDir base) const;

    // The absolute path of (base, relative), or nothing when the relative path is refused.
    // An empty relative path names the base folder itself.
    std::optional<std::filesystem::path> pathFor(BaseDir base, std::string_view relative) const;

    bool writeFile(BaseDir base, std::string_view path, std::string_view bytes);
    // writeFile in two steps (see writeTemporaryBeside): the temporary, then its rename into
    // (base, path).
    std::optional<std::filesystem::path> prepareFile(BaseDir base, std::string_view path,
                                                     std::string_view bytes);
    bool commitFile(const std::filesystem::path& temp, BaseDir base, std::string_view path);
    // The whole file, or nothing when it is missing, unreadable, over 64 MiB or no regular
    // file. In the player's folders no link is followed and a FIFO never blocks the read.
    std::optional<std::string> readFile(BaseDir base, std::string_view path) const;
    // By lstat; nothing for a missing path.
    std::optional<FileAttributes> attributes(BaseDir base, std::string_view path) const;
    // Names inside a folder (no "." or ".."), in byte order; nothing when it is no folder.
    std::optional<std::vector<std::string>> list(BaseDir base, std::string_view path) const;
    bool exists(BaseDir base, std::string_view path) const;
    // True when the folder exists afterwards.
    bool makeFolder(BaseDir base, std::string_view path);
    // Makes every missing folder of the path, outermost first.
    bool makeFolders(BaseDir base, std::string_view path);
    bool removeFile(BaseDir base, std::string_view path);
    // Removes everything inside the folder at any depth; the folder itself stays.
    bool emptyFolder(BaseDir base, std::string_view path);
    bool removeTree(BaseDir base, std::string_view path);

    void setWriteHook(WriteHook hook) { writeHook_ = std::move(hook); }

  private:
    std::optional<std::filesystem::path> writablePath(BaseDir base, std::string_view path) const;

    Folders folders_;
    WriteHook writeHook_;
};

class Runtime;
// Points the runtime's base folders (images, sounds) at these folders, so that every path
// of the game resolves through one mapping.
void shareFolders(const Files& files, Runtime& runtime);

// Removes a path and, for a real folder, all it holds; symbolic links are unlinked, never
// followed. True when nothing is left at the path.
bool removeNoFollow(const std::filesystem::path& path);

}  // namespace platform
