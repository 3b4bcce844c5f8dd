#pragma once
// One sound file, short (effects, switched by SOUND_EFFECT) or long (switched by SOUND_BGM).
// A downloaded copy in the documents folder wins over the shipped file, and objects of one
// path share one loaded sound process-wide. Plays go to the audio device that start-up
// installs; without one, or without a readable file, an object has nothing to play.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/audio.h"

namespace foundation {

// The device every sound object plays on. Installing another (or none) drops both caches,
// since loaded sounds belong to the device that loaded them.
void setAudio(std::shared_ptr<platform::Audio> audio);
platform::Audio* audio();

enum class SoundType { Short, Long };

class SoundObject;

struct SoundCompletion {
    std::shared_ptr<SoundObject> target;
    std::string fileName;
};

struct SoundParams {
    std::string fileName;  // relative to the documents and resource folders
    std::function<void(const SoundCompletion&)> listener;
    int loops = 0;  // the platform's loop count: 0 plays once
    SoundType type = SoundType::Short;
};

class SoundObject : public std::enable_shared_from_this<SoundObject> {
  public:
    // Loads at once (init). A path that is not plain relative segments is never read.
    static std::shared_ptr<SoundObject> create(SoundParams params);

    void init();
    // Starts the sound on a new channel when its switch is on. False when nothing started:
    // switched off, nothing loaded, or no free channel.
    bool play();
    void stop();
    void pause();
    void resume();
    // Whether the remembered channel plays; nothing when there is none.
    std::optional<bool> isPlaying() const;
    void setVolume(double volume);
    // Stops this object's plays, disposes its loaded sounds and empties both caches.
    void remove();
    // Stops the object, disposes every cached sound, empties both caches and the object.
    void clear();

    const std::string& fileName() const { return params_.fileName; }
    SoundType type() const { return params_.type; }
    // The loaded sound (empty when nothing could be loaded).
    platform::Sound sound() const { return params_.type == SoundType::Short ? short_ : long_; }
    platform::Play lastPlay() const {
        return params_.type == SoundType::Short ? shortPlay_ : longPlay_;
    }

  private:
    explicit SoundObject(SoundParams params) : params_(std::move(params)) {}
    platform::Play current() const;

    SoundParams params_;
    platform::Sound short_, long_;
    platform::Play shortPlay_, longPlay_;
    bool emptied_ = false;
};

}  // namespace foundation
