#include "assetgen/art.h"

#include <algorithm>
#include <set>

namespace assetgen {

namespace {

std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t u = s.find('_', start);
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

bool hasWord(const std::string& base, std::initializer_list<const char*> list) {
    for (const auto& w : words(base))
        for (const char* l : list)
            if (w == l) return true;
    return false;
}

Color darker(Color c, int percent) {
    auto f = [&](int v) { return static_cast<std::uint8_t>(v * percent / 100); };
    return {f(c.r), f(c.g), f(c.b), c.a};
}

Color inverse(Color c) {
    return {static_cast<std::uint8_t>(255 - c.r), static_cast<std::uint8_t>(255 - c.g),
            static_cast<std::uint8_t>(255 - c.b), c.a};
}

int luminance(Color c) {
    return (c.r * 299 + c.g * 587 + c.b * 114) / 1000;
}

Color inkFor(Color fill) {
    return luminance(fill) > 140 ? Color{20, 20, 20, 255} : Color{255, 255, 255, 255};
}

const Color kShadow{25, 20, 30, 255};

}  // namespace

std::uint32_t fnv1a(std::string_view text) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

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

Color hueColor(std::uint32_t hash, int saturation, int value) {
    int hue = static_cast<int>(hash % 360);
    int v = 255 * value / 100;
    int s = saturation;
    int c = v * s / 100;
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

void Art::label(Raster& r, Rect area, const std::string& text, int maxPx, int scale, Color c) {
    if (area.w <= 0 || area.h <= 0) return;
    int minPx = 5 * scale;
    maxPx = std::min(maxPx, area.h);
    std::vector<std::string> lines{text};
    int px = maxPx >= minPx ? text_.fit(text, area.w, minPx, maxPx) : 0;
    if (!px && text.find('_') != std::string::npos && area.h >= 2 * minPx) {
        // Two lines, broken at the "_" nearest the middle.
        std::size_t best = std::string::npos;
        for (std::size_t i = text.find('_'); i != std::string::npos; i = text.find('_', i + 1))
            if (best == std::string::npos ||
                std::abs(static_cast<int>(i) - static_cast<int>(text.size() / 2)) <
                    std::abs(static_cast<int>(best) - static_cast<int>(text.size() / 2)))
                best = i;
        lines = {text.substr(0, best + 1), text.substr(best + 1)};
        int linePx = std::min(maxPx, area.h / 2);
        int a = text_.fit(lines[0], area.w, minPx, linePx);
        int b = text_.fit(lines[1], area.w, minPx, linePx);
        px = std::min(a, b);
        if (!a || !b) px = 0;
    }
    if (!px) return;
    std::vector<Raster> rendered;
    int total = 0;
    for (const auto& l : lines) {
        rendered.push_back(text_.render(l, px, c));
        total += rendered.back().height();
    }
    int y = area.y + (area.h - total) / 2;
    for (const auto& t : rendered) {
        r.draw(t, area.x + (area.w - t.width()) / 2, y);
        y += t.height();
    }
}

Raster Art::image(const ImageEntry& e, const std::string& lang, int scale) {
    if (e.bar) {
        ImageEntry part = e;
        part.size = {e.bar->w, e.bar->h};
        part.bar.reset();
        Raster r(e.size.w * scale, e.size.h * scale);
        r.copy(drawImage(part, lang, scale, e.size),
               {0, 0, part.size.w * scale, part.size.h * scale}, e.bar->x * scale,
               e.bar->y * scale);
        return r;
    }
    return drawImage(e, lang, scale, e.size);
}

Raster Art::drawImage(const ImageEntry& e, const std::string& lang, int scale, Size shown) {
    const int s = scale;
    const int W = e.size.w * s, H = e.size.h * s;
    std::string base = stripFile(e.path);
    Color fill = hueColor(fnv1a(hueKey(e.path)));
    bool pressed = hasWord(base, {"over", "on", "light"});
    bool disabled = hasWord(base, {"off", "locked"});
    int bt = std::clamp(std::min(e.size.w, e.size.h) / 16, 1, 3);
    Color edge = darker(fill, 55);
    if (pressed) {
        fill = inverse(fill);
        edge = kShadow;
        bt = std::min(bt * 3, std::max(1, std::min(e.size.w, e.size.h) / 4));
    }
    if (disabled) {
        int l = luminance(fill) * 3 / 4 + 40;
        fill = {static_cast<std::uint8_t>(l), static_cast<std::uint8_t>(l),
                static_cast<std::uint8_t>(l), 255};
        edge = darker(fill, 50);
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
        Color line = darker(fill, 85), major = darker(fill, 60);
        for (int p = 0; p <= std::max(e.size.w, e.size.h); p += 10) {
            Color c = p % 50 == 0 ? major : line;
            if (p < e.size.w) r.fillRect({p * s, 0, s, H}, c);
            if (p < e.size.h) r.fillRect({0, p * s, W, s}, c);
        }
        Color ink = inkFor(fill);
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
    Color ink = inkFor(fill);
    int inner = bt * s + s;
    Rect area{inner, inner, W - 2 * inner, H - 2 * inner};
    if (!lang.empty()) {
        // The language stands in its own box at the right, so a screenshot tells it at a glance.
        std::string tag = lang == "en" ? "EN" : lang == "ko" ? "KO" : "JA";
        int boxW = std::min(area.w / 3, area.h * 3 / 2);
        Rect box{area.x + area.w - boxW, area.y, boxW, area.h};
        int px = text_.fit(tag, box.w - 2 * s, 5 * s, std::max(5 * s, box.h * 9 / 10));
        if (px) {
            r.fillRect(box, darker(fill, 70));
            Raster t = text_.render(tag, px, inkFor(darker(fill, 70)));
            r.draw(t, box.x + (box.w - t.width()) / 2, box.y + (box.h - t.height()) / 2);
            area.w -= boxW + s;
        }
    }
    int nameMax = std::min(32, std::max(5, e.size.h / 3)) * s;
    if (e.size.h >= 24) {
        int sizeRow = std::min(area.h / 3, 9 * s);
        Rect nameArea{area.x, area.y, area.w, area.h - sizeRow};
        label(r, nameArea, base, nameMax, s, ink);
        std::string dims = std::to_string(shown.w) + "\xC3\x97" + std::to_string(shown.h);
        label(r, {area.x, area.y + area.h - sizeRow, area.w, sizeRow}, dims, sizeRow, s, ink);
    } else {
        label(r, area, base, nameMax, s, ink);
    }
    if (s == 2) {
        int px = std::max(10, std::min(16, H / 3));
        Raster t = text_.render("2x", px, {255, 255, 255, 255});
        Rect badge{W - t.width() - 4, 0, t.width() + 4, t.height()};
        r.fillRect(badge, {170, 20, 40, 255});
        r.draw(t, badge.x + 2, 0);
    }
    return r;
}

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
            ch = sheet.glyphs[f.number - 1];
            c = {255, 204, 51, 255};
            o = {110, 60, 0, 255};
        } else {
            ch = f.sequence.substr(f.sequence.size() - 1);
            std::string family = f.sequence.substr(0, f.sequence.size() - 1);
            c = hueColor(fnv1a(family), 45, 100);
            o = kShadow;
        }
        int px = std::max(5, h * 8 / 10) * s;
        Size m = text_.measure(ch, px);
        if (m.w > (w - 2) * s) px = text_.fit(ch, (w - 2) * s, 4 * s, px);
        if (!px) return r;
        m = text_.measure(ch, px);
        outlined(ch, px, c, o, (w * s - m.w) / 2, (h * s - m.h) / 2);
        return r;
    }
    Color c = hueColor(fnv1a(f.sequence + "#" + std::to_string(f.sequenceIndex)), 75, 95);
    Color edge = darker(c, 45);
    int n = f.number;
    int cx = (w / 2 + ((n - 1) % 5) * 3 - 6) * s;
    int cy = (h / 2 + ((n - 1) / 5 % 3) * 2 - 1) * s;
    int rad = std::max(3, std::min(w, h) * 28 / 100) * s;
    // Offset by the sheet so that neighbouring sheets do not all open with the same shape.
    const int kind = static_cast<int>((f.sequenceIndex + fnv1a(baseName(sheet.path)) % 6) % 6);
    auto shape = [&](int radius, Color col) {
        switch (kind) {
            case 0:
                r.fillCircle(cx, cy, radius, col);
                break;
            case 1:
                r.fillRect({cx - radius, cy - radius, 2 * radius + 1, 2 * radius + 1}, col);
                break;
            case 2:
                r.fillPolygon(
                    {{cx, cy - radius}, {cx + radius, cy + radius}, {cx - radius, cy + radius}},
                    col);
                break;
            case 3:
                r.fillPolygon(
                    {{cx, cy - radius}, {cx + radius, cy}, {cx, cy + radius}, {cx - radius, cy}},
                    col);
                break;
            case 4:
                r.fillCircle(cx, cy, radius, col);
                r.fillCircle(cx, cy, radius / 2, {0, 0, 0, 0});
                break;
            default:
                r.fillRect({cx - radius, cy - radius / 3, 2 * radius + 1, 2 * (radius / 3) + 1},
                           col);
                r.fillRect({cx - radius / 3, cy - radius, 2 * (radius / 3) + 1, 2 * radius + 1},
                           col);
                break;
        }
    };
    if (kind == 4) {
        shape(rad, edge);
        r.fillCircle(cx, cy, rad - s, c);
        r.fillCircle(cx, cy, rad / 2, {0, 0, 0, 0});
    } else {
        shape(rad + s, edge);
        shape(rad, c);
    }
    // The progress bar: at least 4 x 4 pixels more each frame, so consecutive frames differ.
    int bh = std::max(4, h / 14);
    int bw = std::max(4, (w - 4) * n / f.count);
    r.fillRect({2 * s, (h - bh - 1) * s, bw * s, bh * s}, edge);
    r.fillRect({3 * s, (h - bh) * s, (bw - 2) * s, (bh - 2) * s}, {255, 240, 170, 255});
    std::string count = std::to_string(n) + "/" + std::to_string(f.count);
    std::string text = (f.sequence.empty() ? std::string("\"\"") : f.sequence) + " " + count;
    int maxPx = std::clamp(h / 6, 5, 12) * s;
    int px = text_.fit(text, (w - 2) * s, 5 * s, maxPx);
    if (!px) {
        text = count;
        px = text_.fit(text, (w - 2) * s, 5 * s, maxPx);
    }
    if (px) {
        Size m = text_.measure(text, px);
        outlined(text, px, {255, 255, 255, 255}, kShadow, (w * s - m.w) / 2, s);
    }
    return r;
}

ContactLayout contactLayout(const Manifest& m) {
    // Tiles big enough for every first frame at 1x, so the page is plain copies of frames.
    constexpr int columns = 7, pic = 160, pad = 4, caption = 28;
    ContactLayout layout;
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
        Size cell = frames.front().cell;
        int w = cell.w, h = cell.h;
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
