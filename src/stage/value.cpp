/*
 * Implements a dynamically typed value and what it can refer to: counted texts, tables, functions,
 * and objects that include handles to display objects and views. A table splits its entries into a
 * dense list for 1 to n, sorted sparse integers and sorted texts, and lookups, insertions and
 * walks all depend on that split and order. Before an entry is added or removed, walks in progress
 * are given their own copy of the keys still to come, so a loop may change the table it runs over.
 * Blocks for tables, functions, texts and small entry arrays are recycled through per-thread free
 * lists.
 */
#include "stage/value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "battle/view.h"
#include "platform/json.h"
#include "platform/runtime.h"

namespace stage {

namespace {
// Up to this size every whole number has an exact double, so converting between the two loses
// nothing.
constexpr double kMaxWhole = 9007199254740992.0;  // 2^53
// One counter serves tables, functions and objects, so an id is not repeated across the kinds. It
// is raised before use, which makes the first id 1.
std::uint64_t gIdentity = 0;
// Accessors that return a reference need something to refer to when the value is of another kind;
// these empties fill that role.
const std::string kEmptyText;
const TablePtr kNoTable;
const FunctionPtr kNoFunction;
const ObjectPtr kNoObject;
}  // namespace

std::uint64_t nextIdentity() {
    return ++gIdentity;
}

// --- Value ---

// A kind and a shared pointer's two words: table entries and walks copy values by the thousand.
static_assert(sizeof(Value) == 24);

// A null pointer becomes Nil, so a value of kind Table made here has a table behind it. The
// pointer lives in shared storage, hence the placement new; the kind is set from the argument
// before the body moves it away. The next two constructors do the same.
Value::Value(TablePtr t) noexcept : w_{}, kind_(t ? Kind::Table : Kind::Nil) {
    if (t) new (&t_) TablePtr(std::move(t));
}
Value::Value(FunctionPtr f) noexcept : w_{}, kind_(f ? Kind::Function : Kind::Nil) {
    if (f) new (&f_) FunctionPtr(std::move(f));
}
Value::Value(ObjectPtr o, int) noexcept : w_{}, kind_(o ? Kind::Object : Kind::Nil) {
    if (o) new (&o_) ObjectPtr(std::move(o));
}

// Ends the life of the payload but leaves the kind as it was, so the caller has to overwrite both
// before the value is used or released again. Texts carry their own count; the other three run the
// shared pointer's destructor by hand, as it was built by placement new.
void Value::release() noexcept {
    switch (kind_) {
        case Kind::Text:
            if (--s_->refs == 0) detail::dropText(s_);
            break;
        case Kind::Table:
            t_.~TablePtr();
            break;
        case Kind::Function:
            f_.~FunctionPtr();
            break;
        case Kind::Object:
            o_.~ObjectPtr();
            break;
        default:
            break;
    }
}

const std::string& Value::emptyText() {
    return kEmptyText;
}
const TablePtr& Value::noTable() {
    return kNoTable;
}
const FunctionPtr& Value::noFunction() {
    return kNoFunction;
}
const ObjectPtr& Value::noObject() {
    return kNoObject;
}

// Text is converted when it reads as a number; a bool, nil or any other kind gives no number.
std::optional<double> Value::toNumber() const {
    if (isNumber()) return number();
    if (isText()) return platform::numberFromText(text());
    return std::nullopt;
}

Value Value::operator()(const Value& arg) const {
    // Calling something that isn't a function yields nil, so callers can look up an optional
    // callback and call it in one go.
    if (const auto& f = function()) return (*f)(arg);
    return {};
}

Value Value::operator[](std::string_view key) const {
    // Indexing anything but a table gives nil, so a chain of lookups needs no check at each step.
    // Objects are not looked into here.
    if (const auto& t = table()) return t->get(key);
    return {};
}
Value Value::operator[](std::int64_t index) const {
    if (const auto& t = table()) return t->get(index);
    return {};
}

bool operator==(const Value& a, const Value& b) {
    // No conversion between kinds: the number 1 and the text "1" differ. Texts compare by content,
    // with a shortcut for a shared block; tables, functions and objects are equal only when they
    // are the same one. A NaN is not equal to itself.
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
        case Kind::Nil:
            return true;
        case Kind::Bool:
            return a.b_ == b.b_;
        case Kind::Number:
            return a.n_ == b.n_;
        case Kind::Text:
            return a.s_ == b.s_ || a.s_->text == b.s_->text;
        case Kind::Table:
            return a.t_ == b.t_;
        case Kind::Function:
            return a.f_ == b.f_;
        case Kind::Object:
            return a.o_ == b.o_;
    }
    return false;
}

