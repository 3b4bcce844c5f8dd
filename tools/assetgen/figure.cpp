/*
 * Paints figures, item pictures and effects from simple shapes, picking what to paint from words
 * in the sheet and sequence names. Figures::draw turns the sheet name into a SheetLook and sends
 * the frame to person or effect, while drawPicture handles single still images. For a figure,
 * motionOf maps the sequence name to a Motion, poseOf turns that and the frame number into angles
 * and offsets, and person builds the body from them. Shapes go through a Pen onto an empty layer
 * first, because the dark edge can only be found once the whole silhouette is there. Coordinates
 * are in 1x units until Pen scales them.
 */
#include "assetgen/figure.h"

#include "assetgen/art.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <initializer_list>
#include <tuple>

namespace assetgen {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Matches anywhere in the name, so callers that chain these tests depend on their order when one
// name holds several of the words.
bool has(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}

bool starts(const std::string& s, const char* head) {
    return s.rfind(head, 0) == 0;
}

// The length is compared first because the sizes are unsigned: with a shorter s the subtraction
// would wrap to a huge position and compare would throw.
bool ends(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Scales brightness and keeps the alpha. Integer division rounds down, so 125 at 65 percent gives
// 81; the cap at 255 matters only for percentages above 100.
Color shade(Color c, int percent) {
    auto f = [&](int v) { return static_cast<std::uint8_t>(std::min(255, v * percent / 100)); };
    return {f(c.r), f(c.g), f(c.b), c.a};
}

// Moves each channel the given percentage of the way to the other colour and keeps the alpha of c.
// For example red 125 tinted 55 percent towards 250 becomes 125 + 68 = 193. Percentages from 0 to
// 100 stay between the two colours, so no clamp is needed there.
Color tint(Color c, Color to, int percent) {
    auto f = [&](int a, int b) { return static_cast<std::uint8_t>(a + (b - a) * percent / 100); };
    return {f(c.r, to.r), f(c.g, to.g), f(c.b, to.b), c.a};
}

// Replaces the alpha instead of scaling it, so an already translucent colour does not get fainter
// by its old amount.
Color alpha(Color c, int a) {
    c.a = static_cast<std::uint8_t>(std::clamp(a, 0, 255));
    return c;
}

const Color kInk{28, 22, 30, 255};
const Color kWhite{250, 250, 245, 255};
const Color kGold{250, 200, 40, 255};

// Draws in 1x coordinates (doubles) onto a raster at any scale.
struct Pen {
    // Held by reference, so the raster has to outlive the pen.
    Raster& r;
    int s;
    // Rounds after scaling, so fractions of a unit survive at larger scales: 0.3 becomes 0 at
    // scale 1 but 1 at scale 4.
    int px(double v) const { return static_cast<int>(std::lround(v * s)); }
    // Unlike the ellipse, ring, line and rectangle helpers, the radius here has no minimum of one
    // pixel. Callers that need a tiny dot to stay visible pass std::max(1.0, ...) themselves.
    void circle(double x, double y, double rad, Color c) { r.fillCircle(px(x), px(y), px(rad), c); }
    void ellipse(double x, double y, double rx, double ry, Color c) {
        r.fillEllipse(px(x), px(y), std::max(1, px(rx)), std::max(1, px(ry)), c);
    }
    void ring(double x, double y, double rad, double width, Color c) {
        r.strokeCircle(px(x), px(y), px(rad), std::max(1, px(width)), c);
    }
    void line(double x0, double y0, double x1, double y1, double width, Color c) {
        r.line(px(x0), px(y0), px(x1), px(y1), std::max(1, px(width)), c);
    }
    void poly(std::initializer_list<std::pair<double, double>> pts, Color c) {
        std::vector<std::pair<int, int>> out;
        for (auto [x, y] : pts) out.push_back({px(x), px(y)});
        r.fillPolygon(out, c);
    }
    void rect(double x, double y, double w, double h, Color c) {
        r.fillRect({px(x), px(y), std::max(1, px(w)), std::max(1, px(h))}, c);
    }
    // Walks 2 * points corners around the centre, alternating between the outer and inner radius.
    // Five points give ten corners 36 degrees apart. The turn is in radians, and at 0 the first
    // tip points right.
    void star(double x, double y, double outer, double inner, int points, double turn, Color c) {
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i < 2 * points; ++i) {
            double a = turn + kPi * i / points;
            double rad = i % 2 ? inner : outer;
            out.push_back({px(x + rad * std::cos(a)), px(y + rad * std::sin(a))});
        }
        r.fillPolygon(out, c);
    }
};

// A dark edge around everything drawn on `layer`, then the layer onto `onto`.
void outlineOnto(Raster& onto, const Raster& layer, int width, Color edge) {
    // The edge is written into a copy while the tests read the untouched layer. Writing into the
    // layer itself would make fresh edge pixels count as figure, and the edge would creep outward
    // as the scan went on.
    Raster out = layer;
    const int w = layer.width(), h = layer.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A pixel with any alpha at all stays as drawn, so the edge never darkens the inside
            // of a translucent shape.
            if (layer.at(x, y).a) continue;
            bool near = false;
            // Searches a square of 2 * width + 1 pixels a side and stops at the first hit. The
            // cost per empty pixel grows with the square of the width.
            for (int dy = -width; dy <= width && !near; ++dy)
                for (int dx = -width; dx <= width && !near; ++dx) {
                    int u = x + dx, v = y + dy;
                    // The bounds are tested before the pixel is read. Only alpha above 128 counts
                    // as solid, so faint fills such as a 110 barrier get no edge of their own.
                    near = u >= 0 && v >= 0 && u < w && v < h && layer.at(u, v).a > 128;
                }
            if (near) out.set(x, y, edge);
        }
    onto.draw(out, 0, 0);
}

// The first matching word wins, and a name without any of them gets a pale yellow.
Color elementColor(const std::string& name) {
    if (has(name, "fire")) return {255, 120, 30, 255};
    if (has(name, "ice")) return {120, 210, 255, 255};
    if (has(name, "lightning")) return {250, 240, 80, 255};
    if (has(name, "gold")) return kGold;
    return {255, 235, 150, 255};
}

struct Palette {
    // The mark colour means something different for each kind: hair, mushroom cap, rabbit ears,
    // turtle shell, the skull's bone or the butcher's apron. The standard foe has none, so its
    // entry is fully transparent.
    Color skin, body, legs, mark, eye;
};

