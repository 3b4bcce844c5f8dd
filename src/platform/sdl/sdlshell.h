#pragma once
// The window and its renderer, and the real backends wired to them: fonts, images, the
// draw-list painter. The window is not resizable: the game reads its metrics once.
#include <SDL.h>

#include <memory>
#include <string>

#include "platform/runtime.h"
#include "platform/sdl/contenttransform.h"
#include "platform/sdl/sdlrenderer.h"
#include "platform/sdl/sdltext.h"
#include "platform/sdl/texturecache.h"

namespace platform::sdl {

struct ShellConfig {
    int windowWidth = 960;
    int windowHeight = 640;
    FontFiles fonts = defaultFontFiles();
    // Always the plain images, never "@2x" twins (devices known to misreport their scale).
    bool plainImages = false;
    bool audio = true;
    std::string title = "Varoz";
    // Tests: a hidden window on the software renderer.
    bool hidden = false;
    std::string renderDriver;  // empty: SDL's choice
    std::filesystem::path resourceRoot;
    // Pictures kept decoded once no node draws them (see TextureCache).
    std::size_t textureBudgetBytes = TextureCache::kDefaultBudget;
};

class SdlShell {
  public:
    // Opens SDL video, the window, the renderer and the fonts; null with a reason.
    static std::unique_ptr<SdlShell> open(const ShellConfig& config, std::string* error);
    ~SdlShell();
    SdlShell(const SdlShell&) = delete;
    SdlShell& operator=(const SdlShell&) = delete;

    SDL_Window* window() const { return window_; }
    SDL_Renderer* sdlRenderer() const { return renderer_; }
    const ContentTransform& transform() const { return transform_; }
    const ShellConfig& config() const { return config_; }
    const std::shared_ptr<SdlText>& text() const { return text_; }
    const std::shared_ptr<SdlImageLoader>& images() const { return images_; }
    const std::shared_ptr<SdlRenderer>& painter() const { return painter_; }

    // Runtime options with the real measurer, loader and painter and this window's scale.
    RuntimeOptions runtimeOptions(std::shared_ptr<Clock> clock) const;
    // Publishes the letterbox metrics to a runtime.
    void applyMetrics(Runtime& runtime) const;
    // The renderer's largest texture side (0 when it sets none).
    int maxTextureSize() const;
    // Image scale the runtime picks twins by: 2 for "@2x", else 1.
    double imageScale() const;
    void present();

  private:
    SdlShell() = default;
    ShellConfig config_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    ContentTransform transform_;
    std::shared_ptr<SdlText> text_;
    std::shared_ptr<SdlImageLoader> images_;
    std::shared_ptr<SdlRenderer> painter_;
    bool ownsVideo_ = false;
};

}  // namespace platform::sdl