std::string numberText(double n) {
    if (std::isnan(n)) return "nan";
    if (std::isinf(n)) return n > 0 ? "inf" : "-inf";
    // Whole numbers print without a fraction: 3.0 gives "3". The bound also keeps the cast to an
    // integer in range.
    if (n == std::floor(n) && std::fabs(n) < kMaxWhole) {
        return std::to_string(static_cast<std::int64_t>(n));
    }
    // The shortest form that reads back to the same double, such as "0.1". It takes fewer than 32
    // characters for any double, so the result's error code isn't checked.
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, n);
    return std::string(buf, res.ptr);
}

std::string identityText(const Value& v) {
    switch (v.kind()) {
        case Kind::Nil:
            return "nil";
        case Kind::Bool:
            return v.boolean() ? "true" : "false";
        case Kind::Number:
            return numberText(v.number());
        case Kind::Text:
            return v.text();
        case Kind::Table:
            return "table: " + std::to_string(v.table()->id());
        case Kind::Function:
            return "function: " + std::to_string(v.function()->id());
        case Kind::Object:
            // Objects print like tables; the shared id counter keeps the two texts apart.
            return "table: " + std::to_string(v.object()->id());
    }
    return {};
}

// --- Key ---

std::optional<Key> Key::from(const Value& v) {
    // Text stays text even when it looks like a number, so "1" and 1 are two different keys. The
    // number 2.0 becomes the integer 2, while 2.5, NaN, infinities, nil and bools give no key.
    if (v.isText()) return Key(v.text());
    if (v.isNumber()) {
        const double n = v.number();
        if (std::isfinite(n) && n == std::floor(n) && std::fabs(n) <= kMaxWhole)
            return Key(static_cast<std::int64_t>(n));
    }
    return std::nullopt;
}

Value Key::toValue() const {
    if (isInteger()) return Value(static_cast<double>(integer()));
    return Value(text());
}

// Not unique: the integer 1 and the text "1" give the same string.
std::string Key::str() const {
    return isInteger() ? std::to_string(integer()) : text();
}

// --- Table ---

namespace {
// Tables are made and dropped by the hundred with every spawn's binding, so their blocks
// (the table with its shared count) are kept on a per-thread list for reuse. Sanitizer builds
// take the plain allocator, so that a use after free is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define VAROZ_TABLE_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define VAROZ_TABLE_POOL 0
#endif
#endif
#ifndef VAROZ_TABLE_POOL
#define VAROZ_TABLE_POOL 1
#endif

#if VAROZ_TABLE_POOL
// The link is written into the unused block itself, so the lists need no memory of their own.
struct FreeBlock {
    FreeBlock* next;
};

// One list per block size and thread; types of equal size share it. A block released on another
// thread joins that thread's list.
template <std::size_t Size>
struct BlockList {
    static constexpr std::size_t kKeep = 4096;  // blocks kept per thread at most
    static inline thread_local FreeBlock* head = nullptr;
    static inline thread_local std::size_t count = 0;

    static void* take() {
        if (FreeBlock* b = head) {
            head = b->next;
            --count;
            return b;
        }
        return ::operator new(Size);
    }
    static void give(void* p) noexcept {
        // Past the cap a block goes back to the heap, so a burst of releases can't hold on to
        // memory without limit.
        if (count >= kKeep) {
            ::operator delete(p);
            return;
        }
        auto* b = static_cast<FreeBlock*>(p);
        b->next = head;
        head = b;
        ++count;
    }
};

// Used with allocate_shared, which rebinds it to its own type holding the counts and the object
// together. The block size therefore comes from the rebound type and not from Table or Function.
template <class T>
struct PoolAllocator {
    using value_type = T;
    PoolAllocator() = default;
    template <class U>
    PoolAllocator(const PoolAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        // Plain operator new promises only the default alignment, and a released block must have
        // room for the link.
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__ && sizeof(T) >= sizeof(FreeBlock));
        if (n != 1) return std::allocator<T>().allocate(n);
        return static_cast<T*>(BlockList<sizeof(T)>::take());
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n != 1) {
            std::allocator<T>().deallocate(p, n);
            return;
        }
        BlockList<sizeof(T)>::give(p);
    }
    template <class U>
    bool operator==(const PoolAllocator<U>&) const noexcept {
        // The allocator has no state, so a block taken through one instance may be given back
        // through any other.
        return true;
    }
};
#endif

