#pragma once
// The numbers of one battle actor. A lookup adds the live modifiers hung in `outer`, takes off
// the opponent's "anti_" values, and applies the "_chance" roll and "_chance_force" flags.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "foundation/addedvalidation.h"
#include "foundation/managedgroup.h"

namespace battle {

class StatModel;
struct BuffParams;

// A stat is a number or a flag. Numeric text becomes a number when stored; other text is
// kept as a false flag, so it reads as absent everywhere.
class StatValue {
  public:
    StatValue() = default;
    StatValue(double number) : value_(number) {}
    StatValue(int number) : value_(static_cast<double>(number)) {}
    StatValue(bool flag) : value_(flag) {}

    bool isNumber() const { return std::holds_alternative<double>(value_); }
    bool isFlag() const { return std::holds_alternative<bool>(value_); }
    std::optional<double> number() const;
    // Held in the modifier sense: any value but a false flag (0 counts).
    bool held() const;

    friend bool operator==(const StatValue&, const StatValue&) = default;

  private:
    std::variant<bool, double> value_{false};
};

// Stat key -> value. Keys are interned once per process, so that a block is a flat array that
// copies without an allocation per key (every actor and bullet copies the default table of
// about 120 stats). It iterates by key length, then text.
class StatBlock {
  public:
    struct Entry {
        const std::string* key;  // interned: one address per text
        // The key's length and first bytes as one number, ordered as the keys are: a search
        // compares these and reads the text only when they are equal.
        std::uint64_t head;
        StatValue value;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    // Iterates as (key, value) pairs.
    class Iterator {
      public:
        using value_type = std::pair<const std::string&, const StatValue&>;
        using difference_type = std::ptrdiff_t;
        Iterator() = default;
        explicit Iterator(const Entry* e) : e_(e) {}
        value_type operator*() const { return {*e_->key, e_->value}; }
        Iterator& operator++() {
            ++e_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator old = *this;
            ++e_;
            return old;
        }
        friend bool operator==(const Iterator&, const Iterator&) = default;

      private:
        const Entry* e_ = nullptr;
    };

    StatBlock() = default;
    // As a map made from the list: the first of two equal keys counts.
    StatBlock(std::initializer_list<std::pair<const std::string, StatValue>> values);

    // Numbers and flags are kept, texts as `set` stores them; other kinds are ignored.
    static StatBlock fromJson(const nlohmann::json& record);

    void set(const std::string& key, StatValue value);
    void set(const std::string& key, std::string_view text);
    void erase(const std::string& key);
    // Lays every key of `other` over this one.
    void overlay(const StatBlock& other);

    bool contains(std::string_view key) const { return find(key) != nullptr; }
    const StatValue* find(std::string_view key) const;
    // Present and not a false flag: what a modifier read asks.
    bool held(std::string_view key) const;
    // The numeric value, absent when missing or a flag.
    std::optional<double> number(std::string_view key) const;
    // The numeric value when it is not 0: what the rules call "has a value".
    std::optional<double> value(std::string_view key) const;
    double numberOr(std::string_view key, double fallback) const;

    std::size_t size() const { return values_.size(); }
    bool empty() const { return values_.empty(); }
    Iterator begin() const { return Iterator(values_.data()); }
    Iterator end() const { return Iterator(values_.data() + values_.size()); }
    nlohmann::json toJson() const;

    friend bool operator==(const StatBlock&, const StatBlock&) = default;

  private:
    // The first entry whose key is not before `key`.
    std::vector<Entry>::iterator lowerBound(std::string_view key);
    std::vector<Entry>::const_iterator lowerBound(std::string_view key) const;
    void put(const Entry& entry);
    std::vector<Entry> values_;
};

// A forced drop or no drop at all; unset means the usual drop roll.
struct Indemnity {
    enum class Kind { None, Forced };
    Kind kind = Kind::None;
    std::string name;  // forced drop kind
    std::string code;  // forced drop item code

