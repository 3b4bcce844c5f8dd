#pragma once
// The stage framework's dynamic values. Behaviour data mixes numbers, texts, records, getters
// and live objects, so the framework keeps them in one variant type:
//   nothing, a truth value, a number (double), a text, or a shared Table, Function or Object.
// Only nothing and false are falsy. Tables, functions and objects have identity: a serial
// number that is never reused, so an identity text never names two things.
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "battle/lifecycle.h"
#include "platform/display.h"
#include "platform/timer.h"
#include "platform/transition.h"

namespace battle {
class View;
}

namespace stage {

class Table;
class Function;
class Object;
using TablePtr = std::shared_ptr<Table>;
using FunctionPtr = std::shared_ptr<Function>;
using ObjectPtr = std::shared_ptr<Object>;

// The next identity serial (shared by tables, functions and objects).
std::uint64_t nextIdentity();

enum class Kind : std::uint8_t { Nil, Bool, Number, Text, Table, Function, Object };

namespace detail {
// A text value's storage: shared by every copy of the value and never changed, so a copy is
// a count increment. Values belong to one thread, as tables do, so the count is plain.
struct TextBlock {
    std::string text;
    std::uint32_t refs;
};
TextBlock* makeText(std::string&& s);
TextBlock* makeText(std::string_view s);
void dropText(TextBlock* b) noexcept;
}  // namespace detail

class Value {
  public:
    // The payload starts zeroed, so that moving a value never reads unset bytes.
    Value() noexcept : w_{}, kind_(Kind::Nil) {}
    Value(std::nullptr_t) noexcept : w_{}, kind_(Kind::Nil) {}
    Value(bool b) noexcept : w_{}, kind_(Kind::Bool) { b_ = b; }
    template <class N>
    requires(std::is_arithmetic_v<N> && !std::is_same_v<N, bool>) Value(N n) noexcept
        : w_{}, kind_(Kind::Number) {
        n_ = static_cast<double>(n);
    }
    Value(const char* s) : Value(std::string_view(s)) {}
    Value(std::string s) : w_{}, kind_(Kind::Text) { s_ = detail::makeText(std::move(s)); }
    Value(std::string_view s) : w_{}, kind_(Kind::Text) { s_ = detail::makeText(s); }
    Value(TablePtr t) noexcept;
    Value(FunctionPtr f) noexcept;
    template <class O>
    requires std::is_base_of_v<Object, O> Value(std::shared_ptr<O> o)
        : Value(ObjectPtr(std::move(o)), 0) {}

    Value(const Value& o) noexcept : w_{}, kind_(o.kind_) {
        switch (kind_) {
            case Kind::Text:
                s_ = o.s_;
                ++s_->refs;
                break;
            case Kind::Table:
                new (&t_) TablePtr(o.t_);
                break;
            case Kind::Function:
                new (&f_) FunctionPtr(o.f_);
                break;
            case Kind::Object:
                new (&o_) ObjectPtr(o.o_);
                break;
            default:
                w_[0] = o.w_[0];  // nothing, a truth value or a number
        }
    }
    // Moves relocate the bytes: the shared pointers here keep no pointer to themselves.
    Value(Value&& o) noexcept : kind_(o.kind_) {
        std::memcpy(raw(), o.raw(), kPayload);
        o.kind_ = Kind::Nil;
    }
    // The old contents are dropped last, when this value already holds the new ones: dropping
    // a table may drop the record that holds this value.
    Value& operator=(const Value& o) noexcept {
        Value copy(o);
        swap(copy);
        return *this;
    }
    Value& operator=(Value&& o) noexcept {
        Value moved(std::move(o));
        swap(moved);
        return *this;
    }
    ~Value() {
        if (kind_ >= Kind::Text) release();
    }
    void swap(Value& o) noexcept {
        unsigned char p[kPayload];
        std::memcpy(p, raw(), kPayload);
        std::memcpy(raw(), o.raw(), kPayload);
        std::memcpy(o.raw(), p, kPayload);
        std::swap(kind_, o.kind_);
    }

    Kind kind() const { return kind_; }
    bool isNil() const { return kind_ == Kind::Nil; }
    bool isBool() const { return kind_ == Kind::Bool; }
    bool isNumber() const { return kind_ == Kind::Number; }
    bool isText() const { return kind_ == Kind::Text; }
    bool isTable() const { return kind_ == Kind::Table; }
    bool isFunction() const { return kind_ == Kind::Function; }
    bool isObject() const { return kind_ == Kind::Object; }
    // Only nothing and false are falsy: 0 and "" are values.
    bool truthy() const { return kind_ != Kind::Nil && (kind_ != Kind::Bool || b_); }
    explicit operator bool() const { return truthy(); }

