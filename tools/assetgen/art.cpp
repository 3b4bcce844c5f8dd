/*
 * Draws placeholder pictures for the entries of a manifest: images, masks, sprite frames and a
 * contact page of all sheets. An image goes through image to drawImage, which takes its colours
 * from a hash of the file name and its state from words in that name, then lays down background,
 * border, picture or caption, corner tag and badge in that order, later layers covering earlier
 * ones. Sizes are reckoned at 1x and multiplied by the scale when drawn, so both scales share one
 * layout. Captions that had to be clipped are gathered in the Art object across calls.
 */
#include "assetgen/art.h"

#include "assetgen/figure.h"

#include <algorithm>
#include <set>

namespace assetgen {

namespace {

// Splits at every underscore and keeps empty parts, so "a__b" gives "a", "" and "b", and an empty
// string gives one empty word.
std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t u = s.find('_', start);
        // For the last word u is npos and the count is huge; substr cuts it to the end of the
        // string.
        out.push_back(s.substr(start, u - start));
        if (u == std::string::npos) return out;
        start = u + 1;
    }
}

std::string stripFile(const std::string& path) {
    std::string base = baseName(path);
    if (auto dot = base.rfind('.'); dot != std::string::npos) base.erase(dot);
    if (base.size() > 3 && base.compare(base.size() - 3, 3, "@2x") == 0)
        base.erase(base.size() - 3);
    for (const char* tail : {"_ko", "_ja"})
        if (base.size() > 3 && base.compare(base.size() - 3, 3, tail) == 0)
            base.erase(base.size() - 3);
    return base;
}

// Compares whole words, so "on" is found in "btn_on" but not in "button".
bool hasWord(const std::string& base, std::initializer_list<const char*> list) {
    for (const auto& w : words(base))
        for (const char* l : list)
            if (w == l) return true;
    return false;
}

// The percentage is what remains, so a smaller number is darker: 200 at 55 becomes 110.
Color darker(Color c, int percent) {
    auto f = [&](int v) { return static_cast<std::uint8_t>(v * percent / 100); };
    return {f(c.r), f(c.g), f(c.b), c.a};
}

// The percentage is the share of the way to white: 200 at 12 becomes 206.
Color lighter(Color c, int percent) {
    auto f = [&](int v) { return static_cast<std::uint8_t>(v + (255 - v) * percent / 100); };
    return {f(c.r), f(c.g), f(c.b), c.a};
}

Color inverse(Color c) {
    return {static_cast<std::uint8_t>(255 - c.r), static_cast<std::uint8_t>(255 - c.g),
            static_cast<std::uint8_t>(255 - c.b), c.a};
}

// The weights add up to 1000, so the result stays within 0 to 255.
int luminance(Color c) {
    return (c.r * 299 + c.g * 587 + c.b * 114) / 1000;
}

Color inkFor(Color fill) {
    return luminance(fill) > 140 ? Color{20, 20, 20, 255} : Color{255, 255, 255, 255};
}

const Color kShadow{25, 20, 30, 255};

}  // namespace

