#pragma once
// An RGBA pixel buffer with the few integer fill routines the stand-in art needs. Text comes
// from SDL2_ttf, PNG in and out from SDL2_image; everything else is plain integer arithmetic so
// that output is the same on every run.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "assetgen/manifest.h"

struct _TTF_Font;

namespace assetgen {

struct Color {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Color&) const = default;
};

class Raster {
  public:
    Raster() = default;
    Raster(int w, int h, Color fill = {0, 0, 0, 0});

    int width() const { return w_; }
    int height() const { return h_; }
    Color at(int x, int y) const;
    void set(int x, int y, Color c);
    const std::vector<std::uint8_t>& bytes() const { return px_; }
    bool operator==(const Raster&) const = default;

    void fillRect(Rect r, Color c);
    void strokeRect(Rect r, int thickness, Color c);
    void fillCircle(int cx, int cy, int radius, Color c);
    void fillPolygon(const std::vector<std::pair<int, int>>& points, Color c);
    void fillEllipse(int cx, int cy, int rx, int ry, Color c);
    void fillRoundRect(Rect r, int radius, Color c);
    // A ring between `radius - thickness` and `radius`.
    void strokeCircle(int cx, int cy, int radius, int thickness, Color c);
    // A stroke of the given width with round ends.
    void line(int x0, int y0, int x1, int y1, int width, Color c);
    // Source-over blend of `src` with its top-left corner at (x, y).
    void draw(const Raster& src, int x, int y);
    // Straight copy, no blending.
    void copy(const Raster& src, Rect from, int x, int y);
    Raster crop(Rect r) const;
    // Nearest-sampled, to the given size.
    Raster scaled(int w, int h) const;
    // The smallest rectangle holding every pixel that is not fully transparent.
    Rect opaqueBounds() const;

  private:
    int w_ = 0, h_ = 0;
    std::vector<std::uint8_t> px_;
};

// PNG bytes of the image (8-bit RGBA).
std::string encodePng(const Raster& image);
// The error text on failure.
bool savePng(const Raster& image, const std::filesystem::path& file, std::string* error);
bool loadPng(const std::filesystem::path& file, Raster& out, std::string* error);

// One text stack per thread: fonts are opened per pixel size and kept. Text holding Hangul,
// kana or CJK ideographs is drawn with `cjkFile` (DejaVu has none of them), the rest with
// `fontFile`.
class TextRenderer {
  public:
    explicit TextRenderer(std::filesystem::path fontFile, std::filesystem::path cjkFile = {});
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    Size measure(const std::string& text, int px);
    Raster render(const std::string& text, int px, Color c);
    // The largest size from `maxPx` down to `minPx` at which `text` fits `width`; 0 if none.
    int fit(const std::string& text, int width, int minPx, int maxPx);

  private:
    _TTF_Font* font(int px, const std::string& text);
    std::filesystem::path file_, cjk_;
    std::map<std::pair<bool, int>, _TTF_Font*> fonts_;
};

// Must run once before any thread renders.
bool initMedia(std::string* error);

}  // namespace assetgen
