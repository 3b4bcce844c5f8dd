// Closing the game in process: the executable's own pieces (the SDL shell on the dummy video
// driver, the real-time driver, the game's wiring) with an exit pushed into SDL's queue, as a
// window close or the SIGTERM that SDL turns into SDL_QUIT gives it.
#include <SDL.h>

#include <cstdlib>

#include "app/startgame.h"
#include "foundation/soundobject.h"
#include "mainroad_fixture.h"
#include "platform/nullaudio.h"
#include "platform/sdl/realtimedriver.h"
#include "platform/sdl/sdlinput.h"
#include "platform/sdl/sdlshell.h"

namespace {

using namespace mainroadtest;

class MainRoadExit : public MainRoadTest {};

TEST_F(MainRoadExit, AnExitInSdlsQueueSavesTheStoreAndEndsTheLoopWithStatusZero) {
    for (const Uint32 type : {Uint32(SDL_QUIT), Uint32(SDL_WINDOWEVENT)}) {
        SCOPED_TRACE(type == SDL_QUIT ? "SDL_QUIT" : "window close");
        const std::string port = std::to_string(server->port());
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        auto settings = platform::Settings::fromMap({{"server_live", "http://127.0.0.1:" + port},
                                                     {"api_port", port},
                                                     {"device_id", kDeviceId}});
        platform::DeviceIdSources ids;
        auto device = platform::readDeviceInfo(settings, ids);

        platform::sdl::ShellConfig config;
        config.hidden = true;
        config.renderDriver = "software";
        config.audio = false;
        std::string error;
        auto shell = platform::sdl::SdlShell::open(config, &error);
        ASSERT_TRUE(shell) << error;
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        auto clock = std::make_shared<platform::sdl::RealTimeClock>();
        {
            platform::Runtime rt(shell->runtimeOptions(clock));
            shell->applyMetrics(rt);
            platform::sdl::SdlInput input(rt, shell->window(), shell->sdlRenderer(),
                                          shell->transform());
            auto audio = std::make_shared<platform::NullAudio>(rt.clock(), rt);
            foundation::setAudio(audio);
            app::Game game(rt, settings, device, VAROZ_RESOURCE_ROOT);
            ASSERT_EQ(game.start(1), foundation::StartResult::Started);
            const auto store = game.folders().documents / ".preference";

            platform::sdl::DriverHooks hooks;
            hooks.quitRequested = [&game] { return game.quitRequested(); };
            platform::sdl::RealTimeDriver driver(rt, *clock, input, hooks);
            for (int i = 0; i < 30; ++i) ASSERT_TRUE(driver.step());
            // Whatever start-up wrote goes, so that a file afterwards was written at the exit.
            std::filesystem::remove(store);
            SDL_Event e{};
            if (type == SDL_QUIT) {
                e.type = SDL_QUIT;
            } else {
                e.type = SDL_WINDOWEVENT;
                e.window.event = SDL_WINDOWEVENT_CLOSE;
                e.window.windowID = SDL_GetWindowID(shell->window());
            }
            ASSERT_EQ(SDL_PushEvent(&e), 1);
            EXPECT_EQ(driver.run(), 0);
            EXPECT_TRUE(std::filesystem::exists(store));
            foundation::setAudio(nullptr);
        }
        foundation::resetStartup();
    }
}

}  // namespace
