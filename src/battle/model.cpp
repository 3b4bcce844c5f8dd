/*
 * Keeps the numbers of a battle object and works out what they are worth against an opponent. A
 * `StatBlock` is a sorted list of keys with number or flag values. A `StatModel` has one block of
 * its own, `inner`, and the modifiers hung on it, `outer`. Lookups meet in `statParts`, which adds
 * the modifiers and takes off the opponent's "anti_" values; `rolledValue` adds chance, and
 * `interaction` and `submit` run over a whole category. Times lie in the same block and decide
 * when a modifier stops counting. Delegates are told during reads and may change the models, so
 * loops run over snapshots.
 */
#include "battle/model.h"

#include <cerrno>
#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "battle/battleevent.h"
#include "battle/services.h"

namespace battle {
namespace {

// Decimal text with optional blanks, sign, fraction and exponent; nothing else.
std::optional<double> parseNumber(std::string_view text) {
    // `strtod` needs a terminated string, which a view does not promise, so the text is copied
    // first.
    std::string buffer(text);
    const char* begin = buffer.c_str();
    while (*begin == ' ' || *begin == '\t') ++begin;
    // Text that is empty or all blanks is no number, not 0.
    if (*begin == '\0') return std::nullopt;
    const char* p = begin;
    if (*p == '+' || *p == '-') ++p;
    if (!((*p >= '0' && *p <= '9') || *p == '.')) return std::nullopt;  // no hex, inf, nan
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return std::nullopt;
    char* end = nullptr;
    // `strtod` sets `errno` only on failure, so an old ERANGE left in it would reject a good
    // number.
    errno = 0;
    double number = std::strtod(begin, &end);
    // A lone "." passes the test above but `strtod` reads nothing from it, so `end` stays at
    // `begin`. "1e999" is out of range and is refused as well.
    if (end == begin || errno == ERANGE || !std::isfinite(number)) return std::nullopt;
    while (*end == ' ' || *end == '\t') ++end;
    // The whole text must be used up: "12 " is 12, while "12px" gives nothing.
    if (*end != '\0') return std::nullopt;
    return number;
}

// The block every model starts from. A listed key reads as the number 0, which `statParts` treats
// like a missing one, so a default gives no effect by itself.
StatBlock makeDefaults() {
    static const char* const keys[] = {"create_time",
                                       "expire_time",
                                       "apply_time",
                                       "duration_time",
                                       "interval_time",
                                       "paused_time",
                                       "health",
                                       "health_restore",
                                       "anti_health_restore",
                                       "mana",
                                       "mana_restore",
                                       "anti_mana_restore",
                                       "attack",
                                       "anti_attack",
                                       "anti_attack_percent",
                                       "attack_speed",
                                       "anti_attack_speed",
                                       "attack_strong",
                                       "anti_attack_strong",
                                       "attack_strong_chance",
                                       "anti_attack_strong_chance",
                                       "attack_range",
                                       "anti_attack_range",
                                       "force_damage",
                                       "anti_force_damage",
                                       "force_damage_percent",
                                       "skill_attack",
                                       "anti_skill_attack",
                                       "skill_attack_percent",
                                       "anti_skill_attack_percent",
                                       "skill_attack_percent_chance",
                                       "anti_skill_attack_percent_chance",
                                       "skill_speed",
                                       "anti_skill_speed",
                                       "skill_interval",
                                       "anti_skill_interval",
                                       "skill_health_cost",
                                       "anti_skill_health_cost",
                                       "skill_mana_cost",
                                       "anti_skill_mana_cost",
                                       "wind_mana_cost",
                                       "anti_wind_mana_cost",
                                       "skill_gold_cost",
                                       "anti_skill_gold_cost",
                                       "move_speed",
                                       "anti_move_speed",
                                       "move_delta",
                                       "anti_move_delta",
                                       "move_delta_gap",
                                       "knockback",
                                       "anti_knockback",
                                       "anti_knockback_percent",
                                       "knockback_chance",
                                       "anti_knockback_chance",
                                       "pierce",
                                       "anti_pierce",
                                       "pierce_chance",
                                       "anti_pierce_chance",
                                       "barrier",
                                       "anti_barrier",
                                       "barrier_chance",
                                       "anti_barrier_chance",
                                       "superbomb",
                                       "anti_superbomb",
                                       "gold_chance",
                                       "anti_gold_chance",
                                       "change_gold_chance",
                                       "anti_change_gold_chance",
                                       "change_mushroom_chance",
                                       "anti_change_mushroom_chance",
                                       "elemental_fire_chance",
                                       "anti_elemental_fire_chance",
                                       "elemental_ice_chance",
                                       "anti_elemental_ice_chance",
                                       "elemental_lightning_chance",
                                       "anti_elemental_lightning_chance",
                                       "immunity",
                                       "anti_immunity",
                                       "immunity_chance",
                                       "anti_immunity_chance"};
    StatBlock block;
    for (const char* key : keys) block.set(key, 0.0);
    // Each drain gets eight keys: the plain stat, its percent, the chance of either, and the
    // "anti_" form of all four.
    for (const char* drain : {"drain_dual", "drain_health", "drain_mana"}) {
        const std::string d = drain;
        for (const std::string& key :
             {d, "anti_" + d, d + "_chance", "anti_" + d + "_chance", d + "_percent",
              "anti_" + d + "_percent", d + "_percent_chance", "anti_" + d + "_percent_chance"})
            block.set(key, 0.0);
    }
    // Takes 100 points off an opponent's chance: 30 falls to -70 and cannot succeed, 120 leaves
    // 20.
    block.set("anti_change_mushroom_chance", 100.0);
    return block;
}

// Which stats are worked out together under one name; a key may stand in more than one list.
// `std::less<>` lets a lookup use a view without building a string.
const std::map<std::string, std::vector<std::string>, std::less<>>& categories() {
    static const std::map<std::string, std::vector<std::string>, std::less<>> table = {
        {"hit",
         {"attack", "attack_strong", "attack_range", "knockback", "pierce", "drain_dual",
          "drain_dual_percent", "drain_health", "drain_health_percent", "drain_mana",
          "drain_mana_percent", "barrier", "superbomb", "force_damage", "force_damage_percent"}},
        {"knockback", {"knockback"}},
        {"move", {"move_speed", "move_delta", "move_delta_gap", "attack_range"}},
        {"health", {"health", "health_restore"}},
        {"mana", {"mana", "mana_restore"}},
        {"ui", {"health", "mana"}},
        {"skill",
         {"health", "mana", "skill_health_cost", "skill_mana_cost", "wind_mana_cost",
          "skill_gold_cost", "skill_attack", "skill_attack_percent", "skill_speed",
          "skill_interval"}},
        {"debuff",
         {"change_gold", "change_mushroom", "elemental_fire", "elemental_ice",
          "elemental_lightning", "immunity"}},
    };
    return table;
}

}  // namespace

// A flag has no number, not even a true one; callers choose what to count instead.
std::optional<double> StatValue::number() const {
    if (const double* n = std::get_if<double>(&value_)) return *n;
    return std::nullopt;
}

// Only a false flag counts as not held. The number 0 is held, so presence and size are separate
// questions.
bool StatValue::held() const {
    if (const bool* flag = std::get_if<bool>(&value_)) return *flag;
    return true;
}

namespace {

// One address per key text for the life of the process. Blocks are made on more than one
// thread (the tests' servers and games), so the table is locked; only a key new to a block
// comes here, never a read.
const std::string* intern(std::string_view key) {
    static std::mutex mutex;
    static std::set<std::string, std::less<>> table;
    std::lock_guard lock(mutex);
    // A set never moves its elements, so an address handed out stays good while the table grows.
    auto it = table.find(key);
    if (it == table.end()) it = table.emplace(key).first;
    return &*it;
}

}  // namespace

// The first of two equal keys wins, unlike repeated calls of `set`: {"mana", 1}, {"mana", 2} keeps
// 1.
StatBlock::StatBlock(std::initializer_list<std::pair<const std::string, StatValue>> values) {
    for (const auto& [key, value] : values)
        if (!contains(key)) set(key, value);
}

namespace {

// Entries are ordered by key length, then text: most keys differ in length, so a search
// compares lengths and seldom the texts. The head packs the length (255 for any longer key)
// above the first seven bytes (none for a longer key), so that heads order as the keys do
// and equal heads leave only the text to compare.
inline std::uint64_t keyHead(std::string_view key) {
    if (key.size() >= 255) return std::uint64_t{255} << 56;
    std::uint64_t head = static_cast<std::uint64_t>(key.size()) << 56;
    const std::size_t n = std::min<std::size_t>(key.size(), 7);
    // The first byte lands at bit 48 and the seventh at bit 0. Going through `unsigned char` keeps
    // bytes above 127 from being widened as negative values and spoiling the length.
    for (std::size_t i = 0; i < n; ++i)
        head |= static_cast<std::uint64_t>(static_cast<unsigned char>(key[i])) << (48 - 8 * i);
    return head;
}

// "mana" comes before "attack" because it is shorter. "attack_range" and "attack_speed" have the
// same length and the same first seven bytes, so their heads are equal and the text decides. The
// length test matters for keys of 255 bytes or more, which all share one head.
inline bool keyBefore(const StatBlock::Entry& e, std::string_view key, std::uint64_t head) {
    if (e.head != head) return e.head < head;
    if (e.key->size() != key.size()) return e.key->size() < key.size();
    return std::string_view(*e.key) < key;
}

// A lower bound is only the place where a key belongs; this tells whether the entry there is the
// key itself.
inline bool keyIs(const StatBlock::Entry& e, std::string_view key) {
    return e.key->size() == key.size() && std::string_view(*e.key) == key;
}

template <class It>
It lowerBoundIn(It first, It last, std::string_view key) {
    // Worked out once per search; the entries carry their own heads.
    const std::uint64_t head = keyHead(key);
    return std::lower_bound(first, last, key, [head](const StatBlock::Entry& e, std::string_view k) {
        return keyBefore(e, k, head);
    });
}

}  // namespace

std::vector<StatBlock::Entry>::iterator StatBlock::lowerBound(std::string_view key) {
    return lowerBoundIn(values_.begin(), values_.end(), key);
}

std::vector<StatBlock::Entry>::const_iterator StatBlock::lowerBound(std::string_view key) const {
    return lowerBoundIn(values_.begin(), values_.end(), key);
}

// For an entry that comes from another block. Its key is already interned, so equal keys have
// equal addresses and comparing pointers is enough. Inserting at the lower bound keeps the order
// that every search relies on.
void StatBlock::put(const Entry& entry) {
    auto it = lowerBound(*entry.key);
    if (it != values_.end() && it->key == entry.key)
        it->value = entry.value;
    else
        values_.insert(it, entry);
}

// Overwrites in place when the key is there. Only a new key goes to `intern` and its lock.
void StatBlock::set(const std::string& key, StatValue value) {
    auto it = lowerBound(key);
    if (it != values_.end() && keyIs(*it, key))
        it->value = value;
    else
        values_.insert(it, Entry{intern(key), keyHead(key), value});
}

// A key that is not there is left alone without complaint.
void StatBlock::erase(const std::string& key) {
    auto it = lowerBound(key);
    if (it != values_.end() && keyIs(*it, key)) values_.erase(it);
}

// Anything but an object gives an empty block. Nulls, arrays, nested objects and non-finite
// numbers are skipped, so the key stays absent and an overlay leaves the value beneath it.
StatBlock StatBlock::fromJson(const nlohmann::json& record) {
    StatBlock block;
    if (!record.is_object()) return block;
    for (auto it = record.begin(); it != record.end(); ++it) {
        const auto& v = it.value();
        if (v.is_boolean()) {
            block.set(it.key(), v.get<bool>());
        } else if (v.is_number()) {
            double n = v.get<double>();
            if (std::isfinite(n)) block.set(it.key(), n);
        } else if (v.is_string()) {
            // Goes through the text overload: "12.5" is stored as the number 12.5, and "fire" as a
            // false flag.
            block.set(it.key(), std::string_view(v.get_ref<const std::string&>()));
        }
    }
    return block;
}

void StatBlock::set(const std::string& key, std::string_view text) {
    // Other text is stored as a false flag: it reads as absent and still replaces what a
    // record lays it over.
    if (auto n = parseNumber(text))
        set(key, StatValue(*n));
    else
        set(key, StatValue(false));
}

// Values of the other block win, false flags included; keys it lacks stay as they are.
void StatBlock::overlay(const StatBlock& other) {
    if (other.values_.empty()) return;
    if (values_.empty()) {
        // An empty block can take the whole list as it is, since it is already sorted and its keys
        // are interned.
        values_ = other.values_;
        return;
    }
    for (const Entry& e : other.values_) put(e);
}

// Null if the key is absent. The pointer goes into the vector, so adding or erasing a key makes it
// invalid.
const StatValue* StatBlock::find(std::string_view key) const {
    auto it = lowerBound(key);
    return it != values_.end() && keyIs(*it, key) ? &it->value : nullptr;
}

bool StatBlock::held(std::string_view key) const {
    const StatValue* v = find(key);
    return v && v->held();
}

std::optional<double> StatBlock::number(std::string_view key) const {
    const StatValue* v = find(key);
    return v ? v->number() : std::nullopt;
}

// Counts 0 as absent, where `number` returns it.
std::optional<double> StatBlock::value(std::string_view key) const {
    auto n = number(key);
    if (n && *n != 0) return n;
    return std::nullopt;
}

// The fallback stands in for a missing key and for a flag; a stored 0 is returned as 0.
double StatBlock::numberOr(std::string_view key, double fallback) const {
    return number(key).value_or(fallback);
}

// Flags come out as booleans and the rest as numbers, so `fromJson` can read the result back. Text
// that was no number has already become false and is written that way.
nlohmann::json StatBlock::toJson() const {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, value] : *this) {
        if (auto n = value.number())
            out[key] = *n;
        else
            out[key] = value.held();
    }
    return out;
}

