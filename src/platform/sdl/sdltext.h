#pragma once
// Real fonts: lays text out with the same fonts the renderer draws it with, so measured
// widths and drawn pixels agree. Text is rasterised at round(size × scale) pixels and drawn
// 1:1; every figure reported to the engine is in content points.
#include <SDL.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "platform/backend.h"
#include "platform/display.h"

typedef struct _TTF_Font TTF_Font;

namespace platform::sdl {

struct FontFiles {
    std::filesystem::path bold;     // the default ("bold system") font
    std::filesystem::path regular;  // "system" and "native"
    long face = 0;                  // face index inside a collection (.ttc)
};

// Noto Sans CJK (Hangul, kana, Latin) when installed, else DejaVu Sans for Latin.
FontFiles defaultFontFiles();

class SdlText final : public TextMeasurer {
  public:
    // Opens the fonts; null with the reason in `error` when no usable font opens.
    static std::shared_ptr<SdlText> open(FontFiles files, std::filesystem::path resourceRoot,
                                         double pixelScale, std::string* error);
    ~SdlText() override;
    SdlText(const SdlText&) = delete;
    SdlText& operator=(const SdlText&) = delete;

    TextLayout layout(std::string_view text, const Font& font, double boxWidth) override;

    // The face drawing `font` at the current scale (owned here).
    TTF_Font* face(const Font& font);
    double pixelScale() const { return scale_; }
    void setPixelScale(double scale) { scale_ = scale; }
    // Longest line, in pixels, a text may rasterise to (the renderer's texture limit).
    void setMaxPixels(int px) { maxPixels_ = px; }

    // White text on transparent, `widthPt` × `heightPt` content points (0: the layout's
    // size), lines aligned in that box and cut to its height. Caller frees the surface.
    SDL_Surface* rasterise(const TextLayout& layout, const Font& font, TextAlign align,
                           double widthPt, double heightPt);

    // Warnings about font names that fell back to the regular font, once per name.
    void setWarningSink(std::function<void(const std::string&)> warn) { warn_ = std::move(warn); }

  private:
    SdlText(FontFiles files, std::filesystem::path resourceRoot, double pixelScale);
    std::filesystem::path fileFor(const std::string& name);
    int pixelSize(double points) const;

    FontFiles files_;
    std::filesystem::path resourceRoot_;
    double scale_;
    int maxPixels_ = 4096;
    std::map<std::pair<std::string, int>, TTF_Font*> faces_;
    std::map<std::string, std::filesystem::path> resolved_;
    std::function<void(const std::string&)> warn_;
};

}  // namespace platform::sdl