#if VAROZ_TABLE_POOL
// Entry arrays of up to kPooledBytes, by size in steps of 8 bytes, with at most
// kKeepBytes kept per size.
constexpr std::size_t kPooledBytes = 1024;
constexpr std::size_t kKeepBytes = 128 * 1024;
struct EntryLists {
    // Indexed by size / 8. The extra element makes room for the largest size: 1024 bytes is slot
    // 128.
    FreeBlock* head[kPooledBytes / 8 + 1] = {};
    std::uint32_t count[kPooledBytes / 8 + 1] = {};
};
thread_local EntryLists tEntryLists;
#endif

// Up to 16 bytes are compared in one or two word loads, without a call: most keys are short
// and share a prefix ("table: 12", "table: 13"), where a call to memcmp costs more than the
// comparison itself.
using detail::load4;
using detail::load8;
using detail::sameBytes;
template <class V>
auto findInt(V& ints, std::int64_t k) {
    // Gives the first entry whose key is not below k, which may be a higher key or the end, so
    // callers have to compare the key before using it.
    return std::lower_bound(ints.begin(), ints.end(), k,
                            [](const auto& e, std::int64_t key) { return e.first < key; });
}
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "key words are packed little-endian");
// A word whose order as a number is the byte order of the bytes it holds.
inline std::uint64_t orderWord(std::uint64_t w) {
    // The first byte of a text is the lowest byte of a little-endian word; swapping makes it the
    // most significant one. "ab" then starts with 0x6162 and "b" with 0x6200, so "ab" sorts first,
    // as it should.
    return __builtin_bswap64(w);
}
using detail::packWord;
// A text looked for by a binary search or an insertion, with its first word made once, in
// the form that orders it.
struct Probe {
    // Keeps a view and not a copy, so the searched text has to outlive the probe.
    explicit Probe(std::string_view k)
        : text(k), firstOrder(orderWord(packWord(k.data(), std::min<std::size_t>(k.size(), 8)))) {}
    std::string_view text;
    std::uint64_t firstOrder;
};
// Byte order, as std::string compares. The zero padding keeps the words' order exact where
// they differ. Keys of a record often share their first word ("condition", "oneself."): on a
// tie, two keys of up to 16 bytes are set apart by their second words, and when these are the
// same too, by their length (the shorter one first); longer keys leave it to the bytes.
inline bool keyBefore(const detail::KeyText& a, const Probe& b) {
    const std::uint64_t x = orderWord(a.first());
    if (x != b.firstOrder) return x < b.firstOrder;
    const std::size_t n = b.text.size();
    if (a.size() <= detail::KeyText::kInline && n <= detail::KeyText::kInline) {
        const std::uint64_t y = orderWord(a.second());
        const std::uint64_t z = n > 8 ? orderWord(packWord(b.text.data() + 8, n - 8)) : 0;
        if (y != z) return y < z;
        // Reached when the words are equal although the sizes may not be: a text ending in zero
        // bytes looks the same as its shorter form with padding.
        return a.size() < n;
    }
    return a.view() < b.text;
}
// Lengths first: they set most keys of a record apart without a look at the bytes.
inline bool sameKey(const detail::KeyText& a, std::string_view b) {
    const std::size_t n = b.size();
    if (a.size() != n) return false;
    if (n <= detail::KeyText::kInline) return sameBytes(a.data(), b.data(), n);
    return a.first() == packWord(b.data(), 8) && sameBytes(a.data() + 8, b.data() + 8, n - 8);
}
template <class V>
auto findText(V& texts, const Probe& k) {
    // Works only while the texts are sorted by this same keyBefore; an insertion at any other
    // place would make later searches miss.
    return std::lower_bound(texts.begin(), texts.end(), k,
                            [](const auto& e, const Probe& key) { return keyBefore(e.first, key); });
}
// The entry named `k`, or null. Records mostly hold a handful of entries, where a scan that
// looks at lengths and first words beats a binary search.
template <class V>
auto* findExact(V& texts, std::string_view k) {
    // The pointer that comes back leads into the entry array, so it holds only until the next
    // insertion or removal.
    constexpr std::size_t kScan = 8;
    using Entry = std::remove_reference_t<decltype(texts[0])>;
    if (texts.size() <= kScan) {
        for (auto& e : texts)
            if (sameKey(e.first, k)) return static_cast<Entry*>(&e);
        return static_cast<Entry*>(nullptr);
    }
    auto it = findText(texts, Probe(k));
    return it != texts.end() && sameKey(it->first, k) ? static_cast<Entry*>(&*it)
                                                      : static_cast<Entry*>(nullptr);
}
}  // namespace

