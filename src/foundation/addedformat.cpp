#include "foundation/addedformat.h"

#include <cctype>
#include <cstdio>

namespace foundation {

std::string numberText(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14g", value);
    return buf;
}

std::string comma_value(std::string_view text, std::string_view sep, int group) {
    std::string s(text);
    if (group <= 0) return s;
    const std::size_t g = static_cast<std::size_t>(group);
    // Each pass splits the leading run "-?d+" followed by exactly `group` digits, so the
    // separators appear from the right.
    for (;;) {
        std::size_t start = (!s.empty() && s[0] == '-') ? 1 : 0;
        std::size_t end = start;
        while (end < s.size() && std::isdigit(static_cast<unsigned char>(s[end]))) ++end;
        const std::size_t digits = end - start;
        if (digits < g + 1) break;
        s.insert(end - g, sep);
    }
    return s;
}

std::string comma_value(double number, std::string_view sep, int group) {
    return comma_value(numberText(number), sep, group);
}

}  // namespace foundation
