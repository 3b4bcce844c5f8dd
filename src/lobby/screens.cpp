/*
 * Keeps one table from module name to factory and opens screens through it: a lookup by name, a
 * word to the observer, then a call to the factory with the caller's parameters. The table and the
 * observer live in function-local statics without a lock, so all calls belong on one thread. The
 * built-in names open only after registerBuiltInScreens has run; registering a name again swaps
 * its factory.
 */
#include "lobby/screens.h"

#include <map>

#include "foundation/addedlog.h"
#include "lobby/achievement.h"
#include "lobby/home.h"
#include "lobby/intro.h"
#include "lobby/invite.h"
#include "lobby/loading.h"
#include "lobby/login.h"
#include "lobby/mainscene.h"
#include "lobby/message.h"
#include "lobby/option.h"
#include "play/boxopen.h"
#include "play/pause.h"
#include "play/rankup.h"
#include "play/reward.h"
#include "play/scenechecks.h"
#include "play/scoreboard.h"
#include "play/start.h"
#include "play/tutorial.h"

namespace lobby {
namespace {

// Built on the first call, so a registration made while another source file's statics are being
// set up still finds a ready map.
std::map<std::string, ScreenFactory>& registry() {
    static std::map<std::string, ScreenFactory> r;
    return r;
}

}  // namespace

void registerScreen(const std::string& module, ScreenFactory factory) {
    registry()[module] = std::move(factory);
}

void unregisterScreen(const std::string& module) {
    registry().erase(module);
}

// Looks at the key alone: a name registered with an empty factory counts here, though openScreen
// treats it as unregistered.
bool hasScreen(const std::string& module) {
    return registry().count(module) != 0;
}

static std::function<void(const std::string&)>& openObserver() {
    static std::function<void(const std::string&)> observer;
    return observer;
}

std::shared_ptr<play::SceneObject> openScreen(const std::string& module,
                                              const ScreenParams& params) {
    auto it = registry().find(module);
    // The second test matters because calling an empty std::function throws.
    if (it == registry().end() || !it->second) {
        foundation::dlog("no screen registered under", module);
        return nullptr;
    }
    // A copy: the factory may register or replace screens while it runs.
    ScreenFactory factory = it->second;
    // Told before the factory runs, so a screen opened from inside that factory is reported after
    // its parent, and a factory that returns null has been reported all the same.
    if (openObserver()) openObserver()(module);
    return factory(params);
}

void setScreenOpenObserver(std::function<void(const std::string& module)> observer) {
    openObserver() = std::move(observer);
}

void registerBuiltInScreens() {
    // Each screen's module adds its line here as it is built.
    registerScreen("start", [](const ScreenParams& p) { return play::start::init(p.delegate); });
    registerScreen("pause", [](const ScreenParams& p) { return play::pause::init(p.delegate); });
    registerScreen("scoreboard", [](const ScreenParams& p) -> std::shared_ptr<play::SceneObject> {
        return play::scoreboard::init(p.delegate);
    });
    registerScreen("reward", [](const ScreenParams& p) -> std::shared_ptr<play::SceneObject> {
        // The object test comes first because value() throws on other JSON types. Both arms yield
        // a JSON temporary, which the reference keeps alive until the lambda returns.
        const auto& code = p.data.is_object() ? p.data.value("boxCode", nlohmann::json()) : nullptr;
        return play::reward::init(p.delegate, code.is_string() ? code.get<std::string>() : "");
    });
    registerScreen("boxopen", [](const ScreenParams& p) -> std::shared_ptr<play::SceneObject> {
        play::boxopen::Params o;
        o.delegate = p.delegate;
        if (p.data.is_object()) {
            const auto code = p.data.value("boxCode", nlohmann::json());
            // A code that is not a string, such as 7, leaves the default of Params in place, while
            // boxItem is handed over whatever its type, null when absent.
            if (code.is_string()) o.boxCode = code.get<std::string>();
            o.boxItem = p.data.value("boxItem", nlohmann::json());
        }
        return play::boxopen::init(std::move(o));
    });
    // `data` is the decoded rank-up record; anything else is the empty record.
    registerScreen("rankup", [](const ScreenParams& p) -> std::shared_ptr<play::SceneObject> {
        return play::rankup::create(p.delegate, play::rankUpRecordFrom(p.data));
    });
    registerScreen("home", [](const ScreenParams& p) { return Home::init(p.delegate); });
    intro::registerScreen();
    login::registerScreen();
    loading::registerScreen();
    mainscene::registerScreen();
    achievement::registerScreen();
    option::registerScreen();
    invite::registerScreen();
    message::registerScreen();
    // Its `mode` comes in `data`; anything but "main" plays as "option".
    registerScreen("tutorial", [](const ScreenParams& p) -> std::shared_ptr<play::SceneObject> {
        const auto mode = p.data.is_object() ? p.data.value("mode", nlohmann::json()) : nullptr;
        // This screen gets the callback and not the delegate.
        return play::tutorial::play(p.callback, mode.is_string() ? mode.get<std::string>() : "");
    });
}

}  // namespace lobby
