#pragma once
// Paints the engine's draw list with an SDL renderer: letterboxed by our own content
// transform (the margins stay drawable), nearest sampling, no clip to the content.
#include <SDL.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/draw.h"
#include "platform/sdl/contenttransform.h"
#include "platform/sdl/sdltext.h"
#include "platform/sdl/texturecache.h"

namespace platform::sdl {

class SdlRenderer final : public Renderer {
  public:
    SdlRenderer(SDL_Renderer* renderer, ContentTransform transform, std::shared_ptr<SdlText> text);
    ~SdlRenderer() override;

    // Clears to black and draws the list; presenting is the caller's (screenshots read the
    // back buffer before that).
    void render(const DrawList& list) override;
    std::size_t textureBytes() const override;
    void preload(const std::string& file) override { textures_.preload(file); }

    SDL_Renderer* sdl() const { return renderer_; }
    const ContentTransform& transform() const { return transform_; }
    TextureCache& textures() { return textures_; }
    // Tests compare the rectangle fast path of masks with the general one.
    void setForceGeneralMasks(bool force) { forceGeneralMasks_ = force; }
    void setWarningSink(std::function<void(const std::string&)> warn) { warn_ = std::move(warn); }

  private:
    struct Target {
        double offsetX = 0, offsetY = 0;  // output pixel of this target's (0, 0)
        SDL_Rect area{};                  // the target's extent in output pixels
    };
    struct TextEntry {
        std::weak_ptr<const DisplayObject> node;
        // What the texture shows; compared field by field so a drawn frame allocates nothing.
        std::string text;
        Font font;
        double boxWidth = 0, boxHeight = 0;
        TextAlign align = TextAlign::Left;
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;
    };

    void drawRange(const DrawList& list, std::size_t begin, std::size_t end, int enclosing);
    void drawMasked(const DrawList& list, std::size_t begin, std::size_t end, int mask);
    void drawItem(const DrawItem& item);
    void drawTexture(SDL_Texture* tex, CachedTexture* cached, const SDL_Rect& src,
                     const Affine& boxToPixels, double x0, double y0, double x1, double y1,
                     const DrawItem& item, Color colour);
    void drawShape(const DrawItem& item);
    void fillPolygon(const std::vector<SDL_FPoint>& outline, SDL_Color colour, BlendMode blend);
    void fillRing(const std::vector<SDL_FPoint>& outer, const std::vector<SDL_FPoint>& inner,
                  SDL_Color colour, BlendMode blend);
    void drawGeometry(SDL_Texture* tex, const std::vector<SDL_Vertex>& verts,
                      const std::vector<int>* indices);
    TextEntry* textTexture(const DrawItem& item);
    void collectTexts();
    Affine toPixels(const Affine& boxToContent) const;
    bool culled(const Bounds& contentBounds) const;
    void warnOnce(const std::string& message);
    int outermostBelow(const DrawList& list, int mask, int enclosing) const;

    SDL_Renderer* renderer_;
    ContentTransform transform_;
    std::shared_ptr<SdlText> text_;
    TextureCache textures_;
    std::vector<Target> targets_;
    std::unordered_map<const DisplayObject*, TextEntry> texts_;
    // Scratch buffers kept between frames so that drawing does not allocate.
    std::vector<SDL_Vertex> verts_;
    std::vector<int> indices_;
    std::vector<SDL_FPoint> outline_, inner_;
    bool forceGeneralMasks_ = false;
    std::set<std::string> warned_;
    std::function<void(const std::string&)> warn_;
};

}  // namespace platform::sdl