    static Indemnity none() { return {}; }
    static Indemnity forced(std::string name, std::string code) {
        return {Kind::Forced, std::move(name), std::move(code)};
    }
    bool isNone() const { return kind == Kind::None; }
};

// A running regeneration: the time up to which it counted, and its timer.
struct Regeneration {
    std::int64_t clock = 0;
    foundation::ManagedTimerRef timer;
};

// Battle state of the model's owner. Later layers add their own fields here.
struct ModelState {
    double health_damage = 0;
    double mana_damage = 0;
    std::optional<std::string> attack_type;  // "range", "bomb"
    std::optional<std::string> move_type;    // "straight"
    std::optional<bool> isAlive;
    std::optional<std::string> feature;
    std::optional<Indemnity> indemnity;
    std::optional<std::string> indemnityGoldType;
    std::optional<std::int64_t> paused_time;  // pause mark
    std::optional<Regeneration> health_restore;
    std::optional<Regeneration> mana_restore;
    // End times of running effects on the monotonic clock; 0 is a value (no end).
    std::optional<double> lKeyNameState;
    std::optional<double> debufflightningElemental;
    std::optional<double> debuffFireElemental;
    // The heroine's equipped elemental and ability, set by the world.
    std::function<void(BuffParams&)> elementalFunction;
    std::function<void(BuffParams&)> abilityFunction;
};

// A model reports ModelEvents {name "model", phase, target = the reporting model, and the
// battle fields subject, object, value} to its `delegate` (held weakly): "expire", "apply", or
// the key a lookup read from it while it hung in another model's `outer`.
class StatModel : public foundation::EventTarget {
  public:
    // Defaults, then `create_time` = now, then every key of `stats`.
    static std::shared_ptr<StatModel> create(const StatBlock& stats = {});

    // The category's keys that have a value after the chance and force rules, in category order
    // (modifier reports and random draws happen in that order). Unknown categories give nothing.
    StatBlock interaction(std::string_view category, const std::shared_ptr<StatModel>& object);
    // Per key K: K against the opponent, K + "_chance" and K + "_force" alone; no roll.
    StatBlock submit(std::string_view category, const std::shared_ptr<StatModel>& object);

    bool isExpire();
    void apply();
    void renewal(double ms);
    double remain() const;
    void pause();
    void resume();

    // The value of one key against an opponent (no roll); what `interaction` starts from.
    std::optional<double> statValue(const std::string& key,
                                    const std::shared_ptr<StatModel>& object);

    // The keys of a category, in order; empty for an unknown one.
    static const std::vector<std::string>& category(std::string_view name);
    // The default stats every model starts from.
    static const StatBlock& defaults();

    StatBlock inner;
    std::map<std::string, std::shared_ptr<StatModel>> outer;
    ModelState state;

  private:
    struct Parts {
        std::optional<double> own;     // own value plus modifiers, absent when nothing held
        std::optional<double> result;  // after the opponent's anti value and share
    };
    Parts statParts(const std::string& key, const std::shared_ptr<StatModel>& object,
                    bool readOpponent);
    std::optional<StatValue> readModifier(const std::string& key,
                                          const std::shared_ptr<StatModel>& subject,
                                          const std::shared_ptr<StatModel>& object,
                                          std::optional<double> value);
    enum class Verdict { Undecided, Force, Forbid };
    Verdict forceVerdict(const std::string& forceKey, const std::shared_ptr<StatModel>& object,
                         double value);
    std::optional<double> rolledValue(const std::string& key,
                                      const std::shared_ptr<StatModel>& object);
    std::shared_ptr<StatModel> shared() {
        return std::static_pointer_cast<StatModel>(shared_from_this());
    }
    void report(const std::string& phase, const std::shared_ptr<StatModel>& subject,
                const std::shared_ptr<StatModel>& object, std::optional<double> value);
};

}  // namespace battle
