/*
 * Mirrors a sprite tree into another folder, copying pictures unchanged and cutting descriptors
 * down to two fields. run walks the tree and hands each descriptor to convert, which loads it
 * through readAll and writes the reduced JSON. A failed copy or conversion ends the walk, and
 * files already written stay in place.
 */
#include "sheettojson.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/files.h"
#include "platform/json.h"

namespace sheettojson {
namespace {

namespace fs = std::filesystem;

bool readAll(const fs::path& file, std::string& text) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    // An empty file sets the fail bit on s, not on in, so it still returns true, with empty text.
    s << in.rdbuf();
    text = s.str();
    return static_cast<bool>(in) || in.eof();
}

// The descriptor's two fields, as the sprite cache reads a downloaded copy.
bool convert(const fs::path& from, const fs::path& to) {
    std::string text;
    if (!readAll(from, text)) return false;
    auto json = platform::parseJson(text);
    if (!json || !json->is_object()) return false;
    const platform::Json* sheet = platform::findField(*json, "sheet");
    const platform::Json* index = platform::findField(*json, "frameIndex");
    // Both fields must be present and be objects, otherwise nothing is written. Other fields are
    // dropped.
    if (!sheet || !index || !sheet->is_object() || !index->is_object()) return false;
    platform::Json out = {{"sheet", *sheet}, {"frameIndex", *index}};
    return platform::writeFileAtomic(to, platform::dumpJson(out));
}

}  // namespace

bool run(const fs::path& source, const fs::path& documents, std::ostream& out) {
    std::error_code ec;
    const fs::path resource = documents / "resource";
    // Only an empty folder is removed; one with contents stays, and its files are overwritten one
    // by one.
    if (fs::is_directory(resource, ec) && fs::is_empty(resource, ec)) fs::remove(resource, ec);

    const fs::path sprites = source / "resource" / "sprite";
    if (!fs::is_directory(sprites, ec)) {
        out << fs::current_path(ec).string() << "\n";
        return false;
    }
    bool ok = true;
    fs::recursive_directory_iterator it(sprites, fs::directory_options::none, ec);
    if (ec) ok = false;
    for (; ok && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) {
            ok = false;
            break;
        }
        const fs::path& path = it->path();
        // Being relative to source, the path keeps its prefix: source/resource/sprite/a/b.png
        // becomes documents/resource/sprite/a/b.png.
        const std::string relative = fs::relative(path, source, ec).generic_string();
        if (ec || relative.find("svn") != std::string::npos) {
            // Skipping the folder entry alone would still let the iterator descend into it.
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file()) continue;
        const fs::path target = documents / relative;
        fs::create_directories(target.parent_path(), ec);
        if (ec) {
            ok = false;
            break;
        }
        // This matches ".png" anywhere in the relative path and is tested first, so "a.png.json"
        // is copied whole rather than converted.
        if (relative.find(".png") != std::string::npos) {
            fs::copy_file(path, target, fs::copy_options::overwrite_existing, ec);
            if (ec) ok = false;
        } else if (path.extension() == ".json") {
            ok = convert(path, target);
        }
    }
    out << (ok ? "create resource complete" : "cannot create resource complete") << "\n";
    return ok;
}

}  // namespace sheettojson