Palette paletteOf(const SheetLook& look) {
    Palette p;
    switch (look.kind) {
        case FigureKind::Heroine:
            p.skin = {245, 205, 175, 255};
            p.mark = {150, 40, 60, 255};  // hair
            p.body = look.weapon == "archer" ? Color{50, 160, 80, 255}
                     : look.weapon == "mage" ? Color{140, 80, 210, 255}
                                             : Color{50, 110, 220, 255};
            p.legs = {40, 45, 70, 255};
            p.eye = kInk;
            break;
        case FigureKind::Standard:
            p = {{125, 175, 105, 255},
                 {120, 85, 60, 255},
                 {70, 60, 55, 255},
                 {0, 0, 0, 0},
                 {230, 30, 30, 255}};
            break;
        case FigureKind::Mushroom:
            p = {{185, 165, 120, 255},
                 {150, 110, 70, 255},
                 {90, 70, 50, 255},
                 {215, 40, 40, 255},
                 {230, 30, 30, 255}};
            break;
        case FigureKind::Rabbit:
            p = {{215, 175, 190, 255},
                 {200, 200, 215, 255},
                 {120, 110, 130, 255},
                 {245, 235, 240, 255},
                 {230, 30, 60, 255}};
            break;
        case FigureKind::Turtle:
            p = {{110, 175, 95, 255},
                 {160, 140, 70, 255},
                 {70, 100, 50, 255},
                 {70, 110, 35, 255},
                 {230, 30, 30, 255}};
            break;
        case FigureKind::Skull:
            p = {{165, 150, 190, 255},
                 {75, 60, 95, 255},
                 {50, 45, 65, 255},
                 {238, 232, 212, 255},
                 {255, 80, 40, 255}};
            break;
        case FigureKind::Butcher:
            p = {{150, 70, 65, 255},
                 {95, 40, 40, 255},
                 {60, 35, 35, 255},
                 {225, 215, 200, 255},
                 {255, 220, 40, 255}};
            break;
        case FigureKind::Effect:
            break;
    }
    // The variants are applied one after another to the base colours and can stack. An elite that
    // is also gold is darkened first and then mixed with gold, so the gold is not dimmed.
    if (look.elite) {
        p.skin = shade(p.skin, 65);
        p.body = shade(p.body, 65);
        p.legs = shade(p.legs, 70);
        p.eye = {255, 230, 40, 255};
    }
    // The skin is tinted towards grey violet before it is darkened. For the standard foe red goes
    // from 125 to 123 and then to 67.
    if (look.ghoul) {
        p.skin = shade(tint(p.skin, {120, 110, 160, 255}, 40), 55);
        p.body = shade(p.body, 45);
        p.legs = shade(p.legs, 55);
        p.eye = {190, 255, 120, 255};
    }
    // Only skin and body turn golden; legs, mark and eyes keep their colours, so the kind can
    // still be told apart.
    if (look.gold) {
        p.skin = tint(p.skin, kGold, 55);
        p.body = tint(p.body, kGold, 45);
    }
    return p;
}

// A point of the figure: x forward and y up, in units of its height, from between its feet.
struct Pt {
    double x = 0, y = 0;
};

// Positive degrees turn clockwise with x forward and y up: {0, 1} at 90 degrees becomes {1, 0}. An
// upright body part therefore tips forward with a positive angle and backward with a negative one.
Pt rotate(Pt v, double degrees) {
    double a = degrees * kPi / 180;
    return {v.x * std::cos(a) + v.y * std::sin(a), -v.x * std::sin(a) + v.y * std::cos(a)};
}

Pt add(Pt a, Pt b) {
    return {a.x + b.x, a.y + b.y};
}

}  // namespace

// Works from the file name and cell height alone, without looking at the sequence; draw adjusts
// the result for special sequences afterwards.
SheetLook sheetLook(const SheetEntry& sheet) {
    std::string base = baseName(sheet.path);
    SheetLook look;
    look.elite = ends(base, "_sp");
    look.gold = has(base, "gold") && starts(base, "entity_");
    // A cell at least 150 high marks a king, which gets the crown and its own body proportions in
    // person. Varoz sheets are excluded, so a tall cell does not crown the heroine.
    look.king = sheet.cell.h >= 150 && starts(base, "entity_") && !has(base, "varoz");
    if (starts(base, "entity_varoz")) {
        look.kind = FigureKind::Heroine;
        // A heroine sheet that names neither archer nor mage shows the gunner.
        look.weapon = has(base, "archer") ? "archer" : has(base, "mage") ? "mage" : "gunner";
    } else if (starts(base, "entity_boss")) {
        look.kind = FigureKind::Butcher;
    } else if (starts(base, "entity_standard")) {
        look.kind = FigureKind::Standard;
    } else if (starts(base, "entity_mushroom")) {
        look.kind = FigureKind::Mushroom;
    } else if (starts(base, "entity_rabbit")) {
        look.kind = FigureKind::Rabbit;
    } else if (starts(base, "entity_turtle")) {
        look.kind = FigureKind::Turtle;
    } else if (starts(base, "entity_skull")) {
        look.kind = FigureKind::Skull;
    }
    return look;
}

// The order of the tests settles names that hold several words. The exact names come first, and
// attack is tested before ready, so "attackready" would be an Attack and not a Ready. An empty
// name also counts as Attack, and an unknown one falls through to Idle.
Motion motionOf(const std::string& q) {
    if (q == "blood") return Motion::Blood;
    if (q == "head") return Motion::Head;
    if (has(q, "die") || q == "body" || q == "under") return Motion::Die;
    if (has(q, "move")) return Motion::Walk;
    if (has(q, "hit") || has(q, "damage")) return Motion::Hit;
    if (has(q, "intro") || q == "start" || q == "summon") return Motion::Rise;
    if (has(q, "attack") || has(q, "throw") || has(q, "alarm") || has(q, "active") ||
        has(q, "poison") || has(q, "after") || q.empty())
        return Motion::Attack;
    if (has(q, "ready") || has(q, "before")) return Motion::Ready;
    return Motion::Idle;
}

Pose poseOf(Motion m, int number, int count) {
    // Runs from 0 on the first frame to 1 on the last, for motions that have an end. With a single
    // frame it is 1, so a lone frame shows the finished pose.
    const double t = count > 1 ? static_cast<double>(number - 1) / (count - 1) : 1.0;
    // Divides by count and not count - 1, so a loop does not show its first pose twice. Four
    // frames give 0, 90, 180 and 270 degrees, and the next step is the first frame again. The
    // minimum of 1 avoids dividing by zero.
    const double phase = 2 * kPi * (number - 1) / std::max(1, count);
    Pose p;
    switch (m) {
        case Motion::Idle:
            p.dy = 0.012 * std::sin(phase);
            p.arm = -20 + 8 * std::sin(phase);
            p.lean = 2 * std::sin(phase);
            p.legs = 6;
            break;
        case Motion::Walk:
            p.legs = 24 * std::sin(phase);
            // The absolute value makes the body rise twice per cycle, once for each stride, while
            // the legs swing out and back once.
            p.dy = 0.02 * std::abs(std::sin(phase));
            p.arm = -10 + 14 * std::cos(phase);
            p.lean = 4;
            break;
        // The arm falls from 70 to -40 degrees while the body goes from leaning back 8 to leaning
        // forward 16. A single frame shows the end of the strike.
        case Motion::Attack:
            // Wind up, then strike through.
            p.arm = count > 1 ? 70 - 110 * t : -40;
            p.lean = count > 1 ? -8 + 24 * t : 16;
            p.legs = 14;
            break;
        case Motion::Ready:
            // Rises from 20 to 70 degrees, the angle at which Attack starts, so the arm does not
            // jump when one sequence follows the other.
            p.arm = 20 + 50 * t;
            p.lean = -6 * t;
            p.legs = 10;
            p.dy = 0.015 * t;
            break;
        case Motion::Hit:
            // The recoil is strongest on the first frame and eases off: the lean goes from -22 to
            // -12 and the shift from -0.06 to -0.03.
            p.lean = -22 + 10 * t;
            p.dx = -0.06 * (1 - 0.5 * t);
            p.arm = 40;
            p.legs = 12;
            break;
        // The exponent below 1 makes the fall quick at first and slower near the ground. Halfway
        // through, the body has already turned about 50 of its 88 degrees.
        case Motion::Die:
            // Tips over backward about the feet, which slide forward so that the body ends up
            // lying inside the frame.
            p.fall = 88 * std::pow(t, 0.8);
            p.lean = -10 * t;
            p.arm = 50 + 30 * t;
            p.legs = 8 + 10 * t;
            p.dx = 0.6 * t;
            break;
        case Motion::Rise:
            // Starts 0.9 of the height below ground and ends at exactly 0. person uses a sink
            // above 0 as the sign to cut the figure at the ground, so the last frame is drawn
            // whole.
            p.sink = 0.9 * (1 - t);
            p.arm = 60 - 40 * t;
            p.legs = 6;
            break;
        case Motion::Head:
            // Here fall is one full spin of the rolling head, not a tipping body, and person reads
            // it that way in its own branch.
            p.dx = -0.35 * t;
            p.fall = 360 * t;
            break;
        case Motion::Blood:
            break;
    }
    return p;
}

