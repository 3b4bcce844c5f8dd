#pragma once
// The scene manager: router and delegate of every top-level screen. Loading it installs the
// process-wide code tables, the sound switches and the application-event rule; `create` is
// the manager's `new`, which start-up calls once.
#include <functional>

namespace lobby::scenemanager {

// Module load; a second call in the same runtime changes nothing.
void load();
// The manager's `new`: resets its state. Opens no screen yet.
void create();
// Calls of `create` so far in this process.
int createCount();

// Replaces how the sprite cache is emptied on suspend and exit (null: the battle's cache).
void setSpriteCacheHook(std::function<void()> hook);

}  // namespace lobby::scenemanager
