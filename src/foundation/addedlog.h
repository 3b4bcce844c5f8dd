#pragma once
// Developer diagnostics: console output that exists only while IS_DEBUG is on, the record
// dump, protected calls and the call-timing trace.
#include <functional>
#include <optional>
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace foundation {

#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
// For standard libraries whose compiler lacks std::source_location (Clang 14 on libstdc++).
struct SourceLocation {
    static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                            unsigned line = __builtin_LINE()) {
        SourceLocation l;
        l.file_ = file;
        l.line_ = line;
        return l;
    }
    constexpr const char* file_name() const { return file_; }
    constexpr unsigned line() const { return line_; }

  private:
    const char* file_ = "";
    unsigned line_ = 0;
};
#endif

// Where debug lines go (stdout unless replaced; tests capture it).
using DebugSink = std::function<void(std::string_view)>;
void setDebugSink(DebugSink sink);

namespace detail {
void writeDebug(std::string_view text);
template <class T>
std::string argText(const T& v) {
    if constexpr (std::is_same_v<T, bool>) {
        return v ? "true" : "false";
    } else if constexpr (std::is_same_v<T, nlohmann::json>) {
        return v.is_string() ? v.template get<std::string>() : v.dump();
    } else if constexpr (std::is_arithmetic_v<T>) {
        std::ostringstream s;
        s << v;
        return s.str();
    } else {
        return std::string(v);
    }
}
}  // namespace detail

// Each argument's text followed by a tab, then a line break.
void printArgs(const std::vector<std::string>& args);
template <class... A>
void print(const A&... args) {
    printArgs({detail::argText(args)...});
}
template <class... A>
void log(const A&... args) {
    printArgs({detail::argText(args)...});
}
// The raw console write: the text as it is, nothing added.
inline void writeRaw(std::string_view text) {
    detail::writeDebug(text);
}
// Only with at least one argument and on the developer's own device.
void dlogArgs(const std::vector<std::string>& args);
template <class... A>
void dlog(const A&... args) {
    dlogArgs({detail::argText(args)...});
}

// Keys sorted (numbers numerically), nested records indented by tabs; stops opening blocks
// beyond 100000 characters. Nothing when IS_DEBUG is off.
std::optional<std::string> dump(const nlohmann::json& value);

void lineLog(const std::vector<std::string>& args = {},
             SourceLocation where = SourceLocation::current());
void memoryLog(const std::vector<std::string>& args = {},
               SourceLocation where = SourceLocation::current());
void stackLog(SourceLocation where = SourceLocation::current());
std::string getLine(SourceLocation where = SourceLocation::current());

// Runs `fn`, catching any error. True when it ran to its end; on failure false and the
// handler's result (without a handler the error goes to the debug output).
struct ProtectedResult {
    bool ok = false;
    nlohmann::json handlerResult;
    explicit operator bool() const { return ok; }
};
using ErrorHandler = std::function<nlohmann::json(const std::string& error)>;
ProtectedResult protectedCall(const std::function<void()>& fn, const ErrorHandler& handler);
template <class F, class... A>
ProtectedResult pcall(const ErrorHandler& handler, F&& fn, A&&... args) {
    return protectedCall([&] { (void)fn(std::forward<A>(args)...); }, handler);
}
template <class F, class... A>
bool dpcall(F&& fn, A&&... args) {
    return protectedCall([&] { (void)fn(std::forward<A>(args)...); }, nullptr).ok;
}

// Call tracing. `trace` holds one frame per line, innermost first ("file:line").
void insertTrace(const std::string& trace, double elapsed, const std::string& functionName,
                 const std::string& tracedName);
// Rewrites the "trace" file in the documents folder; false when it cannot be written.
bool printTrace();
// The lines printTrace writes, for callers that write elsewhere.
std::string traceText();

}  // namespace foundation
