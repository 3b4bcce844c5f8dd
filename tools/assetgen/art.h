#pragma once
// The look of the stand-ins: a player reads a button's word in their language and tells the
// figures apart; whoever tests still finds each file's name (and a frame's motion and number)
// in a small tag in the top-left corner, away from the middle where the game writes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "assetgen/manifest.h"
#include "assetgen/raster.h"
#include "assetgen/sheet.h"

namespace assetgen {

std::uint32_t fnv1a(std::string_view text);

// The name a hue is taken from: the base name without folder, extension, scale, language and
// state words, so that a button and its pressed twin share a colour.
std::string hueKey(const std::string& path);

Color hueColor(std::uint32_t hash, int saturation = 55, int value = 85);

// The backing of the corner tag.
inline constexpr Color kTagBacking{20, 18, 28, 255};

// The height of a picture's corner tag at 1x, 0 where the picture is too small for one.
int tagHeight(int pictureHeight);

class Art {
  public:
    explicit Art(TextRenderer& text) : text_(text) {}

    Raster image(const ImageEntry& e, const std::string& lang, int scale);
    Raster mask(const MaskEntry& e, int scale);
    // The full, untrimmed frame.
    Raster frame(const SheetEntry& sheet, const FrameSpec& f, int scale);

    // Captions that did not fit even at the smallest size, by file.
    const std::vector<std::string>& warnings() const { return warnings_; }

  private:
    Raster drawImage(const ImageEntry& e, const std::string& lang, int scale);
    Raster drawLabel(const ImageEntry& e, const std::string& lang, int scale);
    void twinBadge(Raster& r, int scale);
    // The file's name (and a sheet frame's motion and pips) on a dark backing, top left.
    void cornerTag(Raster& r, const std::string& text, const std::vector<bool>& pips, int tagH,
                   int scale);
    // False when the text did not fit at the smallest size and was clipped.
    bool captionText(Raster& r, Rect area, const std::string& text, int scale, Color ink);
    TextRenderer& text_;
    std::vector<std::string> warnings_;
};

// Frame 1 of every sheet on one page, each labelled with its name and sequence count.
struct ContactTile {
    std::size_t sheet;  // index in the manifest's sheets
    Rect box;           // the tile
    Rect picture;       // where the frame is drawn (scaled to fit, nearest)
    std::string caption;
};
struct ContactLayout {
    Size page;
    std::vector<ContactTile> tiles;
};
ContactLayout contactLayout(const Manifest& m);
Raster contactSheet(const Manifest& m, TextRenderer& text);

}  // namespace assetgen
