/*
 * Runs a real runtime in a hidden window on SDL's software renderer, so that tests can feed it
 * input and read back the pixels it drew. The constructor builds the shell, the clock, the runtime
 * and the input reader in that order, because each later one is made from earlier ones, and the
 * destructor undoes it backwards. The mouse and key helpers only queue SDL events; nothing reaches
 * the runtime until the next frame pumps the queue.
 */
#include "platform/sdl/sdltestwindow.h"

#include <cstdlib>
#include <stdexcept>

#include "platform/sdl/screenshot.h"

namespace platform::sdl {

SdlTestWindow::SdlTestWindow(SdlTestWindowOptions options) : options_(std::move(options)) {
    // The last argument 0 keeps a driver already set in the environment. This has to come before
    // the shell opens, since SDL reads the variable when its video starts.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    ShellConfig config;
    config.windowWidth = options_.width;
    config.windowHeight = options_.height;
    config.hidden = true;
    config.renderDriver = "software";
    config.plainImages = options_.plainImages;
    config.audio = false;
    std::string error;
    shell_ = SdlShell::open(config, &error);
    if (!shell_) throw std::runtime_error("test window: " + error);
    clock_ = std::make_shared<VirtualClock>();
    auto runtimeOptions = shell_->runtimeOptions(clock_);
    // Kept here because the options are moved away on the next line, and frameWithoutDrawing()
    // must be able to put the same renderer back.
    renderer_ = runtimeOptions.renderer;
    runtime_ = std::make_unique<Runtime>(std::move(runtimeOptions));
    shell_->applyMetrics(*runtime_);
    input_ = std::make_unique<SdlInput>(*runtime_, shell_->window(), shell_->sdlRenderer(),
                                        shell_->transform());
    // Whatever earlier tests left in SDL's queue is not ours.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

SdlTestWindow::~SdlTestWindow() {
    input_.reset();
    runtime_.reset();
    // The drawing side goes before the shell destroys the SDL renderer its textures belong to.
    renderer_.reset();
    shell_.reset();
}

void SdlTestWindow::frame() {
    input_->pump();
    runtime_->advance(kFrameMs);
}

// Input and time move on as in frame(); only the renderer is taken out for the length of one
// advance.
void SdlTestWindow::frameWithoutDrawing() {
    input_->pump();
    runtime_->setRenderer(nullptr);
    runtime_->advance(kFrameMs);
    runtime_->setRenderer(renderer_);
}

void SdlTestWindow::advance(double ms) {
    // Runs whole frames only, so a remainder shorter than kFrameMs is dropped. The small tolerance
    // in the loop keeps the last frame when summed steps land a rounding error past the end.
    const double end = clock_->frameTime() + ms;
    while (clock_->frameTime() + kFrameMs <= end + 1e-9) frame();
}

std::filesystem::path SdlTestWindow::screenshotDir(const std::string& suite) {
    const char* build = std::getenv("VAROZ_BUILD_DIR");
    return std::filesystem::path(build ? build : ".") / "screenshots" / suite;
}

std::filesystem::path SdlTestWindow::screenshot(const std::string& name) {
    const auto file = screenshotDir(options_.suite) / (name + ".png");
    std::string error;
    if (!writeScreenshot(shell_->sdlRenderer(), file, &error)) {
        throw std::runtime_error("screenshot " + file.string() + ": " + error);
    }
    return file;
}

SDL_Color SdlTestWindow::pixel(int x, int y) {
    return readPixel(shell_->sdlRenderer(), x, y);
}

void SdlTestWindow::mouseDown(int x, int y, Uint8 button) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = SDL_GetWindowID(shell_->window());
    e.button.button = button;
    e.button.state = SDL_PRESSED;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

void SdlTestWindow::mouseMove(int x, int y, bool pressed) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(shell_->window());
    // A pressed move reports the left button, whichever button mouseDown() was given.
    e.motion.state = pressed ? SDL_BUTTON_LMASK : 0;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
}

void SdlTestWindow::mouseUp(int x, int y, Uint8 button) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONUP;
    e.button.windowID = SDL_GetWindowID(shell_->window());
    e.button.button = button;
    e.button.state = SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

void SdlTestWindow::key(SDL_Keycode key, bool down, bool repeat) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(shell_->window());
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}

}  // namespace platform::sdl
