/*
 * Draws shapes, images and text into 8-bit RGBA pixel buffers and moves those buffers to and from
 * PNG files. The shape functions end in `set`, which clips to the buffer, so callers may draw
 * partly outside it. Text takes a second path: a TextRenderer opens SDL_ttf fonts on demand, keeps
 * them by size and script, and returns each rendered string as a Raster to be laid over others
 * with `draw`. `initMedia` has to succeed before any font is opened. Encoding goes through zlib
 * directly, while decoding goes through SDL2_image.
 */
#include "assetgen/raster.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <mutex>
#include <stdexcept>

namespace assetgen {

namespace {
// FreeType shares one library object between fonts: opening and closing must not overlap.
std::mutex fontMutex;
}  // namespace

// Pixels are stored row by row from the top, four bytes each in R, G, B, A order. The cast comes
// first so that the product is computed in size_t rather than int.
Raster::Raster(int w, int h, Color fill) : w_(w), h_(h), px_(static_cast<std::size_t>(w) * h * 4) {
    for (std::size_t i = 0; i < px_.size(); i += 4) {
        px_[i] = fill.r;
        px_[i + 1] = fill.g;
        px_[i + 2] = fill.b;
        px_[i + 3] = fill.a;
    }
}

// Unlike `set` this does no bounds check: the caller must pass a position inside the buffer, as
// `draw` and `copy` do by testing first.
Color Raster::at(int x, int y) const {
    const std::uint8_t* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Replaces the pixel, alpha included, with no blending. Shapes drawn with a translucent colour
// therefore overwrite what was there; `draw` is the function that mixes.
void Raster::set(int x, int y, Color c) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    std::uint8_t* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = c.a;
}

// Clips once up front so the loops skip the outside part: x = -2 with w = 5 fills columns 0 to 2.
// A zero or negative width or height leaves the loops empty.
void Raster::fillRect(Rect r, Color c) {
    int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    int x1 = std::min(r.x + r.w, w_), y1 = std::min(r.y + r.h, h_);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) set(x, y, c);
}

// The border lies inside r. The four bars overlap at the corners, which does no harm because `set`
// overwrites instead of blending.
void Raster::strokeRect(Rect r, int t, Color c) {
    fillRect({r.x, r.y, r.w, t}, c);
    fillRect({r.x, r.y + r.h - t, r.w, t}, c);
    fillRect({r.x, r.y, t, r.h}, c);
    fillRect({r.x + r.w - t, r.y, t, r.h}, c);
}

void Raster::fillCircle(int cx, int cy, int radius, Color c) {
    for (int y = -radius; y <= radius; ++y)
        for (int x = -radius; x <= radius; ++x)
            if (x * x + y * y <= radius * radius) set(cx + x, cy + y, c);
}

// The ellipse equation multiplied out by rx2 * ry2, so no division or rounding is needed. With rx
// = 2 and ry = 1, point (2, 0) gives 4 <= 4 and is drawn, while (1, 1) gives 1 + 4 = 5 and is not.
void Raster::fillEllipse(int cx, int cy, int rx, int ry, Color c) {
    if (rx <= 0 || ry <= 0) return;
    const long rx2 = 1L * rx * rx, ry2 = 1L * ry * ry;
    for (int y = -ry; y <= ry; ++y)
        for (int x = -rx; x <= rx; ++x)
            if (x * x * ry2 + y * y * rx2 <= rx2 * ry2) set(cx + x, cy + y, c);
}

void Raster::fillRoundRect(Rect r, int radius, Color c) {
    // A radius above half the shorter side would make the two bars below negative in size and push
    // the corner circles past each other.
    radius = std::clamp(radius, 0, std::min(r.w, r.h) / 2);
    fillRect({r.x + radius, r.y, r.w - 2 * radius, r.h}, c);
    fillRect({r.x, r.y + radius, r.w, r.h - 2 * radius}, c);
    if (radius == 0) return;
    // The far centres take an extra -1 because a circle covers its centre pixel plus radius on
    // each side, so its edge lands on the last pixel inside r.
    for (int cy : {r.y + radius, r.y + r.h - 1 - radius})
        for (int cx : {r.x + radius, r.x + r.w - 1 - radius}) fillCircle(cx, cy, radius, c);
}

