#include "app/startgame.h"

#include "enemies/zombiekingcollection.h"
#include "equipment/oldershape.h"
#include "equipment/screens.h"
#include "foundation/addednetwork.h"
#include "foundation/popup.h"
#include "lobby/scenemanager.h"
#include "lobby/screens.h"
#include "platform/alert.h"
#include "play/battleground.h"

namespace app {

void registerScreens() {
    lobby::registerBuiltInScreens();
    equipment::registerScreens();
}

Game::Game(platform::Runtime& rt, platform::Settings settings, platform::DeviceInfo device,
           const std::filesystem::path& resourceRoot)
    : rt_(rt), settings_(std::move(settings)), device_(std::move(device)) {
    folders_ = platform::defaultFolders(resourceRoot);
    rt_.setBaseDirectory(platform::BaseDir::Resource, folders_.resource);
    rt_.setBaseDirectory(platform::BaseDir::Documents, folders_.documents);
    rt_.setBaseDirectory(platform::BaseDir::Caches, folders_.caches);
    rt_.setBaseDirectory(platform::BaseDir::Temporary, folders_.temporary);
    platform::Alerts::of(rt_);

    files_ = std::make_unique<platform::Files>(folders_);
    files_->start();
    http_ = std::make_unique<platform::CurlHttp>(rt_, *files_);
    const platform::HostPort watched = settings_.reachabilityTarget();
    reachability_ = std::make_unique<platform::Reachability>(*http_, rt_, rt_.clock(),
                                                             watched.host, watched.port);
    push_ = std::make_unique<platform::Push>(rt_);
    // On the desktop the social network is the local one: the local game server knows its
    // "local:" tokens.
    social_ = std::make_unique<platform::LocalSocial>(rt_, rt_.clock(), device_.id);
    foundation::network::Services services;
    services.http = http_.get();
    services.system = &system_;
    services.social = social_.get();
    services.socialAppId = settings_.socialAppId();
    foundation::network::setServices(services);
}

Game::~Game() {
    // The screens the process-wide manager holds touch the display when they go: they go now,
    // while the runtime lives, not after it in the process's exit.
    equipment::resetDevScreen();
    foundation::PopUp().remove();
    play::battleground::remove();
    lobby::scenemanager::reset();
    foundation::network::setServices({});
    social_.reset();
    push_.reset();
    reachability_.reset();
    http_.reset();
}

foundation::StartResult Game::start(std::optional<std::uint64_t> seed) {
    foundation::MainOptions start;
    start.settings = settings_;
    start.device = device_;
    start.seed = seed;
    start.quit = [this] { system_.requestQuit(); };
    start.reachability = reachability_.get();
    start.push = push_.get();
    registerScreens();
    // A developer's road to the screens that nothing opens (simulator only).
    equipment::installDevScreen(settings_);
    start.sceneManagerLoad = [] { lobby::scenemanager::load(); };
    start.sceneManagerNew = [] { lobby::scenemanager::create(); };
    // Every battle asks the enemies layer's director for its bosses.
    enemies::registerBossDirector();
    return foundation::runMain(start);
}

}  // namespace app
