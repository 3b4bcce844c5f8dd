// locationprocessor [--screenshot <file.png>]: shows the sheet layout in a window; with
// --screenshot, draws one second of it in a hidden window, writes the picture and exits.
#include <iostream>
#include <string>

#include "locationprocessor.h"
#include "platform/sdl/realtimedriver.h"
#include "platform/sdl/screenshot.h"
#include "platform/sdl/sdlinput.h"
#include "platform/sdl/sdlshell.h"
#include "platform/sdl/sdltestwindow.h"

int main(int argc, char** argv) {
    std::string shot;
    for (int i = 1; i < argc; ++i) {
        // The flag counts only when a value follows it. A trailing "--screenshot" leaves shot
        // empty, so the normal window opens. If the flag is repeated, the last path wins, and
        // other arguments are ignored.
        if (std::string(argv[i]) == "--screenshot" && i + 1 < argc) shot = argv[++i];
    }
    std::string error;
    if (!shot.empty()) {
        // Failures arrive in two ways here: writeScreenshot returns false and fills error, while
        // the other steps may throw. Both end with status 1.
        try {
            platform::sdl::SdlTestWindow window;
            auto layout = locationprocessor::show();
            window.advance(1000);
            if (!platform::sdl::writeScreenshot(window.shell().sdlRenderer(), shot, &error)) {
                std::cerr << "locationprocessor: " << error << "\n";
                return 1;
            }
        } catch (const std::exception& e) {
            std::cerr << "locationprocessor: " << e.what() << "\n";
            return 1;
        }
        return 0;
    }
    platform::sdl::ShellConfig config;
    config.title = "locationprocessor";
    config.audio = false;
    auto shell = platform::sdl::SdlShell::open(config, &error);
    // A null shell means that opening failed, with the reason in error, so this check must come
    // before the first use of shell.
    if (!shell) {
        std::cerr << "locationprocessor: " << error << "\n";
        return 1;
    }
    auto clock = std::make_shared<platform::sdl::RealTimeClock>();
    platform::Runtime runtime(shell->runtimeOptions(clock));
    shell->applyMetrics(runtime);
    platform::sdl::SdlInput input(runtime, shell->window(), shell->sdlRenderer(),
                                  shell->transform());
    // Nothing reads layout again, but it shares ownership of the groups, sprites and rectangles,
    // so it must stay in scope while the driver runs.
    auto layout = locationprocessor::show();
    platform::sdl::DriverHooks hooks;
    // The hook captures shell by reference, so shell must outlive the driver that calls it.
    hooks.afterFrame = [&] { shell->present(); };
    platform::sdl::RealTimeDriver driver(runtime, *clock, input, hooks);
    return driver.run();
}