namespace {

// The keys a lookup derives from a stat's name, made once per name rather than per lookup.
struct DerivedKeys {
    std::string anti, antiShare, chance, chanceForce, force;
};

// "attack" gives "anti_attack", "anti_attack_percent", "attack_chance", "attack_chance_force" and
// "attack_force". References into the map outlive later insertions, so a caller may hold one while
// a delegate looks up other names.
const DerivedKeys& derived(const std::string& key) {
    static std::unordered_map<std::string, DerivedKeys> table;
    auto it = table.find(key);
    if (it == table.end()) {
        const std::string anti = "anti_" + key;
        it = table
                 .emplace(key, DerivedKeys{anti, anti + "_percent", key + "_chance",
                                           key + "_chance_force", key + "_force"})
                 .first;
    }
    return it->second;
}

// The modifiers hung at the start of a read, in key order: a modifier's delegate may unhang
// any of them during it. Most models hang none and the rest a few, kept without an allocation.
class Snapshot {
  public:
    // Copies the shared pointers, so a modifier unhung during the loop lives until the loop is
    // over. Up to four lie inside the object; with five or more all of them go to the heap.
    explicit Snapshot(const std::map<std::string, std::shared_ptr<StatModel>>& outer)
        : size_(outer.size()) {
        if (size_ > kInline) heap_.reserve(size_);
        std::size_t i = 0;
        for (const auto& [name, modifier] : outer) {
            if (size_ > kInline)
                heap_.push_back(modifier);
            else
                new (&inline_[i++]) std::shared_ptr<StatModel>(modifier);
        }
    }
    // The inline pointers are built and destroyed by hand, and a plain copy would not count them.
    // `snapshot` can still return one, because it is constructed directly in the caller's place.
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
    ~Snapshot() {
        // Only the first `size_` slots were ever constructed, so only those may be destroyed. The
        // vector cleans up after itself.
        if (size_ <= kInline)
            for (std::size_t i = 0; i < size_; ++i) inline_[i].~shared_ptr();
    }
    const std::shared_ptr<StatModel>* begin() const {
        return size_ > kInline ? heap_.data() : inline_;
    }
    const std::shared_ptr<StatModel>* end() const { return begin() + size_; }

