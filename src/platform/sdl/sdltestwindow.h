#pragma once
// Screen tests on real pixels: a hidden window on SDL's dummy video driver with the
// software renderer, a runtime on the virtual clock drawing into it, and PNG screenshots
// under <build>/screenshots/<suite>/.
//
//   platform::sdl::SdlTestWindow w({.width = 1280, .height = 720});
//   platform::newRect(240, 160, 480, 320)->setFillColor(128, 128, 128);
//   w.frame();
//   w.screenshot("letterbox");          // build/screenshots/sdl/letterbox.png
//   EXPECT_EQ(w.pixel(640, 360).r, 128);
//
// Input goes through SDL's queue (SDL_PushEvent, or the helpers below) and is read by the
// next frame(), exactly as the real window reads it.
#include <SDL.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/runtime.h"
#include "platform/sdl/sdlinput.h"
#include "platform/sdl/sdlshell.h"

namespace platform::sdl {

struct SdlTestWindowOptions {
    int width = 960;
    int height = 640;
    std::string suite = "sdl";
    bool plainImages = false;
};

class SdlTestWindow {
  public:
    explicit SdlTestWindow(SdlTestWindowOptions options = {});
    ~SdlTestWindow();

    Runtime& rt() { return *runtime_; }
    VirtualClock& clock() { return *clock_; }
    SdlShell& shell() { return *shell_; }
    SdlRenderer& painter() { return *shell_->painter(); }
    SdlInput& input() { return *input_; }

    // Reads SDL's queue into the runtime, then runs exactly one frame (which draws).
    void frame();
    // Frames covering `ms` of virtual time.
    void advance(double ms);
    // One frame as frame() runs it, but painting nothing: for the frames between captures of a
    // long run. The next frame() paints the whole picture again.
    void frameWithoutDrawing();
    // Writes the last frame's picture; returns the file.
    std::filesystem::path screenshot(const std::string& name);
    // A pixel of the last frame, in output pixels.
    SDL_Color pixel(int x, int y);

    // Pushes window-pixel mouse events for the window (the left button).
    void mouseDown(int x, int y, Uint8 button = SDL_BUTTON_LEFT);
    void mouseMove(int x, int y, bool pressed = true);
    void mouseUp(int x, int y, Uint8 button = SDL_BUTTON_LEFT);
    void key(SDL_Keycode key, bool down, bool repeat = false);

    static std::filesystem::path screenshotDir(const std::string& suite);

  private:
    SdlTestWindowOptions options_;
    std::unique_ptr<SdlShell> shell_;
    std::shared_ptr<VirtualClock> clock_;
    std::unique_ptr<Runtime> runtime_;
    std::unique_ptr<SdlInput> input_;
    std::shared_ptr<Renderer> renderer_;
};

}  // namespace platform::sdl
