#pragma once
// Silent audio for tests and for machines whose sound device cannot open. Plays last
// their length times their passes on the game clock, so completions are deterministic.
#include <cstdint>
#include <map>
#include <vector>

#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/framehooks.h"

namespace platform {

class NullAudio final : public Audio {
  public:
    NullAudio(const Clock& clock, FrameHooks& hooks, AudioErrorSink onError = {});
    ~NullAudio() override;
    NullAudio(const NullAudio&) = delete;
    NullAudio& operator=(const NullAudio&) = delete;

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
    bool isMusicPlaying() const override { return musicLoaded_ && !musicPaused_; }
    // What the music channel holds (empty when none) and whether it is paused.
    const std::filesystem::path& musicFile() const { return musicFile_; }
    bool musicPaused() const { return musicLoaded_ && musicPaused_; }

    bool audible() const override { return false; }

    // For tests: the length of a sound whose file has no WAV header, and how many plays
    // may run at once.
    void setLength(Sound sound, std::int64_t ms);
    void setChannelLimit(int channels) { channelLimit_ = channels; }
    int activePlays() const { return static_cast<int>(plays_.size()); }

  private:
    struct SoundSlot {
        std::uint32_t generation = 0;
        bool live = false;
        std::int64_t lengthMs = 0;
    };
    struct ActivePlay {
        Sound sound;
        std::int64_t remainingMs = 0;  // of all passes; < 0 never ends
        std::int64_t resumedAt = 0;    // game time the current running stretch began
        bool paused = false;
        PlayListener onComplete;
    };
    struct Pending {
        PlayCompletion completion;
        PlayListener onComplete;
    };

    Sound load(const std::filesystem::path& file);
    const SoundSlot* slotOf(Sound sound) const;
    void finish(std::uint64_t id, bool completed);
    void onFrame();

    const Clock& clock_;
    FrameHooks& hooks_;
    FrameHookId hook_ = 0;
    AudioErrorSink onError_;
    std::vector<SoundSlot> slots_;
    std::map<std::uint64_t, ActivePlay> plays_;  // ordered: completions keep start order
    std::vector<Pending> pending_;
    std::uint64_t nextPlayId_ = 1;
    int channelLimit_ = kDefaultChannels;
    double volume_ = 1.0;
    bool musicLoaded_ = false;
    bool musicPaused_ = false;
    std::filesystem::path musicFile_;
};

}  // namespace platform