namespace {
// Clang declares the sized form only with -fsized-deallocation.
inline void freeBlock(void* p, [[maybe_unused]] std::size_t bytes) noexcept {
#if defined(__cpp_sized_deallocation)
    ::operator delete(p, bytes);
#else
    ::operator delete(p);
#endif
}
}  // namespace

namespace detail {
void* takeEntries(std::size_t bytes) {
#if VAROZ_TABLE_POOL
    // Rounds up to whole 8-byte units: 20 bytes uses slot 3. giveEntries works out the same slot,
    // so it has to be given the size that was asked for here.
    const std::size_t slot = (bytes + 7) / 8;
    if (slot <= kPooledBytes / 8) {
        EntryLists& lists = tEntryLists;
        if (FreeBlock* b = lists.head[slot]) {
            lists.head[slot] = b->next;
            --lists.count[slot];
            return b;
        }
        // The rounded size is allocated, not the one requested, because the block may later serve
        // a larger request of the same slot.
        return ::operator new(slot * 8);
    }
#endif
    return ::operator new(bytes);
}

void giveEntries(void* p, std::size_t bytes) noexcept {
#if VAROZ_TABLE_POOL
    const std::size_t slot = (bytes + 7) / 8;
    if (slot <= kPooledBytes / 8) {
        EntryLists& lists = tEntryLists;
        // Counts bytes and not blocks: 64-byte blocks are kept up to 2048 of them, 1024-byte
        // blocks up to 128.
        if (lists.count[slot] * slot * 8 < kKeepBytes) {
            auto* b = static_cast<FreeBlock*>(p);
            b->next = lists.head[slot];
            lists.head[slot] = b;
            ++lists.count[slot];
            return;
        }
        // The size given to a sized delete must match the allocation, which was the rounded one.
        freeBlock(p, slot * 8);
        return;
    }
#endif
    freeBlock(p, bytes);
}

// The block starts with a count of 1, which belongs to the caller. Value::release calls dropText
// when the count reaches 0.
TextBlock* makeText(std::string&& s) {
    return new (takeEntries(sizeof(TextBlock))) TextBlock{std::move(s), 1};
}
TextBlock* makeText(std::string_view s) {
    return new (takeEntries(sizeof(TextBlock))) TextBlock{std::string(s), 1};
}
void dropText(TextBlock* b) noexcept {
    // The string inside must be destroyed first, since the free list writes its link over the
    // block.
    b->~TextBlock();
    giveEntries(b, sizeof(TextBlock));
}
}  // namespace detail

namespace {
// A quick hash of a key: its length and its first and last bytes, which set the keys of a
// record apart ("oneself.xUnit", "oneself.yUnit").
inline std::uint64_t keyHash(std::string_view k) {
    const std::size_t n = k.size();
    const char* p = k.data();
    std::uint64_t a, b;
    // For 8 to 15 bytes the two words overlap, so every byte counts. In keys longer than 16 bytes
    // the middle is ignored; keys that differ only there collide, and the full comparison in find
    // tells them apart.
    if (n >= 8) {
        a = load8(p);
        b = load8(p + n - 8);
    } else if (n >= 4) {
        a = load4(p);
        b = load4(p + n - 4);
    } else {
        // One to three bytes: first, middle and last, which covers all of them. For "ab" that is
        // a, b, b.
        a = n ? static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) << 8 |
                    static_cast<unsigned char>(p[n - 1]) << 16
              : 0;
        b = 0;
    }
    std::uint64_t h = (a ^ (b * 0x9E3779B97F4A7C15ull) ^ n) * 0xBF58476D1CE4E5B9ull;
    // Folds the high bits into the low ones, which pick the slot.
    return h ^ (h >> 31);
}
}  // namespace

