/*
 * Draws from, merges, reshapes and sorts JSON tables, and takes apart bags of display objects,
 * timers and transitions. Positions given out count from 1 while the arrays inside count from 0,
 * hence the shifts by one. Number-like keys are read by readNumber in fill, namming and keyLess,
 * so "2" and "10" act as numbers there. remove and removeTable call each other, so nested bags are
 * disposed of to the bottom.
 */
#include "foundation/addedtable.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "foundation/addedlog.h"
#include "foundation/addedstring.h"
#include "foundation/random.h"

namespace foundation {

namespace {

// Below 2^53, so its conversion to double is exact, and small enough that over 2000 weights at the
// cap still add up inside 64 bits.
constexpr std::int64_t kMaxWeight = 4'000'000'000'000'000;

std::int64_t wholeWeight(const json& w) {
    double n;
    if (w.is_number_integer()) {
        const auto v = w.get<std::int64_t>();
        return v < 1 ? 0 : std::min<std::int64_t>(v, kMaxWeight);
    }
    if (w.is_number_float()) {
        n = w.get<double>();
    } else {
        auto parsed = readNumberValue(w);
        if (!parsed) return 0;
        n = *parsed;
    }
    // Infinity and nan must go before the cast, since turning them into an integer is undefined.
    // 2.9 counts as 2 and 0.5 as 0.
    if (!std::isfinite(n) || n < 1) return 0;
    // Far beyond any real weight; keeps the running sum inside 64 bits.
    return static_cast<std::int64_t>(std::min(std::floor(n), static_cast<double>(kMaxWeight)));
}

}  // namespace

json seeding(const json& weights) {
    if (!weights.is_object() && !weights.is_array()) return nullptr;
    // Cumulative sums in place of a literal pool: box weights can be large.
    std::vector<std::int64_t> whole;
    whole.reserve(weights.size());
    std::int64_t total = 0;
    for (const auto& w : weights) {
        whole.push_back(wholeWeight(w));
        total += whole.back();
    }
    if (total <= 0) return nullptr;
    // With weights 2, 0, 3 the total is 5: r of 1 or 2 ends at position 1, and 3 to 5 end at
    // position 3. A zero weight leaves r above 0, so it is never picked.
    std::int64_t r = randomInt(1, total);
    std::size_t position = 0;
    for (auto it = weights.begin(); it != weights.end(); ++it, ++position) {
        r -= whole[position];
        if (r <= 0) {
            if (weights.is_object()) return it.key();
            return position + 1;
        }
    }
    return nullptr;
}

std::size_t count(const json& table) {
    return (table.is_object() || table.is_array()) ? table.size() : 0;
}

json deepCopy(const json& value) {
    return value;
}

json copy(const json& value) {
    return value;
}

// Laying {a:{y:2}} over {a:{x:1}} keeps both x and y. Lists are replaced whole, and a null in
// source is stored as null, not skipped. A target that is no record is first turned into an empty
// one.
json& overwrite(json& target, const json& source) {
    if (!source.is_object()) return target;
    if (!target.is_object()) target = json::object();
    for (auto it = source.begin(); it != source.end(); ++it) {
        auto found = target.find(it.key());
        if (it->is_object() && found != target.end() && found->is_object()) {
            overwrite(*found, *it);
        } else {
            target[it.key()] = *it;
        }
    }
    return target;
}

// Keys 2 and 5 give 2, 3, 4, 5, where 3 and 4 repeat the value of 2. Keys that are not whole
// numbers are left out, and a list enters with keys from 1. The output grows with the span between
// the smallest and largest key, not with their count.
json fill(const json& table) {
    std::map<long long, json> byKey;
    if (table.is_array()) {
        for (std::size_t i = 0; i < table.size(); ++i)
            byKey[static_cast<long long>(i) + 1] = table[i];
    } else if (table.is_object()) {
        for (auto it = table.begin(); it != table.end(); ++it) {
            auto n = readNumber(it.key());
            if (n && std::floor(*n) == *n) byKey[static_cast<long long>(*n)] = *it;
        }
    }
    json out = json::object();
    if (byKey.empty()) return out;
    json last;
    for (long long k = byKey.begin()->first; k <= byKey.rbegin()->first; ++k) {
        if (auto it = byKey.find(k); it != byKey.end()) last = it->second;
        out[std::to_string(k)] = last;
    }
    return out;
}

// Turns positions into names: row [7, 9] with names ["id", "lv"] gives id 7 and lv 9. A value
// whose name is absent or not a string is left out, and of two values with the same name the later
// one stays.
json namming(const json& row, const json& names) {
    json out = json::object();
    if (!row.is_array() && !row.is_object()) return out;
    auto nameAt = [&](const std::string& key, std::size_t pos) -> const json* {
        if (names.is_array()) return pos < names.size() ? &names[pos] : nullptr;
        if (names.is_object()) {
            auto it = names.find(key);
            return it == names.end() ? nullptr : &*it;
        }
        return nullptr;
    };
    if (row.is_array()) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            const json* n = nameAt(std::to_string(i + 1), i);
            if (n && n->is_string()) out[n->get<std::string>()] = row[i];
        }
    } else {
        for (auto it = row.begin(); it != row.end(); ++it) {
            auto pos = readNumber(it.key());
            std::size_t p = pos && *pos >= 1 ? static_cast<std::size_t>(*pos) - 1 : SIZE_MAX;
            const json* n =
                names.is_array() ? (p < names.size() ? &names[p] : nullptr) : nameAt(it.key(), p);
            if (n && n->is_string()) out[n->get<std::string>()] = *it;
        }
    }
    return out;
}

