#include "platform/sdl/sdlshell.h"

#include <SDL_image.h>

#include <algorithm>

namespace platform::sdl {

std::unique_ptr<SdlShell> SdlShell::open(const ShellConfig& config, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<SdlShell> {
        if (error) *error = why;
        return nullptr;
    };
    // Naming a render driver turns batching off unless it is asked for explicitly.
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    if (!config.renderDriver.empty())
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, config.renderDriver.c_str());
    // The software renderer's frame goes straight to the window: left on, SDL would copy it
    // through an OpenGL texture, on the software rasteriser where there is no GPU.
    const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (driver && SDL_strcasecmp(driver, "software") == 0)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    // Fingers are ours to read; no mouse events made up from them and no fingers from mice.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "1");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "0");

    std::unique_ptr<SdlShell> shell(new SdlShell());
    shell->config_ = config;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return fail(SDL_GetError());
    shell->ownsVideo_ = true;
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);

    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= config.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    shell->window_ =
        SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         config.windowWidth, config.windowHeight, flags);
    if (!shell->window_) return fail(std::string("cannot open the window: ") + SDL_GetError());
    const Uint32 rflags = config.renderDriver == "software"
                              ? SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE
                              : SDL_RENDERER_TARGETTEXTURE;
    shell->renderer_ = SDL_CreateRenderer(shell->window_, -1, rflags);
    if (!shell->renderer_) shell->renderer_ = SDL_CreateRenderer(shell->window_, -1, 0);
    if (!shell->renderer_) return fail(std::string("cannot make a renderer: ") + SDL_GetError());
    // Making the renderer can remake the window, hiding and showing it once; that says nothing
    // about the player, and a hide before sign-in would end the game.
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_WINDOWEVENT);

    int w = 0, h = 0;
    SDL_GetRendererOutputSize(shell->renderer_, &w, &h);
    shell->transform_ = ContentTransform::fit(w, h);

    std::string why;
    shell->text_ = SdlText::open(config.fonts, config.resourceRoot, shell->transform_.scale, &why);
    if (!shell->text_) return fail(why);
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(shell->renderer_, &info);
    if (info.max_texture_width > 0)
        shell->text_->setMaxPixels(std::min(4096, info.max_texture_width));
    shell->images_ = std::make_shared<SdlImageLoader>(config.resourceRoot);
    shell->painter_ =
        std::make_shared<SdlRenderer>(shell->renderer_, shell->transform_, shell->text_);
    shell->painter_->textures().setBudget(config.textureBudgetBytes);
    return shell;
}

SdlShell::~SdlShell() {
    painter_.reset();
    text_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (ownsVideo_) {
        IMG_Quit();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
}

double SdlShell::imageScale() const {
    return !config_.plainImages && transform_.imageSuffix() == "@2x" ? 2 : 1;
}

RuntimeOptions SdlShell::runtimeOptions(std::shared_ptr<Clock> clock) const {
    RuntimeOptions o;
    o.clock = std::move(clock);
    o.textMeasurer = text_;
    o.imageLoader = images_;
    o.renderer = painter_;
    o.contentScale = imageScale();
    return o;
}

void SdlShell::applyMetrics(Runtime& runtime) const {
    runtime.setContentScale(imageScale());
    DisplayMetrics m;
    m.contentScaleX = m.contentScaleY = transform_.contentScale();
    m.screenOriginX = transform_.screenOriginX();
    m.screenOriginY = transform_.screenOriginY();
    m.imageSuffix = imageScale() >= 2 ? "@2x" : "";
    SDL_GetRendererOutputSize(renderer_, &m.pixelWidth, &m.pixelHeight);
    runtime.setDisplayMetrics(m);
}

int SdlShell::maxTextureSize() const {
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    return std::min(info.max_texture_width, info.max_texture_height);
}

void SdlShell::present() {
    SDL_RenderPresent(renderer_);
}

}  // namespace platform::sdl
