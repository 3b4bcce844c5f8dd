/*
 * Parses small documents with parseXml and readXmlFile, and checks the node tree, the error text
 * and the limits on size and depth. A call returns a result whose node is empty on failure, with
 * the reason in error, so a test looks at node before it reads the tree.
 */
#include "platform/xml.h"

#include <gtest/gtest.h>

#include "platform/services_fixtures.h"

namespace platform {
namespace {

using platform::testing::TempDir;

TEST(Xml, ReadsRootPropertiesAndChildrenInOrder) {
    TempDir dir;
    testing::writeText(dir.path() / "stage.xml", R"(<?xml version="1.0"?>
<!-- stage one -->
<stage name="one" level="3">
  <phase name="phase">  first &amp; only  </phase>
  <view name="view"/>
  <seed name="seed"/>
  <amount name="amount" value="&#65;"/>
  <status name="status"><![CDATA[raw]]></status>
  <impact name="impact"/>
</stage>)");
    auto r = readXmlFile(dir.path() / "stage.xml");
    ASSERT_TRUE(r.node) << r.error;
    EXPECT_EQ(r.node->name, "stage");
    EXPECT_EQ(r.node->properties,
              (std::map<std::string, std::string>{{"name", "one"}, {"level", "3"}}));
    ASSERT_EQ(r.node->child.size(), 6u);
    std::vector<std::string> names;
    for (const auto& c : r.node->child) names.push_back(c.properties.at("name"));
    EXPECT_EQ(names,
              (std::vector<std::string>{"phase", "view", "seed", "amount", "status", "impact"}));
    // Outer spaces are trimmed and inner ones kept; character references come back as the
    // characters they stand for, and CDATA as its plain text.
    EXPECT_EQ(r.node->child[0].value, "first & only");
    EXPECT_EQ(r.node->child[3].properties.at("value"), "A");
    EXPECT_EQ(r.node->child[4].value, "raw");
}

TEST(Xml, FailuresAreErrorTexts) {
    auto unclosed = parseXml("<a><b></a>");
    EXPECT_FALSE(unclosed.node);
    EXPECT_NE(unclosed.error.find("offset"), std::string::npos) << unclosed.error;

    auto missing = readXmlFile("/nonexistent/stage.xml");
    EXPECT_FALSE(missing.node);
    EXPECT_FALSE(missing.error.empty());

    auto duplicate = parseXml(R"(<a x="1" x="2"/>)");
    EXPECT_FALSE(duplicate.node);
    EXPECT_NE(duplicate.error.find("duplicate"), std::string::npos);

    EXPECT_FALSE(parseXml("").node);
    EXPECT_FALSE(parseXml(std::string(kMaxXmlBytes + 1, ' ')).node);
}

TEST(Xml, DepthLimitIsExact) {
    auto nested = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i) s += "<e>";
        for (int i = 0; i < depth; ++i) s += "</e>";
        return s;
    };
    // The limit itself still parses and one level more does not. 100000 levels must come back as
    // an ordinary failure instead of using up the stack.
    EXPECT_TRUE(parseXml(nested(kMaxXmlDepth)).node);
    EXPECT_FALSE(parseXml(nested(kMaxXmlDepth + 1)).node);
    EXPECT_FALSE(parseXml(nested(100000)).node);
}

TEST(Xml, EntitiesFromDoctypeDoNotExpand) {
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">";
    for (int i = 1; i < 10; ++i) {
        laughs += "<!ENTITY lol" + std::to_string(i) + " \"";
        // Each entity holds ten of the one before, so lol9 would grow to 10^9 copies of a 3-letter
        // word, about 3 GB.
        for (int k = 0; k < 10; ++k)
            laughs += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
        laughs += "\">";
    }
    laughs += "]><lolz>&lol9;</lolz>";
    auto r = parseXml(laughs);
    // Refusing the document and reading it unexpanded are both accepted; only a grown value fails.
    if (r.node) {
        EXPECT_LT(r.node->value.size(), 100u);
    }
}

}  // namespace
}  // namespace platform