json columning(const json& rows, const json& names) {
    if (rows.is_array()) {
        json out = json::array();
        for (const auto& row : rows) out.push_back(namming(row, names));
        return out;
    }
    json out = json::object();
    if (rows.is_object())
        for (auto it = rows.begin(); it != rows.end(); ++it) out[it.key()] = namming(*it, names);
    return out;
}

json reverse(const json& list) {
    json out = json::array();
    if (!list.is_array()) return out;
    for (auto it = list.rbegin(); it != list.rend(); ++it) out.push_back(*it);
    return out;
}

json& shuffle(json& list) {
    if (!list.is_array()) return list;
    for (std::size_t i = list.size(); i >= 2; --i) {
        auto j = static_cast<std::size_t>(randomInt(1, static_cast<std::int64_t>(i)));
        std::swap(list[i - 1], list[j - 1]);
    }
    return list;
}

std::optional<std::size_t> indexOf(const json& list, const json& value) {
    if (!list.is_array()) return std::nullopt;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == value) return i + 1;
    return std::nullopt;
}

// Numeric order puts "2" before "10", which text order would not. Equal numbers written
// differently, such as "1" and "01", fall back to text so that they have a fixed order.
bool keyLess(const std::string& a, const std::string& b) {
    auto na = readNumber(a);
    auto nb = readNumber(b);
    if (na && nb) return *na < *nb || (*na == *nb && a < b);
    return a < b;
}

std::vector<std::pair<std::string, json>> sortByKey(
    const json& table, std::function<bool(const std::string&, const std::string&)> less) {
    std::vector<std::pair<std::string, json>> out;
    if (table.is_array()) {
        for (std::size_t i = 0; i < table.size(); ++i)
            out.emplace_back(std::to_string(i + 1), table[i]);
    } else if (table.is_object()) {
        for (auto it = table.begin(); it != table.end(); ++it) out.emplace_back(it.key(), *it);
    }
    auto cmp = less ? less : keyLess;
    std::stable_sort(out.begin(), out.end(),
                     [&](const auto& x, const auto& y) { return cmp(x.first, y.first); });
    return out;
}

// The returned reference lasts only until next adds a chunk, which may move the vector's storage.
json& SplitTable::operator()(json value) {
    if (chunks_.empty()) chunks_.push_back(json::array());
    chunks_.back().push_back(std::move(value));
    return chunks_.back();
}

json& SplitTable::next() {
    chunks_.push_back(json::array());
    return chunks_.back();
}

const json* SplitTable::current() const {
    return chunks_.empty() ? nullptr : &chunks_.back();
}

}  // namespace foundation

namespace foundation {

void Bag::set(const std::string& key, Held value) {
    for (auto& [k, v] : fields) {
        if (k == key) {
            // The old value is overwritten, not passed to remove; whoever needs it cancelled or
            // taken off the display must do so first.
            v = std::move(value);
            return;
        }
    }
    fields.emplace_back(key, std::move(value));
}

Held* Bag::get(const std::string& key) {
    for (auto& [k, v] : fields)
        if (k == key) return &v;
    return nullptr;
}

void remove(Held value) {
    if (auto* d = std::get_if<std::shared_ptr<platform::DisplayObject>>(&value)) {
        if (*d) dpcall([&] { (*d)->removeSelf(); });
    } else if (auto* t = std::get_if<platform::TimerHandle>(&value)) {
        dpcall([&] { t->cancel(); });
    } else if (auto* tr = std::get_if<platform::TransitionHandle>(&value)) {
        dpcall([&] { tr->cancel(); });
    } else if (auto* b = std::get_if<std::shared_ptr<Bag>>(&value)) {
        // A bag that holds itself does not loop, as removeTable has already emptied it when it
        // gets here again.
        removeTable(b->get());
    }
}

void removeTable(Bag* bag) {
    if (!bag) return;
    // Taken out first, so a value's remove that reaches back into the bag finds it empty.
    auto fields = std::move(bag->fields);
    bag->fields.clear();
    for (auto& field : fields) {
        Held& value = field.second;
        if (auto* r = std::get_if<std::shared_ptr<Removable>>(&value)) {
            if (*r) dpcall([&] { (*r)->remove(); });
        }
        // For a Removable no branch of remove matches, so this call only lets go of the bag's
        // share. The other kinds are disposed of here.
        dpcall([&] { remove(std::move(value)); });
    }
}

}  // namespace foundation
