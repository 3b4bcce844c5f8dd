/*
 * Supplies small process-wide helpers that keep their state in function-local statics: an alert
 * presenter, timing totals and a registry of dialogues. Without a current runtime the clock reads
 * 0, an alert needs a presenter to appear, and relative XML paths are left unresolved. A dialogue
 * has to be registered before it can be run by name.
 */
#include "foundation/prefix.h"

#include <algorithm>
#include <cctype>

#include "platform/alert.h"
#include "platform/runtime.h"

namespace foundation {

namespace {

AlertPresenter& presenter() {
    static AlertPresenter p;
    return p;
}

std::map<std::string, Dialogue>& dialogues() {
    static std::map<std::string, Dialogue> d;
    return d;
}

std::string storyName(const std::string& name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // "Intro" and "INTRO" both become "story.intro", so registering the second replaces the first.
    return "story." + lower;
}

}  // namespace

std::int64_t mstime() {
    auto* rt = platform::Runtime::currentOrNull();
    return rt ? rt->mstime() : 0;
}

nlohmann::json& isset(nlohmann::json& table, const std::string& key, const nlohmann::json& def) {
    // A value that is not an object is replaced by an empty one, and its content is lost.
    if (!table.is_object()) table = nlohmann::json::object();
    auto& v = table[key];
    // Only null and false are filled, so 0 and an empty string stay as they are.
    if (v.is_null() || (v.is_boolean() && !v.get<bool>())) v = def;
    return v;
}

void setAlertPresenter(AlertPresenter p) {
    presenter() = std::move(p);
}

void systemAlert(const std::string& title, const std::string& message,
                 const std::vector<std::string>& buttons, AlertListener listener) {
    const std::vector<std::string> shown =
        buttons.empty() ? std::vector<std::string>{"OK"} : buttons;
    if (presenter()) {
        presenter()(title, message, shown, std::move(listener));
        return;
    }
    // Without a presenter or a runtime the call ends here and the listener is never called.
    if (!platform::Runtime::currentOrNull()) return;
    platform::showAlert(title, message, shown,
                        [listener = std::move(listener)](const platform::AlertEvent& e) {
                            if (listener) listener(e.action == "clicked" ? e.index : 0);
                        });
}

XmlDocument xmlWithFile(const std::string& path) {
    std::filesystem::path file = path;
    if (file.is_relative()) {
        if (auto* rt = platform::Runtime::currentOrNull())
            file = rt->resolve(path, platform::BaseDir::Resource);
    }
    auto result = platform::readXmlFile(file);
    if (!result.node) return XmlError{result.error.empty() ? "cannot read " + path : result.error};
    return std::move(*result.node);
}

double& fTimeTotal(const std::string& name) {
    static std::map<std::string, double> totals;
    // A new name starts at 0, and the reference stays valid as other names are added.
    return totals[name];
}

void registerDialogue(const std::string& name, Dialogue d) {
    dialogues()[storyName(name)] = std::move(d);
}

std::optional<nlohmann::json> dialogue(const std::string& name) {
    auto it = dialogues().find(storyName(name));
    if (it == dialogues().end() || !it->second) return std::nullopt;
    return it->second();
}

}  // namespace foundation
