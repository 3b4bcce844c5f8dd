/*
 * Compares folders on disk with a set of expected paths, and the text of files with a set of
 * accepted asset references, and returns the differences as lists. Both checks only read the disk.
 * The accepted references are built from the manifest and then passed to the scan, while the tree
 * check takes its own set of paths. Directory order is unspecified, so each check sorts, one its
 * messages and the other its files, to report in a stable order.
 */
#include "assetgen/tree.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

namespace assetgen {

namespace fs = std::filesystem;

// Paths are compared as written, without resolving them, so the expected paths must be spelled
// just as walking the roots yields them.
std::vector<std::string> verifyTree(const std::vector<fs::path>& roots,
                                    const std::set<fs::path>& expected, const fs::path& base) {
    std::vector<std::string> problems;
    auto rel = [&](const fs::path& p) { return p.lexically_relative(base).generic_string(); };
    std::set<fs::path> found;
    for (const auto& root : roots) {
        std::error_code ec;
        auto rootStatus = fs::symlink_status(root, ec);
        // A root that does not exist is no problem in itself: the last loop reports each expected
        // file under it as missing.
        if (ec || !fs::exists(rootStatus)) continue;
        if (!fs::is_directory(rootStatus)) {
            problems.push_back("not a folder: " + rel(root));
            continue;
        }
        // The iterator does not follow directory links unless told to.
        for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end;
             it.increment(ec)) {
            fs::path p = it->path();
            auto st = fs::symlink_status(p, ec);
            // Leaves ec set, so the check after the loop reports the failure.
            if (ec) break;
            if (fs::is_symlink(st)) {
                problems.push_back("link in the asset tree: " + rel(p));
            } else if (fs::is_directory(st)) {
                // Paths below p sort after p, so the search can start there. The added "/" keeps
                // the folder "a/b" from being matched by the file "a/bc".
                bool holds = std::any_of(
                    expected.lower_bound(p), expected.end(),
                    [&](const fs::path& e) { return e.native().rfind(p.native() + "/", 0) == 0; });
                if (!holds) {
                    problems.push_back("stray folder: " + rel(p));
                    // Reports a stray folder once instead of once more for everything inside it.
                    it.disable_recursion_pending();
                }
            } else if (!fs::is_regular_file(st)) {
                problems.push_back("not a regular file: " + rel(p));
            } else if (!expected.count(p)) {
                problems.push_back("stray file: " + rel(p));
            } else {
                found.insert(p);
            }
        }
        if (ec) problems.push_back("cannot read " + rel(root) + ": " + ec.message());
    }
    for (const auto& e : expected)
        if (!found.count(e)) {
            std::error_code ec;
            // An expected path that exists but was not counted, such as a link in its place, was
            // reported by the walk. Looking again keeps it from being called missing as well.
            auto st = fs::symlink_status(e, ec);
            if (ec || !fs::exists(st)) problems.push_back("missing file: " + rel(e));
        }
    std::sort(problems.begin(), problems.end());
    return problems;
}

std::set<std::string> acceptedRefs(const Manifest& m) {
    std::set<std::string> out;
    for (const auto& f : expand(m)) out.insert(f.path);
    for (const auto& i : m.images)
        if (i.lang) out.insert(i.path);
    for (const auto& s : m.sheets) {
        out.insert(s.path);
        // References to sheets may be written in either form, so "resource/sprite/a" is also
        // accepted as "resource.sprite.a".
        std::string dotted = s.path;
        std::replace(dotted.begin(), dotted.end(), '/', '.');
        out.insert(dotted);
    }
    return out;
}

namespace {

// The first character outside this set ends a reference, such as a quote, a space or the "%" of a
// format string. The cast is needed because std::isalnum is undefined for negative char values.
bool refChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '@' || c == '.' ||
           c == '/' || c == '-';
}

// A NUL byte marks a file as not text, and the scan then skips it whole.
bool binary(const std::string& text) {
    return text.find('\0') != std::string::npos;
}

}  // namespace

std::vector<RefProblem> scanRefs(const std::vector<fs::path>& dirs,
                                 const std::set<std::string>& accepted, const fs::path& base) {
    static const char* kinds[] = {"image", "sprite", "sound", "uiobj"};
    std::vector<fs::path> files;
    for (const auto& d : dirs) {
        std::error_code ec;
        // The status is that of the path itself, so a folder given as a link is skipped, as is one
        // that does not exist.
        if (!fs::is_directory(fs::symlink_status(d, ec))) continue;
        for (fs::recursive_directory_iterator it(d, ec), end; !ec && it != end; it.increment(ec))
            if (fs::is_regular_file(it->symlink_status(ec))) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    std::vector<RefProblem> problems;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream buf;
        buf << in.rdbuf();
        std::string text = buf.str();
        if (binary(text)) continue;
        std::istringstream lines(text);
        std::string line;
        int number = 0;
        while (std::getline(lines, line)) {
            ++number;
            for (std::size_t at = line.find("resource"); at != std::string::npos;
                 at = line.find("resource", at + 1)) {
                // A letter, digit or underscore in front means the match is the tail of a longer
                // word, as in "myresource/image/a".
                if (at > 0 &&
                    (std::isalnum(static_cast<unsigned char>(line[at - 1])) || line[at - 1] == '_'))
                    continue;
                std::size_t end = at;
                while (end < line.size() && refChar(line[end])) ++end;
                std::string ref = line.substr(at, end - at);
                // "resource" fills indexes 0 to 7, so index 8 must hold the separator. The same
                // separator has to follow the kind: "resource/image.a" is not taken as a
                // reference.
                if (ref.size() < 9 || (ref[8] != '/' && ref[8] != '.')) continue;
                char sep = ref[8];
                bool kind = false;
                for (const char* k : kinds) {
                    std::string head = std::string("resource") + sep + k + sep;
                    // Something must follow the prefix, so a bare "resource/image/" is ignored.
                    if (ref.rfind(head, 0) == 0 && ref.size() > head.size()) kind = true;
                }
                if (!kind) continue;
                if (ref.back() == '/' || ref.back() == '_') continue;
                // Only the slash form is trimmed: "resource/image/a.png." is looked up as
                // "resource/image/a.png".
                if (sep == '/')
                    while (!ref.empty() && ref.back() == '.') ref.pop_back();  // end of a sentence
                if (accepted.count(ref)) continue;
                // Data folders may carry the files they name (the server's own downloads).
                bool beside = std::any_of(dirs.begin(), dirs.end(), [&](const fs::path& d) {
                    std::error_code e;
                    return fs::is_regular_file(fs::symlink_status(d / ref, e));
                });
                if (beside) continue;
                // Each occurrence is reported, so a reference written twice on one line gives two
                // entries with the same line number.
                problems.push_back({file.lexically_relative(base).generic_string(), number, ref});
            }
        }
    }
    return problems;
}

}  // namespace assetgen
