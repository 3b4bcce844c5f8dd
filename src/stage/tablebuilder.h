#pragma once
// The C++ form of behaviour data: tables written in place, giving the same Tables as their
// JSON form.
//   T{{"name", "standard"}, {"size", T{{"x", 6}}}, {1, "immunity"}}   a record
//   L{"a", "b", T{...}}                                               a list (1..n)
//   ref({"action", "actionOrder"}, T{...})                            a deferred call
//   refReturn({"find", "impact"}, T{{"name", "bullet"}})               called when phased
//   refInstance({"math", "random"}, T{...})                            a getter
//   fn([](const Value& params) { ... })                                an inline routine
#include <initializer_list>
#include <string_view>
#include <utility>

#include "stage/value.h"

namespace stage {

struct Entry {
    Entry(Key k, Value v) : key(std::move(k)), value(std::move(v)) {}
    Key key;
    Value value;
};

class T {
  public:
    T() : t_(Table::make()) {}
    T(std::initializer_list<Entry> entries) : t_(Table::make()) {
        // One allocation for the named entries rather than a growth per entry: these tables
        // are built on every timer period and event.
        std::size_t named = 0;
        for (const auto& e : entries) named += e.key.isInteger() ? 0 : 1;
        t_->reserveTexts(named);
        for (const auto& e : entries) t_->set(e.key, e.value);
    }
    operator Value() const { return Value(t_); }
    operator TablePtr() const { return t_; }
    const TablePtr& ptr() const { return t_; }

  private:
    TablePtr t_;
};

class L {
  public:
    L() : t_(Table::make()) {}
    L(std::initializer_list<Value> items) : t_(Table::make()) {
        for (const auto& v : items) t_->append(v);
    }
    operator Value() const { return Value(t_); }
    operator TablePtr() const { return t_; }
    const TablePtr& ptr() const { return t_; }

  private:
    TablePtr t_;
};

namespace detail {
inline Value reference(std::initializer_list<std::string_view> path, Value params, Value type) {
    auto name = Table::make();
    for (auto step : path) name->append(Value(step));
    return T{{"func", T{{"name", Value(name)}, {"params", std::move(params)}, {"type", type}}}};
}
}  // namespace detail

// A FuncReference whose `type` is empty: phasing leaves a deferred call.
inline Value ref(std::initializer_list<std::string_view> path, Value params = T{}) {
    return detail::reference(path, std::move(params), T{});
}
// Called when phased; its result takes the reference's place.
inline Value refReturn(std::initializer_list<std::string_view> path, Value params = T{}) {
    return detail::reference(path, std::move(params), T{{"return", true}});
}
// Phased into a getter that calls the function at each read.
inline Value refInstance(std::initializer_list<std::string_view> path, Value params = T{}) {
    return detail::reference(path, std::move(params), T{{"instance", true}});
}

// An inline routine in place (C++ only: JSON holds no functions).
template <class F>
Value fn(F&& f, std::string name = {}) {
    if constexpr (std::is_invocable_r_v<Value, F&, const Value&>) {
        return Function::make(std::forward<F>(f), std::move(name));
    } else {
        return Function::make(
            [g = std::forward<F>(f)](const Value&) mutable -> Value { return g(); },
            std::move(name));
    }
}

}  // namespace stage
