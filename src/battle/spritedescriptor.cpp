/*
 * Turns descriptor JSON into frame rectangles plus a map from frame name to frame number, and
 * splits frame names into set, sequence and number. Text is parsed first and then goes through the
 * same checks as JSON that is already parsed. Bad single values are replaced or skipped, while a
 * missing frame index rejects the whole descriptor. The sprite cache relies on the result: each
 * stored index is at least 1 and points at an existing frame.
 */
#include <algorithm>
#include <cmath>

#include "battle/spritecache.h"
#include "platform/json.h"

// Reading sheet descriptors, which arrive from outside (downloaded copies): kept apart from
// the cache so that the fuzz target builds it alone.
namespace battle {
namespace {

// Accepts 3 and 3.0 but not 3.5 or the string "3". The limit of 1e9 also means that the later cast
// to int cannot overflow.
bool wholeNumber(const platform::Json& v, std::int64_t& out) {
    if (!v.is_number()) return false;
    const double d = v.get<double>();
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 1e9) return false;
    out = static_cast<std::int64_t>(d);
    return true;
}

// Position and size are required, and a negative size rejects the frame.
std::optional<platform::SheetFrame> frameFrom(const platform::Json& f) {
    if (!f.is_object()) return std::nullopt;
    auto num = [&](const char* key) -> std::optional<double> {
        const platform::Json* v = platform::findField(f, key);
        if (!v || !v->is_number()) return std::nullopt;
        const double d = v->get<double>();
        if (!std::isfinite(d)) return std::nullopt;
        return d;
    };
    auto x = num("x"), y = num("y"), w = num("width"), h = num("height");
    if (!x || !y || !w || !h || *w < 0 || *h < 0) return std::nullopt;
    platform::SheetFrame frame;
    frame.x = *x;
    frame.y = *y;
    frame.width = *w;
    frame.height = *h;
    auto sx = num("sourceX"), sy = num("sourceY"), sw = num("sourceWidth"),
         sh = num("sourceHeight");
    // The source fields count only as a group of four. If one is missing or not a finite number,
    // the frame is treated as untrimmed.
    if (sx && sy && sw && sh) {
        frame.trimmed = true;
        frame.sourceX = *sx;
        frame.sourceY = *sy;
        frame.sourceWidth = *sw;
        frame.sourceHeight = *sh;
    }
    return frame;
}

// Whole numbers only: "3" and 3 are frame 3, "x" is 0.
int partNumber(std::string_view part) {
    // Nine digits at most keep the sum within a 32-bit int, as 999999999 still fits.
    if (part.empty() || part.size() > 9) return 0;
    int n = 0;
    for (char c : part) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

int SheetDescriptor::getFrameIndex(const std::string& name) const {
    auto it = frameIndex.find(name);
    return it == frameIndex.end() ? 0 : it->second;
}

std::optional<SheetDescriptor> descriptorFromText(std::string_view text) {
    auto json = platform::parseJson(text);
    if (!json) return std::nullopt;
    return descriptorFromJson(*json);
}

std::optional<SheetDescriptor> descriptorFromJson(const platform::Json& descriptor) {
    const platform::Json* json = &descriptor;
    if (!json->is_object()) return std::nullopt;
    const platform::Json* index = platform::findField(*json, "frameIndex");
    if (!index || !index->is_object()) return std::nullopt;

    SheetDescriptor d;
    const platform::Json& sheet = platform::getObject(*json, "sheet");
    for (const auto& f : platform::getArray(sheet, "frames")) {
        auto frame = frameFrom(f);
        // A bad rectangle keeps its place so that the index still points at the right ones.
        d.sheet.frames.push_back(frame.value_or(platform::SheetFrame{}));
    }
    // A missing or negative size becomes 0.
    d.sheet.sheetContentWidth = std::max(0.0, platform::getNumber(sheet, "sheetContentWidth", 0));
    d.sheet.sheetContentHeight = std::max(0.0, platform::getNumber(sheet, "sheetContentHeight", 0));
    const auto count = static_cast<std::int64_t>(d.sheet.frames.size());
    for (auto it = index->begin(); it != index->end(); ++it) {
        std::int64_t n;
        // With three frames, the indexes 1 to 3 are kept, while 0, 4 and 2.5 are skipped. The
        // upper bound counts the placeholders of bad rectangles too.
        if (!wholeNumber(it.value(), n) || n < 1 || n > count) continue;
        d.frameIndex[it.key()] = static_cast<int>(n);
    }
    return d;
}

// Only the last three parts matter, and anything before them is ignored. Empty parts are kept:
// "a_b__2" splits into "a", "b", "" and "2", giving set "b", an empty sequence and number 2. A
// name without an underscore gives nothing.
std::optional<FrameName> splitFrameName(std::string_view name) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t cut = name.find('_', start);
        // On the last part `cut` is npos, which as a length means the rest of the name.
        parts.push_back(name.substr(start, cut == std::string_view::npos ? cut : cut - start));
        if (cut == std::string_view::npos) break;
        start = cut + 1;
    }
    if (parts.size() < 2) return std::nullopt;
    FrameName out;
    out.number = partNumber(parts.back());
    out.sequence = std::string(parts[parts.size() - 2]);
    out.set = parts.size() >= 3 ? std::string(parts[parts.size() - 3]) : "_";
    return out;
}

}  // namespace battle
