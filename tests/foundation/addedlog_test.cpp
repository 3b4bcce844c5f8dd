/*
 * Checks the debug printing, protected calls, table dumps, call timing records and line logs. What
 * the functions write goes through a sink into one string, which the tests compare or search and
 * clear between steps. Two settings decide whether anything is written: the debug flag, and for
 * dlog also a match between the device's id and the developer's.
 */
#include "foundation/addedlog.h"

#include <gtest/gtest.h>

#include <regex>

#include "foundation/fixtures.h"

using namespace foundation;
using nlohmann::json;

namespace {

// The sink holds a pointer to this object, so the destructor takes it out before the string it
// appends to is destroyed.
struct DebugOutput : ::testing::Test, ftest::DocumentsFixture {
    std::string written;
    DebugOutput() {
        setDebugSink([this](std::string_view text) { written += text; });
    }
    ~DebugOutput() override { setDebugSink(nullptr); }
};

TEST_F(DebugOutput, SilentWithDebugOff) {
    config().IS_DEBUG = false;
    print("a", 1);
    log("b");
    // The ids match here, so only the debug flag can be what keeps dlog silent.
    config().developerDeviceId = config().deviceId;
    dlog("c");
    EXPECT_EQ(dump(json{{"a", 1}}), std::nullopt);
    EXPECT_EQ(written, "");
    // Protected calls still catch.
    EXPECT_FALSE(dpcall([] { throw std::runtime_error("x"); }));
    EXPECT_EQ(written, "");
}

TEST_F(DebugOutput, PrintAndDlog) {
    print("a", 1, true);
    // A tab follows every argument, the last one included, and then comes the newline.
    EXPECT_EQ(written, "a\t1\ttrue\t\n");
    written.clear();
    dlog();
    config().developerDeviceId = "";
    dlog("not mine");
    EXPECT_EQ(written, "");
    config().developerDeviceId = config().deviceId;
    dlog("mine");
    EXPECT_EQ(written, "mine\t\n");
}

TEST_F(DebugOutput, ProtectedCalls) {
    EXPECT_TRUE(dpcall([] { return 5; }));
    EXPECT_TRUE(pcall(
                    nullptr, [](int v) { return v; }, 5)
                    .ok);
    // The handler receives the text of the exception, and what it returns travels back in
    // handlerResult.
    auto failed = pcall([](const std::string& e) -> json { return "handled " + e; },
                        [] { throw std::runtime_error("boom"); });
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.handlerResult, "handled boom");
    written.clear();
    // An int is not a std::exception, yet it must be caught and reported with a traceback too.
    EXPECT_FALSE(dpcall([] { throw 42; }));
    EXPECT_NE(written.find("stack traceback"), std::string::npos);
}

TEST_F(DebugOutput, DumpOrderAndLimit) {
    // The JSON object keeps its keys in text order, with "10" before "9"; dump must put numeric
    // keys in order of value. Nested tables are indented by one tab per level.
    auto text = dump(json{{"b", 1}, {"a", {{"x", "y"}}}, {"10", 2}, {"9", 3}});
    ASSERT_TRUE(text);
    EXPECT_LT(text->find("[\"a\"]:"), text->find("[\"b\"] = 1"));
    EXPECT_LT(text->find("[\"9\"] = 3"), text->find("[\"10\"] = 2"));
    EXPECT_NE(text->find("\t[\"x\"] = y"), std::string::npos);
    EXPECT_EQ(dump(5), "5");

    json big = json::object();
    // 5000 values of 40 characters make at least 200000, twice the limit. The text is cut a little
    // past 100000, so the check leaves some room above it.
    for (int i = 0; i < 5000; ++i) big["k" + std::to_string(i)] = {{"value", std::string(40, 'v')}};
    written.clear();
    auto longText = dump(big);
    ASSERT_TRUE(longText);
    EXPECT_GT(longText->size(), 100000u);
    EXPECT_LT(longText->size(), 110000u);
    EXPECT_NE(written.find("dump message is too long!! (maximum 100000)"), std::string::npos);
}

TEST_F(DebugOutput, TraceFileLines) {
    // Equal stacks are merged into one record: two calls with 0.5 + 0.25 = 0.75 seconds in total
    // and 0.375 on average. The printed line gives average, count and total, then the frames with
    // the outermost first, the reverse of the order passed in.
    insertTrace("gamedata.cpp:10\nmain.cpp:5", 0.5, "request", "network.gamedata");
    insertTrace("gamedata.cpp:10\nmain.cpp:5", 0.25, "request", "network.gamedata");
    insertTrace("other.cpp:1", 1.0, "f", "x.y");
    ASSERT_TRUE(printTrace());
    std::string text = read("trace");
    const std::regex line(R"(\d+\.\d{6} {1,}\d+ \d+\.\d{6}\t[^\n]+\n)");
    auto begin = std::sregex_iterator(text.begin(), text.end(), line);
    // Three inserts must leave exactly two lines, since the first two share a stack.
    EXPECT_EQ(std::distance(begin, std::sregex_iterator()), 2);
    char expected[128];
    std::snprintf(expected, sizeof expected, "%6.06f %10d %6.06f\t", 0.375, 2, 0.75);
    EXPECT_NE(text.find(std::string(expected) + "main.cpp:5 gamedata.cpp:10#gamedata\n"),
              std::string::npos);
    // Latest first appearance first.
    EXPECT_LT(text.find("other.cpp"), text.find("gamedata.cpp"));
}

TEST_F(DebugOutput, LineLogs) {
    // Each item is followed by a bar, and the name of the calling source file is part of the line.
    lineLog({"a", "b"});
    EXPECT_NE(written.find("a | b | "), std::string::npos);
    EXPECT_NE(written.find("addedlog_test.cpp | "), std::string::npos);
    EXPECT_NE(written.find(" line\t\n"), std::string::npos);
    EXPECT_NE(getLine().find("addedlog_test.cpp #"), std::string::npos);
    written.clear();
    stackLog();
    EXPECT_NE(written.find("[STACK LOG]"), std::string::npos);
    EXPECT_NE(written.find("[GLOBAL VARIABLE]"), std::string::npos);
    EXPECT_NE(written.find("[LOCAL VARIABLE]"), std::string::npos);
    EXPECT_NE(written.find(std::string(44, '=')), std::string::npos);
}

}  // namespace