Table::TextIndex::TextIndex(const Table& t) : table_(t) {
    // A power of two, at least twice the number of entries: 20 entries take 64 slots. The table is
    // never more than half full, so a search always meets an empty slot. The index stores
    // positions, so adding or removing a text key makes it stale, while overwriting a value does
    // not.
    std::size_t size = 16;
    while (size < t.texts_.size() * 2) size *= 2;
    slots_.assign(size, 0);
    mask_ = size - 1;
    for (std::size_t i = 0; i < t.texts_.size(); ++i) {
        const std::uint64_t h = keyHash(t.texts_[i].first.view());
        std::size_t at = static_cast<std::size_t>(h) & mask_;
        while (slots_[at]) at = (at + 1) & mask_;
        // The upper half holds hash bits and the lower half the position plus one, so a used slot
        // is never 0 and 0 can mean empty.
        slots_[at] = (h & 0xFFFFFFFF00000000ull) | (i + 1);
    }
}

const Value* Table::TextIndex::find(std::string_view key) const {
    const std::uint64_t h = keyHash(key);
    const std::uint64_t high = h & 0xFFFFFFFF00000000ull;
    for (std::size_t at = static_cast<std::size_t>(h) & mask_;; at = (at + 1) & mask_) {
        const std::uint64_t slot = slots_[at];
        // An empty slot ends the search: the key would have been put here or earlier.
        if (!slot) return nullptr;
        // Comparing the stored hash bits first avoids looking at the entry for most slots that
        // belong to other keys.
        if ((slot & 0xFFFFFFFF00000000ull) != high) continue;
        const auto& e = table_.texts_[(slot & 0xFFFFFFFFull) - 1];
        if (sameKey(e.first, key)) return &e.second;
    }
}

std::uint64_t Table::nextVisit() {
    static thread_local std::uint64_t serial = 0;
    return ++serial;
}

Table::Table() : id_(nextIdentity()) {}

TablePtr Table::make() {
#if VAROZ_TABLE_POOL
    return std::allocate_shared<Table>(PoolAllocator<Table>());
#else
    return std::make_shared<Table>();
#endif
}

Value Table::get(const Key& key) const {
    return key.isInteger() ? get(key.integer()) : get(std::string_view(key.text()));
}

Value Table::get(std::string_view key) const {
    const auto* e = findExact(texts_, key);
    return e ? e->second : Value();
}

Value Table::get(std::int64_t index) const {
    // The lower bound is tested before the cast, since a negative index would turn into a huge
    // unsigned one. Zero, negative keys and keys beyond a gap are in the sparse part.
    if (index >= 1 && static_cast<std::uint64_t>(index) <= list_.size()) return list_[index - 1];
    auto it = findInt(ints_, index);
    return it != ints_.end() && it->first == index ? it->second : Value();
}

Value Table::getValue(const Value& key) const {
    auto k = Key::from(key);
    return k ? get(*k) : Value();
}

bool Table::has(const Key& key) const {
    // Enough as a test because set never stores nil: a nil stands for a missing entry.
    return !get(key).isNil();
}

std::size_t Table::lowInts() const {
    // The number of keys below 1. Walks visit these first, then the list part, then the higher
    // sparse keys, then the texts.
    return static_cast<std::size_t>(findInt(ints_, 1) - ints_.begin());
}

// Moves entries n + 1, n + 2, ... of the sparse part onto the end of the list part.
void Table::fold() {
    // With 1 and 2 in the list and 4 and 5 sparse, storing 3 brings 4 and 5 over as well. It keeps
    // the rule that key n + 1 is never in the sparse part.
    for (;;) {
        auto it = findInt(ints_, static_cast<std::int64_t>(list_.size()) + 1);
        if (it == ints_.end() || it->first != static_cast<std::int64_t>(list_.size()) + 1) return;
        list_.push_back(std::move(it->second));
        ints_.erase(it);
    }
}

