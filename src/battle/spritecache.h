#pragma once
// Sprite sheets loaded once per path and turned into named sequences. Frame names end in
// <set>_<sequence>_<n>; the merged list numbers each sequence 1, 2, 3 ... up to the first gap
// (150 ms a frame), and each set keeps all its frames (200 ms a frame). Every caller gets its
// own copy of a list, or a shared one that nobody changes. A downloaded copy in the documents
// folder wins over the built-in sheet.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/sprite.h"

namespace battle {

using Sequence = platform::SpriteSequence;

// One sheet's frame rectangles and the map from frame name to frame number (from 1).
struct SheetDescriptor {
    platform::SheetOptions sheet;
    std::map<std::string, int> frameIndex;

    const platform::SheetOptions& getSheet() const { return sheet; }
    // The frame number, or 0 for an unknown name.
    int getFrameIndex(const std::string& name) const;
};

// Reads a descriptor's JSON text ({sheet {frames, sheetContentWidth, sheetContentHeight},
// frameIndex}). Nothing when the text is no JSON object or has no `frameIndex` object;
// unusable frames are left out and index entries outside the frames or not whole are skipped.
std::optional<SheetDescriptor> descriptorFromText(std::string_view text);
// The same over parsed JSON.
std::optional<SheetDescriptor> descriptorFromJson(const nlohmann::json& descriptor);

struct JsonSprite {
    std::string imageName;  // path + image suffix + ".png", in the documents folder
    SheetDescriptor descriptor;
};
// The downloaded copy of the sheet at `path` ("/"-separated); nothing when it is missing or
// unreadable.
std::optional<JsonSprite> spriteFromJson(std::string_view path);

// Parts of a frame name: "effect_alert_boss_3" is frame 3 of "boss" in the set "alert"; a
// name of two parts belongs to the set "_"; a last part that is no number counts as 0.
struct FrameName {
    std::string set, sequence;
    int number = 0;
};
std::optional<FrameName> splitFrameName(std::string_view name);

struct SheetRequest {
    std::optional<std::string> prefix;  // a set's list instead of the merged one
    std::optional<int> loopcount;       // every sequence's loopCount, when not 1
    bool exitframe = false;             // repeat each sequence's last frame once more
    bool isJSON = true;                 // false: do not look for a downloaded copy
};

struct SheetResult {
    std::shared_ptr<platform::ImageSheet> sheet;
    std::vector<Sequence> sequences;
};

struct SharedSheetResult {
    std::shared_ptr<platform::ImageSheet> sheet;
    platform::SequenceList sequences;  // never null
};

class SpriteCache {
  public:
    // The sheet and a fresh copy of its sequences; nothing when the sheet cannot be made (the
    // "Error" alert shows once per path). `path` is written without extension, with "/" or
    // "."; the cache is keyed by the path as written.
    static std::optional<SheetResult> imageSheetFromFilePath(std::string_view path,
                                                             const SheetRequest& request = {});
    // The same sheet and list, counted the same, but the list is shared (made once per path
    // and set while the cache holds the sheet) instead of copied.
    static std::optional<SharedSheetResult> sharedSheetFromFilePath(
        std::string_view path, const SheetRequest& request = {});
    // The picture file of a sheet the cache holds; nothing when it holds none for `path`.
    // Neither loads nor counts a request.
    static std::optional<std::string> cachedPictureFile(std::string_view path);
    // Drops the cache's references; sprites that run keep their sheets.
    static void clearCache();
    static void clearByFilePath(std::string_view path);

    struct Statics {
        int all = 0;    // requests
        int cache = 0;  // requests served from the cache
    };
    static Statics statics(std::string_view path);
    // Whether the path's downloaded copy failed to load (kept across clearCache).
    static bool isNotJson(std::string_view path);
    // Test support: forgets everything, the failed copies and alerts included.
    static void reset();
};

}  // namespace battle
