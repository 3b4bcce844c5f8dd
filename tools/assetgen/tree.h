#pragma once
// Checks that keep the generated tree and the code honest: the tree holds exactly the listed
// files, and every asset path the code names is in the manifest.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "assetgen/manifest.h"

namespace assetgen {

// Compares the files under `roots` with `expected` (absolute paths). Links are never followed:
// a link, like any file that is not regular, counts as a mismatch. Each problem names the path
// relative to `base`.
std::vector<std::string> verifyTree(const std::vector<std::filesystem::path>& roots,
                                    const std::set<std::filesystem::path>& expected,
                                    const std::filesystem::path& base);

// The asset references code may write: every generated path, every sheet path (with "/" or
// with "."), every per-language base.
std::set<std::string> acceptedRefs(const Manifest& m);

struct RefProblem {
    std::string file;  // relative to the scanned tree's base
    int line = 0;
    std::string ref;
};

// Scans the text files under `dirs` for "resource/..." references missing from `accepted`.
// Fragments ending in "/" or "_" are the start of a built name and are skipped; a path that is
// a file inside one of `dirs` is that folder's own and passes.
std::vector<RefProblem> scanRefs(const std::vector<std::filesystem::path>& dirs,
                                 const std::set<std::string>& accepted,
                                 const std::filesystem::path& base);

}  // namespace assetgen
