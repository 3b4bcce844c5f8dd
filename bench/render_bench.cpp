// Our draw path against a plain SDL2 loop: the same texture, motion, window and software
// renderer, N alpha-blended 32 × 32-point images moved every frame. Prints each side's
// median frames per second over interleaved rounds, their ratio, and the heap allocations
// our frames make once the textures exist. The picture is 64 pixels (a "@2x" one), so at 1x
// it is scaled down; the "1x" rows draw a 32-pixel picture at 1x, copied unscaled, as the
// game draws its plain pictures.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/runtime.h"
#include "platform/sdl/sdlshell.h"

namespace {

std::atomic<long> gAllocations{0};
bool gCounting = false;

}  // namespace

// Counting replacements of the global allocation functions; GCC cannot see that new and
// delete are paired here.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    if (gCounting) ++gAllocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

constexpr int kRounds = 5;
constexpr int kFrames = 300;

double seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A disc of `side` pixels with soft, transparent edges, so every copy really blends.
std::filesystem::path writeSprite(int side) {
    const auto file = std::filesystem::temp_directory_path() /
                      ("varoz_render_bench_" + std::to_string(side) + ".png");
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_ARGB8888);
    const double half = side / 2.0;
    for (int y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < side; ++x) {
            const double d = std::hypot(x + 0.5 - half, y + 0.5 - half) / half;
            const Uint32 a = d >= 1 ? 0 : static_cast<Uint32>(255 * (1 - d * d));
            row[x] = a << 24 | 0xE0u << 16 | static_cast<Uint32>(x * 256 / side) << 8 | 0x60u;
        }
    }
    IMG_SavePNG(s, file.c_str());
    SDL_FreeSurface(s);
    return file;
}

// Where image i is at frame f, in content points.
void place(int i, int f, double& x, double& y) {
    x = (i * 37 + f * 3) % 512 - 16;
    y = (i * 53 + f * 2) % 352 - 16;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Row {
    int n, scale, side;
    double ours, plain;
    double allocsPerFrame;
    long allocations;
};

Row measure(int n, int scale, int side, const std::filesystem::path& png) {
    platform::sdl::ShellConfig config;
    config.windowWidth = 480 * scale;
    config.windowHeight = 320 * scale;
    config.hidden = true;
    config.renderDriver = "software";
    config.audio = false;
    std::string error;
    auto shell = platform::sdl::SdlShell::open(config, &error);
    if (!shell) {
        std::fprintf(stderr, "render_bench: %s\n", error.c_str());
        std::exit(1);
    }
    SDL_Renderer* r = shell->sdlRenderer();
    auto clock = std::make_shared<platform::VirtualClock>();
    platform::Runtime rt(shell->runtimeOptions(clock));
    rt.setBaseDirectory(platform::BaseDir::Temporary, png.parent_path());
    auto group = platform::newGroup();
    std::vector<std::shared_ptr<platform::Image>> images;
    for (int i = 0; i < n; ++i) {
        images.push_back(platform::newImage(png.filename().string(), platform::BaseDir::Temporary,
                                            32, 32, group.get()));
    }
    int frame = 0;
    auto ours = [&] {
        for (int i = 0; i < n; ++i) place(i, frame, images[i]->x, images[i]->y);
        rt.advance(platform::kFrameMs);
        SDL_RenderPresent(r);
        ++frame;
    };
    // The plain loop draws the same picture the way a hand-written SDL program would.
    SDL_Texture* tex = IMG_LoadTexture(r, png.c_str());
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    const auto& t = shell->transform();
    auto plain = [&] {
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        for (int i = 0; i < n; ++i) {
            double x, y;
            place(i, frame, x, y);
            const SDL_Rect dst{static_cast<int>(t.toPixelX(x - 16)),
                               static_cast<int>(t.toPixelY(y - 16)), 32 * scale, 32 * scale};
            SDL_RenderCopy(r, tex, nullptr, &dst);
        }
        SDL_RenderPresent(r);
        ++frame;
    };
    for (int i = 0; i < 30; ++i) ours();  // textures made, buffers grown
    std::vector<double> oursFps, plainFps;
    long allocations = 0;
    for (int round = 0; round < kRounds; ++round) {
        gAllocations = 0;
        gCounting = true;
        double start = seconds();
        for (int f = 0; f < kFrames; ++f) ours();
        const double elapsed = seconds() - start;
        gCounting = false;
        oursFps.push_back(kFrames / elapsed);
        allocations += gAllocations;
        start = seconds();
        for (int f = 0; f < kFrames; ++f) plain();
        plainFps.push_back(kFrames / (seconds() - start));
    }
    SDL_DestroyTexture(tex);
    return {n,
            scale,
            side,
            median(oursFps),
            median(plainFps),
            static_cast<double>(allocations) / (kRounds * kFrames),
            allocations};
}

}  // namespace

int main() {
    // The offscreen driver when this SDL has it, else dummy: the same for both sides.
    if (!std::getenv("SDL_VIDEODRIVER")) {
        bool offscreen = false;
        for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
            offscreen = offscreen || std::string(SDL_GetVideoDriver(i)) == "offscreen";
        }
        setenv("SDL_VIDEODRIVER", offscreen ? "offscreen" : "dummy", 1);
    }
    SDL_Init(SDL_INIT_VIDEO);
    const auto png64 = writeSprite(64);
    const auto png32 = writeSprite(32);
    std::printf("render_bench: software renderer, %s video driver, %d rounds of %d frames\n",
                std::getenv("SDL_VIDEODRIVER"), kRounds, kFrames);
    std::printf("%6s %6s %8s %12s %12s %7s %14s\n", "N", "scale", "picture", "ours fps",
                "plain fps", "ratio", "allocs/frame");
    bool ok = true;
    struct Setup {
        int scale, side;
    };
    for (const Setup setup : {Setup{1, 32}, Setup{1, 64}, Setup{2, 64}}) {
        for (int n : {300, 1000, 2000}) {
            const Row row = measure(n, setup.scale, setup.side, setup.side == 32 ? png32 : png64);
            const double ratio = row.ours / row.plain;
            ok = ok && ratio >= 0.9 && row.allocations == 0;
            std::printf("%6d %5dx %6dpx %12.1f %12.1f %7.3f %14.4f\n", row.n, row.scale, row.side,
                        row.ours, row.plain, ratio, row.allocsPerFrame);
        }
    }
    std::printf("target (ours >= 0.9 x plain, no allocations per frame): %s\n",
                ok ? "met" : "NOT met");
    std::filesystem::remove(png64);
    std::filesystem::remove(png32);
    SDL_Quit();
    return 0;
}
