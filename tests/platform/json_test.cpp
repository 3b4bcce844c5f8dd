/*
 * Pins down how JSON text is parsed, read and written: malformed or too deeply nested input yields
 * nothing, and the typed getters and converters return the caller's default when a value does not
 * fit. Each test calls the functions directly and shares no state.
 */
#include "platform/json.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(ParseJson, MalformedTextIsNothing) {
    // Covers cut-off texts, a trailing comma, two values in one text and bytes that are not UTF-8,
    // both inside a string and after the end. The 100000 open brackets must be refused without
    // exhausting the stack.
    std::vector<std::string> bad = {
        "",          "{",   "[1,]",      "{\"a\":}", "nul",
        "\"\\u12\"", "1 2", "\"a\xff\"", "[1]\xff",  std::string(100000, '[')};
    std::string objects;
    for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
    bad.push_back(objects);
    for (const auto& text : bad) EXPECT_FALSE(parseJson(text)) << text.substr(0, 20);
}

TEST(ParseJson, DepthLimitIsExact) {
    auto nested = [](int depth) {
        return std::string(static_cast<std::size_t>(depth), '[') +
               std::string(static_cast<std::size_t>(depth), ']');
    };
    EXPECT_TRUE(parseJson(nested(kMaxJsonDepth)));
    EXPECT_FALSE(parseJson(nested(kMaxJsonDepth + 1)));
    // Brackets inside texts are no nesting.
    EXPECT_TRUE(parseJson("[\"" + std::string(500, '[') + "\\\"\"]"));
}

TEST(ParseJson, ReadsObjectsAndKeepsFalsyValues) {
    auto v = parseJson(R"({"a":0,"b":"","c":false,"d":null,"e":[1],"f":{"g":1}})");
    ASSERT_TRUE(v);
    EXPECT_EQ(getNumber(*v, "a", 9), 0);
    EXPECT_EQ(getString(*v, "b", "x"), "");
    EXPECT_FALSE(getBool(*v, "c", true));
    // Null counts as absent and gives the default, unlike the 0 and false above.
    EXPECT_EQ(getNumber(*v, "d", 9), 9);
    EXPECT_EQ(getArray(*v, "e").size(), 1u);
    EXPECT_TRUE(getArray(*v, "f").empty());
    EXPECT_EQ(getObject(*v, "f").size(), 1u);
    EXPECT_TRUE(getObject(*v, "missing").is_object());
    EXPECT_EQ(getString(Json::array(), "a", "fallback"), "fallback");
}

TEST(JsonHelpers, NumbersFromNumbersAndNumericTexts) {
    struct Case {
        Json value;
        double expected;
    };
    // No case converts to -42, so a fallback cannot pass for a parsed number.
    const double kDefault = -42;
    std::vector<Case> cases = {
        {"12.5", 12.5},      {" 7 ", 7},       {"0x10", 16},
        {"1e3", 1000},       {0, 0},           {"-3", -3},
        {"+.5", 0.5},        {"\t2.\n", 2},    {"-0x1F", -31},
        {"12abc", kDefault}, {"", kDefault},   {"inf", kDefault},
        {"nan", kDefault},   {true, kDefault}, {nullptr, kDefault},
        {"1e", kDefault},    {".", kDefault},  {"0x", kDefault},
        {"1e999", kDefault},
    };
    for (const auto& c : cases) EXPECT_EQ(asNumber(c.value, kDefault), c.expected) << c.value;
}

TEST(JsonHelpers, IntegersAreWholeAndInRange) {
    EXPECT_EQ(asInteger("3.0", -1), 3);
    EXPECT_EQ(asInteger("3.5", -1), -1);
    // 2 to the 53rd is still accepted, while 2 to the 60th below is refused although it fits in 64
    // bits.
    EXPECT_EQ(asInteger(9007199254740992.0, -1), 9007199254740992);
    EXPECT_EQ(asInteger(1e300, -1), -1);
    EXPECT_EQ(asInteger(Json(std::uint64_t{1} << 60), -1), -1);
    // These two do not convert between types: a number is no string, and the text true is no bool.
    EXPECT_EQ(asString(5, "d"), "d");
    EXPECT_EQ(asBool("true", false), false);
}

TEST(DumpJson, InvalidUtf8BecomesReplacementCharacter) {
    Json v = std::string("a\xff");
    EXPECT_EQ(dumpJson(v), "\"a\xEF\xBF\xBD\"");
    EXPECT_EQ(dumpJson(Json{{"k", 1}}), "{\"k\":1}");
}

}  // namespace
}  // namespace platform
