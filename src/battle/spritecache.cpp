/*
 * Loads sprite sheets on demand and keeps each under the path as the caller wrote it. A request
 * goes through lookUp, which serves a stored entry or calls build to read a descriptor, make the
 * image sheet and sort its frame names into sequences. The two public lookups differ in the list
 * they hand out: one copies it, the other shares an immutable one unless the request alters it.
 * Failed downloads, shown alerts and request counts live beside the cache and survive its
 * clearing. The state is process-wide and has no lock.
 */
#include "battle/spritecache.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "battle/services.h"
#include "platform/files.h"
#include "platform/json.h"
#include "platform/runtime.h"

namespace battle {
namespace {

// Checked after each chunk is read, so an oversized file is given up early instead of being loaded
// whole.
constexpr std::size_t kMaxDescriptorBytes = 4u * 1024 * 1024;

// The plain lists are the source. The shared ones are copies of them, so the two must not drift
// apart: don't change `merged` or `sets` once an entry is in the cache.
struct Entry {
    std::shared_ptr<platform::ImageSheet> sheet;
    std::vector<Sequence> merged;
    std::map<std::string, std::vector<Sequence>> sets;
    // The lists as sprites share them, made on first use.
    platform::SequenceList sharedMerged;
    std::map<std::string, platform::SequenceList, std::less<>> sharedSets;
};

// Keys are paths as written, so "a.b" and "a/b" are separate entries although they name the same
// file. The transparent comparison lets a string_view be looked up without building a string.
struct State {
    std::map<std::string, Entry, std::less<>> cache;
    std::set<std::string, std::less<>> notJsonCache;
    std::set<std::string, std::less<>> alerted;
    std::map<std::string, SpriteCache::Statics, std::less<>> statics;
};

State& state() {
    static State s;
    return s;
}

// "effect.fire" becomes "effect/fire". This is why a path must come without its extension:
// "fire.png" would turn into "fire/png".
std::string slashed(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '.', '/');
    return out;
}

std::string imageSuffix() {
    auto* rt = platform::Runtime::currentOrNull();
    return rt && rt->contentScale() >= 2 ? "@2x" : "";
}

std::optional<std::string> readText(platform::BaseDir base, const std::string& path) {
    auto* rt = platform::Runtime::currentOrNull();
    if (!rt || !platform::isPlainRelativePath(path)) return std::nullopt;
    std::ifstream in(rt->resolve(path, base), std::ios::binary);
    if (!in) return std::nullopt;
    std::string text;
    char buffer[8192];
    // The last read usually fails for being short but still delivers bytes, hence the gcount test.
    // A file of 10000 bytes gives 8192, then 1808, then 0, which ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxDescriptorBytes) return std::nullopt;
    }
    return text;
}