void Raster::strokeCircle(int cx, int cy, int radius, int thickness, Color c) {
    const int inner = std::max(0, radius - thickness);
    for (int y = -radius; y <= radius; ++y)
        for (int x = -radius; x <= radius; ++x) {
            // Keeps the ring between the inner circle (excluded) and the outer one (included).
            // Radius 5 with thickness 2 gives inner 3, so along an axis the pixels at distance 4
            // and 5 are drawn.
            int d = x * x + y * y;
            if (d <= radius * radius && d > inner * inner) set(cx + x, cy + y, c);
        }
}

// A rectangle around the segment, closed by a round cap at each end. Two equal end points have no
// direction, so the rectangle is skipped and just the dot remains.
void Raster::line(int x0, int y0, int x1, int y1, int width, Color c) {
    const int half = std::max(1, width) / 2;
    const long dx = x1 - x0, dy = y1 - y0;
    const double len = std::sqrt(static_cast<double>(dx * dx + dy * dy));
    if (len > 0) {
        // The direction turned by 90 degrees and scaled to half the width. From (0, 0) to (10, 0)
        // at width 4 it is (0, 2), giving corners at y = 2 and y = -2.
        const double nx = -dy / len * width / 2.0, ny = dx / len * width / 2.0;
        auto at = [](double v) { return static_cast<int>(std::lround(v)); };
        fillPolygon({{at(x0 + nx), at(y0 + ny)},
                     {at(x1 + nx), at(y1 + ny)},
                     {at(x1 - nx), at(y1 - ny)},
                     {at(x0 - nx), at(y0 - ny)}},
                    c);
    }
    fillCircle(x0, y0, half, c);
    fillCircle(x1, y1, half, c);
}

void Raster::fillPolygon(const std::vector<std::pair<int, int>>& pts, Color c) {
    if (pts.size() < 3) return;
    int ymin = h_, ymax = -1;
    for (auto [x, y] : pts) {
        ymin = std::min(ymin, y);
        ymax = std::max(ymax, y);
    }
    ymin = std::max(ymin, 0);
    ymax = std::min(ymax, h_ - 1);
    // Even-odd scanlines sampled at pixel centres, in doubled coordinates to stay integral.
    for (int y = ymin; y <= ymax; ++y) {
        // Vertices are even in doubled coordinates and sy is odd, so a scanline can't pass through
        // a vertex. That keeps the number of crossings even and rules out horizontal edges, whose
        // y1 - y0 would divide by zero.
        long sy = 2L * y + 1;
        std::vector<long> xs;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            auto [ax, ay] = pts[i];
            auto [bx, by] = pts[(i + 1) % pts.size()];
            long y0 = 2L * ay, y1 = 2L * by;
            if ((y0 <= sy && y1 > sy) || (y1 <= sy && y0 > sy)) {
                long x2 = 2L * ax + (sy - y0) * (2L * bx - 2L * ax) / (y1 - y0);
                xs.push_back(x2);
            }
        }
        std::sort(xs.begin(), xs.end());
        // Crossings are filled in pairs, taking pixels whose centre lies between them. Crossings 2
        // and 8 fill x = 1, 2 and 3, so two polygons sharing an edge don't both claim its pixels.
        for (std::size_t i = 0; i + 1 < xs.size(); i += 2)
            for (int x = std::max(0L, (xs[i] + 1) / 2); x < std::min<long>(w_, (xs[i + 1] + 1) / 2);
                 ++x)
                set(x, y, c);
    }
}

void Raster::draw(const Raster& src, int ox, int oy) {
    for (int y = 0; y < src.h_; ++y) {
        int dy = oy + y;
        if (dy < 0 || dy >= h_) continue;
        for (int x = 0; x < src.w_; ++x) {
            int dx = ox + x;
            if (dx < 0 || dx >= w_) continue;
            Color s = src.at(x, y);
            if (s.a == 0) continue;
            Color d = at(dx, dy);
            // Source-over with straight alpha: the destination counts for what the source lets
            // through. Source alpha 128 over an opaque pixel gives da = 127 and oa = 255, so red
            // 200 over red 100 becomes 150. oa can't be zero in `mix`, since fully transparent
            // source pixels were skipped above.
            int sa = s.a, da = d.a * (255 - sa) / 255;
            int oa = sa + da;
            auto mix = [&](int sc, int dc) {
                return static_cast<std::uint8_t>((sc * sa + dc * da) / oa);
            };
            set(dx, dy,
                {mix(s.r, d.r), mix(s.g, d.g), mix(s.b, d.b), static_cast<std::uint8_t>(oa)});
        }
    }
}

