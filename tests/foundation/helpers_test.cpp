/*
 * Checks the small helpers for text coding, number reading and formatting, table reshaping,
 * weighted choice, the Json bridge and disposal. Tables are JSON values, and most cases compare
 * one call with a fixed result and need no set-up. The cases that draw at random seed the
 * generator first and judge the outcome by ratios or by the elements kept. The disposal case alone
 * needs the platform harness, whose clock it moves by hand.
 */
#include <gtest/gtest.h>

#include <map>

#include "foundation/addedformat.h"
#include "foundation/addedstring.h"
#include "foundation/addedtable.h"
#include "foundation/random.h"
#include "foundation/translatejson.h"
#include "platform/runtime.h"
#include "platform/testing/harness.h"

using namespace foundation;
using nlohmann::json;
using Strings = std::vector<std::string>;

// A separator ends a field, and one at the very start is skipped. So "a/b/" has no empty field at
// its end, while "//" loses its first slash and keeps the one empty field that the second ends.
TEST(Text, Split) {
    const std::vector<std::pair<std::string, Strings>> cases = {
        {"a/b/c", {"a", "b", "c"}},
        {"/a/b", {"a", "b"}},
        {"a//b", {"a", "", "b"}},
        {"a/b/", {"a", "b"}},
        {"", {}},
        {"//", {""}},
    };
    for (const auto& [text, fields] : cases) EXPECT_EQ(split(text, '/'), fields) << text;
}

TEST(Text, UrlCoding) {
    EXPECT_EQ(urlEncode("a b&c"), "a+b%26c");
    // A line feed is encoded as carriage return and line feed.
    EXPECT_EQ(urlEncode("\n"), "%0D%0A");
    EXPECT_EQ(urlEncode("\xC3\xA9"), "%C3%A9");
    EXPECT_EQ(urlEncode(""), "");
    // The texts include both a lone line feed and the pair "\r\n". Each must come back as it was,
    // so the two cannot share one encoded form.
    for (std::string text : {"a b&c\nline two", "100% + 50%", "확인 ok", "\r\n", "%zz"})
        EXPECT_EQ(urlDecode(urlEncode(text)), text) << text;
    // Incomplete escapes pass through without reading past the end.
    EXPECT_EQ(urlDecode("50%"), "50%");
    // An escape needs two digits after the percent sign; with only one, the text stays as it is.
    EXPECT_EQ(urlDecode("%4"), "%4");
    EXPECT_EQ(urlDecode("%41%61+"), "Aa ");
}

TEST(Text, HexCoding) {
    EXPECT_EQ(stringToHex("abc"), "616263");
    EXPECT_EQ(hexToString("616263"), "abc");
    // The last f has no partner and is dropped without an error.
    EXPECT_EQ(hexToString("616263f"), "abc");
    EXPECT_EQ(hexToString("4A4b"), "JK");
    EXPECT_EQ(hexToString(""), "");
    EXPECT_EQ(hexToString("zz"), std::nullopt);
    // One bad digit refuses the whole text, even though the 61 before it is valid.
    EXPECT_EQ(hexToString("61g2"), std::nullopt);
}

TEST(Text, Utf8Bytes) {
    // Each byte is taken as one character, so E9 becomes the two bytes of U+00E9.
    EXPECT_EQ(utf8_encode("\xE9"), "\xC3\xA9");
    EXPECT_EQ(utf8_decode("\xC3\xA9"), "\xE9");
    // Characters beyond one byte are dropped; stray continuation bytes pass; 0xFF goes.
    EXPECT_EQ(utf8_decode("a\xED\x99\x95"
                          "b"),
              "ab");
    EXPECT_EQ(utf8_decode("\x80\xFF"), "\x80");
    // A lead byte with nothing after it gives nothing.
    EXPECT_EQ(utf8_decode("\xE2"), "");
}

TEST(Text, ReadsAsNumber) {
    // Spaces around the number are allowed, but the rest must be one decimal number to its end.
    // Hex, inf and nan, which strtod would accept, give nullopt.
    const std::vector<std::pair<std::string, std::optional<double>>> cases = {
        {"12", 12},
        {" -3.5 ", -3.5},
        {"+1e3", 1000},
        {".5", 0.5},
        {"5.", 5},
        {"1E-2", 0.01},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"0x10", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1e", std::nullopt},
        {"12abc", std::nullopt},
        {"-", std::nullopt},
        {"1 2", std::nullopt},
    };
    for (const auto& [text, number] : cases) EXPECT_EQ(readNumber(text), number) << text;
    EXPECT_EQ(readNumberValue(json(7)), 7);
    EXPECT_EQ(readNumberValue(json("7")), 7);
    EXPECT_EQ(readNumberValue(json(true)), std::nullopt);
}