// Tries the downloaded copy first, then the built-in files, and returns nothing when no sheet can
// be made. It records failures in the state but leaves storing the entry to lookUp.
std::optional<Entry> build(std::string_view path, bool tryDownloaded) {
    State& s = state();
    const std::string file = slashed(path);
    if (!platform::isPlainRelativePath(file)) return std::nullopt;

    std::optional<JsonSprite> downloaded;
    // A path whose download failed once is not tried again until reset, which spares a file access
    // and a debug line on later builds.
    if (tryDownloaded && !s.notJsonCache.count(path)) {
        downloaded = spriteFromJson(file);
        if (!downloaded) {
            s.notJsonCache.emplace(path);
            debugLine("cannot load sprite from json filepath is " + file);
        }
    }

    std::string imageName;
    std::optional<SheetDescriptor> descriptor;
    platform::BaseDir base = platform::BaseDir::Resource;
    if (downloaded) {
        imageName = downloaded->imageName;
        descriptor = std::move(downloaded->descriptor);
        base = platform::BaseDir::Documents;
    } else {
        imageName = file + ".png";
        std::optional<std::string> text;
        if (const std::string suffix = imageSuffix(); !suffix.empty())
            text = readText(platform::BaseDir::Resource, file + suffix + ".json");
        // A sheet without a high-resolution descriptor falls back to the plain one.
        if (!text) text = readText(platform::BaseDir::Resource, file + ".json");
        if (text) descriptor = descriptorFromText(*text);
    }

    std::shared_ptr<platform::ImageSheet> sheet;
    if (descriptor && platform::Runtime::currentOrNull())
        sheet = platform::newImageSheet(imageName, base, descriptor->sheet);
    if (!sheet) {
        // A missing picture stays missing for the rest of the run: say so once.
        if (s.alerted.emplace(path).second) showAlert("Error", "cannot load " + imageName, {"OK"});
        return std::nullopt;
    }

    struct Slot {
        int frame = 0;
        std::string set;
    };
    // `merged` maps sequence to number to frame across the sets, while `sets` keeps the same
    // frames apart by set. Ordered maps make the later loops run in ascending frame number.
    std::map<std::string, std::map<int, Slot>> merged;
    std::map<std::string, std::map<std::string, std::map<int, int>>> sets;
    for (const auto& [name, index] : descriptor->frameIndex) {
        auto parts = splitFrameName(name);
        if (!parts) continue;
        Slot& slot = merged[parts->sequence][parts->number];
        // When several sets have the same sequence and number, the alphabetically first set wins,
        // whatever the order of the names. For "hero_calm_boss_3" and "hero_alert_boss_3", boss 3
        // takes the frame of "alert". Frame 0 marks a fresh slot, which works because descriptor
        // indexes start at 1.
        if (slot.frame == 0 || parts->set < slot.set) slot = {index, parts->set};
        sets[parts->set][parts->sequence][parts->number] = index;
    }

    Entry entry;
    entry.sheet = sheet;
    for (const auto& [name, numbers] : merged) {
        Sequence seq;
        seq.name = name;
        // Numbers 1, 2 and 4 give two frames and 300 ms, since the gap at 3 ends the run. A
        // sequence without a number 1 ends up empty and is left out.
        for (int n = 1;; ++n) {
            auto it = numbers.find(n);
            if (it == numbers.end()) break;
            seq.frames.push_back(it->second.frame);
        }
        if (seq.frames.empty()) continue;
        seq.loopCount = 1;
        seq.time = 150.0 * static_cast<double>(seq.frames.size());
        entry.merged.push_back(std::move(seq));
    }
    for (const auto& [set, sequences] : sets) {
        auto& list = entry.sets[set];
        for (const auto& [name, numbers] : sequences) {
            Sequence seq;
            seq.name = name;
            // Gaps don't matter here, and number 0 counts as well: 0, 1, 2 and 4 give four frames
            // and 800 ms.
            for (const auto& [n, frame] : numbers) seq.frames.push_back(frame);
            seq.loopCount = 1;
            seq.time = 200.0 * static_cast<double>(seq.frames.size());
            list.push_back(std::move(seq));
        }
    }
    return entry;
}

}  // namespace

std::optional<JsonSprite> spriteFromJson(std::string_view path) {
    const std::string file = slashed(path);
    const std::string suffix = imageSuffix();
    // Unlike the built-in sheet, a downloaded copy has no fallback: at double scale only the "@2x"
    // descriptor is tried.
    auto text = readText(platform::BaseDir::Documents, file + suffix + ".json");
    if (!text) return std::nullopt;
    auto descriptor = descriptorFromText(*text);
    if (!descriptor) return std::nullopt;
    return JsonSprite{file + suffix + ".png", std::move(*descriptor)};
}