// Storing nil removes the entry. Overwriting a value moves nothing, so walks are detached only
// when an entry is added or removed, and before that happens, because their positions refer to the
// old layout.
void Table::set(const Key& key, Value value) {
    if (!key.isInteger()) {
        const Probe k(key.text());
        // Tables are mostly built in key order: an entry past the last one goes on the end.
        if (!value.isNil() && (texts_.empty() || keyBefore(texts_.back().first, k))) {
            if (walks_) detachWalks();
            texts_.emplace_back(detail::KeyText(k.text), std::move(value));
            return;
        }
        if (auto* e = findExact(texts_, k.text)) {
            if (!value.isNil()) {
                e->second = std::move(value);
                return;
            }
            if (walks_) detachWalks();
            // Destroying a value can run code that comes back to this table, so it must not happen
            // while the entry is half removed.
            Value gone = std::move(e->second);  // dropped after the erase
            texts_.erase(texts_.begin() + (e - texts_.data()));
        } else if (!value.isNil()) {
            if (walks_) detachWalks();
            texts_.emplace(findText(texts_, k), detail::KeyText(k.text), std::move(value));
        }
        return;
    }
    const std::int64_t i = key.integer();
    const auto n = static_cast<std::int64_t>(list_.size());
    if (i >= 1 && i <= n) {
        if (!value.isNil()) {
            list_[i - 1] = std::move(value);
            return;
        }
        if (walks_) detachWalks();
        // Clearing key 2 of {a, b, c, d} leaves a list of one and moves c and d to the sparse keys
        // 3 and 4. Storing key 2 again folds them back. Clearing the last entry just shortens the
        // list.
        Value gone = std::move(list_[i - 1]);
        // A hole: what lies after it leaves the list part, ahead of the higher sparse keys.
        auto at = findInt(ints_, 1);
        detail::Entries<std::pair<std::int64_t, Value>> moved;
        moved.reserve(static_cast<std::size_t>(n - i));
        for (std::int64_t j = i + 1; j <= n; ++j) moved.emplace_back(j, std::move(list_[j - 1]));
        list_.resize(static_cast<std::size_t>(i - 1));
        // The moved keys are at most n, and sparse keys from 1 up are above n + 1, so inserting
        // ahead of those keeps the order.
        ints_.insert(at, std::make_move_iterator(moved.begin()),
                     std::make_move_iterator(moved.end()));
        return;
    }
    auto it = findInt(ints_, i);
    const bool found = it != ints_.end() && it->first == i;
    if (found && !value.isNil()) {
        it->second = std::move(value);
        return;
    }
    if (found) {
        if (walks_) detachWalks();
        Value gone = std::move(it->second);
        ints_.erase(it);
        return;
    }
    if (value.isNil()) return;
    if (walks_) detachWalks();
    // The key right after the list extends it, and may close the gap to sparse entries that
    // follow.
    if (i == n + 1) {
        list_.push_back(std::move(value));
        fold();
        return;
    }
    // The position found above is still good: detaching walks only reads the table.
    ints_.emplace(it, i, std::move(value));
}

bool Table::setValue(const Value& key, Value value) {
    auto k = Key::from(key);
    // False means that the key can't be used and nothing was stored.
    if (!k) return false;
    set(*k, std::move(value));
    return true;
}

void Table::append(Value value) {
    set(Key(static_cast<std::int64_t>(list_.size()) + 1), std::move(value));
}

std::optional<std::int64_t> Table::maxInteger() const {
    std::optional<std::int64_t> best;
    // The sparse part may hold only keys below 1, so its last key is compared with the list's
    // length: with -3 and a list of two the answer is 2. A table without integer keys gives no
    // value.
    if (!ints_.empty()) best = ints_.back().first;
    if (!list_.empty()) {
        const auto n = static_cast<std::int64_t>(list_.size());
        if (!best || n > *best) best = n;
    }
    return best;
}

void Table::clear() {
    // A walk in progress keeps its copied keys, finds nil for each and so ends, unless some are
    // stored again meanwhile.
    detachWalks();
    // Values may hold tables whose destruction comes back here; move them out first.
    auto list = std::move(list_);
    auto ints = std::move(ints_);
    auto texts = std::move(texts_);
    list_.clear();
    ints_.clear();
    texts_.clear();
}

void Table::reserveTexts(std::size_t n) {
    texts_.reserve(n);
}

