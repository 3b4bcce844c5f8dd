#pragma once
// The battle's sprite preloader: before a battle the loading screen has every battle sheet
// loaded into the sprite cache, one sheet per 5 ms step behind a progress bar, so that no
// frame of the battle pays for a sheet load and no frame of the loading screen pays for more
// than one.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace play::imagecachemanager {

// The sheets in load order (paths without extension). The class's body and skill sheets and
// the equipped elemental's shot and spark sheets come from the catalogue and the stores; one
// that is absent or not a plain path under the resource folder is left out.
std::vector<std::string> sheetList();

// Empties the sprite cache and starts the preload; returns at once. `callback` runs once
// after the last sheet, then the bar goes. A new call ends a running preload, whose callback
// then never runs; so does the end of the runtime it runs on.
void doIamgeCache(std::function<void()> callback);

// The running preload's bar: the step shown and the total; nothing when none runs.
struct Progress {
    int value = 0;
    int total = 0;
};
std::optional<Progress> progress();

}  // namespace play::imagecachemanager
