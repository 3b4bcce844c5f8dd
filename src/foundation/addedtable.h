#pragma once
// Table helpers over the game's JSON records: weighted pick, copies, merges, reshaping.
// Lists are JSON arrays (positions count from 1 where a position is given out).
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <memory>
#include <variant>

#include <nlohmann/json.hpp>

#include "platform/display.h"
#include "platform/timer.h"
#include "platform/transition.h"

namespace foundation {

using nlohmann::json;

// One choice drawn with probability weight / total; weights count by their whole part and
// 0 or less counts nothing. A map gives its key, a list its position from 1; nothing when
// nothing can be drawn. One draw of the shared generator when anything can be drawn.
json seeding(const json& weights);

// Number of keys (entries of a list).
std::size_t count(const json& table);
// JSON values share nothing, so a deep copy is a value copy.
json deepCopy(const json& value);
// Nothing gives nothing, tables are copied with every nested table, other values unchanged.
json copy(const json& value);
// Lays `source` over `target`: nested records merge, anything else replaces.
json& overwrite(json& target, const json& source);
// For a map with whole-number keys: every key from the smallest to the largest; a missing
// key takes the value of the key before it.
json fill(const json& table);
json namming(const json& row, const json& names);
json columning(const json& rows, const json& names);
json reverse(const json& list);
// In place: for i from n down to 2, swap i with a uniform j in [1, i].
json& shuffle(json& list);
std::optional<std::size_t> indexOf(const json& list, const json& value);
// Entries in key order: numeric when both keys read as numbers, else by text, or `less`.
std::vector<std::pair<std::string, json>> sortByKey(
    const json& table, std::function<bool(const std::string&, const std::string&)> less = nullptr);
// The ordering `dump` and `sortByKey` use.
bool keyLess(const std::string& a, const std::string& b);

// A list of chunks: a value goes into the current (last) chunk; `next()` opens a new one.
class SplitTable {
  public:
    // t(value)
    json& operator()(json value);
    // t(t)
    json& next();
    // t(): the current chunk, or nothing when there is none.
    const json* current() const;
    const std::vector<json>& chunks() const { return chunks_; }

  private:
    std::vector<json> chunks_;
};
inline SplitTable newSplitTable() {
    return {};
}

// What screens and actors hold and the universal disposer takes apart.
class Removable {
  public:
    virtual ~Removable() = default;
    virtual void remove() = 0;
};

struct Bag;
using Held = std::variant<std::monostate, std::shared_ptr<platform::DisplayObject>,
                          platform::TimerHandle, platform::TransitionHandle, std::shared_ptr<Bag>,
                          std::shared_ptr<Removable>, nlohmann::json>;

// A record of held things (a screen's `v`, an actor's views ...).
struct Bag {
    std::vector<std::pair<std::string, Held>> fields;
    void set(const std::string& key, Held value);
    Held* get(const std::string& key);
};

// A display object is taken off the display; timers and transitions are cancelled; a bag
// is emptied field by field, each value's own remove called first. An object with its own
// remove passed directly is left alone (it disposes of itself). Each step is protected: an
// error in one does not stop the rest.
void remove(Held value);
// Clears every field of the bag, disposing of each value.
void removeTable(Bag* bag);
inline void tableRemove(Bag* bag) {
    removeTable(bag);
}

}  // namespace foundation