// Returns false when the picture is too small or its name matches nothing. The raster is still
// untouched then, because shapes go to a separate layer that is copied over only at the end.
bool drawPicture(Raster& r, const std::string& base, Size size, int s) {
    auto word = [&](const char* w) { return has(base, w); };
    Raster layer(r.width(), r.height());
    Pen pen{layer, s};
    const double cx = size.w / 2.0, cy = size.h / 2.0;
    // Sizes are fractions of R, which comes from the shorter side, so a picture keeps its
    // proportions in a cell of any shape. At 0.36 most shapes leave a margin for the edge.
    const double R = std::min(size.w, size.h) * 0.36;
    // A shorter side of 11 gives 3.96 and is refused; 12 gives 4.32 and is drawn. Below that the
    // small details would melt together.
    if (R < 4) return false;
    if (word("potion")) {
        pen.circle(cx, cy + R * 0.25, R * 0.55, {230, 40, 60, 255});
        pen.rect(cx - R * 0.18, cy - R * 0.6, R * 0.36, R * 0.5, {200, 230, 240, 255});
        pen.rect(cx - R * 0.22, cy - R * 0.78, R * 0.44, R * 0.2, {140, 95, 45, 255});
        pen.circle(cx - R * 0.2, cy + R * 0.1, R * 0.14, alpha(kWhite, 200));
    } else if (word("bomb")) {
        pen.circle(cx, cy + R * 0.15, R * 0.6, {40, 40, 48, 255});
        pen.rect(cx - R * 0.15, cy - R * 0.6, R * 0.3, R * 0.22, {90, 90, 100, 255});
        pen.line(cx, cy - R * 0.6, cx + R * 0.3, cy - R * 0.85, R * 0.08, {150, 110, 60, 255});
        pen.star(cx + R * 0.32, cy - R * 0.88, R * 0.26, R * 0.1, 5, 0, {255, 200, 40, 255});
    } else if (word("rune")) {
        pen.poly({{cx, cy - R}, {cx + R * 0.6, cy}, {cx, cy + R}, {cx - R * 0.6, cy}},
                 {170, 90, 240, 255});
        pen.poly({{cx, cy - R * 0.5}, {cx + R * 0.3, cy}, {cx, cy + R * 0.5}, {cx - R * 0.3, cy}},
                 {230, 200, 255, 255});
    } else if (word("berserk") || word("totem")) {
        pen.rect(cx - R * 0.3, cy - R, R * 0.6, R * 2, {150, 90, 50, 255});
        pen.circle(cx - R * 0.12, cy - R * 0.5, R * 0.1, {230, 30, 30, 255});
        pen.circle(cx + R * 0.12, cy - R * 0.5, R * 0.1, {230, 30, 30, 255});
        pen.rect(cx - R * 0.2, cy - R * 0.1, R * 0.4, R * 0.12, kInk);
    } else if (word("barrier")) {
        // The faint fill keeps the inside of the bubble from being empty, so the dark edge appears
        // only outside the ring and not along its inner side.
        pen.circle(cx, cy, R, alpha({120, 200, 255, 255}, 110));
        pen.ring(cx, cy, R, R * 0.15, {150, 220, 255, 255});
        pen.circle(cx - R * 0.4, cy - R * 0.4, R * 0.15, alpha(kWhite, 220));
    } else if (word("devils") || word("dob")) {
        pen.circle(cx, cy + R * 0.1, R * 0.6, {170, 30, 40, 255});
        pen.poly(
            {{cx - R * 0.5, cy - R * 0.2}, {cx - R * 0.7, cy - R}, {cx - R * 0.1, cy - R * 0.45}},
            {60, 20, 20, 255});
        pen.poly(
            {{cx + R * 0.5, cy - R * 0.2}, {cx + R * 0.7, cy - R}, {cx + R * 0.1, cy - R * 0.45}},
            {60, 20, 20, 255});
        pen.circle(cx - R * 0.2, cy, R * 0.09, {255, 220, 40, 255});
        pen.circle(cx + R * 0.2, cy, R * 0.09, {255, 220, 40, 255});
    } else if (word("gold") && !word("face") && !word("box")) {
        // Stacked coins are drawn from the lowest, i = 2, up to the top one, so each covers part
        // of the one below. The lower ones are darker to keep them apart.
        for (int i = word("stack") ? 2 : 0; i >= 0; --i)
            pen.ellipse(cx, cy + R * 0.25 * i, R * 0.7, R * 0.5, i ? shade(kGold, 80) : kGold);
        pen.ellipse(cx, cy, R * 0.45, R * 0.3, shade(kGold, 85));
    } else if (word("chest") || starts(base, "btn_box_")) {
        // A picture may show the whole chest or only one half. The body alone loses the dark lid
        // band and the lid alone loses the lock, while a whole chest has both.
        const bool lid = word("lid"), body = word("body");
        const double top = body ? cy - R * 0.8 : cy - R * 0.55,
                     bottom = lid ? cy + R * 0.8 : cy + R * 0.7;
        // The hue comes from a hash of the first nine characters, the prefix and one more. Buttons
        // that differ only after that share a colour, which keeps the states of one box alike.
        Color wood = starts(base, "btn_box_") ? hueColor(fnv1a(base.substr(0, 9)), 55, 70)
                                              : Color{150, 95, 45, 255};
        pen.rect(cx - R * 1.1, top, R * 2.2, bottom - top, wood);
        if (!body) pen.rect(cx - R * 1.1, top, R * 2.2, (bottom - top) * 0.35, shade(wood, 80));
        pen.rect(cx - R * 0.15, top, R * 0.3, bottom - top, kGold);
        if (!lid) pen.rect(cx - R * 0.22, cy - R * 0.15, R * 0.44, R * 0.35, kGold);
    } else if (starts(base, "img_heart")) {
        Color c = word("on") ? Color{235, 40, 70, 255} : Color{110, 100, 110, 255};
        pen.circle(cx - R * 0.45, cy - R * 0.2, R * 0.5, c);
        pen.circle(cx + R * 0.45, cy - R * 0.2, R * 0.5, c);
        pen.poly(
            {{cx - R * 0.92, cy - R * 0.05}, {cx + R * 0.92, cy - R * 0.05}, {cx, cy + R * 0.95}},
            c);
    } else if (word("face_boss") || word("face_gold")) {
        // Builds a made-up sheet name from the last word of the picture name, so the face gets its
        // kind and colours from the same rules as the full figure. A name ending in "_rabbit"
        // becomes "entity_rabbit_king" and yields the rabbit.
        SheetEntry fake;
        fake.path = "resource/sprite/entity_" + base.substr(base.rfind('_') + 1) + "_king";
        fake.cell = {128, 160};
        SheetLook look = sheetLook(fake);
        // sheetLook knows the butcher only by the word boss, which the made-up name does not
        // contain, so the kind is set here.
        if (word("butcher")) look.kind = FigureKind::Butcher;
        look.gold = word("face_gold");
        Palette pal = paletteOf(look);
        const bool skull = look.kind == FigureKind::Skull;
        pen.circle(cx, cy + R * 0.2, R * 0.7, skull ? pal.mark : pal.skin);
        pen.circle(cx - R * 0.25, cy + R * 0.1, R * 0.13, skull ? kInk : pal.eye);
        pen.circle(cx + R * 0.25, cy + R * 0.1, R * 0.13, skull ? kInk : pal.eye);
        if (look.kind == FigureKind::Mushroom)
            pen.ellipse(cx, cy - R * 0.35, R * 0.95, R * 0.45, pal.mark);
        if (look.kind == FigureKind::Rabbit) {
            pen.line(cx - R * 0.3, cy - R * 0.3, cx - R * 0.45, cy - R * 1.0, R * 0.2, pal.mark);
            pen.line(cx + R * 0.3, cy - R * 0.3, cx + R * 0.45, cy - R * 1.0, R * 0.2, pal.mark);
        }
        if (look.kind == FigureKind::Turtle)
            pen.ring(cx, cy + R * 0.2, R * 0.85, R * 0.2, pal.mark);
        const double y = cy - R * 0.55;
        // The crown is part of the face picture itself, so it is drawn for every kind and does not
        // depend on look.king. It comes last to cover ears and cap.
        pen.poly({{cx - R * 0.6, y + R * 0.2},
                  {cx + R * 0.6, y + R * 0.2},
                  {cx + R * 0.7, y - R * 0.45},
                  {cx + R * 0.3, y - R * 0.1},
                  {cx, y - R * 0.55},
                  {cx - R * 0.3, y - R * 0.1},
                  {cx - R * 0.7, y - R * 0.45}},
                 kGold);
    } else if (starts(base, "weapon_") || starts(base, "ico_weapon")) {
        // The length follows the width and the thickness follows R, so a weapon in a wide cell
        // gets longer without getting fatter.
        const double L = size.w * 0.38, y = cy;
        if (word("staff")) {
            pen.line(cx - L, y + R * 0.3, cx + L * 0.8, y - R * 0.3, R * 0.18, {140, 95, 45, 255});
            pen.circle(cx + L * 0.85, y - R * 0.32, R * 0.3, {90, 230, 255, 255});
        } else if (word("crossbow")) {
            pen.line(cx - L, y, cx + L * 0.6, y, R * 0.2, {140, 95, 45, 255});
            pen.line(cx + L * 0.5, y - R * 0.8, cx + L * 0.5, y + R * 0.8, R * 0.18,
                     {90, 60, 30, 255});
            pen.line(cx + L * 0.5, y - R * 0.8, cx, y, R * 0.06, kWhite);
            pen.line(cx + L * 0.5, y + R * 0.8, cx, y, R * 0.06, kWhite);
        } else {
            pen.line(cx - L, y, cx + L, y, R * 0.25, {60, 62, 72, 255});
            pen.line(cx - L, y + R * 0.1, cx - L * 0.6, y + R * 0.5, R * 0.25, {100, 70, 40, 255});
        }
    } else {
        return false;
    }
    // The edge is s pixels wide, one unit at 1x, so it looks equally thick at every scale.
    outlineOnto(r, layer, s, kInk);
    return true;
}

