/*
 * Formats values, source positions and timing records as text and hands the text to one sink,
 * stdout unless another is set. Printed lines meet in printArgs, which joins their parts and calls
 * writeDebug, where IS_DEBUG decides whether anything leaves. The position logs build on lineLog,
 * and a position has to be handed down from function to function so that it still names the first
 * caller. Call timing runs apart from this: insertTrace adds to a process-wide table, and
 * traceText folds that table into lines when asked. The sink and the table are function-local
 * statics used without a lock here.
 */
#include "foundation/addedlog.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <map>
#include <mutex>

#include "foundation/addedformat.h"
#include "foundation/addedstring.h"
#include "foundation/addedtable.h"
#include "foundation/config.h"
#include "foundation/debugio.h"

namespace foundation {

namespace {

// Built on first use, so it is ready even for code that runs during static initialisation.
DebugSink& sink() {
    static DebugSink s;
    return s;
}

// Compared with the text gathered so far, and just before a nested block opens. Plain entries are
// still added beyond it, so a dump can end up longer than this.
constexpr std::size_t kDumpLimit = 100000;

std::string valueText(const nlohmann::json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return "nil";
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    if (v.is_number()) return numberText(v.get<double>());
    return v.dump();
}

// Recurses with one shared output string, so the length test sees the whole dump and not a single
// level. The record {"a": {"b": true}} gives a brace line, ["a"]:, then a block one tab deeper
// holding ["b"] = true. Array keys stand without quotes.
void dumpBlock(const nlohmann::json& table, const std::string& indent, std::string& out,
               bool& tooLong) {
    out += indent + "{\n";
    for (const auto& [key, value] : sortByKey(table)) {
        std::string k = table.is_object() ? "\"" + key + "\"" : key;
        if (value.is_object() || value.is_array()) {
            // A skipped block loses its key line too. The loop goes on, so later plain entries
            // still appear and the closing brace is written for any block that was opened.
            if (out.size() > kDumpLimit) {
                tooLong = true;
                continue;
            }
            out += indent + "[" + k + "]:\n";
            dumpBlock(value, indent + "\t", out, tooLong);
        } else {
            out += indent + "[" + k + "] = " + valueText(value) + "\n";
        }
    }
    out += indent + "}\n";
}

// Keeps what follows the last slash: "src/a.cpp" becomes "a.cpp". A path without a slash comes
// back whole, and a null pointer gives an empty string.
std::string baseName(const char* path) {
    std::string p = path ? path : "";
    auto slash = p.find_last_of('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string localStamp() {
    double wall = debugWallSeconds();
    // The offset is added before the UTC breakdown, so gmtime_r yields local fields without
    // consulting the system's time zone.
    std::time_t t = static_cast<std::time_t>(wall + debugUtcOffsetSeconds());
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%m-%d %H:%M", &tm);
    return buf;
}

// Processor time used by the process, not time elapsed: it hardly moves while the program waits.
std::string processorSeconds() {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6f",
                  static_cast<double>(std::clock()) / static_cast<double>(CLOCKS_PER_SEC));
    return buf;
}

struct TraceRecord {
    long long count = 0;
    double time = 0;
    std::string f;
    std::string n;
    long long no = 0;
};

// Keyed by the full trace text. Nothing is erased here, and the numbering in insertTrace relies on
// that: it takes the table's size plus one.
std::map<std::string, TraceRecord>& traces() {
    static std::map<std::string, TraceRecord> t;
    return t;
}

// Turns the frames round to outermost first and shortens them to base names. "src/a.cpp:3" over
// "src/b.cpp:9", traced as "Game.Unit.hit", gives "b.cpp:9 a.cpp:3#hit".
std::string callPath(const std::string& trace, const std::string& tracedName) {
    auto frames = split(trace, '\n');
    std::reverse(frames.begin(), frames.end());
    std::string path;
    for (auto& f : frames) {
        if (f.empty()) continue;
        if (!path.empty()) path += " ";
        path += baseName(f.c_str());
    }
    auto parts = split(tracedName, '.');
    path += "#" + (parts.empty() ? std::string() : parts.back());
    return path;
}

}  // namespace

// An empty function brings stdout back, because writeDebug tests the sink before calling it.
void setDebugSink(DebugSink s) {
    sink() = std::move(s);
}

namespace detail {
void writeDebug(std::string_view text) {
    if (!config().IS_DEBUG) return;
    if (sink()) {
        sink()(text);
    } else {
        std::cout << text;
        std::cout.flush();
    }
}
}  // namespace detail

void printArgs(const std::vector<std::string>& args) {
    if (!config().IS_DEBUG) return;
    std::string line;
    for (const auto& a : args) line += a + "\t";
    line += "\n";
    // The line goes out in one call, so a sink receives it whole, with its tabs and line break.
    detail::writeDebug(line);
}

void dlogArgs(const std::vector<std::string>& args) {
    if (args.empty()) return;
    const auto& c = config();
    // An unset developer id matches nothing; without the first test two empty ids would count as
    // equal.
    if (c.developerDeviceId.empty() || c.deviceId != c.developerDeviceId) return;
    printArgs(args);
}

std::optional<std::string> dump(const nlohmann::json& value) {
    if (!config().IS_DEBUG) return std::nullopt;
    std::string out;
    bool tooLong = false;
    if (value.is_object() || value.is_array()) {
        dumpBlock(value, "", out, tooLong);
    } else {
        out = valueText(value);
    }
    printArgs({out});
    // The notice is printed but is not part of the returned text.
    if (tooLong) printArgs({"dump message is too long!! (maximum 100000)"});
    return out;
}

void lineLog(const std::vector<std::string>& args, SourceLocation where) {
    std::string line;
    for (std::size_t i = 0; i < args.size(); ++i) line += (i ? " | " : "") + args[i];
    if (!args.empty()) line += " | ";
    line += localStamp() + " | " + processorSeconds() + " | " + baseName(where.file_name()) +
            " | " + std::to_string(where.line()) + " line";
    log(line);
}

void memoryLog(const std::vector<std::string>& args, SourceLocation where) {
    // The position is passed on explicitly; left to its default it would name this line instead of
    // the caller's.
    lineLog({}, where);
    auto [objectsKb, textureBytes] = debugMemoryFigures();
    log(numberText(objectsKb));
    log(numberText(textureBytes / 1000000.0));
    lineLog(args, where);
}

void stackLog(SourceLocation where) {
    const std::string rule(44, '=');
    log(rule);
    lineLog({"[STACK LOG]"}, where);
    // A native build has no interpreter stack to walk: the caller's frame stands for it.
    log(getLine(where));
    log("[GLOBAL VARIABLE]");
    log("[LOCAL VARIABLE]");
    log(rule);
}

std::string getLine(SourceLocation where) {
    if (!where.file_name() || where.line() == 0) return "nil";
    return baseName(where.file_name()) + " #" + std::to_string(where.line());
}

// The handler runs after the catch blocks have ended, so it gets the error's text and not a live
// exception. An empty fn counts as a failure, since calling it throws.
ProtectedResult protectedCall(const std::function<void()>& fn, const ErrorHandler& handler) {
    std::string error;
    try {
        fn();
        return {true, nullptr};
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "unknown error";
    }
    if (handler) {
        try {
            return {false, handler(error)};
        } catch (...) {
            return {false, nullptr};
        }
    }
    print(error);
    print("stack traceback:");
    return {false, nullptr};
}

void insertTrace(const std::string& trace, double elapsed, const std::string& functionName,
                 const std::string& tracedName) {
    auto& all = traces();
    auto it = all.find(trace);
    if (it == all.end()) {
        TraceRecord r;
        r.f = functionName;
        r.n = tracedName;
        // Taken before the insertion, so the first trace gets 1. The number records the order in
        // which traces were first seen.
        r.no = static_cast<long long>(all.size()) + 1;
        it = all.emplace(trace, r).first;
    }
    it->second.count += 1;
    it->second.time += elapsed;
}

std::string traceText() {
    struct Line {
        long long no;
        long long count;
        double time;
    };
    std::map<std::string, Line> byPath;
    for (const auto& [trace, r] : traces()) {
        auto path = callPath(trace, r.n);
        // Traces that differ just in their directories shorten to the same path and are merged
        // here: the lowest number is kept, counts and times are summed. Four calls taking 0.5 in
        // total later show an average of 0.125000.
        auto [it, fresh] = byPath.emplace(path, Line{r.no, 0, 0});
        it->second.no = std::min(it->second.no, r.no);
        it->second.count += r.count;
        it->second.time += r.time;
    }
    std::vector<std::pair<std::string, Line>> lines(byPath.begin(), byPath.end());
    // Descending numbers: the path first seen latest comes out on top.
    std::sort(lines.begin(), lines.end(),
              [](const auto& a, const auto& b) { return a.second.no > b.second.no; });
    std::string out;
    for (const auto& [path, l] : lines) {
        char buf[96];
        double average = l.count ? l.time / static_cast<double>(l.count) : 0;
        // The path is appended outside the fixed buffer, so its length is not bounded by it.
        std::snprintf(buf, sizeof buf, "%6.06f %10d %6.06f\t", average, static_cast<int>(l.count),
                      l.time);
        out += buf + path + "\n";
    }
    return out;
}

bool printTrace() {
    return writeDocumentsText("trace", traceText());
}

}  // namespace foundation
