/*
 * Turns JSON into tables and back. Text passes the limited parser first, then `Reader` walks it
 * recursively, keeping the path of keys so that a failure can name its field; once an error is set
 * the loops stop and the partial result is dropped. `write` goes the other way, choosing an array,
 * a plain object or an object with `_list` by the table's keys, with a stack of open tables to
 * stop at loops.
 */
#include "stage/tablejson.h"

#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/json.h"
#include "platform/runtime.h"
#include "stage/tablephase.h"

namespace stage::tablejson {

namespace {

using nlohmann::json;

constexpr std::string_view kList = "_list";

// "5", "-3", "0": the form in which a whole-number key is written.
std::optional<std::int64_t> canonicalInteger(const std::string& s) {
    std::size_t i = s.size() > 0 && s[0] == '-' ? 1 : 0;
    // At most 16 digits, checked before the sum is built, so `n` cannot overflow 64 bits. An empty
    // text or a lone "-" is refused here too.
    if (i == s.size() || s.size() - i > 16) return std::nullopt;
    if (s[i] == '0' && (s.size() - i > 1 || i == 1)) return std::nullopt;  // "05", "-0"
    std::int64_t n = 0;
    for (std::size_t j = i; j < s.size(); ++j) {
        if (s[j] < '0' || s[j] > '9') return std::nullopt;
        n = n * 10 + (s[j] - '0');
    }
    // Up to 2^53 a double holds every whole number exactly. "9007199254740993" is one past it and
    // stays a text key.
    if (n > (std::int64_t{1} << 53)) return std::nullopt;
    return i ? -n : n;
}

struct Reader {
    std::vector<std::string> path;
    std::string error;

    void fail(const std::string& what) {
        // The first failure wins. With the path "move", "2" the message starts "move.2: ".
        if (!error.empty()) return;
        std::string at;
        for (const auto& p : path) at += (at.empty() ? "" : ".") + p;
        error = (at.empty() ? std::string() : at + ": ") + what;
    }

    Value text(const std::string& s) {
        if (s.find('~') != std::string::npos) {
            // Any text with "~" is taken as a range: "3~7" passes and "a~b" fails. Only the first
            // two pieces are checked, and the drawing in `tablephase` reads no more than those.
            auto sides = tablephase::split(s, "~");
            if (!sides->get(1).toNumber() || !sides->get(2).toNumber())
                fail("bad range \"" + s + "\"");
        }
        return Value(s);
    }

    void fillList(Table& t, const json& array) {
        std::int64_t i = 0;
        for (const auto& item : array) {
            // Counted for null items as well, so the 3 in [1, null, 3] still lands at key 3.
            ++i;
            path.push_back(std::to_string(i));
            Value v = read(item);
            path.pop_back();
            if (!error.empty()) return;
            t.set(Key(i), std::move(v));
        }
    }

