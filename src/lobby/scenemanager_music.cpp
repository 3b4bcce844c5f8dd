// The background music: one looping track on the platform's music channel, while the music
// switch is on.
#include <filesystem>

#include "foundation/addedlog.h"
#include "foundation/sceneglobals.h"
#include "foundation/soundobject.h"
#include "lobby/scenemanager.h"
#include "platform/runtime.h"

namespace lobby {

const char* SceneManager::trackFile(Track track) {
    switch (track) {
    case Track::ui:
        return "resource/sound/uibackground.mp3";
    case Track::game1:
        return "resource/sound/battleground_8.mp3";
    case Track::game2:
        return "resource/sound/battleground_9.mp3";
    case Track::rank:
        return "resource/sound/rankup.wav";
    case Track::score:
        return "resource/sound/finish.wav";
    }
    return "";
}

void SceneManager::playTrack(Track track) {
    if (!foundation::sceneGlobals().SOUND_BGM) return;
    auto* audio = foundation::audio();
    auto* rt = platform::Runtime::currentOrNull();
    if (!audio || !rt) return;
    const std::string file = trackFile(track);
    // A downloaded copy wins when it plays; a broken one falls back to the built-in track.
    std::error_code ec;
    const auto downloaded = rt->resolve(file, platform::BaseDir::Documents);
    if (!downloaded.empty() && std::filesystem::is_regular_file(downloaded, ec) &&
        audio->playMusic(downloaded))
        return;
    const auto builtIn = rt->resolve(file, platform::BaseDir::Resource);
    if (!builtIn.empty() && audio->playMusic(builtIn)) return;
    // The track before this one must not go on as if it were this one.
    audio->stopMusic();
    foundation::dlog("music: cannot play", file);
}

void SceneManager::stopMusic() {
    if (auto* audio = foundation::audio()) audio->stopMusic();
}

void SceneManager::pauseMusic() {
    if (auto* audio = foundation::audio()) audio->pauseMusic();
}

void SceneManager::resumeMusic() {
    if (auto* audio = foundation::audio()) audio->resumeMusic();
}

}  // namespace lobby
