#pragma once
// The screens the scene manager can open, keyed by their module names ("intro", "login",
// "mainscene", "home", ...). Each screen's module registers its factory here; a module with no
// factory opens nothing.
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/addedvalidation.h"
#include "play/sceneobject.h"

namespace lobby {

struct ScreenParams {
    foundation::Delegate delegate;
    // The screen's own fields (`boxCode`, `type`, `weaponInfo`, the tutorial's `mode` ...).
    nlohmann::json data = nlohmann::json::object();
    // The tutorial's: called when it ends, in place of a report.
    std::function<void()> callback;
};

using ScreenFactory = std::function<std::shared_ptr<play::SceneObject>(const ScreenParams&)>;

// Replaces any factory already under the name.
void registerScreen(const std::string& module, ScreenFactory factory);
void unregisterScreen(const std::string& module);
bool hasScreen(const std::string& module);
// Opens the module's screen, or returns null (with a debug line) when none is registered.
std::shared_ptr<play::SceneObject> openScreen(const std::string& module, const ScreenParams& params);
// Told the module name of every screen about to open (null: nobody); for the road's reports.
void setScreenOpenObserver(std::function<void(const std::string& module)> observer);

// The lobby's and play's screens; equipment registers its own (`equipment::registerScreens`).
void registerBuiltInScreens();

}  // namespace lobby
