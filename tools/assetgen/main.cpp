// assetgen: writes the game's stand-in assets from the manifest and checks tree and code.
//   assetgen generate --manifest M --texts T --font F --cjk-font F2 --resource-dir D
//                     --download-dir D2 --list L --contact C
//   assetgen verify --list L --root D [--root D2 ...]
//   assetgen refs --manifest M --base B --scan DIR [--scan DIR ...]
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "assetgen/art.h"
#include "assetgen/generate.h"
#include "assetgen/tree.h"

namespace fs = std::filesystem;
using namespace assetgen;

namespace {

using Args = std::multimap<std::string, std::string>;

// Reads pairs from argv[2] on, after the command, and stores keys without their dashes. The
// multimap keeps repeated keys such as --root and --scan.
Args parseArgs(int argc, char** argv) {
    Args args;
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string key = argv[i];
        if (key.rfind("--", 0) != 0) throw std::runtime_error("unexpected argument " + key);
        args.emplace(key.substr(2), argv[i + 1]);
    }
    return args;
}

std::string need(const Args& a, const std::string& key) {
    auto it = a.find(key);
    if (it == a.end()) throw std::runtime_error("missing --" + key);
    return it->second;
}

// Values come in command-line order, since equal keys in a multimap keep their order of insertion.
// An absent key gives an empty list.
std::vector<std::string> all(const Args& a, const std::string& key) {
    std::vector<std::string> out;
    for (auto [it, end] = a.equal_range(key); it != end; ++it) out.push_back(it->second);
    return out;
}

// Writes beside the target and renames over it, so that a reader finds either the old text or the
// new, not a half-written file. The inner block closes the stream before the rename.
void writeAtomic(const fs::path& file, const std::string& text) {
    fs::path tmp = file;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) throw std::runtime_error("cannot write " + tmp.string());
    }
    fs::rename(tmp, file);
}

const char* kHint = "assetgen: run the assets_regenerate target to mend the tree";

// Stages both trees, checks them, swaps them in, and writes the file list last, so that the list
// describes trees already in place. The list's directory is the anchor: the work directory lies in
// it, and the list's lines are relative to it.
int generate(const Args& a) {
    auto start = std::chrono::steady_clock::now();
    Manifest m = loadManifest(need(a, "manifest"));
    resolveCaptions(m, need(a, "texts"));
    FontFiles fonts{need(a, "font"), need(a, "cjk-font")};
    TreeRoots final{fs::absolute(need(a, "resource-dir")), fs::absolute(need(a, "download-dir"))};
    fs::path list = fs::absolute(need(a, "list"));
    fs::path contact = fs::absolute(need(a, "contact"));
    unsigned threads =
        a.count("threads") ? static_cast<unsigned>(std::stoul(need(a, "threads"))) : 0;

    // The new tree is written beside the old one and swapped in only once it checks out.
    fs::path work = list.parent_path() / "assets.tmp";
    // Clears what a run that broke off may have left, so that staging starts empty.
    fs::remove_all(work);
    fs::create_directories(work);
    // Only the last part of each real root is kept, so out/game is staged as game under the work
    // directory. The two roots must therefore differ in that part.
    TreeRoots staged{work / final.resource.filename(), work / final.download.filename()};
    GenerateStats stats = generateInto(m, fonts, staged, threads);
    for (const auto& w : stats.warnings) std::fprintf(stderr, "assetgen: warning: %s\n", w.c_str());

    auto files = expand(m);
    std::set<fs::path> expected;
    for (const auto& f : files) expected.insert(staged.of(f.tree) / f.path);
    auto problems = verifyTree({staged.resource, staged.download}, expected, work);
    // Returning before the swap leaves the old trees untouched and the staged ones in the work
    // directory for inspection.
    if (!problems.empty()) {
        for (const auto& p : problems) std::cerr << "assetgen: generated tree: " << p << "\n";
        return 1;
    }
    // The old root moves away first, because rename cannot replace a directory that has content.
    // Renaming also needs one filesystem, so both roots must share it with the list's directory.
    for (Tree t : {Tree::Resource, Tree::Download}) {
        fs::path old = work / (final.of(t).filename().string() + ".old");
        std::error_code ec;
        // symlink_status does not follow links, so a root that is a link, even a dangling one,
        // counts as present and is itself moved aside, not its target.
        if (fs::exists(fs::symlink_status(final.of(t), ec))) fs::rename(final.of(t), old);
        fs::create_directories(final.of(t).parent_path());
        // A tree to which no entry belongs was never staged; it still gets an empty root.
        if (fs::exists(staged.of(t)))
            fs::rename(staged.of(t), final.of(t));
        else
            fs::create_directories(final.of(t));
    }
    // This also deletes the old trees moved in above, so it must follow both swaps.
    fs::remove_all(work);

    {
        std::string error;
        TextRenderer text(fonts.latin, fonts.cjk);
        Raster page = contactSheet(m, text);
        fs::path tmp = contact;
        tmp += ".tmp";
        if (!savePng(page, tmp, &error))
            throw std::runtime_error("cannot write " + tmp.string() + ": " + error);
        fs::rename(tmp, contact);
    }

    // For a list in /b, the file /b/out/a.png becomes the line out/a.png. verify joins each line
    // to the list's directory again.
    std::string lines;
    for (const auto& f : files)
        lines +=
            (final.of(f.tree) / f.path).lexically_relative(list.parent_path()).generic_string() +
            "\n";
    writeAtomic(list, lines);

    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("assetgen: %zu files, %.1f MB in %.2f s\n", stats.files, stats.bytes / 1e6,
                seconds);
    return 0;
}