  private:
    static constexpr std::size_t kInline = 4;
    std::size_t size_;
    // The union stops the compiler from constructing and destroying the four pointers itself.
    union {
        std::shared_ptr<StatModel> inline_[kInline];
    };
    std::vector<std::shared_ptr<StatModel>> heap_;
};

Snapshot snapshot(const std::map<std::string, std::shared_ptr<StatModel>>& outer) {
    return Snapshot(outer);
}

}  // namespace

const StatBlock& StatModel::defaults() {
    static const StatBlock block = makeDefaults();
    return block;
}

// An unknown name gives an empty list, so `interaction` and `submit` return an empty block for it.
const std::vector<std::string>& StatModel::category(std::string_view name) {
    static const std::vector<std::string> none;
    const auto& table = categories();
    auto it = table.find(name);
    return it == table.end() ? none : it->second;
}

// The order sets who wins: defaults first, then the current time, then the given stats. A record
// that brings its own "create_time" therefore keeps it.
std::shared_ptr<StatModel> StatModel::create(const StatBlock& stats) {
    auto model = std::make_shared<StatModel>();
    model->inner = defaults();
    model->inner.set("create_time", static_cast<double>(now()));
    model->inner.overlay(stats);
    return model;
}

void StatModel::report(const std::string& phase, const std::shared_ptr<StatModel>& subject,
                       const std::shared_ptr<StatModel>& object, std::optional<double> value) {
    // Leaves before the event is built when nobody listens. Beyond this point the model must be
    // owned by a shared pointer, as `create` makes it.
    if (delegate.empty()) return;
    auto event = makeEvent("model", phase, shared_from_this());
    auto& fields = battleFields(event);
    fields.subject = subject;
    fields.object = object;
    fields.value = value;
    foundation::notify(delegate, event);
}