void Table::reserveLike(const Table& other) {
    list_.reserve(other.list_.size());
    ints_.reserve(other.ints_.size());
    texts_.reserve(other.texts_.size());
}

void Table::entryAt(std::size_t i, std::size_t lo, Key& key, Value& value) const {
    // The position runs through low sparse keys, list, higher sparse keys and texts. With sparse
    // keys -1 and 5, a list of two and the text "a", positions 0 to 4 give -1, 1, 2, 5, "a". The
    // caller keeps i below the size, and lo must match the current layout.
    if (i < lo) {
        key.assign(ints_[i].first);
        value = ints_[i].second;
        return;
    }
    i -= lo;
    if (i < list_.size()) {
        key.assign(static_cast<std::int64_t>(i + 1));
        value = list_[i];
        return;
    }
    i -= list_.size();
    if (i < ints_.size() - lo) {
        key.assign(ints_[lo + i].first);
        value = ints_[lo + i].second;
        return;
    }
    i -= ints_.size() - lo;
    key.assign(texts_[i].first.view());
    value = texts_[i].second;
}

std::vector<Key> Table::keys() const {
    std::vector<Key> out;
    out.reserve(size());
    // Must list the keys in the same order as entryAt, because detachWalks cuts this list at a
    // walk's position.
    const std::size_t lo = lowInts();
    for (std::size_t i = 0; i < lo; ++i) out.emplace_back(ints_[i].first);
    for (std::size_t i = 0; i < list_.size(); ++i)
        out.emplace_back(static_cast<std::int64_t>(i + 1));
    for (std::size_t i = lo; i < ints_.size(); ++i) out.emplace_back(ints_[i].first);
    for (const auto& [k, v] : texts_) out.emplace_back(k.view());
    return out;
}

void Table::detachWalks() const {
    if (!walks_) return;
    for (Walk* w = walks_; w; w = w->outer_) {
        // This walk already has its own keys, and its position now counts within them.
        if (w->detached_) continue;
        // Made anew for each walk, as the keys are moved out of it below.
        auto all = keys();
        w->rest_.assign(std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                  w->position_, all.size()))),
                        std::make_move_iterator(all.end()));
        w->position_ = 0;
        w->detached_ = true;
    }
}

Table::Walk::Walk(const Table& t)
    : table_(t), outer_(t.walks_), lowInts_(t.ints_.empty() ? 0 : t.lowInts()) {
    // Walks form a chain from the innermost outwards, through which detachWalks reaches them. A
    // walk refers to the table without owning it, so the table has to outlive it.
    t.walks_ = this;
}

Table::Walk::~Walk() {
    // Walks end in the reverse order of their start.
    table_.walks_ = outer_;
}

bool Table::Walk::next() {
    if (!detached_) {
        if (position_ >= table_.size()) return false;
        // The cached number of low keys stays right here, because any change to the layout would
        // have detached the walk. Values overwritten during the loop are seen with their new
        // content.
        table_.entryAt(position_++, lowInts_, key_, value_);
        return true;
    }
    while (position_ < rest_.size()) {
        Key& k = rest_[position_++];
        // Values are looked up live, so keys removed since are skipped; keys added after the copy
        // was made are not visited.
        value_ = table_.get(k);
        if (!value_.isNil()) {
            key_ = std::move(k);
            return true;
        }
    }
    return false;
}

Value Table::path(std::initializer_list<Key> steps) const {
    const Table* t = this;
    // Holds the table that t points into, which keeps it alive for the next step. A step that
    // meets something other than a table ends in nil, and an empty path gives nil too.
    Value at;
    for (const auto& step : steps) {
        if (!t) return {};
        at = t->get(step);
        t = at.table().get();
    }
    return at;
}

// --- Function, Object ---

Function::Function(Fn fn, std::string name)
    : id_(nextIdentity()), fn_(std::move(fn)), name_(std::move(name)) {}

FunctionPtr Function::make(Fn fn, std::string name) {
#if VAROZ_TABLE_POOL
    // Functions come and go with the records that hold them (each deferred call holds two).
    return std::allocate_shared<Function>(PoolAllocator<Function>(), std::move(fn),
                                          std::move(name));
#else
    return std::make_shared<Function>(std::move(fn), std::move(name));
#endif
}

