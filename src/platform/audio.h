#pragma once
// Sound effects and background music. Every backend keeps the same promises: each play
// completes exactly once, always from the frame loop's Audio phase (never inside the call
// that caused it), and a handle outliving its sound or play does nothing.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/basedir.h"

namespace platform {

// A loaded sound; empty when loading failed. The generation tells a disposed slot from
// the sound that reuses it.
struct Sound {
    std::uint32_t slot = 0;
    std::uint32_t generation = 0;
    explicit operator bool() const { return generation != 0; }
    bool operator==(const Sound&) const = default;
};

// One play of a sound; empty when no channel was free. Ids are never reused.
struct Play {
    std::uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const Play&) const = default;
};

struct PlayCompletion {
    Play play;
    Sound sound;
    bool completed = false;  // true at its natural end, false after stop or dispose
};

using PlayListener = std::function<void(const PlayCompletion&)>;

struct PlayOptions {
    int loops = 0;  // 0 plays once, n gives n + 1 passes, -1 repeats until stopped
    PlayListener onComplete;
};

// Receives exceptions escaping completion listeners so one faulty listener neither stops
// the others nor the loop.
using AudioErrorSink = std::function<void(std::exception_ptr)>;

class Audio {
  public:
    static constexpr int kDefaultChannels = 32;

    virtual ~Audio() = default;

    // Short sounds and streams both decode whole; the format is found from the content,
    // not the file name.
    virtual Sound loadSound(const std::filesystem::path& file) = 0;
    virtual Sound loadStream(const std::filesystem::path& file) = 0;
    // The same for a path under one of the current runtime's folders.
    Sound loadSound(std::string_view path, BaseDir base);
    Sound loadStream(std::string_view path, BaseDir base);
    // Stops every play of the sound first (each completes with `completed` false).
    virtual void dispose(Sound sound) = 0;

    virtual Play play(Sound sound, PlayOptions options = {}) = 0;
    virtual void stop(Play play) = 0;
    virtual void pause(Play play) = 0;
    virtual void resume(Play play) = 0;
    // A paused play is not playing.
    virtual bool isPlaying(Play play) const = 0;

    // Master volume of effects and music, 0 to 1.
    virtual void setVolume(double volume) = 0;
    virtual double volume() const = 0;

    // One background track, looped for ever; a new track replaces the old one.
    virtual bool playMusic(const std::filesystem::path& file) = 0;
    bool playMusic(std::string_view path, BaseDir base);
    virtual void stopMusic() = 0;
    virtual void pauseMusic() = 0;
    virtual void resumeMusic() = 0;
    virtual bool isMusicPlaying() const = 0;

    // True for the real device, false for the null backend.
    virtual bool audible() const = 0;
};

// Length of a RIFF/WAVE file in milliseconds read from its header, or -1 when the data is
// not a readable WAV.
std::int64_t wavDurationMs(const std::filesystem::path& file);

}  // namespace platform
