/*
 * Measures text and images without a font engine or image decoder, and gives event enums their
 * string names. Layout turns one paragraph at a time into fixed-width glyphs and cuts them
 * greedily into lines, so its result depends only on the text, the font size and the box width.
 * Image lookup tries registered entries first and then a PNG header on disk; registering and
 * looking up normalise the path the same way, so differing spellings such as "a/./b" and "a/b"
 * meet.
 */
#include "platform/backend.h"

#include <fstream>

#include "platform/events.h"

namespace platform {

namespace {

// Decodes one UTF-8 code point at s[i], advancing i; malformed bytes count as one point each.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    auto c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length: 0xE4 >> 4 is 14, so three bytes. Stray
    // continuation bytes match no pattern and count as one.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end of the text falls back to one byte, which keeps the loop below
    // inside s.
    if (i + len > s.size()) len = 1;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1f) : len == 3 ? (c & 0x0f) : (c & 0x07);
    for (int k = 1; k < len; ++k) {
        auto cc = static_cast<unsigned char>(s[i + k]);
        // Only the lead byte is consumed here; the bytes after it are decoded afresh on the next
        // call, so i still moves forward.
        if ((cc & 0xc0) != 0x80) {
            len = 1;
            cp = c;
            break;
        }
        cp = (cp << 6) | (cc & 0x3f);
    }
    i += len;
    return cp;
}

bool isWide(char32_t cp) {
    return (cp >= 0x1100 && cp <= 0x115f) || (cp >= 0x2e80 && cp <= 0xa4cf) ||
           (cp >= 0xac00 && cp <= 0xd7a3) || (cp >= 0xf900 && cp <= 0xfaff) ||
           (cp >= 0xfe30 && cp <= 0xfe4f) || (cp >= 0xff00 && cp <= 0xff60) ||
           (cp >= 0xffe0 && cp <= 0xffe6);
}

}  // namespace

TextLayout NullTextMeasurer::layout(std::string_view text, const Font& font, double boxWidth) {
    TextLayout out;
    out.lineHeight = font.size * 1.2;
    // Offsets are bytes into the original text, so a line is sliced from it unchanged, malformed
    // bytes included.
    struct Glyph {
        std::size_t begin, end;
        double w;
        bool space;
    };
    std::vector<Glyph> glyphs;
    // An empty range still adds a line, which is how blank lines count toward the height.
    auto flush = [&](std::size_t from, std::size_t to) {
        TextLine line;
        // Trailing spaces do not count toward a wrapped line's width.
        while (to > from && glyphs[to - 1].space) --to;
        for (std::size_t k = from; k < to; ++k) line.width += glyphs[k].w;
        if (to > from)
            line.text = std::string(
                text.substr(glyphs[from].begin, glyphs[to - 1].end - glyphs[from].begin));
        out.width = std::max(out.width, line.width);
        out.lines.push_back(std::move(line));
    };
    std::size_t i = 0;
    while (true) {
        // One paragraph up to '\n'.
        glyphs.clear();
        while (i < text.size() && text[i] != '\n') {
            std::size_t b = i;
            char32_t cp = nextCodePoint(text, i);
            glyphs.push_back({b, i, font.size * (isWide(cp) ? 1.0 : 0.5), cp == U' '});
        }
        std::size_t start = 0;
        while (true) {
            double w = 0;
            std::size_t k = start, lastBreak = std::string::npos;
            for (; k < glyphs.size(); ++k) {
                if (glyphs[k].space) lastBreak = k;
                // Spaces never force a wrap, so they may hang over the edge. Requiring k > start
                // puts at least one glyph on each line; without it a box narrower than a glyph
                // would loop for ever. The 1e-9 absorbs rounding when a line fits exactly.
                if (boxWidth > 0 && !glyphs[k].space && w + glyphs[k].w > boxWidth + 1e-9 &&
                    k > start)
                    break;
                w += glyphs[k].w;
            }
            if (k >= glyphs.size()) {
                flush(start, glyphs.size());
                break;
            }
            // Breaks at the last space, or inside the word when there is none. At size 10 in a box
            // of 20, "ab cd" overflows at 'd' (k = 4) with lastBreak = 2, giving "ab" and, once
            // the space is skipped, "cd".
            std::size_t end = (lastBreak != std::string::npos && lastBreak > start) ? lastBreak : k;
            flush(start, end);
            start = end;
            while (start < glyphs.size() && glyphs[start].space) ++start;
            if (start >= glyphs.size()) break;
        }
        // Tested before stepping over the '\n', so a text ending in one gets a final empty line:
        // "a\n" has two lines and "" has one.
        if (i >= text.size()) break;
        ++i;  // the '\n'
    }
    out.height = out.lineHeight * static_cast<double>(out.lines.size());
    return out;
}

std::optional<ImageInfo> NullImageLoader::probe(const std::filesystem::path& file) {
    // A registered size wins even when a real file exists at that path.
    if (auto it = virtual_.find(file.lexically_normal().string()); it != virtual_.end())
        return it->second;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // Enough for the 8-byte signature, the first chunk's length and type, and the width and height
    // at offsets 16 and 20.
    unsigned char h[24];
    if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return std::nullopt;
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!std::equal(sig, sig + 8, h) || h[12] != 'I' || h[13] != 'H' || h[14] != 'D' ||
        h[15] != 'R')
        return std::nullopt;
    // PNG stores numbers big-endian. A value with its top bit set comes out negative and is
    // refused by the check below.
    auto be32 = [&](int o) { return (h[o] << 24) | (h[o + 1] << 16) | (h[o + 2] << 8) | h[o + 3]; };
    ImageInfo info{be32(16), be32(20)};
    if (info.width <= 0 || info.height <= 0) return std::nullopt;
    return info;
}

void NullImageLoader::addVirtual(const std::filesystem::path& file, int width, int height) {
    virtual_[file.lexically_normal().string()] = ImageInfo{width, height};
}

const char* toString(TouchPhase p) {
    switch (p) {
        case TouchPhase::Began:
            return "began";
        case TouchPhase::Moved:
            return "moved";
        case TouchPhase::Ended:
            return "ended";
        case TouchPhase::Cancelled:
            return "cancelled";
    }
    // Reached only by a value outside the enumeration, such as one cast from an integer.
    return "?";
}

const char* toString(SpritePhase p) {
    switch (p) {
        case SpritePhase::Began:
            return "began";
        case SpritePhase::Next:
            return "next";
        case SpritePhase::Loop:
            return "loop";
        case SpritePhase::Ended:
            return "ended";
    }
    return "?";
}

const char* toString(ApplicationEventType t) {
    switch (t) {
        case ApplicationEventType::Start:
            return "applicationStart";
        case ApplicationEventType::Suspend:
            return "applicationSuspend";
        case ApplicationEventType::Resume:
            return "applicationResume";
        case ApplicationEventType::Exit:
            return "applicationExit";
    }
    return "?";
}

}  // namespace platform
