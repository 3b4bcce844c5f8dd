/*
 * Makes sine-based notes whose pitch comes from the hash of a name, and wraps finished samples as
 * WAV or MP3. The tone and music makers allocate a zeroed buffer and let one helper write notes
 * into parts of it, so whatever no note covers stays silent. The WAV writer takes the rate as an
 * argument, while the MP3 encoder assumes the music rate. Samples made at another rate would come
 * out of the encoder at the wrong speed and pitch.
 */
#include "assetgen/sound.h"

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "assetgen/art.h"

namespace assetgen {

namespace {

constexpr double kPeak = 8231.0;  // -12 dBFS of full scale

// The remainder is 0 to 24 semitones: 0 gives 220 Hz, 12 gives 440 Hz and 24 gives 880 Hz.
double semitonePitch(std::uint32_t hash) {
    // Two octaves, 220 to 880 Hz.
    return 220.0 * std::pow(2.0, static_cast<double>(hash % 25) / 12.0);
}

// Writes `count` samples of a note at `start` with 5 ms fades at both ends.
void note(std::vector<std::int16_t>& out, std::size_t start, std::size_t count, double hz,
          int rate) {
    // This is 110 samples at 22050 Hz and 220 at 44100 Hz.
    const std::size_t fade = static_cast<std::size_t>(rate) * 5 / 1000;
    for (std::size_t i = 0; i < count && start + i < out.size(); ++i) {
        double env = 1.0;
        if (i < fade) env = static_cast<double>(i) / fade;
        // The last sample gets factor 0, so the note ends in silence. In a note shorter than two
        // fades the ramps overlap, and the lower one wins.
        if (count - i <= fade) env = std::min(env, static_cast<double>(count - 1 - i) / fade);
        double t = static_cast<double>(i) / rate;
        // The weights add up to 1, so v stays within -1 to 1 and the scaled value cannot overflow
        // 16 bits.
        double v = std::sin(2.0 * std::numbers::pi * hz * t) * 0.8 +
                   std::sin(4.0 * std::numbers::pi * hz * t) * 0.2;
        out[start + i] = static_cast<std::int16_t>(std::lround(v * env * kPeak));
    }
}

// Low byte first, as RIFF requires. Masking also handles negative samples: -2 is written as FE FF.
void put16(std::string& s, int v) {
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>((v >> 8) & 0xff);
}

void put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}

}  // namespace

std::vector<std::int16_t> ToneWriter::tone(const std::string& name, int ms, int beeps) {
    const int rate = kEffectRate;
    std::vector<std::int16_t> out(static_cast<std::size_t>(rate) * ms / 1000);
    double hz = semitonePitch(fnv1a(name));
    // Zero and negative counts also give one full-length tone, which keeps the divisor below at 3
    // or more.
    if (beeps <= 1) {
        note(out, 0, out.size(), hz, rate);
        return out;
    }
    // Beeps and gaps of equal length.
    std::size_t slot = out.size() / (2 * beeps - 1);
    // Three beeps make five slots, with the beeps in slots 0, 2 and 4. Samples left over by the
    // division stay silent at the end.
    for (int b = 0; b < beeps; ++b) note(out, 2 * b * slot, slot, hz, rate);
    return out;
}

std::vector<std::int16_t> ToneWriter::music(const std::string& name, int seconds, int rate) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(rate) * seconds);
    std::uint32_t h = fnv1a(name);
    std::size_t len = out.size() / 4;
    // Each note reads the hash from five bits further up, and halving the pitch gives 110 to 440
    // Hz. The last note also takes the samples lost when the length was divided by four.
    for (int i = 0; i < 4; ++i) {
        double hz = semitonePitch(h >> (i * 5)) / 2.0;
        note(out, i * len, i == 3 ? out.size() - 3 * len : len, hz, rate);
    }
    return out;
}

std::string ToneWriter::wav(const std::vector<std::int16_t>& samples, int rate) {
    std::string s;
    const std::uint32_t data = static_cast<std::uint32_t>(samples.size() * 2);
    s += "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36.
    put32(s, 36 + data);
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 1);  // PCM
    put16(s, 1);  // mono
    put32(s, static_cast<std::uint32_t>(rate));
    put32(s, static_cast<std::uint32_t>(rate) * 2);
    put16(s, 2);
    put16(s, 16);
    s += "data";
    put32(s, data);
    for (std::int16_t v : samples) put16(s, v);
    return s;
}

std::string Mp3Writer::encode(const std::vector<std::int16_t>& samples, std::string* error) {
    lame_t gf = lame_init();
    if (!gf) {
        if (error) *error = "lame_init failed";
        return {};
    }
    lame_set_num_channels(gf, 1);
    lame_set_in_samplerate(gf, ToneWriter::kMusicRate);
    lame_set_out_samplerate(gf, ToneWriter::kMusicRate);
    lame_set_mode(gf, MONO);
    lame_set_VBR(gf, vbr_off);
    lame_set_brate(gf, 64);
    lame_set_quality(gf, 5);
    lame_set_bWriteVbrTag(gf, 0);
    lame_set_write_id3tag_automatic(gf, 0);
    // Applies the settings above, so it has to follow them and come before any encoding.
    if (lame_init_params(gf) < 0) {
        lame_close(gf);
        if (error) *error = "lame_init_params failed";
        return {};
    }
    // Holds the output of both calls below: the flush writes behind the bytes of the first, and
    // the last term leaves it room.
    std::vector<unsigned char> buf(samples.size() * 5 / 4 + 7200 + 16384);
    std::vector<short> pcm(samples.begin(), samples.end());
    int n = lame_encode_buffer(gf, pcm.data(), nullptr, static_cast<int>(pcm.size()), buf.data(),
                               static_cast<int>(buf.size()));
    if (n < 0) {
        lame_close(gf);
        if (error) *error = "lame_encode_buffer failed: " + std::to_string(n);
        return {};
    }
    // LAME holds back samples until a frame is full, so without the flush the end of the sound
    // would be lost.
    int m = lame_encode_flush(gf, buf.data() + n, static_cast<int>(buf.size()) - n);
    lame_close(gf);
    if (m < 0) {
        if (error) *error = "lame_encode_flush failed: " + std::to_string(m);
        return {};
    }
    return std::string(reinterpret_cast<const char*>(buf.data()), static_cast<std::size_t>(n + m));
}

}  // namespace assetgen
