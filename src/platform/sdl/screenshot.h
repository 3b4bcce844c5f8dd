#pragma once
#include <SDL.h>

#include <filesystem>
#include <string>

namespace platform::sdl {

// Writes the renderer's current back buffer as PNG (creating folders). Call it before
// SDL_RenderPresent: the back buffer is undefined afterwards.
bool writeScreenshot(SDL_Renderer* renderer, const std::filesystem::path& file,
                     std::string* error = nullptr);

// Reads one output pixel of the back buffer as RGBA.
SDL_Color readPixel(SDL_Renderer* renderer, int x, int y);

}  // namespace platform::sdl