// What a hung modifier adds for one key, or nothing if it has expired or does not hold the key.
// Each value it gives is reported to its delegate, so reading a stat has side effects.
std::optional<StatValue> StatModel::readModifier(const std::string& key,
                                                 const std::shared_ptr<StatModel>& subject,
                                                 const std::shared_ptr<StatModel>& object,
                                                 std::optional<double> value) {
    if (isExpire()) return std::nullopt;
    // Looked up only after `isExpire`, whose report may change the block and leave an older
    // pointer invalid.
    const StatValue* held = inner.find(key);
    if (!held || !held->held()) return std::nullopt;
    const StatValue copy = *held;  // the delegate may change or unhang this model
    report(key, subject, object, value);
    return copy;
}

// Works out one stat. Attack 10 with a modifier of 5 makes `own` 15; against "anti_attack" 3 and
// "anti_attack_percent" 20 the result is 15 - 3 - 3 = 9. `own` is returned beside the result so
// that a caller can tell a stat never had from one the opponent cancelled.
StatModel::Parts StatModel::statParts(const std::string& key,
                                      const std::shared_ptr<StatModel>& object, bool readOpponent) {
    auto self = shared();
    Parts parts;
    parts.own = inner.number(key);
    for (const auto& modifier : snapshot(outer)) {
        if (!modifier) continue;
        if (auto m = modifier->readModifier(key, self, object, std::nullopt)) {
            // A modifier that holds only a true flag adds 0, but its delegate has still been told.
            parts.own = parts.own.value_or(0) + m->number().value_or(0);
        }
    }
    // With nothing of its own there is nothing to reduce, so the opponent's modifiers are neither
    // read nor reported.
    if (!parts.own || *parts.own == 0) return parts;
    double result = *parts.own;
    if (object && readOpponent) {
        const DerivedKeys& keys = derived(key);
        const std::string& antiKey = keys.anti;
        const std::string& shareKey = keys.antiShare;
        std::optional<double> anti = object->inner.number(antiKey);
        std::optional<double> share = object->inner.number(shareKey);
        for (const auto& modifier : snapshot(object->outer)) {
            if (!modifier) continue;
            if (auto m = modifier->readModifier(antiKey, self, object, anti))
                anti = anti.value_or(0) + m->number().value_or(0);
            if (auto m = modifier->readModifier(shareKey, self, object, anti))
                share = share.value_or(0) + m->number().value_or(0);
        }
        if (anti) result -= *anti;
        // The percentage is taken from the full own value and not from what the flat part left, so
        // the order of the two lines does not matter.
        if (share) result -= *parts.own * *share / 100.0;
    }
    // Exactly 0 is still a result; below 0 there is none, and only `own` shows that the stat
    // existed.
    if (result >= 0) parts.result = result;
    return parts;
}

