#include "stage/tablephase.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "foundation/addedlog.h"
#include "platform/json.h"
#include "stage/functionfactory.h"
#include "stage/mathfunctions.h"

namespace stage::tablephase {

namespace {

// The walk's position: the tables on the path from the root (to catch a table inside
// itself) and the keys that lead there (to name a cut entry). The keys are views of keys
// that outlive the step: the walked table's own, or a walk's copy.
struct Walk {
    // Room for the usual depth of a template, from the tables' block lists.
    Walk() {
        tables.reserve(16);
        keys.reserve(16);
    }
    detail::Entries<const Table*> tables;
    detail::Entries<Table::KeyView> keys;
    // How many tables on the path fall in each of 64 buckets by address: a table whose bucket
    // is empty is not on the path, so the path is searched only on a collision.
    std::uint16_t buckets[64] = {};

    static unsigned bucket(const Table* t) {
        return static_cast<unsigned>((reinterpret_cast<std::uintptr_t>(t) * 0x9E3779B97F4A7C15ull) >> 58);
    }
    void push(const Table* t) {
        tables.push_back(t);
        ++buckets[bucket(t)];
    }

    std::string pathText(const Table::KeyView& last) const {
        std::string out;
        for (const auto& k : keys) out += k.str() + ".";
        return out + last.str();
    }
    // Out of the walk's way: it runs only for a cut entry.
    [[gnu::cold, gnu::noinline]] void cut(const Table::KeyView& key, const char* what,
                                          bool loop) const {
        foundation::print(std::string(what) + ": cut at " + pathText(key) +
                          (loop ? " (the table contains itself)" : " (too deep)"));
    }
    // False (with a debug line) when `t` may not be entered under `key`.
    bool enter(const Table* t, const Table::KeyView& key, const char* what) {
        const bool loop = buckets[bucket(t)] != 0 &&
                          std::find(tables.begin(), tables.end(), t) != tables.end();
        if (loop || static_cast<int>(tables.size()) >= kMaxDepth) [[unlikely]] {
            cut(key, what, loop);
            return false;
        }
        push(t);
        keys.push_back(key);
        return true;
    }
    void leave() {
        --buckets[bucket(tables.back())];
        tables.pop_back();
        keys.pop_back();
    }
};

Table::KeyView keyView(const Key& k) {
    return k.isInteger() ? Table::KeyView::whole(k.integer()) : Table::KeyView::of(k.text());
}

const std::string kParamsKey = "params";

// The source is only read, so the copy follows its storage directly.
TablePtr copyTable(const Table& src, Walk& walk) {
    return src.map([&](const Table::KeyView& k, const Value& v) -> Value {
        const auto& t = v.table();
        if (!t) return v;
        if (!walk.enter(t.get(), k, "copy")) return {};
        Value out = copyTable(*t, walk);
        walk.leave();
        return out;
    });
}

Value phaseFunctionIn(const Table& record, Walk& walk);

TablePtr phaseTable(const Table& src, Walk& walk, std::size_t spareTexts = 0) {
    return src.map([&](const Table::KeyView& k, const Value& v) -> Value {
        if (v.isText()) {
            Value drawn = phaseStringRandom(v);
            return drawn.isNil() ? v : drawn;
        }
        if (!v.isTable()) return v;
        // Both held here: a function that a reference calls may change `src`.
        const TablePtr t = v.table();
        const Key key = k.named ? Key(k.text) : Key(k.integer);
        if (!walk.enter(t.get(), keyView(key), "phase")) return {};
        Value replaced = phaseFunctionIn(*t, walk);
        Value out = replaced.isNil() ? Value(phaseTable(*t, walk)) : std::move(replaced);
        walk.leave();
        return out;
    }, spareTexts);
}

// The display name of a path: each step followed by ".", then "()".
std::string displayName(const Value& name) {
    std::string out;
    if (const auto& list = name.table()) {
        const std::size_t n = list->length();
        std::size_t size = 2;
        for (std::size_t i = 1; i <= n; ++i) {
            const Value step = list->get(static_cast<std::int64_t>(i));
            size += (step.isText() ? step.text().size() : 24) + 1;
        }
        out.reserve(size);
        for (std::size_t i = 1; i <= n; ++i) {
            const Value step = list->get(static_cast<std::int64_t>(i));
            if (step.isText())
                out += step.text();
            else
                out += identityText(step);
            out += '.';
        }
    } else {
        auto steps = split(name.text(), ".");
        for (std::size_t i = 1; i <= steps->length(); ++i)
            out += steps->get(static_cast<std::int64_t>(i)).text() + ".";
    }
    out += "()";
    return out;
}

bool validName(const Value& name) {
    if (const auto& t = name.table()) return t->length() > 0;
    return name.isText() && !name.text().empty();
}

Value phaseFunctionIn(const Table& record, Walk& walk) {
    const Value func = record.get("func");
    const auto& reference = func.table();
    if (!reference) return {};
    const Value name = reference->get("name");
    if (!validName(name)) return {};
    Value resolved = functionfactory::findFunction(name);
    const FunctionPtr f = resolved.function();
    if (!f) return {};

    Value given = reference->get("params");
    if (given.isNil()) given = reference->get("param");
    TablePtr args;
    if (const auto& t = given.table()) {
        if (walk.enter(t.get(), Table::KeyView::of(kParamsKey), "phase")) {
            args = phaseTable(*t, walk, 1);  // room for funcName
            walk.leave();
        }
    }
    if (!args) args = Table::make();
    args->set(Key("funcName"), name);

    const Value type = reference->get("type");
    if (type["return"].truthy()) return (*f)(Value(args));
    if (type["instance"].truthy()) {
        return Function::make([f, args](const Value&) { return (*f)(Value(args)); },
                              displayName(name));
    }
    return PhasedCall::create(f, args, displayName(name));
}

// The operator of an arithmetic text: the first of the four that occurs.
const char* findOperator(const std::string& s) {
    for (const char* op : {"+=", "-=", "*=", "/="})
        if (s.find(op) != std::string::npos) return op;
    return nullptr;
}

double combine(double current, char op, double operand) {
    switch (op) {
        case '+':
            return current + operand;
        case '-':
            return current - operand;
        case '*':
            return current * operand;
        default:
            // Dividing by 0 would put infinity or NaN into a model field: keep the value.
            return operand == 0 ? current : current / operand;
    }
}

}  // namespace

Value copy(const Value& value) {
    Value v = value.isFunction() ? value() : value;
    const auto& t = v.table();
    if (!t) return v;
    Walk walk;
    walk.push(t.get());
    return copyTable(*t, walk);
}

Value phase(const Value& value) {
    Value v = value.isFunction() ? value() : value;
    const auto& t = v.table();
    if (!t) return v;
    Walk walk;
    walk.push(t.get());
    return phaseTable(*t, walk);
}

Value phaseFunction(const Value& record) {
    const auto& t = record.table();
    if (!t) return {};
    Walk walk;
    walk.push(t.get());
    return phaseFunctionIn(*t, walk);
}

namespace {
// The piece of `text` after the first `sep` and before the next one (the second piece of a
// split).
std::string_view secondPiece(std::string_view text, std::size_t at, std::size_t sepSize) {
    const std::size_t from = at + sepSize;
    const std::size_t to = text.find(text.substr(at, sepSize), from);
    return text.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from);
}
}  // namespace