Function::Function(std::weak_ptr<Object> object, Method method)
    : id_(nextIdentity()), method_(method), object_(std::move(object)) {}

FunctionPtr Function::bound(std::weak_ptr<Object> object, Method method) {
#if VAROZ_TABLE_POOL
    return std::allocate_shared<Function>(PoolAllocator<Function>(), std::move(object), method);
#else
    return std::make_shared<Function>(std::move(object), method);
#endif
}

Value Function::callMethod(const Value& arg) const {
    // A bound function does not keep its object alive; once the object is gone, calling it gives
    // nil. The lock holds the object for the length of the call, even if the method drops the last
    // other owner.
    const ObjectPtr object = object_.lock();
    return object ? method_(*object, arg) : Value();
}

Function::Function(Constant constant) : id_(nextIdentity()), constant_(std::move(constant.value)) {}

FunctionPtr Function::constant(Value v) {
#if VAROZ_TABLE_POOL
    return std::allocate_shared<Function>(PoolAllocator<Function>(), Constant{std::move(v)});
#else
    return std::make_shared<Function>(Constant{std::move(v)});
#endif
}

Object::Object() : id_(nextIdentity()) {}

void Object::onRemove() {
    // Moved out first: dropping them may remove further objects that look at this one.
    auto values = std::move(v);
    auto refs = std::move(r);
    v.reset();
    r.reset();
}

std::shared_ptr<DisplayRef> DisplayRef::wrap(const std::shared_ptr<platform::DisplayObject>& d) {
    std::shared_ptr<DisplayRef> ref(new DisplayRef());
    // A null or already removed object gives an empty reference, for which get returns null, so
    // callers need not check before wrapping.
    if (d && !d->isRemoved()) {
        ref->object_ = d;
        ref->runtime_ = &d->runtime();
        ref->serial_ = d->runtime().serial();
    }
    return ref;
}

std::shared_ptr<platform::DisplayObject> DisplayRef::get() const {
    // The runtime is looked up by address and serial before the object is touched. The address
    // alone would not do, as a later runtime could be placed at the same one.
    if (!runtime_ || !platform::Runtime::find(runtime_, serial_)) return nullptr;
    auto d = object_.lock();
    return d && !d->isRemoved() ? d : nullptr;
}

std::shared_ptr<platform::DisplayObject> displayOf(const Value& v) {
    auto ref = v.as<DisplayRef>();
    return ref ? ref->get() : nullptr;
}

std::shared_ptr<ViewRef> ViewRef::wrap(std::shared_ptr<battle::View> view) {
    std::shared_ptr<ViewRef> ref(new ViewRef());
    ref->view_ = std::move(view);
    return ref;
}

std::shared_ptr<battle::View> ViewRef::get() const {
    // Unlike a display reference this one owns its view, so the view may still be held after its
    // end; it is then reported as null.
    return view_ && view_->alive() ? view_ : nullptr;
}

void ViewRef::onRemove() {
    // Removing the wrapper removes the view it holds (its sprite and its "remove" report).
    if (auto view = view_; view && view->alive()) view->remove();
    // Released only after remove has run on a local copy of the pointer, which keeps the view in
    // existence throughout its own removal. A view no longer alive is not removed twice.
    view_.reset();
    Object::onRemove();
}

std::shared_ptr<battle::View> viewOf(const Value& v) {
    // Also takes a function that gives the view, called without an argument.
    const Value at = v.isFunction() ? v() : v;
    auto ref = at.as<ViewRef>();
    return ref ? ref->get() : nullptr;
}

std::shared_ptr<TimerRef> TimerRef::wrap(platform::TimerHandle handle) {
    std::shared_ptr<TimerRef> ref(new TimerRef());
    ref->handle = handle;
    return ref;
}

std::shared_ptr<TransitionRef> TransitionRef::wrap(platform::TransitionHandle handle) {
    std::shared_ptr<TransitionRef> ref(new TransitionRef());
    ref->handle = handle;
    return ref;
}

TablePtr ensureTable(Table& t, std::string_view key) {
    Value at = t.get(key);
    // A value of any other kind under this key is replaced by the new table. The result is the
    // table stored in t, so writes through it show there.
    if (at.isTable()) return at.table();
    auto made = Table::make();
    t.set(Key(key), made);
    return made;
}

}  // namespace stage