// Decides between a body and an effect, then lets the sequence override what the sheet name said.
// The overrides have to come before person, which takes the look as final.
void Figures::draw(const SheetEntry& sheet, const FrameSpec& f) {
    SheetLook look = sheetLook(sheet);
    // A spore sits on a figure's sheet but has no body, so it is sent to effect despite the kind.
    if (look.kind == FigureKind::Effect || f.sequence == "spore") {
        effect(sheet, f);
        return;
    }
    // A sequence named after a weapon wins over the weapon in the sheet name, so one heroine sheet
    // can show all three.
    if (look.kind == FigureKind::Heroine &&
        (f.sequence == "archer" || f.sequence == "gunner" || f.sequence == "mage"))
        look.weapon = f.sequence;
    if (starts(f.sequence, "special")) look.elite = true;
    // The boss sheet's "summon" is a ghoul climbing out of the ground.
    if (baseName(sheet.path) == "entity_boss_standby" && f.sequence == "summon") {
        // Starting from an empty look drops the crown and any elite colours that came from the
        // boss sheet, so the ghoul does not inherit them.
        look = {};
        look.kind = FigureKind::Standard;
        look.ghoul = true;
    }
    person(look, f);
}

void Figures::person(const SheetLook& look, const FrameSpec& f) {
    const double w = f.cell.w, h = f.cell.h;
    const bool heroine = look.kind == FigureKind::Heroine;
    const bool butcher = look.kind == FigureKind::Butcher;
    const Motion motion = motionOf(f.sequence);
    // Pose angles are in degrees, and its offsets are fractions of the figure's height, so one
    // pose serves every cell size.
    Pose pose = poseOf(motion, f.number, f.count);
    if (heroine) {
        // She aims level: a shot kicks the weapon back instead of swinging it.
        const double t = f.count > 1 ? static_cast<double>(f.number - 1) / (f.count - 1) : 0.0;
        // These values replace what poseOf chose but leave its leg angle. A single attack frame
        // has t = 0 here, so it shows the full kick, with the arm at 8 degrees and the lean at -7.
        if (motion == Motion::Attack) {
            pose.arm = 8 - 12 * t;
            pose.lean = -7 * (1 - t);
            pose.dx = -0.04 * (1 - t);
        } else if (motion == Motion::Idle) {
            // Shrinks the idle swing from -20 plus or minus 8 degrees to -10 plus or minus 2.4,
            // which keeps the weapon nearly level.
            pose.arm = -4 + 0.3 * pose.arm;
        }
    }
    Palette pal = paletteOf(look);
    if (motion == Motion::Hit) {
        // The flash of a hit.
        pal.skin = tint(pal.skin, kWhite, 45);
        pal.body = tint(pal.body, kWhite, 35);
    }
    // Heroine faces the field to the right, everyone else comes from it.
    const double dir = heroine ? 1 : -1;
    // A falling body folds a little, so that it still fits the frame lying down.
    const double H = (h * (heroine     ? 0.74
                           : look.king ? 0.72
                                       : 0.66) -
                      (look.king ? 10 : 0)) *
                     (motion == Motion::Die ? 1 - 0.25 * pose.fall / 90 : 1);
    // The feet stand 3 units above the bottom, which leaves room for the edge. H is the figure's
    // height in 1x units: 66 for a common foe in a cell 100 high, down to about 50 when it has
    // fallen 88 degrees. A king in a cell 160 high gets 105.2, with the extra 10 taken off to make
    // space for the crown.
    const double ground = h - 3, cx = w / 2;
    Raster layer(r_.width(), r_.height());
    Pen pen{layer, s_};

    // A pool of blood needs no body, so it is sized from the cell and returns before any joint is
    // worked out.
    if (motion == Motion::Blood) {
        pen.ellipse(cx, ground - 4, w * 0.32, 6, {150, 15, 20, 255});
        pen.ellipse(cx - w * 0.08, ground - 5, w * 0.12, 2.5, {200, 40, 40, 255});
        outlineOnto(r_, layer, s_, kInk);
        return;
    }

    const double hunch = heroine ? 0 : butcher ? 10 : 24;
    // The stoop is added to the pose, so foes bend forward even at rest. A hit starts at 24 - 22 =
    // 2 degrees, which straightens a foe up instead of bending it backward.
    const double lean = hunch + pose.lean;
    // Body parts are described facing forward with y up, and this is where they are mirrored and
    // flipped. A standing foe's hip at 0.47 in a cell 100 high lands at 97 - 0.47 * 66, about 66
    // units from the top.
    auto place = [&](Pt p) {
        // Tip backward about the feet, then shift; back into pixels.
        Pt q = rotate(p, -pose.fall);
        // The shift is added after the turn so that it stays along the ground. Added before, a
        // fallen body would be pushed up or down instead of sideways.
        q.x += pose.dx;
        q.y += pose.dy - pose.sink;
        return Pt{cx + dir * q.x * H, ground - q.y * H};
    };
    const Pt hip{0, 0.47};
    const Pt shoulder = add(hip, rotate({0, 0.29}, lean));
    const double headR = heroine ? 0.11 : butcher ? 0.11 : 0.125;
    // The head hangs on the shoulder and bends 1.2 times as far as the torso. For an upright
    // heroine the heights add up to 0.47 + 0.29 + 0.19 = 0.95 for its centre, so the top of the
    // head reaches slightly above H.
    const Pt head = add(shoulder, rotate({0, 0.08 + headR}, lean * 1.2));
    // These widths are already multiplied by H because seg hands them straight to the pen. The
    // radius given to dot is still a fraction of the height and is multiplied there, so the two
    // must not be mixed up.
    const double limb = (heroine ? 0.07 : 0.09) * H, torsoW = (heroine   ? 0.2
                                                               : butcher ? 0.34
                                                                         : 0.26) *
                                                              H;
    auto seg = [&](Pt a, Pt b, double width, Color c) {
        Pt p = place(a), q = place(b);
        pen.line(p.x, p.y, q.x, q.y, width, c);
    };
    auto dot = [&](Pt a, double rad, Color c) {
        Pt p = place(a);
        pen.circle(p.x, p.y, rad * H, c);
    };
    // Angles here start from straight ahead and grow upward: 0 points forward and 90 up. That
    // differs from rotate, where an upright part is at 0 and positive angles lean forward.
    auto limbTo = [&](Pt from, double degrees, double len) {
        return add(from,
                   {len * std::cos(degrees * kPi / 180), len * std::sin(degrees * kPi / 180)});
    };

    if (motion == Motion::Head) {
        // The head alone, rolling away.
        Pt at{pose.dx, 0.1};
        // Skips place, since that would read the spin angle as a fall and swing the head around
        // the feet.
        Pt p{cx + dir * at.x * H, ground - at.y * H};
        pen.circle(p.x, p.y, headR * H, look.kind == FigureKind::Skull ? pal.mark : pal.skin);
        double a = pose.fall * kPi / 180;
        // The eye circles the head's centre at half its radius, which is what makes the roll
        // visible. A mushroom's cap is placed on the opposite side, so both turn together.
        pen.circle(p.x + std::cos(a) * headR * H * 0.5, p.y + std::sin(a) * headR * H * 0.5,
                   std::max(1.0, headR * H * 0.22), pal.eye);
        if (look.kind == FigureKind::Mushroom)
            pen.ellipse(p.x - std::cos(a) * headR * H * 0.6, p.y - std::sin(a) * headR * H * 0.6,
                        headR * H * 0.9, headR * H * 0.6, pal.mark);
        outlineOnto(r_, layer, s_, kInk);
        return;
    }

    // Legs: back one first.
    const Pt footBack = add(hip, rotate({0, -0.47}, -pose.legs));
    // Both feet stay 0.47 from the hip at opposite angles, so a wider stride also lifts them a
    // little. In a walk the angle changes sign halfway through the cycle and the legs swap places.
    const Pt footFront = add(hip, rotate({0, -0.47}, pose.legs));
    // Later shapes cover earlier ones, so everything on the far side is drawn first. The far limbs
    // are also darkened to 80 percent, or they would merge with the near ones.
    seg(hip, footBack, limb * 1.1, shade(pal.legs, 80));
    // Back arm.
    const double reach = heroine ? 0.3 : 0.33;
    // The far arm is held lower than the near one, by 30 degrees for the heroine and 12 for the
    // others, so that it shows beside it.
    const double backArm = heroine ? pose.arm - 30 : pose.arm - 12;
    seg(shoulder, limbTo(shoulder, backArm, reach), limb, shade(pal.skin, 80));
    // Turtle's shell sits on its back, behind the body's front edge.
    if (look.kind == FigureKind::Turtle) {
        // Only the centre of the shell follows the lean and the fall. The ellipse itself stays
        // upright, because the pen has no turned ellipses.
        Pt mid = add(hip, rotate({-0.1, 0.16}, lean));
        Pt p = place(mid);
        pen.ellipse(p.x, p.y, 0.2 * H, 0.22 * H, pal.mark);
        pen.ellipse(p.x, p.y, 0.12 * H, 0.13 * H, tint(pal.mark, {180, 200, 90, 255}, 40));
    }
    // Torso.
    seg(hip, shoulder, torsoW, pal.body);
    if (heroine) {
        // A short skirt, so she reads as Varoz at a glance.
        Pt a = place(add(hip, {-0.13, -0.1})), b = place(add(hip, {0.13, -0.1}));
        // The skirt hangs from the hip without the body's lean, so it stays level while she bends
        // and tilts only in a fall. It widens from 0.16 at the waist to 0.26 at the hem.
        Pt c = place(add(hip, {0.08, 0.05})), d = place(add(hip, {-0.08, 0.05}));
        pen.poly({{a.x, a.y}, {b.x, b.y}, {c.x, c.y}, {d.x, d.y}}, shade(pal.body, 75));
    }
    if (butcher) {
        Pt a = place(add(hip, {0.08, 0.24})), b = place(add(hip, {0.12, -0.05}));
        pen.line(a.x, a.y, b.x, b.y, torsoW * 0.45, pal.mark);  // the apron
    }
    // The near leg comes after the torso and apron, so it lies over both.
    seg(hip, footFront, limb * 1.1, pal.legs);
    // Head.
    if (heroine) {
        // The hair is a slightly larger disc set a little back, drawn before the face so that only
        // a rim and the tail behind it remain visible.
        Pt back = add(head, {-0.06, 0.01});
        dot(back, headR * 1.05, pal.mark);
        seg(add(head, {-0.08, 0.02}), add(head, {-0.2, -0.12}), limb * 1.2, pal.mark);
    }
    const bool skull = look.kind == FigureKind::Skull;
    dot(head, headR, skull ? pal.mark : pal.skin);
    // The eye sits forward of the head's centre, which shows where the figure is looking; place
    // mirrors it for those facing left.
    Pt eye = add(head, {0.045, 0.015});
    dot(eye, skull ? 0.032 : 0.022, skull ? kInk : pal.eye);
    if (skull) {
        // The second socket stays dark, and only the forward one gets a glowing pupil on top.
        dot(add(head, {-0.01, 0.015}), 0.028, kInk);
        dot(add(eye, {0, 0}), 0.012, pal.eye);
        seg(add(head, {0.0, -0.07}), add(head, {0.07, -0.07}), limb * 0.5, kInk);
    }
    if (!heroine && !skull)
        seg(add(head, {0.03, -0.05}), add(head, {0.08, -0.05}), limb * 0.4, kInk);
    if (look.kind == FigureKind::Mushroom) {
        // The cap's centre follows the body, but its spots are offset directly in drawing units,
        // so they are neither mirrored nor turned with the figure.
        Pt top = place(add(head, rotate({0, headR * 1.25}, lean)));
        pen.ellipse(top.x, top.y, headR * H * 1.6, headR * H * 0.95, pal.mark);
        pen.circle(top.x - headR * H * 0.6, top.y - headR * H * 0.2, headR * H * 0.25, kWhite);
        pen.circle(top.x + headR * H * 0.5, top.y - headR * H * 0.35, headR * H * 0.2, kWhite);
        pen.circle(top.x, top.y + headR * H * 0.3, headR * H * 0.18, kWhite);
    }
    if (look.kind == FigureKind::Rabbit) {
        for (double side : {-0.05, 0.03}) {
            Pt a = add(head, {side, headR * 0.7});
            // The factor 200 turns the small side offset into a spread: -0.05 becomes -10 degrees
            // and 0.03 becomes 6. With a lean of 24 the ears stand at 4.4 and 20.4 degrees.
            Pt b = add(a, rotate({-0.04, 0.24}, lean * 0.6 + side * 200));
            seg(a, b, limb * 1.15, pal.mark);
            // The pink inside runs along the same line but ends at 80 percent of the ear, so a
            // border of the mark colour remains around it.
            seg(a, add(a, {(b.x - a.x) * 0.8, (b.y - a.y) * 0.8}), limb * 0.45,
                {240, 150, 170, 255});
        }
    }
    if (look.king) {
        // The crown: a band with three points.
        Pt base = add(head, rotate({0, headR * 0.8}, lean));
        Pt c = place(base);
        double cw = headR * H * 1.1, ch = headR * H * 0.9;
        // On a mushroom the crown is lifted further, because at its usual height it would sit in
        // the middle of the cap.
        double lift = look.kind == FigureKind::Mushroom ? headR * H * 0.8 : 0;
        double y = c.y - lift;
        pen.poly({{c.x - cw, y + ch * 0.3},
                  {c.x + cw, y + ch * 0.3},
                  {c.x + cw * 1.1, y - ch},
                  {c.x + cw * 0.45, y - ch * 0.35},
                  {c.x, y - ch * 1.2},
                  {c.x - cw * 0.45, y - ch * 0.35},
                  {c.x - cw * 1.1, y - ch}},
                 kGold);
        pen.circle(c.x, y - ch * 0.1, std::max(1.0, ch * 0.2), {220, 30, 60, 255});
    }
    // Front arm, with the heroine's weapon.
    const Pt hand = limbTo(shoulder, pose.arm, reach);
    // The heroine's arm has the body colour and so reads as a sleeve; the hand drawn next stays
    // skin coloured. The arm comes after head and torso because it is the nearest part.
    seg(shoulder, hand, limb, heroine ? pal.body : pal.skin);
    dot(hand, 0.035, pal.skin);
    if (heroine) {
        double a = pose.arm * kPi / 180;
        // These two unit vectors turn with the arm, one along it and one at right angles, so every
        // weapon follows the aim. With a level arm, across points straight up.
        Pt along{std::cos(a), std::sin(a)};
        Pt across{-along.y, along.x};
        // The first number goes forward along the arm from the hand, the second sideways. The
        // staff uses only the second and therefore stands upright when the arm is level, while the
        // gun lies mostly along the first.
        auto at = [&](double f, double g) {
            return add(hand, {along.x * f + across.x * g, along.y * f + across.y * g});
        };
        if (look.weapon == "mage") {
            seg(at(0, -0.26), at(0, 0.3), limb * 0.7, {140, 95, 45, 255});
            dot(at(0, 0.32), 0.055, {90, 230, 255, 255});
        } else if (look.weapon == "archer") {
            seg(at(-0.08, 0), at(0.22, 0), limb * 0.8, {140, 95, 45, 255});
            seg(at(0.2, -0.14), at(0.2, 0.14), limb * 0.7, {90, 60, 30, 255});
            seg(at(0.2, -0.14), at(0.04, 0), limb * 0.25, kWhite);
            seg(at(0.2, 0.14), at(0.04, 0), limb * 0.25, kWhite);
        } else {
            seg(at(-0.1, -0.02), at(0.3, 0), limb * 0.9, {60, 62, 72, 255});
            seg(at(-0.1, -0.04), at(-0.02, -0.1), limb * 0.8, {100, 70, 40, 255});
        }
    } else if (butcher) {
        // The cleaver.
        double a = (pose.arm + 70) * kPi / 180;
        // The cleaver is held 70 degrees above the arm's direction. In an attack it swings from
        // 140 degrees, raised behind the shoulder, to 30 degrees in front.
        Pt up{std::cos(a) * 0.26, std::sin(a) * 0.26};
        Pt tip = add(hand, up);
        seg(hand, tip, limb * 0.6, {110, 80, 50, 255});
        Pt p = place(tip);
        pen.circle(p.x, p.y, 0.09 * H, {200, 205, 215, 255});
    }
    if (pose.sink > 0) {
        // Rising from the ground: nothing below it.
        int g = pen.px(ground);
        // Cutting the layer before the edge is made lets the edge run along the cut as well. The
        // rectangle is in raster pixels, so the ground goes through px first.
        layer.fillRect({0, g, layer.width(), layer.height() - g}, {0, 0, 0, 0});
    }
    outlineOnto(r_, layer, s_, kInk);
    if (pose.sink > 0) {
        // The soil goes straight onto the target after the figure, so it covers the cut line and
        // has no dark edge of its own.
        Pen soil{r_, s_};
        soil.ellipse(cx, ground, w * 0.3, 2.5, {80, 60, 40, 255});
    }
}

