/*
 * Turns a parsed XML tree into a map of shared entries. talk reads the file and answers an error
 * value if that fails; otherwise talkNode walks the root's children in document order and then
 * appends default numbers from a fixed table. An unnamed child or an absent default entry is
 * logged and skipped, so one bad element does not spoil the whole set.
 */
#include "stage/configuration.h"

#include <array>

#include "foundation/addedlog.h"
#include "foundation/prefix.h"

namespace stage::configuration {

namespace {

const std::array<ConfigClass, 7>& registry() {
    // Built on first use and kept until the program ends, so the pointers that getClass gives out
    // stay valid.
    static const std::array<ConfigClass, 7> classes = {
        ConfigClass{"Config"}, ConfigClass{"Phase"},  ConfigClass{"View"},  ConfigClass{"Seed"},
        ConfigClass{"Amount"}, ConfigClass{"Impact"}, ConfigClass{"Status"}};
    return classes;
}

struct DefaultLoad {
    const char* entry;
    const char* className;
    double first, second;
};
// talkNode dereferences the lookup of each class name here, so a name added to this table must
// also be in the registry.
constexpr DefaultLoad kDefaults[] = {{"phase", "Phase", 1, 0},   {"view", "View", 1, 1},
                                     {"seed", "Seed", 1, 1},     {"amount", "Amount", 1, 1},
                                     {"status", "Status", 1, 1}, {"impact", "Impact", 1, 1}};

}  // namespace

const ConfigClass* getClass(std::string_view name) {
    for (const auto& c : registry())
        if (c.name == name) return &c;
    return nullptr;
}

std::shared_ptr<Config> Config::create(const ConfigClass& cls) {
    std::shared_ptr<Config> c(new Config());
    c->className_ = cls.name;
    return c;
}

Config& Config::initWithXml(const platform::XmlNode& node) {
    // The node is copied with its subtree, so the entry does not depend on how long the parsed
    // document lives.
    if (live()) node_ = node;
    return *this;
}

void Config::loadDefault(const ConfigClass& cls, double first, double second) {
    if (live()) defaults_.push_back({cls.name, first, second});
}

ConfigSet talkNode(const platform::XmlNode& root) {
    const ConfigClass& base = *getClass("Config");
    ConfigSet set;
    set["config"] = Config::create(base);
    set["config"]->initWithXml(root);
    std::size_t position = 0;
    for (const auto& child : root.child) {
        ++position;
        auto name = child.properties.find("name");
        if (name == child.properties.end() || name->second.empty()) {
            foundation::log("configuration: child " + std::to_string(position) + " <" +
                            child.name + ">: no name, left out");
            continue;
        }
        // The later child wins: of two named "seed" only the second stays, and a child named
        // "config" takes the place of the root's own entry.
        if (set.count(name->second))
            foundation::log("configuration: child " + std::to_string(position) + " replaces \"" +
                            name->second + "\"");
        auto config = Config::create(base);
        config->initWithXml(child);
        set[name->second] = std::move(config);
    }
    // Runs after the walk, so the numbers land on whichever entry survived a duplicate name. They
    // are appended to the entry's list and leave its attributes alone; "phase" gains {"Phase", 1,
    // 0}.
    for (const auto& d : kDefaults) {
        auto it = set.find(d.entry);
        if (it == set.end()) {
            foundation::log(std::string("configuration: no \"") + d.entry + "\", defaults skipped");
            continue;
        }
        it->second->loadDefault(*getClass(d.className), d.first, d.second);
    }
    return set;
}

TalkResult talk(const std::string& path) {
    auto doc = foundation::xmlWithFile(path);
    if (auto* error = std::get_if<foundation::XmlError>(&doc)) {
        // The detailed reason goes only to the log; the caller receives the fixed text of
        // ConfigError.
        foundation::log("configuration: " + error->message);
        return ConfigError{};
    }
    return talkNode(std::get<platform::XmlNode>(doc));
}

}  // namespace stage::configuration