std::optional<double> StatModel::statValue(const std::string& key,
                                           const std::shared_ptr<StatModel>& object) {
    return statParts(key, object, true).result;
}

// Tells whether chance is bypassed. The own force flag and the opponent's "anti_" flag are looked
// up separately, and when both or neither are held the roll decides.
StatModel::Verdict StatModel::forceVerdict(const std::string& forceKey,
                                           const std::shared_ptr<StatModel>& object, double value) {
    auto self = shared();
    auto firstFlag = [&](StatModel& owner, const std::string& key) {
        // Any number counts as a set flag here, even 0. The defaults hold no key of this kind, so
        // it is normally absent.
        if (owner.inner.held(key)) return true;
        for (const auto& modifier : snapshot(owner.outer)) {
            if (!modifier) continue;
            // The first modifier that answers ends the search, and the delegates of later ones are
            // not told.
            if (auto m = modifier->readModifier(key, self, object, value)) return m->held();
        }
        return false;
    };
    const bool own = firstFlag(*this, forceKey);
    const bool anti = object && firstFlag(*object, derived(forceKey).anti);
    if (own && !anti) return Verdict::Force;
    if (anti && !own) return Verdict::Forbid;
    return Verdict::Undecided;
}

// The stat's value if it takes effect this time, else nothing. The value comes first, so a stat
// without a result costs no roll.
std::optional<double> StatModel::rolledValue(const std::string& key,
                                             const std::shared_ptr<StatModel>& object) {
    auto v = statValue(key, object);
    if (!v) return std::nullopt;
    const DerivedKeys& keys = derived(key);
    switch (forceVerdict(keys.chanceForce, object, *v)) {
        case Verdict::Force:
            return v;
        case Verdict::Forbid:
            return std::nullopt;
        case Verdict::Undecided:
            break;
    }
    const Parts chance = statParts(keys.chance, object, true);
    // No chance of its own means the stat is not a matter of luck and takes effect each time.
    if (!chance.own || *chance.own == 0) return v;
    // A chance that exists but was brought down to nothing by the opponent fails. This differs
    // from the line above, and is why `statParts` returns both parts.
    if (!chance.result || *chance.result <= 0) return std::nullopt;
    if (*chance.result >= 100) return v;
    // A chance of 25 succeeds on 1 to 25, so 25 times in 100. Rolls are whole numbers: 12.5 works
    // like 12, and anything below 1 never succeeds.
    if (static_cast<double>(randomInt(1, 100)) <= *chance.result) return v;
    return std::nullopt;
}