void Figures::effect(const SheetEntry& sheet, const FrameSpec& f) {
    const std::string base = baseName(sheet.path);
    const std::string& q = f.sequence;
    const double w = f.cell.w, h = f.cell.h;
    // A single frame takes the middle of the effect, because at 0 many of them are barely open and
    // at 1 partly faded.
    const double t = f.count > 1 ? static_cast<double>(f.number - 1) / (f.count - 1) : 0.5;
    const double phase = 2 * kPi * (f.number - 1) / std::max(1, f.count);
    const double cx = w / 2, cy = h / 2, R = std::min(w, h) * 0.38;
    Raster layer(r_.width(), r_.height());
    Pen pen{layer, s_};
    // Branches made of light or see-through shapes switch this off, as a dark rim would make them
    // look solid.
    bool edge = true;
    // The sequence decides the element only if it names fire, ice or lightning; otherwise the
    // sheet name does, including its gold colour.
    Color el = elementColor(has(q, "fire") || has(q, "ice") || has(q, "lightning") ? q : base);

    // Grows from 45 to 100 percent of R while the star's alpha drops from 255 to 135. The core
    // keeps full alpha, so the centre stays bright to the end.
    auto burst = [&](Color c) {
        double rad = R * (0.45 + 0.55 * t);
        pen.star(cx, cy, rad, rad * 0.5, 8, phase / 4, alpha(c, 255 - static_cast<int>(120 * t)));
        pen.circle(cx, cy, rad * 0.45, alpha(tint(c, kWhite, 60), 255));
        edge = false;
    };
    // The ring thins as it spreads. In a 100 by 100 cell R is 38 and the width goes from 11 down
    // to 1.5, which gives the look of a wave losing force.
    auto ringOut = [&](Color c) {
        double rad = R * (0.3 + 0.7 * t);
        pen.ring(cx, cy, rad, std::max(1.5, R * 0.25 * (1 - t) + 1.5), c);
        edge = false;
    };
    // Three discs with rising alpha stand in for a soft gradient. The size follows phase and not
    // t, so the pulse loops without a jump.
    auto glow = [&](Color c) {
        double rad = R * (0.7 + 0.2 * std::sin(phase));
        pen.circle(cx, cy, rad, alpha(c, 90));
        pen.circle(cx, cy, rad * 0.65, alpha(c, 150));
        pen.circle(cx, cy, rad * 0.3, alpha(tint(c, kWhite, 60), 230));
        edge = false;
    };
    // Has the same proportions as the bottle in drawPicture, so a change to one should be made in
    // the other to keep the item recognisable.
    auto potion = [&](double x, double y, double size, Color liquid) {
        pen.circle(x, y + size * 0.25, size * 0.55, liquid);
        pen.rect(x - size * 0.18, y - size * 0.6, size * 0.36, size * 0.5, {200, 230, 240, 255});
        pen.rect(x - size * 0.22, y - size * 0.78, size * 0.44, size * 0.2, {140, 95, 45, 255});
        pen.circle(x - size * 0.2, y + size * 0.1, size * 0.14, alpha(kWhite, 200));
    };
    // The spark turns with phase, so it flickers over the loop while the bomb itself stays still.
    auto bomb = [&](double x, double y, double size, bool lit) {
        pen.circle(x, y, size * 0.6, {40, 40, 48, 255});
        pen.rect(x - size * 0.15, y - size * 0.78, size * 0.3, size * 0.22, {90, 90, 100, 255});
        pen.line(x, y - size * 0.75, x + size * 0.3, y - size * 1.0, size * 0.08,
                 {150, 110, 60, 255});
        if (lit)
            pen.star(x + size * 0.32, y - size * 1.02, size * 0.26, size * 0.1, 5, phase,
                     {255, 200, 40, 255});
        pen.circle(x - size * 0.22, y - size * 0.2, size * 0.12, alpha(kWhite, 170));
    };

    if (starts(q, "bullet")) {
        // Bullets of every weapon level: longer and brighter as the level rises.
        int level = 1;
        // Reads the number after the six letters of "bullet", so "bullet12" is level 12. The digit
        // test comes first because stoi throws when there is no number; such names stay at level
        // 1.
        if (q.size() > 6 && std::isdigit(static_cast<unsigned char>(q[6])))
            level = std::stoi(q.substr(6));
        // The length grows over ten levels and then starts again, while the thickness gains a
        // whole unit every five. Level 10 is 20.4 long and 4 thick; level 11 is back to 6 long but
        // 5 thick.
        double len = 6 + (level - 1) % 10 * 1.6, thick = 3 + (level - 1) / 5;
        double x = cx + (t - 0.5) * 6;
        pen.line(x - len - 4, cy, x - 2, cy, thick * 0.6, alpha(el, 120));
        pen.line(x - len, cy, x + len * 0.4, cy, thick, el);
        pen.circle(x + len * 0.4, cy, thick * 0.45, tint(el, kWhite, 70));
    } else if (ends(q, "light")) {
        pen.star(cx, cy, R * (0.5 + 0.5 * t), R * 0.2, 6, phase / 3, el);
        pen.circle(cx, cy, R * 0.22, kWhite);
        edge = false;
    } else if (q == "arrow") {
        pen.line(cx - R, cy, cx + R * 0.7, cy, 2, {140, 95, 45, 255});
        pen.poly({{cx + R, cy}, {cx + R * 0.6, cy - R * 0.22}, {cx + R * 0.6, cy + R * 0.22}},
                 {200, 205, 215, 255});
        pen.poly({{cx - R, cy}, {cx - R * 1.1, cy - R * 0.25}, {cx - R * 0.8, cy}},
                 {230, 60, 60, 255});
        pen.poly({{cx - R, cy}, {cx - R * 1.1, cy + R * 0.25}, {cx - R * 0.8, cy}},
                 {230, 60, 60, 255});
    } else if (starts(q, "laser")) {
        // The beam across the whole frame, fattening as it fires and thinning as it ends.
        double thick = q == "laserready" ? 4 : q == "laserend" ? 18 * (1 - 0.6 * t) : 20 + 6 * t;
        // The sustained beam has to loop, so it pulses between 18 and 30 by phase instead of
        // growing with t.
        if (q == "laser") thick = 24 + 6 * std::sin(phase);
        // Spans the full width of the cell, without the usual margin, so the beam is not cut short
        // at the sides. The white core takes the middle 40 percent of its thickness.
        pen.rect(0, cy - thick / 2, w, thick, alpha({90, 200, 255, 255}, 180));
        pen.rect(0, cy - thick / 5, w, thick * 0.4, kWhite);
        edge = false;
    } else if (q == "targeting") {
        pen.ring(cx, cy, R, 2, {255, 60, 60, 255});
        pen.line(cx - R * 1.2, cy, cx + R * 1.2, cy, 1.5, {255, 60, 60, 255});
        pen.line(cx, cy - R * 1.2, cx, cy + R * 1.2, 1.5, {255, 60, 60, 255});
        edge = false;
    } else if (base == "effect_skill_meteo" && (q == "before" || q == "bullet")) {
        // The meteor, coming down.
        double y = cy - R * 0.6 + R * 1.0 * t, x = cx + R * 0.5 - R * 0.8 * t;
        // The trail points up and to the right, against the movement: over the sequence the rock
        // drops by R and moves left by 0.8 R.
        pen.line(x + R * 0.8, y - R * 0.8, x, y, R * 0.35, alpha({255, 150, 40, 255}, 150));
        pen.circle(x, y, R * 0.38, {120, 70, 50, 255});
        pen.circle(x - R * 0.1, y + R * 0.05, R * 0.18, {255, 140, 40, 255});
    } else if (q == "before" && has(base, "superbomb")) {
        bomb(cx, cy + R * 0.2, R * (0.8 + 0.1 * std::sin(phase)), true);
    } else if (has(q, "ready") || q == "active" || q == "after") {
        // Charging: a ring closing in on a brightening core.
        Color c = has(base, "meteo")       ? Color{255, 120, 40, 255}
                  : has(base, "multishot") ? Color{120, 230, 120, 255}
                                           : Color{90, 200, 255, 255};
        // Ring and core meet as the charge completes. With R at 38 the ring shrinks from 40 to
        // 17.2 while the core grows from 5.7 to 17.1.
        pen.ring(cx, cy, R * (1.0 - 0.6 * t) + 2, 2.5, c);
        pen.circle(cx, cy, R * (0.15 + 0.3 * t), tint(c, kWhite, 50));
        edge = false;
    } else if (q == "boom" || q == "hit" || q == "after" || q == "small" || q == "critical") {
        Color c = q == "critical" ? Color{255, 60, 60, 255} : el;
        if (q == "small") {
            double rad = R * (0.3 + 0.4 * t);
            pen.star(cx, cy, rad, rad * 0.5, 7, phase, c);
            edge = false;
        } else {
            burst(c);
        }
    } else if (q == "halfwave") {
        ringOut({160, 230, 255, 255});
        // Wipes the left half after the whole ring is drawn. The rectangle is in raster pixels,
        // hence px, and since ringOut has switched the edge off the cut gets no dark line.
        layer.fillRect({0, 0, pen.px(cx), layer.height()}, {0, 0, 0, 0});
    } else if (q == "wind") {
        for (int i = 0; i < 3; ++i) {
            double rad = R * (0.35 + 0.25 * i + 0.15 * t);
            pen.ring(cx + (i - 1) * 3, cy, rad, 1.5, alpha({200, 240, 255, 255}, 220 - 50 * i));
        }
        edge = false;
    } else if (q == "knockback" || q == "shockwave") {
        ringOut(q == "shockwave" ? Color{230, 190, 120, 255} : Color{200, 240, 255, 255});
        pen.ellipse(cx, cy + R * 0.6, R * (0.4 + 0.6 * t), R * 0.15,
                    alpha({160, 130, 90, 255}, 160));
    } else if (ends(q, "damage") && base == "effect_elemental_damage") {
        burst(elementColor(q));
    } else if (q == "iceback") {
        for (int i = 0; i < 4; ++i) {
            // Half a turn per loop is enough: four shards at right angles look the same after
            // every quarter turn, so the last frame leads back into the first.
            double a = phase / 2 + i * kPi / 2, x = cx + std::cos(a) * R * 0.55,
                   y = cy + std::sin(a) * R * 0.55;
            pen.poly({{x, y - 7}, {x + 4, y}, {x, y + 7}, {x - 4, y}}, {150, 225, 255, 255});
        }
    } else if (q == "fireback" || q == "berserkback") {
        Color c = q == "fireback" ? Color{255, 120, 30, 255} : Color{230, 30, 40, 255};
        for (int i = -1; i <= 1; ++i) {
            // The offset of 2 radians per flame keeps the three from rising and falling together.
            double fh = R * (0.8 + 0.3 * std::sin(phase + i * 2));
            pen.poly({{cx + i * R * 0.45 - R * 0.3, cy + R * 0.7},
                      {cx + i * R * 0.45 + R * 0.3, cy + R * 0.7},
                      {cx + i * R * 0.4, cy + R * 0.7 - fh * 1.5}},
                     alpha(c, 210));
        }
        edge = false;
    } else if (q == "lightningfront") {
        double j = 4 * std::sin(phase * 2);
        // Only two of the middle corners move, in opposite directions and by up to 4 units, so the
        // bolt flickers while its tips stay in place.
        pen.poly({{cx + 4, cy - R},
                  {cx - 6 + j, cy},
                  {cx + 2, cy},
                  {cx - 4, cy + R},
                  {cx + 8 - j, cy - 3},
                  {cx, cy - 3}},
                 {250, 240, 80, 255});
    } else if (q == "transformcloud") {
        // One factor scales both the distance and the size of the puffs, so the cloud swells from
        // 60 to 100 percent without gaps opening between them.
        double g = 0.6 + 0.4 * t;
        for (auto [dx, dy, rr] : {std::tuple{-0.45, 0.15, 0.45},
                                  {0.45, 0.15, 0.45},
                                  {0.0, -0.2, 0.55},
                                  {0.0, 0.25, 0.5}})
            pen.circle(cx + dx * R * g, cy + dy * R * g, rr * R * g,
                       alpha({190, 190, 200, 255}, 235 - static_cast<int>(80 * t)));
        edge = false;
    } else if (q == "barrierfront" || base == "effect_barrier_damage") {
        pen.circle(cx, cy, R, alpha({120, 200, 255, 255}, 70));
        // A damaged barrier flashes 5 units thick and thins to 2, while the ordinary one thickens
        // from 2 to 4.
        pen.ring(cx, cy, R, 2 + (base == "effect_barrier_damage" ? 3 * (1 - t) : t * 2),
                 {150, 220, 255, 255});
        pen.circle(cx - R * 0.4, cy - R * 0.4, R * 0.15, alpha(kWhite, 200));
        edge = false;
    } else if (q == "magicrunedown") {
        double y = cy - R * 0.5 + R * t;
        pen.poly({{cx, y - R * 0.6}, {cx + R * 0.4, y}, {cx, y + R * 0.6}, {cx - R * 0.4, y}},
                 {170, 90, 240, 255});
        pen.poly({{cx, y - R * 0.3}, {cx + R * 0.2, y}, {cx, y + R * 0.3}, {cx - R * 0.2, y}},
                 {230, 200, 255, 255});
    } else if (q == "hppotionback") {
        for (int i = 0; i < 3; ++i) {
            // Subtracting the floor leaves the fraction, so each cross that reaches the top starts
            // again at the bottom. At t = 0.5 the three are at 0.5, 0.8 and 0.1 of the way up.
            double x = cx + (i - 1) * R * 0.6,
                   y = cy + R * 0.5 - R * ((t + i * 0.3) - std::floor(t + i * 0.3));
            pen.rect(x - 1.5, y - 5, 3, 10, {80, 230, 90, 255});
            pen.rect(x - 5, y - 1.5, 10, 3, {80, 230, 90, 255});
        }
    } else if (q == "manadrainfront") {
        for (int i = 0; i < 6; ++i) {
            // Each bead is 60 degrees further round and 0.1 R further out than the one before,
            // which forms a spiral that makes one turn per loop.
            double a = phase + i * kPi / 3, rad = R * (0.3 + 0.1 * i);
            pen.circle(cx + std::cos(a) * rad, cy + std::sin(a) * rad, 2.5 + i * 0.4,
                       {80, 140, 255, 255});
        }
    } else if (base == "effect_item_title" && (ends(q, "front"))) {
        // The item the title stands for.
        double size = R * (0.8 + 0.1 * std::sin(phase));
        if (starts(q, "hppotion")) {
            potion(cx, cy, size, {230, 40, 60, 255});
        } else if (starts(q, "superbomb")) {
            bomb(cx, cy + size * 0.2, size, true);
        } else if (starts(q, "magicrune")) {
            pen.poly(
                {{cx, cy - size}, {cx + size * 0.6, cy}, {cx, cy + size}, {cx - size * 0.6, cy}},
                {170, 90, 240, 255});
        } else if (starts(q, "berserktotem")) {
            pen.rect(cx - size * 0.3, cy - size, size * 0.6, size * 2, {150, 90, 50, 255});
            pen.circle(cx - size * 0.12, cy - size * 0.5, size * 0.1, {230, 30, 30, 255});
            pen.circle(cx + size * 0.12, cy - size * 0.5, size * 0.1, {230, 30, 30, 255});
        } else if (starts(q, "barrier")) {
            pen.ring(cx, cy, size, 3, {150, 220, 255, 255});
        } else {
            pen.circle(cx, cy, size * 0.6, {170, 30, 40, 255});
            pen.poly({{cx - size * 0.5, cy - size * 0.3},
                      {cx - size * 0.7, cy - size},
                      {cx - size * 0.15, cy - size * 0.5}},
                     {60, 20, 20, 255});
            pen.poly({{cx + size * 0.5, cy - size * 0.3},
                      {cx + size * 0.7, cy - size},
                      {cx + size * 0.15, cy - size * 0.5}},
                     {60, 20, 20, 255});
        }
        // The gold ring is added on top of whichever item was drawn, so the title version shows
        // the same item as the plain one.
        if (has(q, "title")) pen.ring(cx, cy, R * 1.15, 2, kGold);
    } else if (base == "effect_alert") {
        Color c = q == "boss"   ? Color{230, 40, 40, 255}
                  : q == "gold" ? kGold
                                : Color{255, 150, 30, 255};
        double size = R * (0.85 + 0.15 * std::sin(phase));
        pen.poly({{cx, cy - size}, {cx + size, cy + size * 0.8}, {cx - size, cy + size * 0.8}}, c);
        pen.rect(cx - size * 0.1, cy - size * 0.45, size * 0.2, size * 0.75, kInk);
        pen.circle(cx, cy + size * 0.55, size * 0.11, kInk);
    } else if (base == "item_coin") {
        Color c = q == "gold"     ? kGold
                  : q == "silver" ? Color{200, 205, 215, 255}
                                  : Color{200, 120, 60, 255};
        // Narrowing the ellipse makes the coin seem to spin. Half a turn fills the loop because
        // both sides look alike, and the minimum of 2 keeps it visible when edge on: with eight
        // frames that happens on the fifth.
        double rx = std::max(2.0, R * 0.6 * std::abs(std::cos(phase / 2)));
        pen.ellipse(cx, cy, rx, R * 0.6, shade(c, 75));
        pen.ellipse(cx, cy, std::max(1.0, rx * 0.7), R * 0.45, c);
    } else if (q == "spore") {
        double y = cy + R * 0.3 - R * 0.6 * t;
        pen.circle(cx, y, R * 0.35, {190, 170, 90, 255});
        pen.circle(cx - R * 0.12, y - R * 0.1, R * 0.08, {120, 90, 40, 255});
        pen.circle(cx + R * 0.15, y + R * 0.08, R * 0.08, {120, 90, 40, 255});
    } else if (q == "aura" || base == "effect_gold_back" || base == "effect_charge" ||
               q == "back" || q == "use" || q == "itemtitleback") {
        glow(q == "aura"               ? Color{230, 40, 40, 255}
             : base == "effect_charge" ? Color{120, 200, 255, 255}
                                       : kGold);
    } else if (q == "bod") {
        for (int i = 0; i < 3; ++i) {
            double fh = R * (1.2 + 0.4 * std::sin(phase + i * 2.1));
            pen.poly({{cx + (i - 1) * R * 0.5 - R * 0.3, cy + R},
                      {cx + (i - 1) * R * 0.5 + R * 0.3, cy + R},
                      {cx + (i - 1) * R * 0.45, cy + R - fh * 1.4}},
                     alpha({150, 50, 210, 255}, 220));
        }
        edge = false;
    } else if (starts(q, "tutorial")) {
        // A finger tapping.
        double press = 3 * std::sin(phase);
        // The ring is drawn before the finger, so the finger stays on top. It spreads with t while
        // the finger moves 3 units up and down with phase.
        pen.ring(cx - 4, cy - 6, R * (0.3 + 0.3 * t), 2, alpha(kWhite, 220));
        pen.line(cx + 2, cy - 4 + press, cx + R * 0.6, cy + R * 0.8 + press, 7,
                 {245, 205, 175, 255});
        pen.circle(cx + R * 0.7, cy + R * 0.9 + press, 7, {245, 205, 175, 255});
    } else {
        // A sequence that no branch knows still gets a small star in the element's colour, so its
        // frame is not left empty.
        pen.star(cx, cy, R * (0.5 + 0.4 * t), R * 0.18, 4, phase / 4, el);
        edge = false;
    }
    // The layer reaches the target only here, exactly once: outlineOnto draws the layer along with
    // its edge, so drawing it again would double any translucent parts.
    if (edge)
        outlineOnto(r_, layer, s_, kInk);
    else
        r_.draw(layer, 0, 0);
}

}  // namespace assetgen
