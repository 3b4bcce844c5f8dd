#pragma once
// One generation: every file of the manifest, written in parallel, each from its entry alone
// so that the output does not depend on the order the threads take the work in.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "assetgen/manifest.h"
#include "assetgen/raster.h"
#include "assetgen/sheet.h"

namespace assetgen {

struct TreeRoots {
    std::filesystem::path resource;  // holds "resource/..."
    std::filesystem::path download;
    const std::filesystem::path& of(Tree t) const {
        return t == Tree::Resource ? resource : download;
    }
};

struct GenerateStats {
    std::size_t files = 0;
    std::uintmax_t bytes = 0;
    std::vector<std::string> warnings;  // sorted
};

// DejaVu for Latin text, Noto CJK for Korean and Japanese words.
struct FontFiles {
    std::filesystem::path latin;
    std::filesystem::path cjk;
};

// Throws std::runtime_error naming the file that could not be written.
GenerateStats generateInto(const Manifest& m, const FontFiles& fonts, const TreeRoots& roots,
                           unsigned threads = 0);

// A sheet as it is written: the packed image at one scale and its descriptor frames at 1x.
struct BuiltSheet {
    Raster image;
    Size sheet;  // at 1x
    std::vector<DescriptorFrame> frames;
};
BuiltSheet buildSheet(const SheetEntry& s, TextRenderer& text, int scale);

// Stops with the reason (and the package to install) when a font file is absent.
void requireFonts(const FontFiles& fonts);

}  // namespace assetgen