// Transfers pixels as they are, so transparent ones erase the target, unlike in `draw`. Where
// `from` reaches outside the source, the target keeps its old pixels.
void Raster::copy(const Raster& src, Rect from, int ox, int oy) {
    for (int y = 0; y < from.h; ++y)
        for (int x = 0; x < from.w; ++x) {
            int sx = from.x + x, sy = from.y + y;
            if (sx < 0 || sy < 0 || sx >= src.w_ || sy >= src.h_) continue;
            set(ox + x, oy + y, src.at(sx, sy));
        }
}

Raster Raster::crop(Rect r) const {
    Raster out(r.w, r.h);
    out.copy(*this, r, 0, 0);
    return out;
}

// Nearest neighbour: each target pixel takes one source pixel, so no new colours appear. Going
// from width 4 to 8, x = 5 reads column 5 * 4 / 8 = 2. As x stays below w, the index stays inside
// the source.
Raster Raster::scaled(int w, int h) const {
    Raster out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.set(x, y, at(x * w_ / w, y * h_ / h));
    return out;
}

// Any non-zero alpha counts, however faint. The maxima are inclusive, hence the + 1 in the size; a
// fully transparent image gives an empty rect at the origin.
Rect Raster::opaqueBounds() const {
    int x0 = w_, y0 = h_, x1 = -1, y1 = -1;
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x)
            if (px_[(static_cast<std::size_t>(y) * w_ + x) * 4 + 3]) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    if (x1 < 0) return {0, 0, 0, 0};
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

bool initMedia(std::string* error) {
    if (!(IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG)) {
        if (error) *error = std::string("SDL2_image has no PNG support: ") + IMG_GetError();
        return false;
    }
    // TTF_Init counts its calls, so the check keeps a repeated `initMedia` from raising that
    // count.
    if (!TTF_WasInit() && TTF_Init() != 0) {
        if (error) *error = std::string("SDL2_ttf: ") + TTF_GetError();
        return false;
    }
    return true;
}

namespace {

void put32be(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
}

// The length counts the data alone, but the checksum covers type and data together. The type must
// be four characters long.
void chunk(std::string& out, const char* type, const std::string& data) {
    put32be(out, static_cast<std::uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    put32be(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                  static_cast<uInt>(body.size()))));
}

}  // namespace

// Our own encoder rather than SDL2_image's: one fixed filter and zlib level keep the bytes
// stable and the run short (libpng's adaptive filtering took most of a generation).
std::string encodePng(const Raster& image) {
    const int w = image.width(), h = image.height();
    const std::size_t stride = static_cast<std::size_t>(w) * 4;
    // Each row has one extra leading byte for its filter type.
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(h) * (stride + 1));
    const std::uint8_t* px = image.bytes().data();
    for (int y = 0; y < h; ++y) {
        std::uint8_t* out = &raw[y * (stride + 1)];
        const std::uint8_t* row = px + y * stride;
        out[0] = 1;  // "Sub": flat colour becomes runs of zeros
        // The first pixel has no left neighbour and is stored as is. Differences wrap modulo 256,
        // which the decoder undoes: 10 after 250 is stored as 16.
        for (std::size_t i = 0; i < stride; ++i)
            out[i + 1] = static_cast<std::uint8_t>(i < 4 ? row[i] : row[i] - row[i - 4]);
    }
    // The upper limit for the compressed size; compress2 then sets `size` to the real length, and
    // the resize drops the unused tail.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, raw.data(),
              static_cast<uLong>(raw.size()), 6);
    packed.resize(size);

    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    put32be(ihdr, static_cast<std::uint32_t>(w));
    put32be(ihdr, static_cast<std::uint32_t>(h));
    // The explicit length is needed because the zero bytes would otherwise end the string early.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", "");
    return out;
}

// Replaces an existing file. The folder must already exist, as the stream doesn't create it.
bool savePng(const Raster& image, const std::filesystem::path& file, std::string* error) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    std::string bytes = encodePng(image);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out && error) *error = "cannot write " + file.string();
    return static_cast<bool>(out);
}

bool loadPng(const std::filesystem::path& file, Raster& out, std::string* error) {
    SDL_Surface* s = IMG_Load(file.c_str());
    if (!s) {
        if (error) *error = IMG_GetError();
        return false;
    }
    // RGBA32 means R, G, B, A in memory order on either endianness, matching Raster's layout.
    // `out` is left untouched until the conversion has worked.
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!c) {
        if (error) *error = SDL_GetError();
        return false;
    }
    out = Raster(c->w, c->h);
    SDL_LockSurface(c);
    for (int y = 0; y < c->h; ++y) {
        // Rows are stepped by pitch, because SDL may pad them beyond w * 4 bytes.
        const auto* row = static_cast<const std::uint8_t*>(c->pixels) + y * c->pitch;
        for (int x = 0; x < c->w; ++x)
            out.set(x, y, {row[x * 4], row[x * 4 + 1], row[x * 4 + 2], row[x * 4 + 3]});
    }
    SDL_UnlockSurface(c);
    SDL_FreeSurface(c);
    return true;
}

