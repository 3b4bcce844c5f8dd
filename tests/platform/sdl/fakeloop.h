#pragma once
// A minimal clock and frame-hook host for backend tests that need no display tree.
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "platform/clock.h"
#include "platform/framehooks.h"

namespace platform::testing_sdl {

class FakeLoop : public Clock, public FrameHooks {
  public:
    std::int64_t mstime() const override { return now_; }
    double wallSeconds() const override { return 0; }
    std::int64_t utcOffsetSeconds() const override { return 0; }

    FrameHookId addFrameHook(FramePhase phase, FrameHook hook) override {
        hooks_.emplace(++nextId_, Entry{phase, std::move(hook)});
        return nextId_;
    }
    void removeFrameHook(FrameHookId id) override { hooks_.erase(id); }

    // One frame after moving the clock by `ms`.
    void frame(std::int64_t ms = 16) {
        now_ += ms;
        auto snapshot = hooks_;
        for (auto& [id, e] : snapshot) {
            if (hooks_.count(id)) e.hook();
        }
    }

  private:
    struct Entry {
        FramePhase phase;
        FrameHook hook;
    };
    std::map<FrameHookId, Entry> hooks_;
    FrameHookId nextId_ = 0;
    std::int64_t now_ = 0;
};

// A folder for one test process's files (ctest runs the tests side by side), removed when
// the process ends.
inline std::filesystem::path scratchRoot() {
    struct Root {
        std::filesystem::path dir;
        Root() {
            const char* build = std::getenv("VAROZ_BUILD_DIR");
            dir = std::filesystem::path(build ? build : ".") / "test-scratch" / "sdl" /
                  std::to_string(getpid());
            std::filesystem::create_directories(dir);
        }
        ~Root() {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    };
    static Root root;
    return root.dir;
}

// A mono 16-bit PCM WAV of silence-free square wave, `ms` long.
inline void writeWav(const std::filesystem::path& file, int ms, int rate = 22050) {
    const std::uint32_t samples = static_cast<std::uint32_t>(rate) * ms / 1000;
    const std::uint32_t dataSize = samples * 2;
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + dataSize);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(static_cast<std::uint32_t>(rate));
    u32(static_cast<std::uint32_t>(rate) * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(dataSize);
    for (std::uint32_t i = 0; i < samples; ++i) u16((i / 50) % 2 ? 0x2000 : 0xE000);
}

}  // namespace platform::testing_sdl
