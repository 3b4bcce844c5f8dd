#pragma once
// The configuration loader: an XML file becomes a set of configuration objects, one for the
// root ("config") and one per child of the root under its `name` attribute, each made from a
// fixed class registry; six named entries then get their default numbers.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/xml.h"
#include "stage/value.h"

namespace stage::configuration {

// A class of the registry: nothing is loaded by name, the seven classes are fixed.
struct ConfigClass {
    std::string name;
};
// "Config", "Phase", "View", "Seed", "Amount", "Impact" or "Status"; null for any other name.
const ConfigClass* getClass(std::string_view name);

class Config : public Object {
  public:
    struct Default {
        std::string className;
        double first = 0, second = 0;
    };

    // new(): an empty object of the class.
    static std::shared_ptr<Config> create(const ConfigClass& cls);
    // Keeps the node's attributes, children and own text; gives itself.
    Config& initWithXml(const platform::XmlNode& node);
    // Records the class and its two numbers on the entry.
    void loadDefault(const ConfigClass& cls, double first, double second);

    const std::string& className() const { return className_; }
    const std::map<std::string, std::string>& properties() const { return node_.properties; }
    const std::vector<platform::XmlNode>& child() const { return node_.child; }
    const std::string& text() const { return node_.value; }
    const std::vector<Default>& defaults() const { return defaults_; }

  private:
    Config() = default;
    std::string className_;
    platform::XmlNode node_;
    std::vector<Default> defaults_;
};

using ConfigSet = std::map<std::string, std::shared_ptr<Config>>;
// What the loader answers when the file cannot be read or parsed.
struct ConfigError {
    std::string config = "cannot config data load";
};
using TalkResult = std::variant<ConfigSet, ConfigError>;

// The set made from the XML file at `path` (under the resource folder when relative).
TalkResult talk(const std::string& path);
// The walk over a parsed root: the entries and their defaults.
ConfigSet talkNode(const platform::XmlNode& root);

}  // namespace stage::configuration
