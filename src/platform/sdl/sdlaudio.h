#pragma once
// SDL2_mixer behind platform::Audio. The mixer's finished-channel hook runs on the audio
// thread (and synchronously inside Mix_HaltChannel); it only posts (channel, play id) to a
// locked queue that the frame loop drains in its Audio phase.
#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/framehooks.h"

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace platform::sdl {

class SdlAudio final : public Audio {
  public:
    static constexpr int kChannels = kDefaultChannels;

    // Opens the device, or returns null with the reason in `error`. Only one may be open.
    static std::unique_ptr<SdlAudio> open(FrameHooks& hooks, AudioErrorSink onError,
                                          std::string* error);
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    using Audio::loadSound;
    using Audio::loadStream;
    using Audio::playMusic;
    Sound loadSound(const std::filesystem::path& file) override;
    Sound loadStream(const std::filesystem::path& file) override;
    void dispose(Sound sound) override;

    Play play(Sound sound, PlayOptions options = {}) override;
    void stop(Play play) override;
    void pause(Play play) override;
    void resume(Play play) override;
    bool isPlaying(Play play) const override;

    void setVolume(double volume) override;
    double volume() const override { return volume_; }

    bool playMusic(const std::filesystem::path& file) override;
    void stopMusic() override;
    void pauseMusic() override;
    void resumeMusic() override;
    bool isMusicPlaying() const override;

    bool audible() const override { return true; }

    // Drains finished channels now; the Audio frame phase calls this.
    void deliverCompletions();

  private:
    SdlAudio(FrameHooks& hooks, AudioErrorSink onError);
    static void channelFinished(int channel);

    struct SoundSlot {
        std::uint32_t generation = 0;
        Mix_Chunk* chunk = nullptr;
    };
    struct ActivePlay {
        Sound sound;
        int channel = -1;
        bool paused = false;
        bool stopped = false;
        PlayListener onComplete;
    };
    struct Finished {
        int channel;
        std::uint64_t play;
    };

    Sound load(const std::filesystem::path& file);
    Mix_Chunk* chunkOf(Sound sound) const;
    ActivePlay* find(Play play);
    const ActivePlay* find(Play play) const;

    FrameHooks& hooks_;
    FrameHookId hook_ = 0;
    AudioErrorSink onError_;
    std::vector<SoundSlot> slots_;
    std::map<std::uint64_t, ActivePlay> plays_;
    // A channel stays ours from its play until that play's completion is drained, so the
    // id stored here before Mix_PlayChannel is always the one the hook reports.
    std::array<std::atomic<std::uint64_t>, kChannels> channelPlay_{};
    std::array<bool, kChannels> channelBusy_{};
    std::mutex finishedMutex_;
    std::vector<Finished> finished_;
    std::uint64_t nextPlayId_ = 1;
    double volume_ = 1.0;
    Mix_Music* music_ = nullptr;
};

// The real device when it opens, else NullAudio and one warning through `warn`.
// `driver` names an SDL audio driver (empty: SDL's choice).
std::unique_ptr<Audio> openAudio(bool enabled, const std::string& driver, const Clock& clock,
                                 FrameHooks& hooks, AudioErrorSink onError,
                                 const std::function<void(const std::string&)>& warn);

}  // namespace platform::sdl
