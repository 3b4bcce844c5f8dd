#pragma once
// Developer viewer: lays out every sequence of a sheet in a row, each playing slowly in front
// of a translucent rectangle of its frame size, over a grey screen.
#include <memory>
#include <string>
#include <vector>

#include "platform/sprite.h"

namespace locationprocessor {

struct Shown {
    std::shared_ptr<platform::Group> sheetGroup;  // at y 40
    std::vector<std::shared_ptr<platform::Sprite>> sprites;
    std::vector<std::shared_ptr<platform::Rect>> rects;
};

struct Layout {
    std::shared_ptr<platform::Rect> background;
    std::vector<Shown> sheets;
};

// Each name may carry "|" and a set name. Modes: "none" (red), "trim" (untinted over yellow,
// added), anything else (blue).
std::vector<Shown> showSheets(const std::vector<std::string>& names,
                              const std::vector<std::string>& modes);

// What loading the viewer shows: the grey screen and "entity_rabbit" in the mode "trim".
Layout show();

}  // namespace locationprocessor
