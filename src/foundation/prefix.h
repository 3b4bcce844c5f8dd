#pragma once
// The global configuration and the handful of process-wide functions that start-up defines:
// mstime, isset, systemAlert, xmlWithFile, fTime and dialogue.
#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/addedlog.h"
#include "foundation/config.h"
#include "platform/xml.h"

namespace foundation {

// Whole milliseconds since the application started; never decreases.
std::int64_t mstime();

// When table[key] is nothing or false it becomes `def`; returns table[key].
nlohmann::json& isset(nlohmann::json& table, const std::string& key, const nlohmann::json& def);

// The modal alert with the program's default of a single "OK" button. The listener gets
// the pressed button's index from 1 (0 when the alert went without a press).
using AlertListener = std::function<void(int index)>;
void systemAlert(const std::string& title, const std::string& message,
                 const std::vector<std::string>& buttons = {}, AlertListener listener = nullptr);

// Replaces the platform's in-scene alert (null restores it).
using AlertPresenter =
    std::function<void(const std::string& title, const std::string& message,
                       const std::vector<std::string>& buttons, AlertListener listener)>;
void setAlertPresenter(AlertPresenter presenter);

// The parsed file's root {properties, child}, or the reader's error text. Never throws.
struct XmlError {
    std::string message;
};
using XmlDocument = std::variant<platform::XmlNode, XmlError>;
XmlDocument xmlWithFile(const std::string& path);

// Runs fn with the arguments, writes the processor time it took (8 decimals) to the debug
// log, adds it to the function's total and returns its results.
double& fTimeTotal(const std::string& name);
template <class F, class... A>
decltype(auto) fTime(const std::string& name, F&& fn, A&&... args) {
    struct Timing {
        const std::string& name;
        std::clock_t start = std::clock();
        ~Timing() {
            double spent = double(std::clock() - start) / CLOCKS_PER_SEC;
            fTimeTotal(name) += spent;
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.8f", spent);
            print(name, buf);
        }
    } timing{name};
    return std::forward<F>(fn)(std::forward<A>(args)...);
}

// Story scripts are looked up by name in a registry ("story." + lower-case name); nothing
// is ever loaded by name.
using Dialogue = std::function<nlohmann::json()>;
void registerDialogue(const std::string& name, Dialogue dialogue);
std::optional<nlohmann::json> dialogue(const std::string& name);

}  // namespace foundation
