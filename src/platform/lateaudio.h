#pragma once
// Audio whose device comes late. The game starts on a first backend (silent audio that keeps
// time) so that opening a sound device, which can wait on a missing one for a tenth of a
// second, need not hold up the first frame; `adopt` then hands over to the device. Sounds
// loaded before the hand-over are loaded again on the device from their files, the music
// and endless plays restart there from their beginning in the same paused state, and plays
// with an end finish where they began. Handles are this object's own, valid across the
// hand-over.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/audio.h"

namespace platform {

class LateAudio final : public Audio {
  public:
    explicit LateAudio(std::unique_ptr<Audio> first);
    ~LateAudio() override;
    LateAudio(const LateAudio&) = delete;
    LateAudio& operator=(const LateAudio&) = delete;

    // From now on `device` plays; a null device changes nothing. Only the first call counts.
    void adopt(std::unique_ptr<Audio> device);
    bool adopted() const { return device_ != nullptr; }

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
    bool isMusicPlaying() const override { return current().isMusicPlaying(); }

    bool audible() const override { return current().audible(); }

  private:
    struct SoundSlot {
        std::uint32_t generation = 0;
        bool live = false;
        bool stream = false;
        std::filesystem::path file;
        Sound first, device;  // the handle on each backend (device: after the hand-over)
    };
    struct ActivePlay {
        Audio* backend;  // the one whose completion counts
        Play inner;
        Sound sound;
        bool endless = false;
        bool paused = false;
        PlayListener onComplete;
    };

    Audio& current() const { return device_ ? *device_ : *first_; }
    Sound load(const std::filesystem::path& file, bool stream);
    const SoundSlot* slotOf(Sound sound) const;
    const ActivePlay* find(Play play) const;
    ActivePlay* find(Play play);
    PlayListener completion(std::uint64_t id, Audio* from);

    std::vector<SoundSlot> slots_;
    std::map<std::uint64_t, ActivePlay> plays_;
    std::uint64_t nextPlayId_ = 1;
    double volume_ = 1.0;
    std::filesystem::path musicFile_;  // empty: no music
    bool musicPaused_ = false;
    // Last, so that they go first: their completions still find the tables above.
    std::unique_ptr<Audio> first_;
    std::unique_ptr<Audio> device_;
};

}  // namespace platform
