#pragma once
// The game's wiring, shared by the executable, the headless road runs and the road benchmark,
// so that all of them run the same start-up: the stores' folders, HTTP over libcurl,
// reachability, push, the desktop's social provider, the boss director and every screen, then
// the start-up steps with the scene manager's load and `new`. The caller brings the runtime
// (a window's or a harness's) and the audio; it runs the frames.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "foundation/main.h"
#include "platform/curlhttp.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/localsocial.h"
#include "platform/push.h"
#include "platform/reachability.h"
#include "platform/runtime.h"
#include "platform/settings.h"
#include "platform/system.h"

namespace app {

// Every screen the scene manager can open.
void registerScreens();

class Game {
  public:
    // Points the runtime's folders at the data home's (resources from `resourceRoot`) and
    // makes the services. Destroy it before the runtime.
    Game(platform::Runtime& rt, platform::Settings settings, platform::DeviceInfo device,
         const std::filesystem::path& resourceRoot);
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // Registers the screens and the boss director and runs start-up; `seed` fixes the game's
    // random generator (none: a new one each run).
    foundation::StartResult start(std::optional<std::uint64_t> seed = std::nullopt);

    // The loop ends once this holds (the game asked to quit, after saving).
    bool quitRequested() const { return system_.quitRequested(); }

    platform::CurlHttp& http() { return *http_; }
    const platform::Folders& folders() const { return folders_; }
    const platform::Settings& settings() const { return settings_; }
    const platform::DeviceInfo& device() const { return device_; }

  private:
    platform::Runtime& rt_;
    platform::Settings settings_;
    platform::DeviceInfo device_;
    platform::Folders folders_;
    platform::System system_;
    std::unique_ptr<platform::Files> files_;
    std::unique_ptr<platform::CurlHttp> http_;
    std::unique_ptr<platform::Reachability> reachability_;
    std::unique_ptr<platform::Push> push_;
    std::unique_ptr<platform::LocalSocial> social_;
};

}  // namespace app
