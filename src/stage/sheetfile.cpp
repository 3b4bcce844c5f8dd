/*
 * Turns a dotted or slashed name into a resource path, reads the frame descriptor stored there and
 * builds the image sheet from its frames, giving nothing as soon as one step fails.
 */
#include "stage/sheetfile.h"

#include <algorithm>

#include "battle/spritecache.h"
#include "foundation/addeddisplay.h"
#include "platform/files.h"
#include "platform/runtime.h"

namespace stage {

std::optional<std::string> sheetPath(const std::string& name) {
    std::string path = name;
    std::replace(path.begin(), path.end(), '.', '/');
    // The test sees the name after the replacement: "ui.panel" is checked as "ui/panel".
    if (path.empty() || !platform::isPlainRelativePath(path)) return std::nullopt;
    return path;
}

std::optional<SheetFile> loadSheetFile(const std::string& name) {
    auto path = sheetPath(name);
    if (!path || !platform::Runtime::currentOrNull()) return std::nullopt;
    auto json = foundation::requireSuffix(*path);
    if (!json) return std::nullopt;
    auto descriptor = battle::descriptorFromJson(*json);
    if (!descriptor) return std::nullopt;
    SheetFile out;
    out.frames = descriptor->sheet;
    out.sheet =
        platform::newImageSheet(*path + ".png", platform::BaseDir::Resource, descriptor->sheet);
    if (!out.sheet) return std::nullopt;
    return out;
}

}  // namespace stage