    Value read(const json& j) {
        switch (j.type()) {
            case json::value_t::null:
            case json::value_t::discarded:
                return {};
            case json::value_t::boolean:
                return j.get<bool>();
            case json::value_t::number_integer:
            case json::value_t::number_unsigned:
            case json::value_t::number_float:
                return j.get<double>();
            case json::value_t::string:
                return text(j.get_ref<const std::string&>());
            case json::value_t::binary:
                return {};
            case json::value_t::array: {
                auto t = Table::make();
                fillList(*t, j);
                return t;
            }
            case json::value_t::object:
                break;
        }
        auto t = Table::make();
        const json* list = nullptr;
        bool wholeKeys = false;
        for (auto it = j.begin(); it != j.end() && error.empty(); ++it) {
            if (it.key() == kList) {
                // Set aside until the loop ends, because whether it clashes with whole-number keys
                // is known only when all the other keys have been read.
                list = &it.value();
                continue;
            }
            path.push_back(it.key());
            Value v = read(it.value());
            path.pop_back();
            if (auto n = canonicalInteger(it.key())) {
                wholeKeys = true;
                t->set(Key(*n), std::move(v));
            } else {
                t->set(Key(it.key()), std::move(v));
            }
        }
        if (list && error.empty()) {
            path.emplace_back(kList);
            if (!list->is_array())
                fail("\"_list\" is not an array");
            else if (wholeKeys)
                fail("\"_list\" beside whole-number keys");
            else
                fillList(*t, *list);
            path.pop_back();
        }
        return t;
    }
};

json write(const Value& v, std::vector<const Table*>& open) {
    switch (v.kind()) {
        case Kind::Nil:
        case Kind::Function:
        case Kind::Object:
            return nullptr;
        case Kind::Bool:
            return v.boolean();
        case Kind::Number:
            // JSON has no infinity or NaN, so these become null.
            return std::isfinite(v.number()) ? json(v.number()) : json(nullptr);
        case Kind::Text:
            return v.text();
        case Kind::Table:
            break;
    }
    const Table& t = *v.table();
    // `open` holds only the tables on the current path, so a table shared by two branches is
    // written twice, and only one inside itself is cut.
    if (std::find(open.begin(), open.end(), &t) != open.end() ||
        static_cast<int>(open.size()) >= tablephase::kMaxDepth)
        return nullptr;
    open.push_back(&t);
    json out;
    const std::size_t n = t.length();
    const std::size_t wholeKeys = [&] {
        std::size_t c = 0;
        for (const auto& k : t.keys()) c += k.isInteger();
        return c;
    }();
    // Keys 1 and 2 alone give an array; adding "x" gives an object with "x" and "_list". Keys 1, 2
    // and 9 with a length of 2 give three whole-number keys against 2, so all are written as text
    // keys, since `Reader` refuses "_list" beside such keys.
    if (n > 0 && t.size() == n) {
        out = json::array();
        for (std::size_t i = 1; i <= n; ++i)
            out.push_back(write(t.get(static_cast<std::int64_t>(i)), open));
    } else {
        out = json::object();
        const bool asList = n > 0 && wholeKeys == n;
        t.forEach([&](const Key& k, const Value& item) {
            // Left out here, but inside a list part a function or object becomes null, so that
            // later items keep their positions.
            if (item.isFunction() || item.isObject()) return;
            if (asList && k.isInteger()) return;
            out[k.str()] = write(item, open);
        });
        if (asList) {
            json list = json::array();
            for (std::size_t i = 1; i <= n; ++i)
                list.push_back(write(t.get(static_cast<std::int64_t>(i)), open));
            out[std::string(kList)] = std::move(list);
        }
    }
    open.pop_back();
    return out;
}

}  // namespace

Value fromJson(const nlohmann::json& json, std::string* error) {
    Reader reader;
    Value v = reader.read(json);
    if (!reader.error.empty()) {
        if (error) *error = reader.error;
        return {};
    }
    return v;
}

nlohmann::json toJson(const Value& value) {
    std::vector<const Table*> open;
    return write(value, open);
}

TablePtr parseTable(std::string_view text, const std::string& origin, std::string* error) {
    auto fail = [&](const std::string& what) -> TablePtr {
        if (error) *error = origin + ": " + what;
        return nullptr;
    };
    auto parsed = platform::parseJson(text);
    if (!parsed) return fail("not a JSON text within the size and depth limits");
    if (!parsed->is_object() && !parsed->is_array()) return fail("not a table");
    std::string why;
    Value v = fromJson(*parsed, &why);
    // The text is an object or array by now, so a result that is no table means `fromJson` failed
    // and `why` is set.
    if (!v.isTable()) return fail(why);
    return v.table();
}

TablePtr readTableFile(const std::string& path, platform::BaseDir base, std::string* error) {
    auto* rt = platform::Runtime::currentOrNull();
    if (!rt) {
        if (error) *error = path + ": no runtime";
        return nullptr;
    }
    // Binary mode hands the parser the file's bytes without newline translation.
    std::ifstream in(rt->resolve(path, base), std::ios::binary);
    if (!in) {
        if (error) *error = path + ": cannot be read";
        return nullptr;
    }
    std::string text;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return parseTable(text, path, error);
}

}  // namespace stage::tablejson