// Checks the disk against the list alone, without reading the manifest, and returns 1 when the
// list cannot be opened or any problem is found.
int verify(const Args& a) {
    fs::path list = fs::absolute(need(a, "list"));
    std::ifstream in(list);
    if (!in) {
        std::cerr << "assetgen: no file list " << list.string() << "\n" << kHint << "\n";
        return 1;
    }
    std::set<fs::path> expected;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) expected.insert(list.parent_path() / line);
    std::vector<fs::path> roots;
    for (const auto& r : all(a, "root")) roots.push_back(fs::absolute(r));
    auto problems = verifyTree(roots, expected, list.parent_path());
    constexpr std::size_t shown = 20;  // a wiped tree would otherwise print every file
    for (std::size_t i = 0; i < problems.size() && i < shown; ++i)
        std::cerr << "assetgen: " << problems[i] << "\n";
    // With 25 problems, 20 are printed above and this line reports 5 more.
    if (problems.size() > shown)
        std::cerr << "assetgen: ... and " << problems.size() - shown << " more\n";
    if (!problems.empty()) std::cerr << kHint << "\n";
    return problems.empty() ? 0 : 1;
}

// Returns 1 when the scanned directories hold a reference that the manifest does not accept. Each
// --scan is taken relative to --base, though an absolute one replaces it, as the path operator
// does.
int refs(const Args& a) {
    Manifest m = loadManifest(need(a, "manifest"));
    fs::path base = fs::absolute(need(a, "base"));
    std::vector<fs::path> dirs;
    for (const auto& d : all(a, "scan")) dirs.push_back(base / d);
    auto problems = scanRefs(dirs, acceptedRefs(m), base);
    // The file, line and "error:" form is the one compilers print, so editors and build tools can
    // jump to the place.
    for (const auto& p : problems)
        std::cerr << p.file << ":" << p.line << ": error: asset \"" << p.ref
                  << "\" is not in tools/assetgen/manifest.json\n";
    return problems.empty() ? 0 : 1;
}

}  // namespace

// Ends with 2 for a missing or unknown command and 1 for problems found or an exception. Arguments
// are parsed before the command is looked at, so a malformed argument is reported first, with
// status 1.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: assetgen generate|verify|refs --key value ...\n";
        return 2;
    }
    std::string command = argv[1];
    try {
        Args args = parseArgs(argc, argv);
        if (command == "generate") return generate(args);
        if (command == "verify") return verify(args);
        if (command == "refs") return refs(args);
        std::cerr << "assetgen: unknown command " << command << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "assetgen: " << e.what() << "\n";
        return 1;
    }
}
