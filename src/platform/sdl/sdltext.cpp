/*
 * Finds usable fonts, breaks text into lines and paints those lines as white glyphs on a
 * transparent surface. Layout measures in pixels with the same cached face that later draws, then
 * divides by the scale to report content points. A layout should therefore be rasterised with the
 * same font and at the same scale it was made with. The helpers at the top split UTF-8 into words,
 * spaces and CJK characters for the line breaker.
 */
#include "platform/sdl/sdltext.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <vector>

#include "platform/utf8text.h"

namespace platform::sdl {

namespace {

// Decodes one code point of valid UTF-8 at `i`, advancing it.
char32_t next(std::string_view s, std::size_t& i) {
    // The lead byte gives the length and the top bits; each following byte adds six. For C3 A9 the
    // length is 2, 0xC3 & 0x1F is 3, and 3 << 6 | 0x29 gives U+00E9. The input must be valid,
    // because `i` moves by the full length even if the string ends early.
    const auto b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t cp = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
    for (int k = 1; k < len && i + k < s.size(); ++k) {
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    i += len;
    return cp;
}

// Ideographs, kana and CJK punctuation: a line may break before or after any of them.
bool breaksAround(char32_t c) {
    return (c >= 0x2E80 && c <= 0x303F) || (c >= 0x3040 && c <= 0x30FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

// Closing punctuation that may not begin a line: it takes the previous character along.
bool noLineStart(const std::string& unit) {
    static const char* const kinds[] = {"、", "。", "，", "．", "！", "？", "」", "』", "）",
                                        "ー", "っ", "ゃ", "ゅ", "ょ", "ッ", "ャ", "ュ", "ョ"};
    // Comparing the whole unit is enough: units() puts each of these characters in a unit of its
    // own.
    for (const char* k : kinds) {
        if (unit == k) return true;
    }
    return false;
}

// Bytes of the last character of valid UTF-8 `s`.
std::size_t lastCharBytes(const std::string& s) {
    // Steps back over continuation bytes (10xxxxxx) to the lead byte, so "aあ" gives 3. An empty
    // string gives 1, so a caller must compare with the size before cutting.
    std::size_t n = 1;
    while (n < s.size() && (static_cast<unsigned char>(s[s.size() - n]) & 0xC0) == 0x80) ++n;
    return n;
}

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

int pixelWidth(TTF_Font* f, const std::string& s) {
    if (s.empty()) return 0;
    int w = 0, h = 0;
    TTF_SizeUTF8(f, s.c_str(), &w, &h);
    return w;
}

// Bytes of the longest prefix of `s` no wider than maxPx (at least one character).
std::size_t fittingBytes(TTF_Font* f, const std::string& s, int maxPx) {
    // SDL_ttf reports how many characters fit, not bytes, so the count is walked through next() to
    // find a cut that never splits a character. The minimum of one keeps the loop in wrap() moving
    // when even the first character is too wide.
    int extent = 0, count = 0;
    TTF_MeasureUTF8(f, s.c_str(), maxPx, &extent, &count);
    count = std::max(count, 1);
    std::size_t i = 0;
    for (int k = 0; k < count && i < s.size(); ++k) next(s, i);
    return i;
}

// Words with their trailing spaces kept apart, and every CJK character on its own.
std::vector<std::string> units(const std::string& para) {
    // "ab  cd漢" becomes "ab", "  ", "cd", "漢". A run ends where its kind changes or where a CJK
    // character comes, and joining the units gives the paragraph back unchanged.
    std::vector<std::string> out;
    std::string cur;
    enum { None, Word, Space } kind = None;
    std::size_t i = 0;
    while (i < para.size()) {
        const std::size_t start = i;
        const char32_t c = next(para, i);
        const std::string ch = para.substr(start, i - start);
        if (breaksAround(c)) {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
            kind = None;
            out.push_back(ch);
            continue;
        }
        const auto k = c == U' ' ? Space : Word;
        if (k != kind && !cur.empty()) {
            out.push_back(cur);
            cur.clear();
        }
        kind = k;
        cur += ch;
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// Greedy line filling: a unit joins the line while the line without its trailing spaces still fits
// in maxPx. `content` tells whether the line holds anything but spaces.
std::vector<std::string> wrap(TTF_Font* f, const std::string& para, int maxPx) {
    std::vector<std::string> out;
    std::string line;
    bool content = false;
    for (std::string unit : units(para)) {
        if (unit[0] == ' ') {
            // Spaces are added without measuring. They count only once a word follows them, and
            // are trimmed if the line ends there.
            if (content || out.empty()) line += unit;
            continue;
        }
        if (pixelWidth(f, rtrim(line + unit)) <= maxPx) {
            line += unit;
            content = true;
            continue;
        }
        // With room for two characters, "漢字。" breaks into "漢" and "字。" rather than leaving "。" to
        // start a line. The line must hold more than one character, or moving its last one would
        // leave an empty line behind.
        if (content && noLineStart(unit) && line.size() > lastCharBytes(line)) {
            const std::size_t n = lastCharBytes(line);
            unit = line.substr(line.size() - n) + unit;
            line.resize(line.size() - n);
        }
        if (content) out.push_back(rtrim(line));
        line.clear();
        content = false;
        // A unit too wide for a line of its own is cut into pieces that fit, and the rest carries
        // on as the current line. A single character wider than the box cannot be cut, so the loop
        // leaves it whole.
        while (pixelWidth(f, unit) > maxPx) {
            const std::size_t n = fittingBytes(f, unit, maxPx);
            if (n >= unit.size()) break;
            out.push_back(unit.substr(0, n));
            unit.erase(0, n);
        }
        line = unit;
        content = true;
    }
    // An empty paragraph still gives one empty line, and one made only of spaces keeps them.
    out.push_back(content ? rtrim(line) : line);
    return out;
}

bool isFile(const std::filesystem::path& p) {
    // The error_code overload makes an unreadable path count as no file instead of throwing.
    std::error_code ec;
    return !p.empty() && std::filesystem::is_regular_file(p, ec);
}

}  // namespace

FontFiles defaultFontFiles() {
    const std::filesystem::path noto = "/usr/share/fonts/opentype/noto";
    if (isFile(noto / "NotoSansCJK-Bold.ttc") && isFile(noto / "NotoSansCJK-Regular.ttc")) {
        return {noto / "NotoSansCJK-Bold.ttc", noto / "NotoSansCJK-Regular.ttc", 0};
    }
    // These paths are returned without a look at the disk; SdlText::open() tests them before use.
    const std::filesystem::path dejavu = "/usr/share/fonts/truetype/dejavu";
    return {dejavu / "DejaVuSans-Bold.ttf", dejavu / "DejaVuSans.ttf", 0};
}

SdlText::SdlText(FontFiles files, std::filesystem::path resourceRoot, double pixelScale)
    : files_(std::move(files)), resourceRoot_(std::move(resourceRoot)), scale_(pixelScale) {}

std::shared_ptr<SdlText> SdlText::open(FontFiles files, std::filesystem::path resourceRoot,
                                       double pixelScale, std::string* error) {
    if (TTF_Init() != 0) {
        if (error) *error = TTF_GetError();
        return nullptr;
    }
    // From here on the object owns the TTF_Init() above: its destructor calls TTF_Quit(), also on
    // the failing return below.
    std::shared_ptr<SdlText> text(new SdlText(files, std::move(resourceRoot), pixelScale));
    // Each missing face falls back to the other, and both to DejaVu.
    const FontFiles fallback = defaultFontFiles();
    // Existing is not enough: the file must also open as a font at a trial size with the requested
    // face index.
    auto usable = [&](const std::filesystem::path& p) {
        if (!isFile(p)) return false;
        TTF_Font* f = TTF_OpenFontIndex(p.c_str(), 12, files.face);
        if (f) TTF_CloseFont(f);
        return f != nullptr;
    };
    for (auto* p : {&text->files_.bold, &text->files_.regular}) {
        if (usable(*p)) continue;
        const auto& alt = p == &text->files_.bold ? text->files_.regular : text->files_.bold;
        if (usable(alt)) {
            *p = alt;
        } else if (usable(p == &text->files_.bold ? fallback.bold : fallback.regular)) {
            *p = p == &text->files_.bold ? fallback.bold : fallback.regular;
            text->files_.face = fallback.face;
        } else {
            if (error) *error = "no usable font: tried " + p->string() + " and " + alt.string();
            return nullptr;
        }
    }
    return text;
}

SdlText::~SdlText() {
    // Fonts have to be closed while SDL_ttf is still running, so TTF_Quit() comes last.
    for (auto& [key, f] : faces_) TTF_CloseFont(f);
    TTF_Quit();
}

// Built-in names map straight to the two system files. Other names are looked up under the
// resource root, first as given and then with each extension.
std::filesystem::path SdlText::fileFor(const std::string& name) {
    if (name.empty() || name == "default" || name == "bold") return files_.bold;
    if (name == "system" || name == "native" || name == "regular") return files_.regular;
    if (auto it = resolved_.find(name); it != resolved_.end()) return it->second;
    std::filesystem::path found;
    for (const char* ext : {"", ".ttf", ".otf", ".ttc"}) {
        const auto candidate = resourceRoot_ / (name + ext);
        // Only plain names under the resource root: a font name is never a way out of it.
        if (name.find("..") == std::string::npos && name[0] != '/' && isFile(candidate)) {
            found = candidate;
            break;
        }
    }
    if (found.empty()) {
        found = files_.regular;
        if (warn_) {
            warn_("font \"" + name + "\" not found; using the regular system font");
        } else {
            std::fprintf(stderr, "warning: font \"%s\" not found; using the regular font\n",
                         name.c_str());
        }
    }
    // A fallback is remembered as well, which is why the disk search and the warning happen once
    // per name.
    resolved_[name] = found;
    return found;
}

int SdlText::pixelSize(double points) const {
    // 11 points at scale 1.5 is 16.5 and becomes 17 pixels. The lower bound keeps tiny or zero
    // sizes openable.
    return std::max(1, static_cast<int>(std::lround(points * scale_)));
}

TTF_Font* SdlText::face(const Font& font) {
    const std::filesystem::path file = fileFor(font.name);
    const int px = pixelSize(font.size);
    // Keyed by file and pixel size, so names that resolve to one file share a face. After a scale
    // change new sizes are opened beside the old ones, which stay until the destructor.
    const auto key = std::make_pair(file.string(), px);
    if (auto it = faces_.find(key); it != faces_.end()) return it->second;
    // The collection index belongs to the system files; a font from the resource root opens at
    // face 0.
    const long face = file == files_.bold || file == files_.regular ? files_.face : 0;
    TTF_Font* f = TTF_OpenFontIndex(file.c_str(), px, face);
    if (!f && file != files_.regular)
        f = TTF_OpenFontIndex(files_.regular.c_str(), px, files_.face);
    if (!f) return nullptr;
    // If the regular font stood in, it is stored under the key of the requested file, so the
    // failing file is not tried again. When both fail nothing is stored, and the next call tries
    // anew.
    faces_[key] = f;
    return f;
}

TextLayout SdlText::layout(std::string_view text, const Font& font, double boxWidth) {
    TextLayout out;
    TTF_Font* f = face(font);
    if (!f) return out;
    const std::string clean = utf8Sanitize(text);
    // A box width above 0 turns wrapping on and is rounded down to whole pixels: 100.4 points at
    // scale 2 gives 200. Without a box each paragraph stays on one line, held only to the pixel
    // limit.
    const int limit = maxPixels_;
    const int maxPx =
        boxWidth > 0 ? std::max(1, static_cast<int>(std::floor(boxWidth * scale_))) : limit;
    const int skip = TTF_FontLineSkip(f);
    out.lineHeight = skip / scale_;
    std::size_t start = 0;
    while (true) {
        // Each newline ends a paragraph, so "a\n" gives the lines "a" and "", and empty text gives
        // one empty line.
        const std::size_t end = clean.find('\n', start);
        const std::string para = clean.substr(start, end == std::string::npos ? end : end - start);
        std::vector<std::string> lines;
        if (boxWidth > 0) {
            lines = wrap(f, para, std::min(maxPx, limit));
        } else {
            lines.push_back(para);
        }
        for (auto& line : lines) {
            // Beyond the texture limit a line is cut to what can be drawn.
            if (pixelWidth(f, line) > limit) line.resize(fittingBytes(f, line, limit));
            const double w = pixelWidth(f, line) / scale_;
            out.width = std::max(out.width, w);
            out.lines.push_back({line, w});
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // Keeps the height within the pixel limit too: a limit of 4096 with a line skip of 30 leaves
    // at most 136 lines.
    const std::size_t maxLines = std::max(1, limit / std::max(skip, 1));
    if (out.lines.size() > maxLines) out.lines.resize(maxLines);
    out.height = static_cast<double>(out.lines.size()) * out.lineHeight;
    return out;
}

SDL_Surface* SdlText::rasterise(const TextLayout& layout, const Font& font, TextAlign align,
                                double widthPt, double heightPt) {
    TTF_Font* f = face(font);
    if (!f) return nullptr;
    const int skip = TTF_FontLineSkip(f);
    // Sizes are rounded up so that a part of a pixel at the edge is not lost, then held between 1
    // and the limit, since a surface needs at least one pixel each way.
    const int w =
        std::clamp(static_cast<int>(std::ceil((widthPt > 0 ? widthPt : layout.width) * scale_)), 1,
                   maxPixels_);
    const int boxH = heightPt > 0 ? static_cast<int>(std::ceil(heightPt * scale_))
                                  : skip * static_cast<int>(layout.lines.size());
    const int h = std::clamp(boxH, 1, maxPixels_);
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out) return nullptr;
    // Transparent white, so that blending glyphs in keeps their colour white at every alpha.
    SDL_FillRect(out, nullptr, 0x00FFFFFF);
    const SDL_Color white{255, 255, 255, 255};
    int y = 0;
    for (const TextLine& line : layout.lines) {
        // A box of fixed height shows only the lines that fit whole.
        if (heightPt > 0 && y + skip > h) break;
        if (!line.text.empty()) {
            if (SDL_Surface* s = TTF_RenderUTF8_Blended(f, line.text.c_str(), white)) {
                int x = 0;
                // A 60 pixel line in a 100 pixel box starts at 20 when centred and at 40 when
                // right-aligned. A line wider than the box gets a negative x, and the blit clips
                // what falls outside.
                if (align == TextAlign::Center) x = (w - s->w) / 2;
                if (align == TextAlign::Right) x = w - s->w;
                SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
                SDL_Rect dst{x, y, s->w, s->h};
                SDL_BlitSurface(s, nullptr, out, &dst);
                SDL_FreeSurface(s);
            }
        }
        // Empty lines move down too, so blank lines keep their height.
        y += skip;
    }
    return out;
}

}  // namespace platform::sdl
