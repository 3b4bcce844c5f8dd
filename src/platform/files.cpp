/*
 * Stores and reads the game's files under a few base folders, addressing each by a base and a
 * relative path. Paths are checked as text first, and operations that change files also refuse the
 * resource base. Writes go to a temporary file in the target's folder, which is flushed and then
 * renamed over the target, so a failed write leaves the old content in place. Files::start creates
 * the folders and clears temporaries left by an earlier run, so it belongs before any write.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

namespace platform {
namespace fs = std::filesystem;

namespace {

// Deeper trees than this are not ours; refusing keeps a hostile tree from exhausting the stack.
constexpr int kMaxTreeDepth = 256;
// Also the size of the read buffer in readWhole, which lives on the stack.
constexpr std::size_t kWriteChunk = 64 * 1024;

// Spends 64 random bits four at a time, lowest first, on 16 lowercase hex digits.
// isLeftoverTemporary recognises exactly this shape, so the two must change together.
std::string randomSuffix() {
    static std::mt19937_64 generator{std::random_device{}()};
    static constexpr char kHex[] = "0123456789abcdef";
    std::uint64_t bits = generator();
    std::string out(16, '0');
    for (auto& c : out) {
        c = kHex[bits & 0xf];
        bits >>= 4;
    }
    return out;
}

// A rename is an edit to the folder, so the folder needs its own fsync before the new name can be
// counted on after a power loss.
bool fsyncFolder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// lstat looks at the entry itself, so a link to a folder does not count as a folder.
bool isFolderNoFollow(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes one level only; the parent must exist. EEXIST is also reported for a file or a link, hence
// the second check before an existing entry counts as success.
bool makeFolderAt(const fs::path& path) {
    if (::mkdir(path.c_str(), 0700) == 0) return true;
    return errno == EEXIST && isFolderNoFollow(path);
}

// Names are gathered before anything is removed, so no folder changes while it is read.
std::optional<std::vector<fs::path>> childrenOf(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        out.push_back(it->path());
    }
    // An error midway discards the names gathered so far, so callers never mistake a partial
    // listing for a full one.
    if (ec) return std::nullopt;
    return out;
}

// Removes a link itself and leaves its target alone. An entry that is already gone counts as
// removed.
bool removeNoFollowAt(const fs::path& path, int depth) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
    if (depth > kMaxTreeDepth) return false;
    auto children = childrenOf(path);
    if (!children) return false;
    bool ok = true;
    // The recursive call stands left of `&& ok`, so the remaining children are still tried after
    // one fails.
    for (const auto& child : *children) ok = removeNoFollowAt(child, depth + 1) && ok;
    return (::rmdir(path.c_str()) == 0 || errno == ENOENT) && ok;
}

// Best effort: errors end or skip part of the walk and are not reported.
void removeLeftovers(const fs::path& folder, int depth) {
    if (depth > kMaxTreeDepth) return;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto& entry = *it;
        std::error_code sec;
        // Must come before is_directory, which follows links and would lead the walk out of the
        // tree.
        if (entry.is_symlink(sec)) continue;
        if (entry.is_directory(sec)) {
            removeLeftovers(entry.path(), depth + 1);
        } else if (isLeftoverTemporary(entry.path().filename().string())) {
            ::unlink(entry.path().c_str());
        }
    }
}

// Opens (base, relative) for reading without following a link at any depth below `base`, and
// without blocking on a FIFO or a device.
int openBeneath(const fs::path& base, std::string_view relative) {
    // O_NOFOLLOW guards only the last component of a path, so each segment is opened on its own:
    // "a/b/c.txt" opens a, then b inside it, then c.txt. The base itself may be a link. `relative`
    // must already have passed isPlainRelativePath, since ".." would climb out.
    int dir = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = relative.find('/', start);
        std::string segment(relative.substr(start, slash == std::string_view::npos
                                                       ? std::string_view::npos
                                                       : slash - start));
        if (slash == std::string_view::npos) {
            int fd = ::openat(dir, segment.c_str(),
                              O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
            ::close(dir);
            return fd;
        }
        int next = ::openat(dir, segment.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        ::close(dir);
        if (next < 0) return -1;
        // Only one folder descriptor is held at a time; the previous one was closed once the next
        // had been opened from it.
        dir = next;
        start = slash + 1;
    }
}

// The whole of an open file, which must be a regular file; the descriptor is closed.
std::optional<std::string> readWhole(int fd) {
    // Takes the -1 of a failed open, so callers can pass the result of open straight in.
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) > kMaxReadBytes) {
        ::close(fd);
        return std::nullopt;
    }
    std::string out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[kWriteChunk];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        // The file may grow while we read it; the cap holds regardless.
        if (out.size() + static_cast<std::size_t>(n) > kMaxReadBytes) {
            ::close(fd);
            return std::nullopt;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

}  // namespace

// Prefers XDG_DATA_HOME, but only when it is absolute; an empty or relative value falls through to
// HOME. Without HOME the same subfolders go under the system's temporary folder.
fs::path dataRoot() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "varoz";
    const char* home = std::getenv("HOME");
    fs::path base = (home && *home) ? fs::path(home) : fs::temp_directory_path();
    return base / ".local" / "share" / "varoz";
}

// Only composes paths; the folders are created by Files::start.
Folders defaultFolders(const fs::path& resourceRoot) {
    Folders f;
    f.root = dataRoot();
    f.documents = f.root / "documents";
    f.caches = f.root / "caches";
    f.temporary = f.root / "tmp";
    f.resource = resourceRoot;
    return f;
}

// Accepts "a/b.txt" and refuses "/a", "a//b", "a/", "./a" and "../a"; a trailing slash fails
// because it leaves an empty last segment. The check is on text alone and knows nothing of links
// on disk.
bool isPlainRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = path.find('/', start);
        std::string_view segment = path.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        if (segment.find('\\') != std::string_view::npos) return false;
        // An embedded NUL would cut the name short once it is passed on through c_str().
        if (segment.find('\0') != std::string_view::npos) return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

// In ".save.json.tmp-0123456789abcdef" the kind is found at index 10 and 16 hex digits follow, so
// it matches. Searching from the end copes with a target name that contains ".tmp-" itself, and
// `at < 2` demands at least one character of target name after the dot.
bool isLeftoverTemporary(std::string_view name) {
    if (name.size() < 2 || name.front() != '.') return false;
    for (std::string_view kind : {".tmp-", ".part-"}) {
        std::size_t at = name.rfind(kind);
        if (at == std::string_view::npos || at < 2) continue;
        std::string_view suffix = name.substr(at + kind.size());
        if (suffix.size() == 16 && std::all_of(suffix.begin(), suffix.end(), [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
            }))
            return true;
    }
    return false;
}

// Staying in the target's folder keeps both names on one filesystem, which rename needs in order
// to replace the target in one step.
fs::path temporaryBeside(const fs::path& target, std::string_view kind) {
    std::string name =
        "." + target.filename().string() + "." + std::string(kind) + "-" + randomSuffix();
    return target.parent_path() / name;
}

// On success the file is complete and flushed, and the caller must commit or discard it. On
// failure nothing is left behind.
std::optional<fs::path> writeTemporaryBeside(const fs::path& target, std::string_view bytes,
                                             const WriteHook& hook) {
    fs::path temp = temporaryBeside(target, "tmp");
    // O_EXCL refuses a name that already exists, even as a link, so no existing file is
    // overwritten.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return std::nullopt;
    auto fail = [&]() -> std::optional<fs::path> {
        ::close(fd);
        ::unlink(temp.c_str());
        return std::nullopt;
    };
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        std::size_t length = std::min(kWriteChunk, bytes.size() - offset);
        // A hook can cut a chunk short: if it returns 100 for a chunk of 65536, those 100 bytes
        // are written and then the whole write fails. Larger answers are capped at the chunk
        // length.
        std::size_t allowed = hook ? std::min(hook(offset, length), length) : length;
        std::size_t done = 0;
        while (done < allowed) {
            ssize_t n = ::write(fd, bytes.data() + offset + done, allowed - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return fail();
            done += static_cast<std::size_t>(n);
        }
        if (allowed < length) return fail();
        offset += length;
    }
    // Flushing before the rename keeps the target's name from pointing at data that never reached
    // the disk.
    if (::fsync(fd) != 0) return fail();
    // The descriptor must not be closed again after a failed close, so this path does not use
    // fail().
    if (::close(fd) != 0) {
        ::unlink(temp.c_str());
        return std::nullopt;
    }
    return temp;
}

// Rewrites a prepared file in place. The size must match exactly because the file is never
// truncated. After a failure it may hold a mix of old and new bytes, and it is not removed here.
bool overwriteTemporary(const fs::path& temp, std::string_view bytes) {
    int fd = ::open(temp.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<std::uint64_t>(st.st_size) == bytes.size();
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                             static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        if (n > 0) done += static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    // close comes first in the expression so that it runs whatever `ok` says.
    return ::close(fd) == 0 && ok;
}

// Uses up the temporary either way: it becomes the target or is deleted.
bool commitTemporary(const fs::path& temp, const fs::path& target) {
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    // The result is ignored because the rename has already happened and cannot be reported as a
    // failed commit.
    fsyncFolder(target.parent_path());
    return true;
}

void discardTemporary(const fs::path& temp) {
    ::unlink(temp.c_str());
}

bool writeFileAtomic(const fs::path& target, std::string_view bytes, const WriteHook& hook) {
    auto temp = writeTemporaryBeside(target, bytes, hook);
    return temp && commitTemporary(*temp, target);
}

bool removeNoFollow(const fs::path& path) {
    return removeNoFollowAt(path, 0);
}

Files::Files(Folders folders) : folders_(std::move(folders)) {}

// Run this before any writes: it empties the temporary folder and deletes files named like
// temporaries, including ones still waiting for commitFile. One bad folder makes the result false
// but does not stop the rest.
bool Files::start() {
    bool ok = true;
    for (const fs::path* p :
         {&folders_.root, &folders_.documents, &folders_.caches, &folders_.temporary}) {
        std::error_code ec;
        fs::create_directories(*p, ec);
        ok = isFolderNoFollow(*p) && ok;
        ::chmod(p->c_str(), 0700);
    }
    if (auto children = childrenOf(folders_.temporary)) {
        for (const auto& child : *children) removeNoFollow(child);
    }
    removeLeftovers(folders_.documents, 0);
    removeLeftovers(folders_.caches, 0);
    return ok;
}

const fs::path& Files::baseFolder(BaseDir base) const {
    switch (base) {
        case BaseDir::Documents:
            return folders_.documents;
        case BaseDir::Caches:
            return folders_.caches;
        case BaseDir::Temporary:
            return folders_.temporary;
        case BaseDir::Resource:
            break;
    }
    return folders_.resource;
}

// An empty path means the base folder itself, so operations that need a named entry test for empty
// separately.
std::optional<fs::path> Files::pathFor(BaseDir base, std::string_view relative) const {
    if (relative.empty()) return baseFolder(base);
    if (!isPlainRelativePath(relative)) return std::nullopt;
    return baseFolder(base) / fs::path(std::string(relative));
}

// The modifying operations get their path here, which is what keeps the resource folder read-only.
std::optional<fs::path> Files::writablePath(BaseDir base, std::string_view path) const {
    if (base == BaseDir::Resource) return std::nullopt;
    return pathFor(base, path);
}

bool Files::writeFile(BaseDir base, std::string_view path, std::string_view bytes) {
    if (path.empty()) return false;
    auto target = writablePath(base, path);
    return target && writeFileAtomic(*target, bytes, writeHook_);
}

// First half of a two-step write: the target stays untouched until commitFile gets the returned
// path with the same base and relative path.
std::optional<fs::path> Files::prepareFile(BaseDir base, std::string_view path,
                                           std::string_view bytes) {
    if (path.empty()) return std::nullopt;
    auto target = writablePath(base, path);
    if (!target) return std::nullopt;
    return writeTemporaryBeside(*target, bytes, writeHook_);
}

bool Files::commitFile(const fs::path& temp, BaseDir base, std::string_view path) {
    auto target = path.empty() ? std::nullopt : writablePath(base, path);
    // A temporary made for "a/x" cannot be committed as "b/x". A mismatch or a bad path still
    // deletes it, so the caller has nothing to clean up.
    if (!target || temp.parent_path() != target->parent_path()) {
        discardTemporary(temp);
        return false;
    }
    return commitTemporary(temp, *target);
}

std::optional<std::string> Files::readFile(BaseDir base, std::string_view path) const {
    auto p = pathFor(base, path);
    if (!p || path.empty()) return std::nullopt;
    // The game's own resources may be links into an install; the player's folders never are.
    if (base == BaseDir::Resource)
        return readWhole(::open(p->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    return readWhole(openBeneath(baseFolder(base), path));
}

// Describes the entry itself, so a link is reported as "other" with its own size and times. Times
// are whole seconds.
std::optional<FileAttributes> Files::attributes(BaseDir base, std::string_view path) const {
    auto p = pathFor(base, path);
    if (!p) return std::nullopt;
    struct stat st {};
    if (::lstat(p->c_str(), &st) != 0) return std::nullopt;
    FileAttributes a;
    a.modification = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    a.change = static_cast<std::int64_t>(st.st_ctim.tv_sec);
    a.size = static_cast<std::int64_t>(st.st_size);
    a.mode = S_ISREG(st.st_mode) ? "file" : S_ISDIR(st.st_mode) ? "directory" : "other";
    return a;
}

// An empty folder gives an empty list, while a missing one, or a link, gives nothing. Sorting
// makes the order independent of the filesystem.
std::optional<std::vector<std::string>> Files::list(BaseDir base, std::string_view path) const {
    auto p = pathFor(base, path);
    if (!p || !isFolderNoFollow(*p)) return std::nullopt;
    DIR* dir = ::opendir(p->c_str());
    if (!dir) return std::nullopt;
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// A dangling link counts as existing, since its target is not consulted.
bool Files::exists(BaseDir base, std::string_view path) const {
    auto p = pathFor(base, path);
    struct stat st {};
    return p && ::lstat(p->c_str(), &st) == 0;
}

bool Files::makeFolder(BaseDir base, std::string_view path) {
    auto p = writablePath(base, path);
    return p && makeFolderAt(*p);
}

// For "a/b/c" this makes a, a/b and a/b/c in turn, accepting folders already there and stopping at
// a file or link. Folders made before a failure remain, and the base folder must exist.
bool Files::makeFolders(BaseDir base, std::string_view path) {
    auto p = writablePath(base, path);
    if (!p) return false;
    fs::path at = baseFolder(base);
    if (path.empty()) return isFolderNoFollow(at);
    for (const auto& segment : fs::path(std::string(path))) {
        at /= segment;
        if (!makeFolderAt(at)) return false;
    }
    return true;
}

// A missing file gives false here, whereas removeTree reports true for it.
bool Files::removeFile(BaseDir base, std::string_view path) {
    auto p = writablePath(base, path);
    if (!p || path.empty()) return false;
    struct stat st {};
    if (::lstat(p->c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return ::unlink(p->c_str()) == 0;
}

// The folder itself stays. Every child is attempted, so false can mean that it was partly emptied.
bool Files::emptyFolder(BaseDir base, std::string_view path) {
    auto p = writablePath(base, path);
    if (!p || !isFolderNoFollow(*p)) return false;
    auto children = childrenOf(*p);
    if (!children) return false;
    bool ok = true;
    for (const auto& child : *children) ok = removeNoFollow(child) && ok;
    return ok;
}

// Refusing an empty path protects the base folder itself from removal.
bool Files::removeTree(BaseDir base, std::string_view path) {
    auto p = writablePath(base, path);
    if (!p || path.empty()) return false;
    return removeNoFollow(*p);
}

}  // namespace platform