    // The raw contents; defaults for other kinds. On a temporary value they give copies, so
    // that `const auto& t = params["group"].table();` never dangles.
    bool boolean() const { return kind_ == Kind::Bool && b_; }
    double number() const { return kind_ == Kind::Number ? n_ : 0; }  // 0 for other kinds
    const std::string& text() const& {  // "" for other kinds
        return kind_ == Kind::Text ? s_->text : emptyText();
    }
    std::string text() && { return static_cast<const Value&>(*this).text(); }
    const TablePtr& table() const& {  // null for other kinds
        return kind_ == Kind::Table ? t_ : noTable();
    }
    TablePtr table() && { return static_cast<const Value&>(*this).table(); }
    const FunctionPtr& function() const& { return kind_ == Kind::Function ? f_ : noFunction(); }
    FunctionPtr function() && { return static_cast<const Value&>(*this).function(); }
    const ObjectPtr& object() const& { return kind_ == Kind::Object ? o_ : noObject(); }
    ObjectPtr object() && { return static_cast<const Value&>(*this).object(); }
    // The object as T, or null.
    template <class T>
    std::shared_ptr<T> as() const {
        return std::dynamic_pointer_cast<T>(object());
    }

    // A number, or a text that reads as one ("450"); nothing for anything else.
    std::optional<double> toNumber() const;

    // Calls a function with `arg`; anything else gives nothing.
    Value operator()(const Value& arg = {}) const;

    // Field of a table (nothing for other kinds or absent keys).
    Value operator[](std::string_view key) const;
    Value operator[](std::int64_t index) const;
    Value operator[](int index) const { return (*this)[static_cast<std::int64_t>(index)]; }
    Value operator[](const char* key) const { return (*this)[std::string_view(key)]; }
    Value operator[](const std::string& key) const { return (*this)[std::string_view(key)]; }

    // Raw equality: kinds first, references by identity ("1" is not 1).
    friend bool operator==(const Value& a, const Value& b);

  private:
    Value(ObjectPtr o, int) noexcept;
    void release() noexcept;
    static constexpr std::size_t kPayload = sizeof(TablePtr);
    void* raw() { return static_cast<void*>(&n_); }
    const void* raw() const { return static_cast<const void*>(&n_); }
    static const std::string& emptyText();
    static const TablePtr& noTable();
    static const FunctionPtr& noFunction();
    static const ObjectPtr& noObject();

    // `kind_` says which member is live.
    union {
        std::uint64_t w_[2];
        bool b_;
        double n_;
        detail::TextBlock* s_;
        TablePtr t_;
        FunctionPtr f_;
        ObjectPtr o_;
    };
    Kind kind_;
};

// "table: 12", "function: 13" for references (objects print as tables), the text itself, a
// number in its shortest form, "true"/"false", "nil".
std::string identityText(const Value& v);
// A number in its shortest round-trip form; whole numbers without a fraction.
std::string numberText(double n);

// A table key: a whole number or a text.
class Key {
  public:
    Key(std::int64_t i) : k_(i) {}
    Key(int i) : k_(static_cast<std::int64_t>(i)) {}
    Key(std::string s) : k_(std::move(s)) {}
    Key(std::string_view s) : k_(std::string(s)) {}
    Key(const char* s) : k_(std::string(s)) {}
    // A whole-valued number within ±2^53 becomes that whole number and a text stays a text;
    // anything else (fractions, truth values, references, nothing) is no key.
    static std::optional<Key> from(const Value& v);

    bool isInteger() const { return k_.index() == 0; }
    // Reuses the text's storage when it can.
    void assign(std::int64_t i) { k_ = i; }
    void assign(std::string_view s) {
        if (auto* t = std::get_if<std::string>(&k_))
            t->assign(s.data(), s.size());
        else
            k_ = std::string(s);
    }
    std::int64_t integer() const { return std::get<0>(k_); }
    const std::string& text() const { return std::get<1>(k_); }
    Value toValue() const;
    // The key as text (whole numbers in decimal).
    std::string str() const;
    // Whole numbers ascending, then texts in byte order.
    friend bool operator<(const Key& a, const Key& b) { return a.k_ < b.k_; }
    friend bool operator==(const Key& a, const Key& b) = default;

