/*
 * Reads back what the renderer has drawn, either whole into a PNG or one pixel at a time. Both
 * readers ask for ABGR8888, which keeps red in the lowest byte of the 32-bit value and alpha in
 * the highest.
 */
#include "platform/sdl/screenshot.h"

#include <SDL_image.h>

#include <memory>
#include <system_error>

namespace platform::sdl {

bool writeScreenshot(SDL_Renderer* renderer, const std::filesystem::path& file,
                     std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0) return fail(SDL_GetError());
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface(
        SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888), SDL_FreeSurface);
    if (!surface) return fail(SDL_GetError());
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, surface->pixels,
                             surface->pitch) != 0) {
        return fail(SDL_GetError());
    }
    // The window's alpha channel means nothing on screen; keep the picture opaque.
    auto* px = static_cast<Uint8*>(surface->pixels);
    for (int y = 0; y < h; ++y) {
        // Rows are stepped by pitch, as a surface may pad them; at x = 2 the alpha byte is at
        // offset 11 of the row.
        for (int x = 0; x < w; ++x) px[y * surface->pitch + x * 4 + 3] = 255;
    }
    // The error code keeps create_directories from throwing; a folder that could not be made shows
    // up as a failed save below.
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    if (IMG_SavePNG(surface.get(), file.c_str()) != 0) return fail(IMG_GetError());
    return true;
}

SDL_Color readPixel(SDL_Renderer* renderer, int x, int y) {
    Uint32 value = 0;
    SDL_Rect r{x, y, 1, 1};
    SDL_RenderReadPixels(renderer, &r, SDL_PIXELFORMAT_ABGR8888, &value, 4);
    SDL_Color c;
    c.r = value & 0xff;
    c.g = (value >> 8) & 0xff;
    c.b = (value >> 16) & 0xff;
    c.a = (value >> 24) & 0xff;
    return c;
}

}  // namespace platform::sdl
