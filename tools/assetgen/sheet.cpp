/*
 * Turns a sheet entry into an ordered frame list, places frame sizes on one image and writes the
 * JSON that describes the result. Position in the list ties the steps together: the packer returns
 * its rectangles in the order the sizes came in, and the descriptor numbers frames by their place
 * in its input. Reordering one list without the others would therefore attach names to the wrong
 * pictures. The functions share no state, so each result depends on its arguments alone.
 */
#include "assetgen/sheet.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

namespace assetgen {

namespace {

// Gives at least one part even for an empty string, so a caller may use back() unchecked. Empty
// parts are kept: "a__1" gives "a", "" and "1".
std::vector<std::string> splitUnderscore(const std::string& s) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t u = s.find('_', start);
        parts.push_back(s.substr(start, u - start));
        if (u == std::string::npos) break;
        start = u + 1;
    }
    return parts;
}

// The limit of nine digits keeps std::stoi within int, so a longer run of digits counts as 0
// instead of throwing.
int wholeNumber(const std::string& s) {
    if (s.empty() || s.size() > 9 || !std::all_of(s.begin(), s.end(), ::isdigit)) return 0;
    return std::stoi(s);
}

}  // namespace

// "a_b_run_3" gives set "b", sequence "run" and number 3, and the leading "a" is dropped. "run_3"
// gives set "_" and sequence "run"; "run" alone has an empty sequence and number 0.
FrameNameParts splitFrameName(const std::string& name) {
    auto parts = splitUnderscore(name);
    FrameNameParts out;
    out.number = wholeNumber(parts.back());
    if (parts.size() <= 2) {
        out.set = "_";
        out.sequence = parts.size() == 2 ? parts[0] : "";
    } else {
        out.set = parts[parts.size() - 3];
        out.sequence = parts[parts.size() - 2];
    }
    return out;
}

std::vector<FrameSpec> sheetFrames(const SheetEntry& sheet) {
    std::string base = baseName(sheet.path);
    std::vector<FrameSpec> frames;
    for (const auto& seq : sheet.sequences)
        for (int n = 1; n <= seq.count; ++n)
            frames.push_back(
                {frameName(sheet.names, base, seq.name, n), seq.name, n, seq.count, 0, seq.cell});
    for (const auto& extra : sheet.extraFrames)
        for (int n = 1; n <= extra.count; ++n) {
            std::string name = extra.name + "_" + std::to_string(n);
            // The sequence is taken from the finished name because extra.name may hold underscores
            // itself: "x_walk" makes "x_walk_1", whose sequence is "walk".
            frames.push_back({name, splitFrameName(name).sequence, n, extra.count, 0, sheet.cell});
        }
    // Numbers compare as integers, so frame 10 follows frame 9, which sorting by name would not
    // give.
    std::stable_sort(frames.begin(), frames.end(), [](const FrameSpec& a, const FrameSpec& b) {
        return std::tie(a.sequence, a.number) < std::tie(b.sequence, b.number);
    });
    // The map drops repeated sequences and iterates in the byte order used by the sort above, so
    // "idle" and "run" get ranks 0 and 1.
    std::map<std::string, int> rank;
    for (const auto& f : frames) rank.emplace(f.sequence, 0);
    int i = 0;
    for (auto& [name, r] : rank) r = i++;
    for (auto& f : frames) f.sequenceIndex = rank[f.sequence];
    return frames;
}

// Tries the candidates in turn and returns the first that holds every frame. An empty list gets
// the smallest sheet; nullopt means that even the largest was too small.
std::optional<Packing> SheetPacker::pack(const std::vector<Size>& frames) {
    constexpr int gap = 1;
    std::vector<Size> candidates;
    for (int w = kMinSide; w <= kMaxSide; w *= 2)
        for (int h = kMinSide; h <= kMaxSide; h *= 2) candidates.push_back({w, h});
    // Sorts by area, then by width, so 128x256 is tried before 256x128.
    std::stable_sort(candidates.begin(), candidates.end(), [](Size a, Size b) {
        return std::make_pair(a.w * a.h, a.w) < std::make_pair(b.w * b.h, b.w);
    });
    for (Size sheet : candidates) {
        Packing p{sheet, {}};
        int x = 0, y = 0, row = 0;
        bool fits = true;
        for (Size f : frames) {
            if (f.w > sheet.w) {
                fits = false;
                break;
            }
            // x already includes the gap. On a 128-wide sheet a second 64-wide frame would span 65
            // to 129, so it opens a new shelf below the tallest frame of the current one.
            if (x + f.w > sheet.w) {
                y += row + gap;
                x = 0;
                row = 0;
            }
            if (y + f.h > sheet.h) {
                fits = false;
                break;
            }
            p.rects.push_back({x, y, f.w, f.h});
            x += f.w + gap;
            row = std::max(row, f.h);
        }
        if (fits) return p;
    }
    return std::nullopt;
}

std::optional<Size> chooseSheetSize(const std::vector<Size>& frames) {
    auto p = SheetPacker::pack(frames);
    if (!p) return std::nullopt;
    return p->sheet;
}

std::string DescriptorWriter::write(const std::vector<DescriptorFrame>& frames, Size sheet,
                                    int scale) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    nlohmann::ordered_json index = nlohmann::ordered_json::object();
    int i = 0;
    for (const auto& f : frames) {
        nlohmann::ordered_json j;
        j["x"] = f.rect.x * scale;
        j["y"] = f.rect.y * scale;
        j["width"] = f.rect.w * scale;
        j["height"] = f.rect.h * scale;
        if (f.source) {
            j["sourceX"] = f.source->x * scale;
            j["sourceY"] = f.source->y * scale;
            j["sourceWidth"] = f.source->w * scale;
            j["sourceHeight"] = f.source->h * scale;
        }
        list.push_back(std::move(j));
        // The index is 1-based, so the first frame gets 1. If a name occurs twice, the later
        // frame's number replaces the earlier one.
        index[f.name] = ++i;
    }
    nlohmann::ordered_json doc;
    doc["sheet"]["frames"] = std::move(list);
    doc["sheet"]["sheetContentWidth"] = sheet.w * scale;
    doc["sheet"]["sheetContentHeight"] = sheet.h * scale;
    doc["frameIndex"] = std::move(index);
    return doc.dump(1) + "\n";
}

}  // namespace assetgen
