/*
 * Turns XML text into a tree of plain XmlNode values that does not depend on the parser's
 * document. Files are read in chunks and handed to the text parser, which checks size, syntax and
 * depth in that order before copying nodes. Failures come back as an error string with no node
 * set.
 */
#include "platform/xml.h"

#include <fstream>
#include <set>

#include <pugixml.hpp>

namespace platform {

namespace {

std::string trimmed(std::string_view s) {
    const char* space = " \t\r\n";
    auto first = s.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    auto last = s.find_last_not_of(space);
    return std::string(s.substr(first, last - first + 1));
}

// Iterative, so the depth check itself cannot run out of stack.
int maxDepth(const pugi::xml_node& root) {
    int deepest = 0;
    std::vector<std::pair<pugi::xml_node, int>> stack{{root, 1}};
    while (!stack.empty()) {
        // Copies the entry out, since pop_back destroys it and the pushes below may reallocate the
        // vector.
        auto [node, depth] = stack.back();
        stack.pop_back();
        if (depth > deepest) deepest = depth;
        // One level past the limit is enough for the caller to refuse, so the rest of the tree is
        // not walked.
        if (deepest > kMaxXmlDepth) return deepest;
        for (auto c = node.first_child(); c; c = c.next_sibling()) {
            if (c.type() == pugi::node_element) stack.emplace_back(c, depth + 1);
        }
    }
    return deepest;
}

// Recurses once per element level, so parseXml must check the depth first. On failure the target
// is left partly filled and parseXml discards it.
bool convert(const pugi::xml_node& from, XmlNode& to, std::string& error) {
    to.name = from.name();
    for (auto a = from.first_attribute(); a; a = a.next_attribute()) {
        if (!to.properties.emplace(a.name(), a.value()).second) {
            error =
                std::string("duplicate attribute \"") + a.name() + "\" in <" + from.name() + ">";
            return false;
        }
    }
    std::string text;
    for (auto c = from.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element) {
            to.child.emplace_back();
            if (!convert(c, to.child.back(), error)) return false;
        } else if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
            // Text pieces around child elements are joined and trimmed once at the end, so inner
            // spaces stay: " x " and " y " around a child give "x  y".
            text += c.value();
        }
    }
    to.value = trimmed(text);
    return true;
}

}  // namespace

XmlResult parseXml(std::string_view text) {
    XmlResult result;
    if (text.size() > kMaxXmlBytes) {
        result.error = "XML over 4 MiB";
        return result;
    }
    pugi::xml_document doc;
    // Without parse_doctype the DOCTYPE is skipped, and parse_escapes expands only the
    // predefined entities and character references.
    unsigned options =
        pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol | pugi::parse_wconv_attribute;
    pugi::xml_parse_result parsed =
        doc.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
    if (!parsed) {
        result.error =
            std::string(parsed.description()) + " at offset " + std::to_string(parsed.offset);
        return result;
    }
    pugi::xml_node root = doc.document_element();
    if (!root) {
        result.error = "no root element";
        return result;
    }
    if (maxDepth(root) > kMaxXmlDepth) {
        result.error = "XML nested deeper than 64";
        return result;
    }
    XmlNode node;
    if (!convert(root, node, result.error)) return result;
    result.node = std::move(node);
    return result;
}

XmlResult readXmlFile(const std::filesystem::path& path) {
    XmlResult result;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        result.error = "cannot read " + path.filename().string();
        return result;
    }
    std::string text;
    char buffer[65536];
    // The last, short read sets the fail state but still delivers bytes, so gcount decides whether
    // there is a tail to append.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        // Checked per chunk, so an oversized file is given up at most one buffer past the cap
        // rather than read whole.
        if (text.size() > kMaxXmlBytes) {
            result.error = "XML over 4 MiB";
            return result;
        }
    }
    // Reaching the end also stops the loop, but only a real read error sets bad.
    if (in.bad()) {
        result.error = "cannot read " + path.filename().string();
        return result;
    }
    return parseXml(text);
}

}  // namespace platform