// Rolls each stat of the category on its own. A key missing from the result had no value or lost
// its roll.
StatBlock StatModel::interaction(std::string_view name, const std::shared_ptr<StatModel>& object) {
    StatBlock result;
    for (const std::string& key : category(name)) {
        if (auto v = rolledValue(key, object)) result.set(key, *v);
    }
    return result;
}

// The same walk without rolling: values are already reduced by the opponent, and chance and force
// go along as separate keys.
StatBlock StatModel::submit(std::string_view name, const std::shared_ptr<StatModel>& object) {
    StatBlock result;
    for (const std::string& key : category(name)) {
        if (auto v = statValue(key, object)) result.set(key, *v);
        const DerivedKeys& keys = derived(key);
        // Read without an opponent, so the "anti_" values are not taken off the chance or the
        // force here.
        if (auto v = statValue(keys.chance, nullptr)) result.set(keys.chance, *v);
        if (auto v = statValue(keys.force, nullptr)) result.set(keys.force, *v);
    }
    return result;
}

// An "expire_time" of 0 means no limit, and the model still counts at the exact moment of expiry.
// The report goes out on each call after that, not just the first, so a listener must bear
// repeats.
bool StatModel::isExpire() {
    const double expire = inner.numberOr("expire_time", 0);
    if (expire > 0 && expire < static_cast<double>(now())) {
        report("expire", nullptr, nullptr, std::nullopt);
        return true;
    }
    return false;
}

