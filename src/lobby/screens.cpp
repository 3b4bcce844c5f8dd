#include "lobby/screens.h"

#include <map>

#include "foundation/addedlog.h"
#include "lobby/home.h"

namespace lobby {
namespace {

std::map<std::string, ScreenFactory>& registry() {
    static std::map<std::string, ScreenFactory> r;
    return r;
}

}  // namespace

void registerScreen(const std::string& module, ScreenFactory factory) {
    registry()[module] = std::move(factory);
}

void unregisterScreen(const std::string& module) { registry().erase(module); }

bool hasScreen(const std::string& module) { return registry().count(module) != 0; }

std::shared_ptr<play::SceneObject> openScreen(const std::string& module,
                                              const ScreenParams& params) {
    auto it = registry().find(module);
    if (it == registry().end() || !it->second) {
        foundation::dlog("no screen registered under", module);
        return nullptr;
    }
    // A copy: the factory may register or replace screens while it runs.
    ScreenFactory factory = it->second;
    return factory(params);
}

void registerBuiltInScreens() {
    // Each screen's module adds its line here as it is built.
    registerScreen("home", [](const ScreenParams& p) { return Home::init(p.delegate); });
}

}  // namespace lobby
