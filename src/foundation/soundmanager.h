#pragma once
// The process-wide effect player: one sound object per file, at most 10 plays of one file at
// once and starts of one file at least 20 ms apart, silent while SOUND_EFFECT is off.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "foundation/soundobject.h"

namespace foundation {

class SoundManager {
  public:
    static constexpr int kLimit = 10;
    static constexpr std::int64_t kMinGapMs = 20;

    struct Entry {
        std::shared_ptr<SoundObject> object;
        int count = 0;          // plays started and not yet ended
        std::int64_t last = 0;  // mstime of the last start
        bool started = false;   // so that a start at mstime 0 still holds up the next
    };

    // A file name under "resource/sound/", or a path of its own when it contains "/".
    // A request the limits refuse, or that cannot sound, is dropped silently.
    void play(const std::string& name);
    // Removes every cached sound object and empties the player.
    void remove();

    const std::map<std::string, Entry>& cache() const { return cache_; }
    int limit() const { return kLimit; }

  private:
    std::map<std::string, Entry> cache_;
};

// The player, made by whichever of the scene manager, the battle world or the animated
// sprites comes first; the later calls keep it.
SoundManager& makeSound();
// The player, or null before anything made it.
SoundManager* Sound();
// Drops the player so that the next makeSound starts afresh (tests and shutdown only).
void resetSound();

}  // namespace foundation
