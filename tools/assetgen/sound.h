#pragma once
// Stand-in sounds: a short tone per effect, an 8-second four-note loop per music track.
#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

class ToneWriter {
  public:
    static constexpr int kEffectRate = 22050;
    static constexpr int kMusicRate = 44100;

    // Mono samples: a tone whose pitch comes from the name, `beeps` beeps within `ms`.
    static std::vector<std::int16_t> tone(const std::string& name, int ms, int beeps);
    // A loop of four equal notes; it ends where it starts, so it repeats without a click.
    static std::vector<std::int16_t> music(const std::string& name, int seconds, int rate);
    // 16-bit PCM mono RIFF/WAVE.
    static std::string wav(const std::vector<std::int16_t>& samples, int rate);
};

class Mp3Writer {
  public:
    // MPEG-1 Layer III, mono 44.1 kHz, CBR 64 kbps, no tags. Empty with `error` set on failure.
    static std::string encode(const std::vector<std::int16_t>& samples, std::string* error);
};

}  // namespace assetgen