Value phaseStringRandom(const Value& value) {
    if (!value.isText()) return {};
    const std::string_view text = value.text();
    const std::size_t at = text.find('~');
    if (at == std::string_view::npos) return {};
    auto lo = platform::numberFromText(text.substr(0, at));
    auto hi = platform::numberFromText(secondPiece(text, at, 1));
    if (!lo || !hi) return {};
    return mathfunctions::random(*lo, *hi);
}

double arithmetic(const Value& value, const Value& change) {
    const double current = value.toNumber().value_or(0);
    if (!change.isText()) return current;
    const std::string_view text = change.text();
    const char* op = findOperator(change.text());
    if (!op) return current;
    std::string_view piece = secondPiece(text, text.find(op), 2);
    const bool percent = piece.find('%') != std::string_view::npos;
    std::optional<double> n;
    if (percent) {
        std::string operand(piece);
        operand.erase(std::remove(operand.begin(), operand.end(), '%'), operand.end());
        n = platform::numberFromText(operand);
    } else {
        n = platform::numberFromText(piece);
    }
    if (!n) return current;
    const double x = percent ? current * *n / 100 : *n;
    return combine(current, op[0], x);
}

Value phaseStringArithmetic(const Value& params) {
    return arithmetic(params["value"], params["addValue"]);
}

TablePtr split(const std::string& text, const std::string& separator) {
    auto out = Table::make();
    if (separator.empty()) {
        out->append(Value(text));
        return out;
    }
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(separator, from);
        if (at == std::string::npos) break;
        out->append(Value(text.substr(from, at - from)));
        from = at + separator.size();
    }
    out->append(Value(text.substr(from)));
    return out;
}