TEST(Text, GuardedJson) {
    auto [ok, text] = json_encode(json{{"a", 1}});
    EXPECT_TRUE(ok);
    EXPECT_EQ(text, R"({"a":1})");
    // A lone FF byte is not valid UTF-8, and the JSON library throws when asked to write it. The
    // guard turns that into false and a message.
    auto [bad, why] = json_encode(json("\xFF"));
    EXPECT_FALSE(bad);
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(json_decode("[1,2]"), (std::pair<bool, json>{true, json{1, 2}}));
    EXPECT_FALSE(json_decode("{").first);
    // The brackets balance, so the text is refused for its depth alone.
    EXPECT_FALSE(json_decode(std::string(1000, '[') + std::string(1000, ']')).first);
}

TEST(Numbers, CommaValue) {
    EXPECT_EQ(comma_value(1234567), "1,234,567");
    // Only the whole part is grouped; the fraction stays as it is.
    EXPECT_EQ(comma_value(-1234.5678), "-1,234.5678");
    EXPECT_EQ(comma_value(999), "999");
    // The separator and the group size can be chosen: groups of four from the right make 123.4567.
    EXPECT_EQ(comma_value(1234567, ".", 4), "123.4567");
    EXPECT_EQ(comma_value("MAX LEVEL"), "MAX LEVEL");
    EXPECT_EQ(comma_value(12000), "12,000");
    EXPECT_EQ(comma_value(0), "0");
    EXPECT_DOUBLE_EQ(milliSecondToSecond(1500), 1.5);
    // Fourteen significant digits, as %.14g prints them. A whole number loses its point, and 1e14,
    // which needs fifteen digits, goes to exponent form.
    EXPECT_EQ(numberText(1.0 / 3), "0.33333333333333");
    EXPECT_EQ(numberText(2.0), "2");
    EXPECT_EQ(numberText(1e14), "1e+14");
}

TEST(Tables, FillOverwriteReshape) {
    // Keys are positions written as text; the missing 2 takes the value of position 1.
    EXPECT_EQ(fill(json{{"1", "a"}, {"3", "c"}}), (json{{"1", "a"}, {"2", "a"}, {"3", "c"}}));
    EXPECT_EQ(fill(json::object()), json::object());

    json target = {{"x", {{"a", 1}, {"b", 2}}}, {"keep", true}};
    // Records merge key by key at depth, so a survives beside the new b. A plain value, as in the
    // next call, replaces the whole record.
    overwrite(target, json{{"x", {{"b", 3}}}});
    EXPECT_EQ(target, (json{{"x", {{"a", 1}, {"b", 3}}}, {"keep", true}}));
    overwrite(target, json{{"x", 5}});
    EXPECT_EQ(target, (json{{"x", 5}, {"keep", true}}));

    EXPECT_EQ(namming(json{1, 2}, json{"a", "b"}), (json{{"a", 1}, {"b", 2}}));
    EXPECT_EQ(columning(json{{1, 2}, {3, 4}}, json{"a", "b"}),
              (json{{{"a", 1}, {"b", 2}}, {{"a", 3}, {"b", 4}}}));
    EXPECT_EQ(reverse(json{1, 2, 3}), (json{3, 2, 1}));
    // Positions count from 1, so the second element gives 2.
    EXPECT_EQ(indexOf(json{"a", "b"}, "b"), 2u);
    EXPECT_EQ(indexOf(json{"a"}, "z"), std::nullopt);
    EXPECT_EQ(indexOf(json("a"), "a"), std::nullopt);
    EXPECT_EQ(count(json{{"a", 1}, {"b", 2}}), 2u);

    std::vector<std::string> keys;
    // Keys that read as numbers come first, in order of value: 9 before 10, where text order would
    // put 10 first.
    for (auto& [k, v] : sortByKey(json{{"10", 1}, {"9", 2}, {"b", 3}, {"a", 4}})) keys.push_back(k);
    EXPECT_EQ(keys, (Strings{"9", "10", "a", "b"}));
}

TEST(Tables, CopiesAreIndependent) {
    json source = {{"a", {{"b", {1, 2}}}}, {"c", nullptr}};
    json c = copy(source);
    // The change is two levels down, where a copy sharing its inner tables would alter the source
    // too.
    c["a"]["b"].push_back(3);
    EXPECT_EQ(source["a"]["b"].size(), 2u);
    EXPECT_EQ(deepCopy(source), source);
    EXPECT_TRUE(copy(nullptr).is_null());
    EXPECT_EQ(copy(5), 5);
}

TEST(Tables, SplitTable) {
    SplitTable t = newSplitTable();
    // No chunk exists until the first value arrives.
    EXPECT_EQ(t.current(), nullptr);
    t(1);
    t(2);
    // Closes the chunk holding 1 and 2, so that 3 starts another.
    t.next();
    t(3);
    ASSERT_EQ(t.chunks().size(), 2u);
    EXPECT_EQ(t.chunks()[0], (json{1, 2}));
    EXPECT_EQ(*t.current(), (json{3}));
}

