#pragma once
// The image sheet of a widget or scenery path: "<path>.png" with the frame list of its
// descriptor "<path>.json" (the "@2x" twin first on double-resolution screens), the path
// written with "/" or "." between folders.
#include <memory>
#include <optional>
#include <string>

#include "platform/sprite.h"

namespace stage {

struct SheetFile {
    std::shared_ptr<platform::ImageSheet> sheet;
    platform::SheetOptions frames;  // the descriptor's frame list
};

// "/" in place of every "."; nothing when the result is no plain relative path.
std::optional<std::string> sheetPath(const std::string& name);
// Nothing when the descriptor is missing or does not parse, or the image cannot be made.
std::optional<SheetFile> loadSheetFile(const std::string& name);

}  // namespace stage
