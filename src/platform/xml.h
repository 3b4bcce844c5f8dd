#pragma once
// A small XML reader for stage data. Outside files are capped in size and depth, duplicate
// attributes are refused, and no entity beyond the predefined ones expands.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct XmlNode {
    std::string name;
    std::map<std::string, std::string> properties;  // attributes by name
    std::vector<XmlNode> child;                     // element children in order
    std::string value;                              // own text, trimmed
};

struct XmlResult {
    std::optional<XmlNode> node;  // the root element
    std::string error;            // set when there is no node
};

inline constexpr int kMaxXmlDepth = 64;
inline constexpr std::size_t kMaxXmlBytes = 4u * 1024 * 1024;

XmlResult readXmlFile(const std::filesystem::path& path);
XmlResult parseXml(std::string_view text);

}  // namespace platform