TEST(Tables, SeedingFollowsWholeWeights) {
    seedRandom(12345);
    EXPECT_TRUE(seeding(json{{"a", 0}, {"b", 0}}).is_null());
    EXPECT_TRUE(seeding(json::object()).is_null());
    // A negative weight counts as nothing and 0.9 is cut to 0, so there is nothing to draw.
    EXPECT_TRUE(seeding(json{{"a", -5}, {"b", 0.9}}).is_null());
    EXPECT_EQ(seeding(json{{"a", 0}, {"b", 1}}), "b");

    std::map<std::string, int> seen;
    // Weights 1 and 3 should give a about 10000 times and b about 30000 times; the bounds below
    // leave room for chance.
    for (int i = 0; i < 40000; ++i) seen[seeding(json{{"a", 1}, {"b", 3}}).get<std::string>()]++;
    double ratio = double(seen["b"]) / seen["a"];
    EXPECT_GT(ratio, 2.8);
    EXPECT_LT(ratio, 3.2);

    // 2.7 counts as 2: b should come twice as often as a.
    seen.clear();
    for (int i = 0; i < 40000; ++i) seen[seeding(json{{"a", 1}, {"b", 2.7}}).get<std::string>()]++;
    ratio = double(seen["b"]) / seen["a"];
    // Were the weight used uncut, the ratio would lie near 2.7, outside these bounds.
    EXPECT_GT(ratio, 1.85);
    EXPECT_LT(ratio, 2.15);

    // A list gives its positions from 1.
    EXPECT_EQ(seeding(json{0, 0, 5}), 3);
}

TEST(Tables, ShuffleKeepsElements) {
    seedRandom(7);
    json list = {1, 2, 3, 4, 5, 6, 7, 8};
    shuffle(list);
    std::vector<int> sorted = list.get<std::vector<int>>();
    // Sorting removes the order, so the check is only that no element is lost or doubled.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(JsonBridge, Execute) {
    // The type of the argument picks the direction: null and false give the text "nil", tables are
    // encoded and text is decoded. Text that does not decode, such as NONE or 500 open brackets,
    // comes back unchanged.
    EXPECT_EQ(Json.execute(nullptr), "nil");
    EXPECT_EQ(Json.execute(false), "nil");
    EXPECT_EQ(Json.execute(json{{"a", 1}}), R"({"a":1})");
    EXPECT_EQ(Json.execute(json::object()), "{}");
    EXPECT_EQ(Json.execute("[1,2]"), (json{1, 2}));
    EXPECT_EQ(Json.execute("NONE"), "NONE");
    EXPECT_EQ(Json.execute("12"), 12);
    EXPECT_EQ(Json.execute(std::string(500, '[')), std::string(500, '['));
}

TEST(Disposer, RemovesEverythingABagHolds) {
    platform::testing::Harness h;
    auto image = platform::newRect(10, 10, 5, 5);
    int fired = 0;
    auto timer = platform::performWithDelay(10, [&](const platform::TimerEvent&) { ++fired; });
    auto moving = platform::newRect(0, 0, 5, 5);
    platform::TransitionParams params;
    params.time = 100;
    params.x = 100;
    auto transition = h.rt().transitionTo(moving, params);

    struct Own : Removable {
        int* removed;
        explicit Own(int* r) : removed(r) {}
        void remove() override { ++*removed; }
    };
    struct Faulty : Removable {
        // One field that throws must not keep the others from being removed.
        void remove() override { throw std::runtime_error("fails"); }
    };
    int ownRemoved = 0;
    auto inner = std::make_shared<Bag>();
    auto nestedImage = platform::newRect(1, 1, 1, 1);
    inner->set("image", std::static_pointer_cast<platform::DisplayObject>(nestedImage));

    auto bag = std::make_shared<Bag>();
    bag->set("faulty", std::static_pointer_cast<Removable>(std::make_shared<Faulty>()));
    bag->set("image", std::static_pointer_cast<platform::DisplayObject>(image));
    bag->set("timer", timer);
    bag->set("transition", transition);
    bag->set("nested", inner);
    bag->set("own", std::static_pointer_cast<Removable>(std::make_shared<Own>(&ownRemoved)));
    bag->set("number", json(5));

    remove(bag);
    // Goes past both the timer's 10 and the transition's 100, so either would have run its course
    // had it not been cancelled.
    h.advance(200);
    EXPECT_TRUE(image->isRemoved());
    EXPECT_TRUE(nestedImage->isRemoved());
    EXPECT_EQ(fired, 0);
    // An unbroken transition would have reached 100 by now.
    EXPECT_LT(moving->x, 100);
    EXPECT_EQ(ownRemoved, 1);
    EXPECT_TRUE(bag->fields.empty());
    EXPECT_TRUE(inner->fields.empty());

    // An object with its own remove, given directly, is left alone.
    remove(std::static_pointer_cast<Removable>(std::make_shared<Own>(&ownRemoved)));
    EXPECT_EQ(ownRemoved, 1);
    removeTable(nullptr);
}