namespace {

// The cache's entry for `path` (built on a miss) with the request counted, and the list it
// asks for (null for a set the sheet does not have, after a debug line).
struct Found {
    // Both pointers reach into the cache. Adding other paths leaves them valid, but clearing the
    // entry does not, so use them before anything can clear it.
    Entry* entry;
    const std::vector<Sequence>* list;
};

std::optional<Found> lookUp(std::string_view path, const SheetRequest& request) {
    State& s = state();
    // Counted without making a key: most calls are for a file already counted.
    auto count = [&s, path]() -> SpriteCache::Statics& {
        auto st = s.statics.find(path);
        if (st == s.statics.end())
            st = s.statics.emplace(std::string(path), SpriteCache::Statics{}).first;
        return st->second;
    };
    auto it = s.cache.find(path);
    if (it != s.cache.end()) {
        SpriteCache::Statics& st = count();
        ++st.cache;
        ++st.all;
    } else {
        // isJSON matters only on a miss. Once an entry is stored, it serves later requests
        // whichever way it was loaded.
        auto entry = build(path, request.isJSON);
        // A failed build is neither stored nor counted, so the next request tries the files again.
        if (!entry) return std::nullopt;
        it = s.cache.emplace(std::string(path), std::move(*entry)).first;
        // A miss raises only `all`. One load followed by two hits leaves all = 3 and cache = 2.
        ++count().all;
    }

    Entry& entry = it->second;
    if (!request.prefix) return Found{&entry, &entry.merged};
    auto set = entry.sets.find(*request.prefix);
    if (set != entry.sets.end()) return Found{&entry, &set->second};
    std::string names;
    for (const auto& [name, list] : entry.sets) names += " " + name;
    debugLine("no set " + *request.prefix + " in " + std::string(path) + "; sets:" + names);
    return Found{&entry, nullptr};
}

bool changesList(const SheetRequest& request) {
    // A loop count of 1 is what build already sets, so asking for it needs no private list.
    return (request.loopcount && *request.loopcount != 1) || request.exitframe;
}

void applyRequest(std::vector<Sequence>& sequences, const SheetRequest& request) {
    for (Sequence& seq : sequences) {
        if (request.loopcount && *request.loopcount != 1) seq.loopCount = *request.loopcount;
        // Frames 4, 5, 6 become 4, 5, 6, 6, while the sequence's time stays as it was.
        if (request.exitframe && !seq.frames.empty()) seq.frames.push_back(seq.frames.back());
    }
}

}  // namespace

std::optional<SheetResult> SpriteCache::imageSheetFromFilePath(std::string_view path,
                                                               const SheetRequest& request) {
    auto found = lookUp(path, request);
    if (!found) return std::nullopt;
    SheetResult result;
    result.sheet = found->entry->sheet;
    // For an unknown set the result still carries the sheet, with an empty list.
    if (found->list) result.sequences = *found->list;
    applyRequest(result.sequences, request);
    return result;
}

std::optional<SharedSheetResult> SpriteCache::sharedSheetFromFilePath(std::string_view path,
                                                                      const SheetRequest& request) {
    auto found = lookUp(path, request);
    if (!found) return std::nullopt;
    SharedSheetResult result;
    Entry& entry = *found->entry;
    result.sheet = entry.sheet;
    // An altered list must be private to this caller, because the shared one is also in the hands
    // of other sprites.
    if (changesList(request)) {
        std::vector<Sequence> own = found->list ? *found->list : std::vector<Sequence>{};
        applyRequest(own, request);
        result.sequences = std::make_shared<const std::vector<Sequence>>(std::move(own));
        return result;
    }
    // One empty list serves each unknown set, which keeps the promise that `sequences` is never
    // null.
    static const platform::SequenceList kNone = std::make_shared<const std::vector<Sequence>>();
    if (!found->list) {
        result.sequences = kNone;
    } else if (!request.prefix) {
        if (!entry.sharedMerged)
            entry.sharedMerged = std::make_shared<const std::vector<Sequence>>(entry.merged);
        result.sequences = entry.sharedMerged;
    } else {
        // Reached only when the set exists, so this lookup can't fill the map with unknown names.
        auto& shared = entry.sharedSets[*request.prefix];
        if (!shared) shared = std::make_shared<const std::vector<Sequence>>(*found->list);
        result.sequences = shared;
    }
    return result;
}

std::optional<std::string> SpriteCache::cachedPictureFile(std::string_view path) {
    const auto& cache = state().cache;
    auto it = cache.find(path);
    if (it == cache.end() || !it->second.sheet) return std::nullopt;
    return it->second.sheet->file();
}

void SpriteCache::clearCache() {
    // Shared lists and sheets still held elsewhere live on through their own references. The next
    // request for a path builds it anew.
    state().cache.clear();
}

void SpriteCache::clearByFilePath(std::string_view path) {
    // The path must be spelled as it was when loaded: clearing "a/b" leaves an entry made as
    // "a.b".
    auto& cache = state().cache;
    if (auto it = cache.find(path); it != cache.end()) cache.erase(it);
}

SpriteCache::Statics SpriteCache::statics(std::string_view path) {
    auto& all = state().statics;
    auto it = all.find(path);
    return it == all.end() ? Statics{} : it->second;
}

bool SpriteCache::isNotJson(std::string_view path) {
    return state().notJsonCache.count(path);
}

void SpriteCache::reset() {
    state() = State{};
}

}  // namespace battle