  private:
    std::variant<std::int64_t, std::string> k_;
};

namespace detail {
// Short texts compared a word or two at once (overlapping at the end): table keys and event
// names are mostly a word or two, where this beats a library call.
inline std::uint64_t load8(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}
inline std::uint32_t load4(const char* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}
// The first `n` bytes of `a` and `b` are the same.
inline bool sameBytes(const char* a, const char* b, std::size_t n) {
    if (n >= 8) {
        if (n > 16) return std::memcmp(a, b, n) == 0;
        return load8(a) == load8(b) && load8(a + n - 8) == load8(b + n - 8);
    }
    if (n >= 4) return load4(a) == load4(b) && load4(a + n - 4) == load4(b + n - 4);
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}
inline bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && sameBytes(a.data(), b.data(), a.size());
}
// The entry arrays of tables come and go by the thousand (every spawn copies and phases a
// template), so their blocks are kept on per-thread lists by size for reuse.
void* takeEntries(std::size_t bytes);
void giveEntries(void* p, std::size_t bytes) noexcept;
template <class T>
struct EntryAllocator {
    using value_type = T;
    EntryAllocator() = default;
    template <class U>
    EntryAllocator(const EntryAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(takeEntries(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { giveEntries(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const EntryAllocator<U>&) const noexcept {
        return true;
    }
};
template <class T>
using Entries = std::vector<T, EntryAllocator<T>>;

// Up to 8 bytes as they lie in memory, zero-padded, read without a call.
inline std::uint64_t packWord(const char* p, std::size_t n) {
    std::uint64_t w = 0;
    if (n >= 8) {
        std::memcpy(&w, p, 8);
    } else if (n >= 4) {
        // The two loads overlap on equal bytes, so or-ing them is exact.
        std::uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + n - 4, 4);
        w = lo | static_cast<std::uint64_t>(hi) << ((n - 4) * 8);
    } else if (n > 0) {
        w = static_cast<std::uint64_t>(static_cast<unsigned char>(p[0])) |
            static_cast<std::uint64_t>(static_cast<unsigned char>(p[n / 2])) << (n / 2 * 8) |
            static_cast<std::uint64_t>(static_cast<unsigned char>(p[n - 1])) << ((n - 1) * 8);
    }
    return w;
}

// A table's key text. Up to 16 bytes sit in the entry itself; a longer text is shared by
// the copies of its record, so copying a record copies no key bytes. The first word holds the
// first 8 bytes (zero-padded) in every case, so most comparisons end on it.
class KeyText {
  public:
    static constexpr std::size_t kInline = 16;
    explicit KeyText(std::string_view s) : size_(static_cast<std::uint32_t>(s.size())) {
        w_[0] = packWord(s.data(), s.size() < 8 ? s.size() : 8);
        if (s.size() <= 8)
            w_[1] = 0;
        else if (s.size() <= kInline)
            w_[1] = packWord(s.data() + 8, s.size() - 8);
        else
            w_[1] = reinterpret_cast<std::uint64_t>(makeText(s));
    }
    KeyText(const KeyText& o) noexcept : w_{o.w_[0], o.w_[1]}, size_(o.size_) {
        if (size_ > kInline) ++block()->refs;
    }
    KeyText(KeyText&& o) noexcept : w_{o.w_[0], o.w_[1]}, size_(o.size_) { o.size_ = 0; }
    KeyText& operator=(const KeyText& o) noexcept {
        KeyText copy(o);
        swap(copy);
        return *this;
    }
    KeyText& operator=(KeyText&& o) noexcept {
        swap(o);
        return *this;
    }
    ~KeyText() {
        if (size_ > kInline && --block()->refs == 0) dropText(block());
    }
    void swap(KeyText& o) noexcept {
        std::swap(w_[0], o.w_[0]);
        std::swap(w_[1], o.w_[1]);
        std::swap(size_, o.size_);
    }
    std::size_t size() const { return size_; }
    const char* data() const {
        return size_ > kInline ? block()->text.data() : reinterpret_cast<const char*>(w_);
    }
    std::string_view view() const { return {data(), size_}; }
    // The first 8 bytes as they lie in memory, zero-padded.
    std::uint64_t first() const { return w_[0]; }
    // Bytes 8 to 15, zero-padded (a key of up to 16 bytes).
    std::uint64_t second() const { return w_[1]; }

  private:
    TextBlock* block() const { return reinterpret_cast<TextBlock*>(w_[1]); }
    std::uint64_t w_[2];  // the bytes, or the first 8 bytes and the shared block
    std::uint32_t size_;
};
}  // namespace detail

// A dynamic record: a list part 1..n and named entries. Storing nothing erases an entry.
// Entries sit in flat sorted arrays (behaviour records are small); walks go whole numbers
// ascending, then texts in byte order.
class Table {
  public:
    Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    static TablePtr make();

    std::uint64_t id() const { return id_; }

    Value get(const Key& key) const;
    Value get(std::string_view key) const;
    Value get(std::int64_t index) const;
    Value get(int index) const { return get(static_cast<std::int64_t>(index)); }
    Value get(const char* key) const { return get(std::string_view(key)); }
    Value get(const std::string& key) const { return get(std::string_view(key)); }
    // Nothing for a value that is no key.
    Value getValue(const Value& key) const;
    bool has(const Key& key) const;

    void set(const Key& key, Value value);
    // False (nothing stored) when `key` is no key.
    bool setValue(const Value& key, Value value);
    // Stores at length + 1.
    void append(Value value);

    // The last n with 1..n all present.
    std::size_t length() const { return list_.size(); }
    // Entries in all.
    std::size_t size() const { return list_.size() + ints_.size() + texts_.size(); }
    bool empty() const { return size() == 0; }
    // The highest whole-number key, if any.
    std::optional<std::int64_t> maxInteger() const;
    void clear();
    // Room for the entries of a table of `other`'s shape.
    void reserveLike(const Table& other);
    // Room for `n` named entries.
    void reserveTexts(std::size_t n);

    // Keys in walk order.
    std::vector<Key> keys() const;
    // Walks the keys present when it starts, in walk order, skipping keys erased meanwhile
    // and not visiting keys added meanwhile (the table may be changed by `fn`). `fn(key,
    // value)` may return false to stop.
    template <class F>
    void forEach(F&& fn) const {
        Walk walk(*this);
        while (walk.next()) {
            if constexpr (std::is_same_v<std::invoke_result_t<F&, const Key&, const Value&>,
                                         bool>) {
                if (!fn(walk.key(), walk.value())) return;
            } else {
                fn(walk.key(), walk.value());
            }
        }
    }

    // Follows fields through nested tables; nothing when a step is missing.
    Value path(std::initializer_list<Key> steps) const;
    // A key as a walk of the table's own entries sees it: a whole number, or a text that the
    // table holds (valid while that entry stays).
    struct KeyView {
        std::int64_t integer = 0;
        std::string_view text;
        bool named = false;
        static KeyView whole(std::int64_t i) { return {i, {}, false}; }
        static KeyView of(std::string_view s) { return {0, s, true}; }
        std::string str() const { return named ? std::string(text) : std::to_string(integer); }
    };
    // Visits the entries in walk order without the copies a `forEach` walk makes. `fn(value)`
    // gets the table's own value and may replace it through the reference, but must add or
    // erase no key of this table.
    template <class F>
    void forEachValue(F&& fn) {
        const std::size_t lo = lowInts();
        for (std::size_t i = 0; i < lo; ++i) fn(ints_[i].second);
        for (auto& v : list_) fn(v);
        for (std::size_t i = lo; i < ints_.size(); ++i) fn(ints_[i].second);
        for (auto& e : texts_) fn(e.second);
    }
    // The named entries alone, in walk order and in place, for a caller that refills a record
    // of a shape it knows: `fn(key, value)` may replace the value through the reference but
    // must add or erase no key of this table.
    std::size_t textCount() const { return texts_.size(); }
    template <class F>
    void forEachText(F&& fn) {
        for (auto& e : texts_) fn(e.first.view(), e.second);
    }
    // A new table of this one's shape, each value replaced by `fn(key, value)` in walk order;
    // an entry whose result is nothing is left out. `fn` must add or erase no key of this
    // table. `spareTexts` leaves room for named entries the caller adds.
    template <class F>
    TablePtr map(F&& fn, std::size_t spareTexts = 0) const;

    // For walks that enter each record once: a walk takes a fresh serial, and `visit`
    // marks the table with it, false when the table was already entered under it.
    static std::uint64_t nextVisit();
    bool visit(std::uint64_t serial) const {
        if (visit_ == serial) return false;
        visit_ = serial;
        return true;
    }

    // A hashed index of a table's named entries, for a walk that looks up many texts in one
    // table. Valid while that table's keys stay (its values may change).
    class TextIndex {
      public:
        explicit TextIndex(const Table& t);
        // The entry's value in the table, or null.
        const Value* find(std::string_view key) const;

      private:
        const Table& table_;
        detail::Entries<std::uint64_t> slots_;  // hash's high half, entry position + 1; 0 empty
        std::size_t mask_ = 0;
    };

  private:
    // A walk in progress. It reads entries by position until the table's keys change; the
    // change first hands it the keys it has still to visit.
    class Walk {
      public:
        explicit Walk(const Table& t);
        ~Walk();
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;
        // Moves to the next entry; false at the end. The key and value are the walk's own
        // copies, so they stay valid whatever the callback does to the table.
        bool next();
        const Key& key() const { return key_; }
        const Value& value() const { return value_; }

      private:
        friend class Table;
        const Table& table_;
        Walk* outer_;
        std::size_t position_ = 0;
        std::size_t lowInts_ = 0;  // fixed while the keys stay
        bool detached_ = false;
        std::vector<Key> rest_;
        Key key_{std::int64_t{0}};
        Value value_;
    };
    std::size_t lowInts() const;
    // The entry at walk position i into (key, value); `lo` is lowInts().
    void entryAt(std::size_t i, std::size_t lo, Key& key, Value& value) const;
    // Called before the key set changes.
    void detachWalks() const;
    void fold();

    std::uint64_t id_;
    detail::Entries<Value> list_;                           // keys 1..n, none nothing
    detail::Entries<std::pair<std::int64_t, Value>> ints_;  // other whole keys, sorted
    detail::Entries<std::pair<detail::KeyText, Value>> texts_;  // sorted by bytes
    mutable Walk* walks_ = nullptr;
    mutable std::uint64_t visit_ = 0;
};

template <class F>
TablePtr Table::map(F&& fn, std::size_t spareTexts) const {
    auto out = make();
    out->ints_.reserve(ints_.size());
    out->list_.reserve(list_.size());
    out->texts_.reserve(texts_.size() + spareTexts);
    // A list entry left out leaves a hole, mended as storing nothing there would have.
    std::vector<std::int64_t> holes;
    auto mendHoles = [&] {
        for (auto it = holes.rbegin(); it != holes.rend(); ++it) out->set(Key(*it), Value());
        holes.clear();
    };
    // Entries are read in place while the keys stay; the new table's key is taken before
    // `fn` runs. Should `fn` change the keys, the walk goes on as `forEach` does, over the
    // keys it has still to visit.
    Walk guard(*this);
    const std::size_t lo = guard.lowInts_;
    const std::size_t listEnd = lo + list_.size();
    const std::size_t intsEnd = list_.size() + ints_.size();
    const std::size_t all = size();
    for (std::size_t i = 0; i < all; ++i) {
        guard.position_ = i + 1;
        if (i >= listEnd && i >= intsEnd) {
            const auto& e = texts_[i - intsEnd];
            detail::KeyText key = e.first;
            Value v = fn(KeyView::of(e.first.view()), e.second);
            if (guard.detached_) {
                out->set(Key(key.view()), std::move(v));
                break;
            }
            if (!v.isNil()) out->texts_.emplace_back(std::move(key), std::move(v));
        } else if (i < lo || i >= listEnd) {
            const std::size_t at = i < lo ? i : i - list_.size();
            const std::int64_t key = ints_[at].first;
            Value v = fn(KeyView::whole(key), ints_[at].second);
            if (guard.detached_) {
                mendHoles();
                out->set(Key(key), std::move(v));
                break;
            }
            if (!v.isNil()) out->ints_.emplace_back(key, std::move(v));
        } else {
            const auto key = static_cast<std::int64_t>(i - lo + 1);
            Value v = fn(KeyView::whole(key), list_[i - lo]);
            if (guard.detached_) {
                mendHoles();
                out->set(Key(key), std::move(v));
                break;
            }
            if (v.isNil()) holes.push_back(key);
            out->list_.push_back(std::move(v));
        }
    }
    mendHoles();
    if (!guard.detached_) return out;
    while (guard.position_ < guard.rest_.size()) {
        const Key k = guard.rest_[guard.position_++];
        const Value current = get(k);
        if (current.isNil()) continue;
        const KeyView view = k.isInteger() ? KeyView::whole(k.integer()) : KeyView::of(k.text());
        out->set(k, fn(view, current));
    }
    return out;
}

// A callable: one value in (getters get nothing), one value out.
class Function {
  public:
    using Fn = std::function<Value(const Value&)>;
    // What a function bound to an object runs, with the object and the argument.
    using Method = Value (*)(Object& object, const Value& arg);
    explicit Function(Fn fn, std::string name = {});
    Function(std::weak_ptr<Object> object, Method method);
    struct Constant {
        Value value;
    };
    explicit Function(Constant constant);
    static FunctionPtr make(Fn fn, std::string name = {});
    // A function that runs `method` on `object` while something else holds the object, and
    // gives nothing once it is gone. The weak hold sits in the function itself: a deferred
    // call and a hot-key getter need no block beside it, as a capturing closure would.
    static FunctionPtr bound(std::weak_ptr<Object> object, Method method);
    // A getter that always gives `v` (kept in the function, as `bound` keeps its hold).
    static FunctionPtr constant(Value v);

    std::uint64_t id() const { return id_; }
    const std::string& name() const { return name_; }
    Value operator()(const Value& arg = {}) const {
        if (fn_) return fn_(arg);
        return method_ ? callMethod(arg) : constant_;
    }

  private:
    Value callMethod(const Value& arg) const;

    std::uint64_t id_;
    Fn fn_;
    Method method_ = nullptr;
    std::weak_ptr<Object> object_;
    Value constant_;  // what a function with neither `fn_` nor `method_` gives
    std::string name_;
};

// A framework object: an identity, a values table `v` and a references table `r`. Removal
// runs `onRemove` once (most-derived first), then drops `v` and `r`; a removed object stays
// where its holder keeps it, emptied, and `live()` tells it apart.
class Object : public battle::Lifecycle {
  public:
    std::uint64_t id() const { return id_; }
    bool live() const { return v != nullptr; }

    TablePtr v = Table::make();
    TablePtr r = Table::make();

  protected:
    Object();
    void onRemove() override;

  private:
    std::uint64_t id_;
};

// What `doFunc` can run beside a function: a deferred call or an action record.
class Runnable {
  public:
    virtual ~Runnable() = default;
    virtual Value run() = 0;
};

// --- platform things in values: each wrapper refers to nothing once its thing is gone ---

// A display object, held weakly (the display tree owns it). Nothing once it is removed or
// its runtime is gone.
class DisplayRef : public Object {
  public:
    static std::shared_ptr<DisplayRef> wrap(const std::shared_ptr<platform::DisplayObject>& d);
    std::shared_ptr<platform::DisplayObject> get() const;
    template <class D>
    std::shared_ptr<D> getAs() const {
        return std::dynamic_pointer_cast<D>(get());
    }

  private:
    DisplayRef() = default;
    std::weak_ptr<platform::DisplayObject> object_;
    platform::Runtime* runtime_ = nullptr;
    std::uint64_t serial_ = 0;
};
// The display object in `v` (a DisplayRef), or null.
std::shared_ptr<platform::DisplayObject> displayOf(const Value& v);
template <class D>
std::shared_ptr<D> displayAs(const Value& v) {
    return std::dynamic_pointer_cast<D>(displayOf(v));
}

// A grid view, held by the wrapper (whoever holds the value keeps the view). Nothing once
// the view is removed; removing the wrapper removes the view.
class ViewRef : public Object {
  public:
    static std::shared_ptr<ViewRef> wrap(std::shared_ptr<battle::View> view);
    std::shared_ptr<battle::View> get() const;

  protected:
    void onRemove() override;

  private:
    ViewRef() = default;
    std::shared_ptr<battle::View> view_;
};
// The view in `v` (a ViewRef, or a getter giving one), or null.
std::shared_ptr<battle::View> viewOf(const Value& v);

// A platform timer (its handle is checked: a gone timer is expired).
class TimerRef : public Object {
  public:
    static std::shared_ptr<TimerRef> wrap(platform::TimerHandle handle);
    platform::TimerHandle handle;

  private:
    TimerRef() = default;
};

// A platform transition, with what the stage keeps of it while paused.
class TransitionRef : public Object {
  public:
    static std::shared_ptr<TransitionRef> wrap(platform::TransitionHandle handle);
    platform::TransitionHandle handle;

    // Read back before the transition was cancelled by a pause.
    struct Paused {
        std::weak_ptr<platform::DisplayObject> target;
        platform::TransitionParams params;  // absolute end values once it had started
        double start = 0, duration = 0, pausedAt = 0;
    };
    std::optional<Paused> paused;

  private:
    TransitionRef() = default;
};

// The table at `key` of `t`, made (and stored) when absent or of another kind.
TablePtr ensureTable(Table& t, std::string_view key);

}  // namespace stage