// 32-bit FNV-1a, relying on unsigned wrap-around. Changing it would recolour every picture whose
// hue comes from a name.
std::uint32_t fnv1a(std::string_view text) {
    std::uint32_t h = 2166136261u;
    // Unsigned, because a plain char may be negative for bytes above 127 and would then change the
    // upper bits of the hash.
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

// State words are dropped wherever they stand, so "btn_ok_over" and "btn_ok" both give "btn_ok". A
// name made only of state words, such as "light_on", falls back to the whole base name.
std::string hueKey(const std::string& path) {
    std::string base = stripFile(path);
    std::string key;
    for (const auto& w : words(base)) {
        if (w == "over" || w == "on" || w == "off" || w == "light" || w == "locked" || w == "none")
            continue;
        if (!key.empty()) key += '_';
        key += w;
    }
    return key.empty() ? base : key;
}

// HSV to RGB in whole numbers, with saturation and value from 0 to 100. With the defaults and a
// hash giving hue 90, v is 216, c is 118, x is 59 and m is 98, which makes the colour (157, 216,
// 98).
Color hueColor(std::uint32_t hash, int saturation, int value) {
    int hue = static_cast<int>(hash % 360);
    int v = 255 * value / 100;
    int s = saturation;
    int c = v * s / 100;
    // Folding the hue at 120 lets x climb from 0 to c over 60 degrees and fall back over the next
    // 60.
    int hp = hue % 120;
    int x = c * (60 - std::abs(hp - 60)) / 60;
    int m = v - c;
    int r = 0, g = 0, b = 0;
    switch (hue / 60) {
        case 0:
            r = c, g = x;
            break;
        case 1:
            r = x, g = c;
            break;
        case 2:
            g = c, b = x;
            break;
        case 3:
            g = x, b = c;
            break;
        case 4:
            r = x, b = c;
            break;
        default:
            r = c, b = x;
            break;
    }
    return {static_cast<std::uint8_t>(r + m), static_cast<std::uint8_t>(g + m),
            static_cast<std::uint8_t>(b + m), 255};
}

Raster Art::image(const ImageEntry& e, const std::string& lang, int scale) {
    if (e.bar) {
        // The copy takes the bar's size, so the border, the tag and the test for a board go by the
        // bar and not by the whole picture. The result is then placed at the bar's offset.
        ImageEntry part = e;
        part.size = {e.bar->w, e.bar->h};
        part.bar.reset();
        Raster r(e.size.w * scale, e.size.h * scale);
        r.copy(drawImage(part, lang, scale), {0, 0, part.size.w * scale, part.size.h * scale},
               e.bar->x * scale, e.bar->y * scale);
        return r;
    }
    return drawImage(e, lang, scale);
}

Raster Art::drawImage(const ImageEntry& e, const std::string& lang, int scale) {
    const int s = scale;
    const int W = e.size.w * s, H = e.size.h * s;
    std::string base = stripFile(e.path);
    const std::string caption = e.captionFor(lang);
    Color fill = hueColor(fnv1a(hueKey(e.path)));
    // Boards and backgrounds carry the game's own white text: they are drawn dark and calm.
    const bool board = caption.empty() && e.size.w >= 100 && e.size.h >= 100;
    if (board) fill = hueColor(fnv1a(hueKey(e.path)), 35, e.size == Size{480, 320} ? 42 : 30);
    // The pressed and disabled changes are applied in this order, so a name with both kinds of
    // word ends up grey, with the thick border of the pressed state.
    bool pressed = hasWord(base, {"over", "on", "light"});
    bool disabled = hasWord(base, {"off", "locked"});
    // Border thickness at 1x: a 40 x 40 button gets 2. Pressed, that is tripled to 6 but held to a
    // quarter of the shorter side, here 10, so that small buttons keep a middle.
    int bt = std::clamp(std::min(e.size.w, e.size.h) / 16, 1, 3);
    Color edge = board ? hueColor(fnv1a(hueKey(e.path)), 40, 70) : darker(fill, 55);
    if (pressed) {
        fill = inverse(fill);
        edge = kShadow;
        bt = std::min(bt * 3, std::max(1, std::min(e.size.w, e.size.h) / 4));
    }
    if (disabled) {
        // Gives a grey between 40 and 231, so it always fits a byte and never reaches black or
        // white.
        int l = luminance(fill) * 3 / 4 + 40;
        fill = {static_cast<std::uint8_t>(l), static_cast<std::uint8_t>(l),
                static_cast<std::uint8_t>(l), 255};
        edge = darker(fill, 50);
    }
    if (e.style == "label") return drawLabel(e, lang, scale);
    if (base.rfind("weapon_", 0) == 0) {
        // The game lays a weapon over the heroine's hands: the weapon alone, on nothing.
        Raster r(W, H);
        drawPicture(r, base, e.size, s);
        if (int tagH = tagHeight(e.size.h)) cornerTag(r, base, {}, tagH, s);
        twinBadge(r, s);
        return r;
    }
    Raster r(W, H, fill);
    if (disabled) {
        Color stripe = darker(fill, 80);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if ((x + y) % (8 * s) < 2 * s) r.set(x, y, stripe);
    }
    bool grid = e.style == "grid" || (e.style.empty() && e.size == Size{480, 320});
    if (grid) {
        Color line = board ? lighter(fill, 12) : darker(fill, 85);
        Color major = board ? lighter(fill, 28) : darker(fill, 60);
        // The loop runs over the longer side and each direction stops at its own edge. Every fifth
        // line, at multiples of 50, is the stronger one and the only kind to get a number.
        for (int p = 0; p <= std::max(e.size.w, e.size.h); p += 10) {
            Color c = p % 50 == 0 ? major : line;
            if (p < e.size.w) r.fillRect({p * s, 0, s, H}, c);
            if (p < e.size.h) r.fillRect({0, p * s, W, s}, c);
        }
        Color ink = lighter(fill, 45);
        for (int p = 50; p < e.size.w; p += 50) {
            Raster t = text_.render(std::to_string(p), 7 * s, ink);
            r.draw(t, p * s + 2 * s, 2 * s);
        }
        for (int p = 50; p < e.size.h; p += 50) {
            Raster t = text_.render(std::to_string(p), 7 * s, ink);
            r.draw(t, 2 * s, p * s + s);
        }
    }
    r.strokeRect({0, 0, W, H}, bt * s, edge);
    // A picture is drawn only where there is neither a caption to read nor a board that the game
    // writes on.
    if (caption.empty() && !board) drawPicture(r, base, e.size, s);
    const int tagH = tagHeight(e.size.h);
    if (!caption.empty()) {
        // The word, as large as fits between the tag's band and its mirror at the bottom.
        int margin = std::max(bt + 2, e.size.w / 14);
        int band = std::max(tagH, bt + 1);
        // A 96 x 32 button has a border of 2, a margin of 6 and a band of 8, which leaves 84 x 16
        // for the word. On very small pictures this can drop to zero or less; captionText then
        // draws nothing and the warning is recorded.
        Rect area{margin * s, band * s, W - 2 * margin * s, H - 2 * band * s};
        if (!captionText(r, area, caption, s, inkFor(fill)))
            warnings_.push_back(baseName(e.path) +
                                (lang.empty() || lang == "en" ? "" : "_" + lang) + ": caption \"" +
                                caption + "\" does not fit; clipped");
    }
    if (tagH) {
        // The base name has lost its language suffix, so the tag puts back the language actually
        // drawn; English and an empty language add nothing.
        std::string name = base;
        if (!lang.empty() && lang != "en") name += "_" + lang;
        cornerTag(r, name, {}, tagH, s);
    }
    twinBadge(r, s);
    return r;
}

void Art::twinBadge(Raster& r, int s) {
    // Top right on every "@2x" twin, so that a screenshot shows which file the game took.
    if (s != 2) return;
    // A third of the height in real pixels, held between 10 and 16. Callers draw the badge last,
    // so it stays on top where a narrow picture makes it meet the corner tag.
    int px = std::max(10, std::min(16, r.height() / 3));
    Raster t = text_.render("2x", px, {255, 255, 255, 255});
    Rect badge{r.width() - t.width() - 4, 0, t.width() + 4, t.height()};
    r.fillRect(badge, {170, 20, 40, 255});
    r.draw(t, badge.x + 2, 0);
}

Raster Art::drawLabel(const ImageEntry& e, const std::string& lang, int s) {
    // Words only, one per line in equal bands from the top, light with a dark edge so that they
    // read over whatever lies behind.
    Raster r(e.size.w * s, e.size.h * s);
    const std::string caption = e.captionFor(lang);
    std::vector<std::string> lines;
    // The loop adds at least one line even for an empty caption, so the division below never has a
    // zero divisor.
    for (std::size_t start = 0;;) {
        std::size_t nl = caption.find('\n', start);
        lines.push_back(caption.substr(start, nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    const int band = e.size.h / static_cast<int>(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // An empty line still uses up its band, so blank lines in a caption move the later words
        // down.
        if (lines[i].empty()) continue;
        // The first band starts below the corner tag.
        int top = static_cast<int>(i) * band +
                  (i ? band / 5 : std::max(band / 5, tagHeight(e.size.h) + 1));
        // With a height of 60 and two lines, each band is 30 with a gap of 6. The first line gets
        // 13 to 24, since the tag takes 12, and the second 36 to 54.
        int bottom = (static_cast<int>(i) + 1) * band - band / 5;
        Rect area{3 * s, top * s, (e.size.w - 6) * s, (bottom - top) * s};
        // Each line gets a layer of its own, because the dark edge is made from the alpha of that
        // line alone.
        Raster ink(r.width(), r.height());
        if (!captionText(ink, area, lines[i], s, {255, 255, 255, 255}))
            warnings_.push_back(baseName(e.path) + (lang == "en" ? "" : "_" + lang) +
                                ": caption line \"" + lines[i] + "\" does not fit; clipped");
        // Four dark copies, shifted by one 1x pixel up, down, left and right, go beneath the light
        // text.
        for (int d : {-s, s})
            for (bool across : {false, true}) {
                Raster edge = ink;
                for (int y = 0; y < edge.height(); ++y)
                    for (int x = 0; x < edge.width(); ++x) {
                        Color c = edge.at(x, y);
                        edge.set(x, y, {20, 18, 28, c.a});
                    }
                r.draw(edge, across ? d : 0, across ? 0 : d);
            }
        r.draw(ink, 0, 0);
    }
    if (int tagH = tagHeight(e.size.h)) {
        std::string name = stripFile(e.path);
        if (!lang.empty() && lang != "en") name += "_" + lang;
        cornerTag(r, name, {}, tagH, s);
    }
    twinBadge(r, s);
    return r;
}

// The result is 0 or from 7 to 12: a height of 28 gives 7, 27 gives none, and 48 or more gives 12.
// cornerTag needs at least 7 to fall back to its smallest text.
int tagHeight(int pictureHeight) {
    // About a fifth of the picture, no more than a small line; none where it would not be read.
    int h = std::min(12, pictureHeight / 4);
    return h >= 7 ? h : 0;
}

void Art::cornerTag(Raster& r, const std::string& text, const std::vector<bool>& pips, int tagH,
                    int s) {
    const int maxW = r.width() - 2 * s;
    // A name too long for the picture is cut at its right edge rather than left out.
    int px = text_.fit(text, maxW - 4 * s, 6 * s, (tagH - 1) * s);
    // Reached when the name is too wide even at the smallest size. The callers here pass a tagH of
    // 7 or more, so there is always room for this size and the crop below does the cutting.
    if (!px && tagH * s - s >= 6 * s) px = 6 * s;
    Raster t = px ? text_.render(text, px, {235, 235, 235, 255}) : Raster();
    // The text's own line height, so that nothing below its baseline ("_") is cut.
    const int textH = px ? std::max(tagH * s, t.height()) : 0;
    const int h = textH + (pips.empty() ? 0 : 5 * s);
    // Wide enough for the longer of text and pip row, but short of the picture's full width. Eight
    // pips need 42 units: 5 for each and 2 for the edges.
    const int w =
        std::min(maxW, std::max(t.width() + 4 * s, static_cast<int>(pips.size()) * 5 * s + 2 * s));
    if (!h) return;
    r.fillRect({0, 0, w, h}, kTagBacking);
    if (px)
        r.draw(t.crop({0, 0, std::min(t.width(), w - 2 * s), t.height()}), 2 * s,
               (textH - t.height()) / 2);
    // One pip per frame of the motion, lit up to this one: every frame differs from the one
    // before in at least a 4 x 4 block.
    for (std::size_t i = 0; i < pips.size(); ++i)
        r.fillRect({(1 + static_cast<int>(i) * 5) * s, h - 5 * s, 4 * s, 4 * s},
                   pips[i] ? Color{255, 220, 60, 255} : Color{70, 70, 84, 255});
}

// Centres the text in the area and returns whether a size was found for it. On failure it still
// draws at the smallest size, except in an empty area, where nothing is drawn.
bool Art::captionText(Raster& r, Rect area, const std::string& text, int s, Color ink) {
    if (area.w <= 0 || area.h <= 0) return false;
    const int minPx = 8 * s;
    // One line, or two broken at the space nearest the middle where that gives a larger word.
    int one = text_.fit(text, area.w, minPx, std::max(minPx, std::min(area.h, 40 * s)));
    std::vector<std::string> lines{text};
    int px = one;
    std::size_t best = std::string::npos;
    // Doubling the index compares with the middle without halves. "GO TO SHOP" has 10 bytes and
    // spaces at 2 and 5, so it breaks at 5; on a tie the earlier space stays.
    for (std::size_t i = text.find(' '); i != std::string::npos; i = text.find(' ', i + 1))
        if (best == std::string::npos ||
            std::abs(static_cast<int>(2 * i) - static_cast<int>(text.size())) <
                std::abs(static_cast<int>(2 * best) - static_cast<int>(text.size())))
            best = i;
    if (best != std::string::npos) {
        std::vector<std::string> two{text.substr(0, best), text.substr(best + 1)};
        // Each of the two lines may take 10/23 of the height, a little under half: 20 pixels in an
        // area of 46.
        int linePx = std::min(area.h * 10 / 23, 40 * s);
        int a = text_.fit(two[0], area.w, minPx, std::max(minPx, linePx));
        int b = text_.fit(two[1], area.w, minPx, std::max(minPx, linePx));
        int both = a && b ? std::min(a, b) : 0;
        // Two lines must be more than 1.3 times as large as one: against 20 pixels, 26 is not
        // enough and 27 is. If one line found no size, px is 0 and any size that suits both halves
        // passes this part.
        if (both && both * 10 > px * 13 && 2 * text_.measure(two[0], both).h <= area.h + 4 * s) {
            lines = two;
            px = both;
        }
    }
    bool fits = px > 0;
    if (!fits) px = minPx;
    std::vector<Raster> rendered;
    int total = 0;
    for (const auto& l : lines) {
        rendered.push_back(text_.render(l, px, ink));
        total += rendered.back().height();
    }
    int y = area.y + (area.h - total) / 2;
    Color shade = luminance(ink) > 128 ? Color{0, 0, 0, 110} : Color{255, 255, 255, 90};
    for (const auto& t : rendered) {
        int x = area.x + (area.w - t.width()) / 2;
        // Never past the picture: what does not fit is cut at its edges.
        Rect keep{std::max(0, -x), std::max(0, -y), 0, 0};
        // A text 120 wide, centred in an area of 84 starting at 6, begins at -12. The first 12
        // columns are skipped and 96 are kept in a picture 96 wide.
        keep.w = std::min(t.width() - keep.x, r.width() - std::max(x, 0));
        keep.h = std::min(t.height() - keep.y, r.height() - std::max(y, 0));
        if (keep.w > 0 && keep.h > 0) {
            Raster cut = t.crop(keep);
            // The shadow takes its shape from the cut text, with the alpha scaled down, and goes
            // one 1x pixel right and down before the text covers it.
            Raster drop = cut;
            for (int yy = 0; yy < drop.height(); ++yy)
                for (int xx = 0; xx < drop.width(); ++xx) {
                    Color c = drop.at(xx, yy);
                    drop.set(xx, yy,
                             {shade.r, shade.g, shade.b,
                              static_cast<std::uint8_t>(c.a * shade.a / 255)});
                }
            r.draw(drop, std::max(x, 0) + s, std::max(y, 0) + s);
            r.draw(cut, std::max(x, 0), std::max(y, 0));
        }
        // Moves on even when a line was wholly outside the picture, so the other lines keep their
        // places.
        y += t.height();
    }
    return fits;
}

// White inside the window and black elsewhere, both opaque.
Raster Art::mask(const MaskEntry& e, int scale) {
    Raster r(e.size.w * scale, e.size.h * scale, {0, 0, 0, 255});
    const Rect& w = e.window;
    r.fillRect({w.x * scale, w.y * scale, w.w * scale, w.h * scale}, {255, 255, 255, 255});
    return r;
}

Raster Art::frame(const SheetEntry& sheet, const FrameSpec& f, int scale) {
    const int s = scale;
    const int w = f.cell.w, h = f.cell.h;
    Raster r(w * s, h * s);
    const int n = f.number;
    // Eight shifted copies in the outline colour surround the text. The distance d is also the
    // loop step, so it must be at least 1 or the loops would never end.
    auto outlined = [&](const std::string& text, int px, Color c, Color o, int x, int y) {
        Raster t = text_.render(text, px, c);
        Raster shade = text_.render(text, px, o);
        int d = std::max(1, px / 12);
        for (int dy = -d; dy <= d; dy += d)
            for (int dx = -d; dx <= d; dx += d)
                if (dx || dy) r.draw(shade, x + dx, y + dy);
        r.draw(t, x, y);
        return t;
    };
    if (sheet.style == "glyphs" || sheet.style == "digits") {
        std::string ch;
        Color c, o;
        if (sheet.style == "glyphs") {
            // Frame numbers start at 1, and there must be a glyph for each.
            ch = sheet.glyphs[f.number - 1];
            c = {255, 204, 51, 255};
            o = {110, 60, 0, 255};
        } else {
            // The last character of the sequence is the digit to draw, so the sequence must not be
            // empty. The rest gives the hue, so "score1" and "score2" share a colour.
            ch = f.sequence.substr(f.sequence.size() - 1);
            std::string family = f.sequence.substr(0, f.sequence.size() - 1);
            c = hueColor(fnv1a(family), 45, 100);
            o = kShadow;
        }
        int px = std::max(5, h * 8 / 10) * s;
        Size m = text_.measure(ch, px);
        if (m.w > (w - 2) * s) px = text_.fit(ch, (w - 2) * s, 4 * s, px);
        // Not even the smallest size fits the cell, so the frame stays blank.
        if (!px) return r;
        m = text_.measure(ch, px);
        outlined(ch, px, c, o, (w * s - m.w) / 2, (h * s - m.h) / 2);
        return r;
    }
    // The figure goes in first, so the tag lies over it.
    Figures(r, s).draw(sheet, f);
    // The motion and frame, small, in the corner tag, with one pip per frame of the motion.
    std::string count = std::to_string(n) + "/" + std::to_string(f.count);
    std::string text = (f.sequence.empty() ? std::string("\"\"") : f.sequence) + " " + count;
    int tagH = std::clamp(h / 8, 7, 10);
    // The same width and size limits as in cornerTag. Where motion and count do not fit together,
    // the count alone is shown, since a cut at the right edge would lose the number first.
    if (!text_.fit(text, (w - 6) * s, 6 * s, (tagH - 1) * s)) text = count;
    std::vector<bool> pips(static_cast<std::size_t>(f.count));
    // Needs n to be no greater than the frame count, which is the length of pips.
    for (int i = 0; i < n; ++i) pips[static_cast<std::size_t>(i)] = true;
    cornerTag(r, text, pips, tagH, s);
    return r;
}

ContactLayout contactLayout(const Manifest& m) {
    // Tiles big enough for every first frame at 1x, so the page is plain copies of frames.
    constexpr int columns = 7, pic = 160, pad = 4, caption = 28;
    ContactLayout layout;
    // Tiles are 168 x 196 and repeat every 172 across and 200 down, so the ninth sheet, in column
    // 1 of row 1, starts at (176, 204).
    const int tileW = pic + 2 * pad, tileH = pic + caption + 2 * pad;
    for (std::size_t i = 0; i < m.sheets.size(); ++i) {
        const auto& sheet = m.sheets[i];
        auto frames = sheetFrames(sheet);
        std::set<std::string> seqs;
        for (const auto& f : frames) seqs.insert(f.sequence);
        int col = static_cast<int>(i % columns), row = static_cast<int>(i / columns);
        ContactTile t;
        t.sheet = i;
        t.box = {pad + col * (tileW + pad), pad + row * (tileH + pad), tileW, tileH};
        // The first frame stands for the sheet, so sheetFrames must give at least one.
        Size cell = frames.front().cell;
        int w = cell.w, h = cell.h;
        // Only shrinks, keeping the proportions: 320 x 200 becomes 160 x 100, while smaller cells
        // keep their size. The shorter side is worked out before the longer one is overwritten,
        // and is at least 1 so that a thin cell does not vanish.
        if (w > pic || h > pic) {
            if (w >= h) {
                h = std::max(1, h * pic / w);
                w = pic;
            } else {
                w = std::max(1, w * pic / h);
                h = pic;
            }
        }
        t.picture = {t.box.x + pad + (pic - w) / 2, t.box.y + pad + (pic - h) / 2, w, h};
        t.caption = baseName(sheet.path) + "\n" + std::to_string(seqs.size()) +
                    (seqs.size() == 1 ? " sequence" : " sequences");
        layout.tiles.push_back(std::move(t));
    }
    // Rounds up, so 8 sheets take 2 rows. With no sheets the page is only the top padding high.
    int rows = static_cast<int>((m.sheets.size() + columns - 1) / columns);
    layout.page = {pad + columns * (tileW + pad), pad + rows * (tileH + pad)};
    return layout;
}

Raster contactSheet(const Manifest& m, TextRenderer& text) {
    ContactLayout layout = contactLayout(m);
    Raster page(layout.page.w, layout.page.h, {32, 32, 40, 255});
    Art art(text);
    for (const auto& t : layout.tiles) {
        page.fillRect(t.box, {70, 72, 86, 255});
        const auto& sheet = m.sheets[t.sheet];
        Raster f = art.frame(sheet, sheetFrames(sheet).front(), 1);
        page.draw(f.scaled(t.picture.w, t.picture.h), t.picture.x, t.picture.y);
        std::size_t nl = t.caption.find('\n');
        int y = t.box.y + t.box.h - 28;
        for (const auto& line : {t.caption.substr(0, nl), t.caption.substr(nl + 1)}) {
            int px = text.fit(line, t.box.w - 4, 6, 12);
            // A line that does not fit at 6 pixels is left out, but y still moves on, so the
            // second line stays in its place.
            if (px) {
                Raster l = text.render(line, px, {240, 240, 240, 255});
                page.draw(l, t.box.x + (t.box.w - l.width()) / 2, y);
            }
            y += 13;
        }
    }
    return page;
}

}  // namespace assetgen