void StatModel::apply() {
    const double interval = inner.numberOr("interval_time", 0);
    // An interval of 0 would never move "apply_time" on, and the loop below would not end.
    if (interval <= 0) return;
    const double expire = inner.numberOr("expire_time", 0);
    const bool untilExpiry = expire > 0;
    const double limit = untilExpiry ? expire : static_cast<double>(now());
    while (inner.numberOr("apply_time", 0) + interval < limit) {
        // Moved on before the report, so a delegate that calls `apply` again does not get the same
        // step twice. With interval 1000, "apply_time" 5000 and limit 8000 it stops at 7000 after
        // two reports, because 8000 is not below the limit.
        inner.set("apply_time", inner.numberOr("apply_time", 0) + interval);
        report("apply", nullptr, nullptr, std::nullopt);
    }
    // Called for its report; the answer is not needed.
    if (untilExpiry) isExpire();
}

// Durations add up and the expiry is counted from creation, not from now: created at 10000 with
// 3000, a renewal of 2000 gives 5000 and an expiry at 15000.
void StatModel::renewal(double ms) {
    inner.set("duration_time", inner.numberOr("duration_time", 0) + ms);
    inner.set("expire_time", inner.numberOr("create_time", 0) + inner.numberOr("duration_time", 0));
}

// Negative once the time is over. A model without a limit has an expiry of 0 and gives a negative
// number too, so this alone does not tell the two apart.
double StatModel::remain() const {
    return inner.numberOr("expire_time", 0) - static_cast<double>(now());
}

void StatModel::pause() {
    // This mark is the moment the pause began; the "paused_time" key in `inner` is the total of
    // the pauses already ended.
    state.paused_time = now();
}

void StatModel::resume() {
    // Without a pause there is nothing to make up for, and the times stay as they are.
    if (!state.paused_time) return;
    const double d = static_cast<double>(now() - *state.paused_time);
    // The mark is used up: a second resume must not move the expiry again.
    state.paused_time.reset();
    inner.set("paused_time", inner.numberOr("paused_time", 0) + d);
    for (const char* key : {"expire_time", "apply_time"}) {
        const double t = inner.numberOr(key, 0);
        // Pushes the set times on by the length of the pause: paused at 1000 and resumed at 1400,
        // an expiry of 5000 becomes 5400. A 0 must stay 0, or a model without a limit would get an
        // expiry long past.
        if (t > 0) inner.set(key, t + d);
    }
}

}  // namespace battle
