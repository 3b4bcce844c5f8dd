#pragma once
// What the entry-road screen tests share: a delegate that keeps every report, the local game
// server's text tables, and the store and flag state of a fresh install.
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/addedlocalization.h"
#include "foundation/addedvalidation.h"
#include "foundation/preference.h"
#include "foundation/sceneglobals.h"
#include "foundation/soundmanager.h"
#include "foundation/soundobject.h"
#include "lobby/login.h"

namespace entrytest {

using json = nlohmann::json;

struct Report {
    std::string name, phase;
    std::optional<int> code;
    // The menu bar's "before", when the event carries one.
    std::optional<std::string> before;
    std::shared_ptr<foundation::EventTarget> target;
};

// A delegate that keeps a copy of every report it hears.
inline foundation::Delegate keepReports(std::vector<Report>& into) {
    return [&into](foundation::NotifyEvent& e) {
        Report r{e.name, e.phase, e.code, std::nullopt, e.target};
        if (const auto* b = e.get<std::string>("before")) r.before = *b;
        into.push_back(std::move(r));
    };
}

// The server's texts as the version check installs them: {"app": {lang: {key: text}}}.
inline json serverTexts() {
    json app = json::object();
    const std::filesystem::path dir = std::filesystem::path(VAROZ_SERVER_DATA_DIR) / "texts";
    for (const char* lang : {"en", "ko", "ja"}) {
        std::ifstream in(dir / (std::string(lang) + ".json"));
        app[lang] = json::parse(in, nullptr, false);
    }
    return {{"app", app}};
}

inline void useLanguage(const std::string& lang) {
    foundation::SharedPreference.set("language", lang);
}

// The flags as the scene manager's load leaves them on a fresh install.
inline void freshFlags() {
    auto& g = foundation::sceneGlobals();
    g.SOUND_EFFECT = true;
    g.SOUND_BGM = true;
    g.PUSH_NOTIFICATION = true;
    g.USING_FACEBOOK = false;
    g.BACK_KEY = true;
    g.GAME_START = true;
    lobby::login::setTriggered(false);
}

}  // namespace entrytest
