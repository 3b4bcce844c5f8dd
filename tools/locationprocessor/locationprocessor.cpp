/*
 * Lays out sprite sheets for viewing, with the sequences of a sheet in a row and a faint rectangle
 * of matching size for each sprite. Every pair of name and mode is loaded and built separately,
 * and the mode only changes colors and blending. The sprites and rectangles are handed back in the
 * result along with their group, and playback starts once a sheet's row is complete.
 */
#include "locationprocessor.h"

#include "battle/services.h"
#include "battle/spritecache.h"

namespace locationprocessor {

std::vector<Shown> showSheets(const std::vector<std::string>& names,
                              const std::vector<std::string>& modes) {
    std::vector<Shown> out;
    for (const std::string& entry : names) {
        std::string name = entry;
        std::optional<std::string> set;
        // "a|b" loads sheet "a" with prefix "b". Without a bar the prefix stays unset.
        if (auto bar = entry.find('|'); bar != std::string::npos) {
            name = entry.substr(0, bar);
            set = entry.substr(bar + 1);
        }
        for (const std::string& mode : modes) {
            battle::SheetRequest request;
            request.loopcount = 0;
            request.prefix = set;
            auto sheet =
                battle::SpriteCache::imageSheetFromFilePath("resource.sprite." + name, request);
            // A sheet that fails to load is left out, so the result can be shorter than names
            // times modes and its indexes need not match the input.
            if (!sheet) continue;
            Shown shown;
            shown.sheetGroup = platform::newGroup();
            shown.sheetGroup->y = 40;
            int i = 0;
            for (const auto& sequence : sheet->sequences) {
                ++i;
                auto group = platform::newGroup(shown.sheetGroup.get());
                auto sprite = platform::newSprite(sheet->sheet, sheet->sequences);
                sprite->timeScale = 0.1;
                // A sheet whose file name holds "@2x" is drawn at half scale. The sizes below
                // include that scale, so a sprite 64 wide gets a rectangle 32 wide.
                if (sheet->sheet->file().find("@2x") != std::string::npos)
                    sprite->xScale = sprite->yScale = 0.5;
                sprite->setSequence(sequence.name);
                const double w = sprite->width() * sprite->xScale;
                const double h = sprite->height() * sprite->yScale;
                auto rect = platform::newRect(0, 0, w, h, group.get());
                // "none" turns sprite and rectangle red, and "trim" adds a yellow rectangle over
                // an untinted sprite. Any other value tints the sprite blue and leaves the
                // rectangle's fill as created.
                if (mode == "none") {
                    sprite->tint = {255, 0, 0, 255};
                    rect->setFillColor(255, 0, 0);
                } else if (mode == "trim") {
                    rect->setFillColor(255, 255, 0);
                    rect->blendMode = platform::BlendMode::Add;
                } else {
                    sprite->tint = {0, 0, 255, 255};
                }
                rect->alpha = 0.2;
                group->insert(sprite);
                // i starts at 1, so with sprites 32 wide the groups sit at 72, 104 and so on.
                group->x = 40 + i * w;
                if (i == 1) {
                    // The listener is stored with the sprite, so it captures a plain pointer: an
                    // owning one would make the sprite keep itself alive. Only the first sequence
                    // logs its events.
                    platform::Sprite* raw = sprite.get();
                    sprite->addSpriteListener([raw](const platform::SpriteEvent& e) {
                        battle::debugLine(std::string(platform::toString(e.phase)) + " " +
                                          std::to_string(raw->frame()));
                    });
                }
                shown.sprites.push_back(sprite);
                shown.rects.push_back(rect);
            }
            // Starting them together after the loop keeps the time spent building the row from
            // putting the sequences out of step.
            for (auto& s : shown.sprites) s->play();
            out.push_back(std::move(shown));
        }
    }
    return out;
}

// One name and one mode give at most one entry; if that sheet does not load, the layout holds just
// the background.
Layout show() {
    Layout layout;
    layout.background = platform::newRect(240, 160, 480, 320);
    layout.background->setFillColor(100, 100, 100);
    layout.sheets = showSheets({"entity_rabbit"}, {"trim"});
    return layout;
}

}  // namespace locationprocessor