Value phaseStringForTable(const Value& params) {
    const Value s = params["inString"];
    if (!s.isText() || s.text().empty()) return {};
    const Value pattern = params["inPattern"];
    return split(s.text(), pattern.text());
}

namespace {

// Only values are replaced (a text by its entry), so the records are walked in place.
// The change table's keys stay meanwhile, so it is looked up through one index.
void changeIn(Table& original, const Table::TextIndex& change, std::uint64_t walk, int depth) {
    if (depth >= kMaxDepth) return;
    original.forEachValue([&](Value& v) {
        if (v.isText()) {
            if (const Value* with = change.find(v.text())) v = *with;
        } else if (Table* t = v.table().get()) {
            if (!t->visit(walk)) return;
            changeIn(*t, change, walk, depth + 1);
        }
    });
}

}  // namespace

Value changeParams(const Value& original, const Value& change) {
    const auto& o = original.table();
    const auto& c = change.table();
    if (!o || !c) return original;
    // Each record is walked once; a record just put in place is a value, not walked.
    const std::uint64_t walk = Table::nextVisit();
    o->visit(walk);
    const Table::TextIndex index(*c);
    changeIn(*o, index, walk, 0);
    return original;
}

Value changeParams(const Value& params) {
    return changeParams(params["inOriginalTable"], params["inChangeParamsTable"]);
}

Value changeKeyData(const Value& params) {
    const Value original = params["inOriginalTable"];
    const Value change = params["inChangeTable"];
    const auto& o = original.table();
    const auto& c = change.table();
    if (!o || !c) return original;
    o->forEach([&](const Key& k, const Value& v) {
        if (v.isText()) {
            Value with = c->get(k);
            if (!with.isNil()) o->set(k, with);
        } else if (v.isTable()) {
            changeParams(v, change);
        }
    });
    return original;
}

Value getTable(const Value& value) {
    return value.isFunction() ? value() : value;
}

Value addTable(const Value& original, const Value& add) {
    const auto& o = original.table();
    const auto& a = add.table();
    if (!o || !a) return original;
    a->forEach([&](const Key& k, const Value& v) { o->set(k, v); });
    return original;
}

Value addTable(const Value& params) {
    return addTable(params["tableOriginal"], params["tableAdd"]);
}

// --- PhasedCall ---

std::shared_ptr<PhasedCall> PhasedCall::create(FunctionPtr func, TablePtr params,
                                               std::string name) {
    // Made with its shared count in one block, from the tables' block lists: a binding makes
    // dozens and drops as many.
    struct Made : PhasedCall {};
    std::shared_ptr<PhasedCall> call = std::allocate_shared<Made>(detail::EntryAllocator<Made>());
    call->func_ = func;
    call->params_ = std::move(params);
    call->name_ = Value(std::move(name));
    const std::weak_ptr<Object> weak = call;
    call->v->reserveTexts(4);
    call->v->set(Key("doFunc"), Value(Function::bound(weak, [](Object& self, const Value&) {
                     return static_cast<PhasedCall&>(self).run();
                 })));
    call->v->set(Key("func"), Value(std::move(func)));
    call->v->set(Key("name"), call->name_);
    call->v->set(Key("params"), Value(Function::bound(weak, [](Object& self, const Value&) {
                     return self.live() ? Value(static_cast<PhasedCall&>(self).params_) : Value();
                 })));
    return call;
}

Value PhasedCall::run() {
    if (!live() || !func_) return {};
    return (*func_)(Value(params_));
}

// --- module ---

TablePtr module() {
    auto m = Table::make();
    auto put = [&](const char* name, Value (*f)(const Value&)) {
        m->set(Key(name), Value(Function::make(f, std::string("tablePhase.") + name)));
    };
    put("copy", copy);
    put("phase", phase);
    put("phaseFunction", phaseFunction);
    put("phaseStringRandom", phaseStringRandom);
    put("phaseStringArithmetic", phaseStringArithmetic);
    put("phaseStringForTable", phaseStringForTable);
    put("changeParams", static_cast<Value (*)(const Value&)>(changeParams));
    put("changeKeyData", changeKeyData);
    put("getTable", getTable);
    put("addTable", static_cast<Value (*)(const Value&)>(addTable));
    return m;
}

}  // namespace stage::tablephase
