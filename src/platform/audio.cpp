/*
 * Hands paths under the runtime's folders to the backend as resolved files, and works out a WAV's
 * length from its chunk headers. The folder overloads keep no state and pass on whatever the
 * matching single-path overload returns. The length is found without a runtime, a backend or any
 * decoding.
 */
#include "platform/audio.h"

#include <array>
#include <fstream>

#include "platform/runtime.h"

namespace platform {

namespace {

// Each byte is widened before its shift, so the top byte never lands in a signed int and the
// result is the same on any host byte order.
std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

}  // namespace

Sound Audio::loadSound(std::string_view path, BaseDir base) {
    return loadSound(Runtime::current().resolve(path, base));
}

Sound Audio::loadStream(std::string_view path, BaseDir base) {
    return loadStream(Runtime::current().resolve(path, base));
}

bool Audio::playMusic(std::string_view path, BaseDir base) {
    return playMusic(Runtime::current().resolve(path, base));
}

std::int64_t wavDurationMs(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::array<unsigned char, 12> riff{};
    if (!in.read(reinterpret_cast<char*>(riff.data()), riff.size())) return -1;
    if (std::string(riff.begin(), riff.begin() + 4) != "RIFF" ||
        std::string(riff.begin() + 8, riff.end()) != "WAVE") {
        return -1;
    }
    std::uint32_t byteRate = 0;
    // A bounded walk: a corrupt size field must not keep us seeking for ever.
    for (int chunk = 0; chunk < 64; ++chunk) {
        std::array<unsigned char, 8> head{};
        if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) return -1;
        const std::string id(head.begin(), head.begin() + 4);
        const std::uint32_t size = le32(head.data() + 4);
        if (id == "fmt ") {
            std::array<unsigned char, 16> fmt{};
            if (size < fmt.size() || !in.read(reinterpret_cast<char*>(fmt.data()), fmt.size())) {
                return -1;
            }
            byteRate = le32(fmt.data() + 8);
            // Skips what is left of the chunk, plus the pad byte RIFF puts after an odd size: 18
            // skips 2, and 17 also skips 2.
            in.seekg(static_cast<std::streamoff>(size - fmt.size() + (size & 1)), std::ios::cur);
        } else if (id == "data") {
            if (byteRate == 0) return -1;
            // Widened to 64 bits first, since size * 1000 can overflow 32: 176400 bytes at 88200
            // per second give 2000 ms.
            return static_cast<std::int64_t>(size) * 1000 / byteRate;
        } else {
            in.seekg(static_cast<std::streamoff>(size + (size & 1)), std::ios::cur);
        }
        if (!in) return -1;
    }
    return -1;
}

}  // namespace platform