// Without a separate CJK file both cases share one font file. The fallback reads file_ because
// fontFile has been moved from by then, so file_ must be declared before cjk_.
TextRenderer::TextRenderer(std::filesystem::path fontFile, std::filesystem::path cjkFile)
    : file_(std::move(fontFile)), cjk_(cjkFile.empty() ? file_ : std::move(cjkFile)) {}

namespace {
// Hangul Jamo start at U+1100: every code point from there on is three UTF-8 bytes or more,
// led by 0xE1 or above. Latin, Greek and the "×" sign stay below.
bool needsCjk(const std::string& text) {
    // One such byte sends the whole string to the CJK font. This includes punctuation such as the
    // en dash, whose first byte is 0xE2.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0xE1; });
}
}  // namespace

TextRenderer::~TextRenderer() {
    std::lock_guard lock(fontMutex);
    for (auto& [px, f] : fonts_) TTF_CloseFont(f);
}

// Fonts stay open in fonts_ until the destructor, so callers must not close the pointer they get.
// The lock covers opening but not the map lookup, so one renderer must not be shared between
// threads.
TTF_Font* TextRenderer::font(int px, const std::string& text) {
    const bool cjk = needsCjk(text);
    auto it = fonts_.find({cjk, px});
    if (it != fonts_.end()) return it->second;
    const std::filesystem::path& file = cjk ? cjk_ : file_;
    std::lock_guard lock(fontMutex);
    // Face 0 of a Noto CJK collection is the Japanese one, which also holds every Hangul syllable.
    TTF_Font* f = TTF_OpenFontIndex(file.c_str(), px, 0);
    if (!f) throw std::runtime_error("cannot open font " + file.string() + ": " + TTF_GetError());
    TTF_SetFontHinting(f, TTF_HINTING_NORMAL);
    fonts_[{cjk, px}] = f;
    return f;
}

Size TextRenderer::measure(const std::string& text, int px) {
    int w = 0, h = 0;
    TTF_SizeUTF8(font(px, text), text.c_str(), &w, &h);
    return {w, h};
}

// Returns the largest size in the range whose text fits the width, or 0 if even minPx is too wide.
int TextRenderer::fit(const std::string& text, int width, int minPx, int maxPx) {
    if (maxPx < minPx) return 0;
    // Widths grow about in proportion to the size: start from the proportional guess, so that
    // only a few sizes are opened.
    int w = measure(text, maxPx).w;
    if (w <= width) return maxPx;
    // If the text is 200 wide at size 40 and 100 is allowed, the search starts at 40 * 100 / 200 +
    // 1 = 21. It climbs while the text fits, then the loop below steps back to the first size that
    // does.
    int px = std::clamp(static_cast<int>(1L * maxPx * width / std::max(1, w)) + 1, minPx, maxPx);
    while (px < maxPx && measure(text, px).w <= width) ++px;
    for (; px >= minPx; --px)
        if (measure(text, px).w <= width) return px;
    return 0;
}

// Returns a default Raster when SDL_ttf or the conversion yields no surface; a font that can't be
// opened throws instead.
Raster TextRenderer::render(const std::string& text, int px, Color c) {
    SDL_Surface* s =
        TTF_RenderUTF8_Blended(font(px, text), text.c_str(), SDL_Color{c.r, c.g, c.b, 255});
    if (!s) return {};
    SDL_Surface* conv = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!conv) return {};
    Raster out(conv->w, conv->h);
    SDL_LockSurface(conv);
    for (int y = 0; y < conv->h; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(conv->pixels) + y * conv->pitch;
        for (int x = 0; x < conv->w; ++x) {
            const std::uint8_t* p = row + x * 4;
            // The surface's alpha holds the glyph's edge coverage, which is scaled by the colour's
            // own alpha: coverage 128 at alpha 128 gives 64.
            out.set(x, y, {p[0], p[1], p[2], static_cast<std::uint8_t>(p[3] * c.a / 255)});
        }
    }
    SDL_UnlockSurface(conv);
    SDL_FreeSurface(conv);
    return out;
}

}  // namespace assetgen
