// The common tools of the action library.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/addedlog.h"
#include "foundation/random.h"
#include "stage/actionfactory.h"
#include "stage/actionsupport.h"
#include "stage/stagemanager.h"
#include "stage/tablebuilder.h"
#include "stage/tablephase.h"

namespace stage::actionfactory {

namespace {

// A key text as groups store it: an explicit key loses a leading kind prefix.
std::string keyText(const Value& key) {
    // A table, function or object: its serial, as the text below would come out, made
    // without the text (timers and transitions key their groups so at every period).
    std::optional<std::uint64_t> serial;
    if (key.isTable()) serial = key.table()->id();
    else if (key.isFunction()) serial = key.function()->id();
    else if (key.isObject()) serial = key.object()->id();
    if (serial) {
        std::string k(20, '0');
        for (std::size_t at = 20; *serial != 0 && at > 0; *serial /= 10)
            k[--at] = static_cast<char>('0' + *serial % 10);
        return k;
    }
    std::string k = identityText(key);
    for (std::string_view prefix : {"table: ", "function: "}) {
        if (k.rfind(prefix, 0) != 0) continue;
        k = k.substr(prefix.size());
        // An identity of a table, function or object is padded to a fixed width, so that a
        // keyed group is walked in the order its members were made whatever their serials
        // (text order of "9" and "10" would depend on how many serials came before).
        if (!key.isText() && k.size() < 20) k.insert(0, 20 - k.size(), '0');
        return k;
    }
    return k;
}

bool switchOn(const char* name) {
    auto d = debug();
    return d && d->get("all").truthy() && d->get(name).truthy();
}

int traceIndex = 1;

Value entityField(const char* side, const char* field) {
    return stageManager().v->path({"entity", side, field});
}

// A field of a record that is a table or a live object's values.
Value recordField(const Value& record, std::string_view key) {
    if (record.isTable()) return record.table()->get(key);
    if (auto o = record.object()) return o->live() ? o->v->get(key) : Value();
    return {};
}

}  // namespace

Value getParam(const Value& value) {
    return value.isFunction() ? value() : value;
}

Value doFunc(const Value& item) {
    if (item.isFunction()) return item();
    if (auto runnable = std::dynamic_pointer_cast<Runnable>(item.object())) return runnable->run();
    if (const auto& t = item.table()) {
        const Value f = t->get("doFunc");
        return f.isFunction() ? f() : Value();
    }
    return false;
}

Value getPosition(const Value& position) {
    if (position.isNil()) return {};
    const support::Point2 at = support::positionOf(position);
    return T{{"x", at.x}, {"y", at.y}};
}

support::Point2 support::positionOf(const Value& position) {
    if (position.isNil()) return {};
    auto coordinate = [&](const char* at, const char* add) {
        const Value base = getParam(position[at]);
        return tablephase::arithmetic(base, getParam(position[add]));
    };
    const double x = coordinate("x", "xAdd");
    return {x, coordinate("y", "yAdd")};
}

Value groupInsert(const Value& params) {
    return support::insertInGroup(params["group"].table(), params["item"], params["key"],
                                  params["keyAddFront"], params["keyAddBack"]);
}

Value support::insertInGroup(const TablePtr& group, const Value& item, const Value& given,
                             const Value& front, const Value& back) {
    if (!group || item.isNil()) return {};
    std::string key = keyText(given.isNil() ? item : given);
    auto d = debug();
    if (d && d->get("addKeyName").truthy()) {
        auto part = [](const Value& v) { return v.isNil() ? std::string() : identityText(v); };
        key = part(front) + key + part(back);
    }
    group->set(Key(key), item);
    return Value(key);
}

Value getGroupItem(const Value& params) {
    const auto& group = params["group"].table();
    const Value key = params["key"];
    if (!group || key.isNil()) return {};
    return group->get(Key(keyText(key)));
}

Value groupRemove(const Value& params) {
    return support::removeFromGroup(params["group"].table(), params["key"]);
}

bool support::removeFromGroup(const TablePtr& group, const Value& key) {
    if (!group || key.isNil()) return false;
    // Storing nothing erases the entry, if there is one: one search, not two.
    const std::size_t before = group->size();
    group->set(Key(keyText(key)), Value());
    return group->size() != before;
}

Value groupAppend(const Value& params) {
    const auto& group = params["group"].table();
    const Value item = params["item"];
    if (!group || item.isNil()) return {};
    group->append(item);
    return static_cast<std::int64_t>(group->length());
}

Value groupRemoveItem(const Value& params) {
    const auto& group = params["group"].table();
    const Value item = params["item"];
    if (!group || item.isNil()) return false;
    bool removed = false;
    // Listed entries first, closing up the list from the back so positions stay right.
    for (auto i = static_cast<std::int64_t>(group->length()); i >= 1; --i) {
        if (!(group->get(i) == item)) continue;
        const auto n = static_cast<std::int64_t>(group->length());
        for (std::int64_t j = i; j < n; ++j) group->set(Key(j), group->get(j + 1));
        group->set(Key(n), Value());
        removed = true;
    }
    for (const Key& k : group->keys()) {
        if (group->get(k) == item) {
            group->set(k, Value());
            removed = true;
        }
    }
    return removed;
}

namespace {
// The listeners of the walks in progress, innermost last: a listener may notify another group
// (or this one) while it runs, so each walk owns the part of the stack from where it began.
thread_local std::vector<Value> notifyStack;
}  // namespace

bool groupNotify(const Value& group, const Value& event) {
    const auto& g = group.table();
    if (!g) return false;
    const std::size_t base = notifyStack.size();
    struct Unwind {
        std::size_t base;
        ~Unwind() { notifyStack.resize(base); }
    } unwind{base};
    // The listeners there when the walk begins, in walk order; one added meanwhile is not
    // called.
    g->forEachValue([](const Value& v) { notifyStack.push_back(v); });
    const std::size_t end = notifyStack.size();
    // Until a listener has run, nothing can have left the group.
    bool ran = false;
    for (std::size_t i = base; i < end; ++i) {
        // A copy: a nested walk may grow the stack and move its values.
        const Value fn = notifyStack[i];
        if (!fn.isFunction()) continue;
        // One removed meanwhile is not called. It counts as still there wherever it sits in
        // the group now: a listed entry moves down when one before it leaves.
        if (ran) {
            bool present = false;
            g->forEachValue([&](const Value& x) {
                if (!present) present = x == fn;
            });
            if (!present) continue;
        }
        ran = true;
        if (fn(event) == Value(true)) return true;
    }
    return false;
}

Value getPlayer() {
    return entityField("player", "entity");
}
Value getPlayerEntityManager() {
    return entityField("player", "entityManager");
}
Value getEnemyEntityManager() {
    return entityField("enemy", "entityManager");
}

bool checkTargetNil(const Value& x) {
    if (x.isNil()) return false;
    if (auto o = x.object()) return o->live();
    return true;
}

bool checkIsAction(const Value& entity) {
    if (!checkTargetNil(entity)) return false;
    const Value ai = recordField(entity, "ai");
    if (ai.isNil()) return true;
    return recordField(ai, "isAction") == Value(true);
}

Value checkActionException(const Value& params) {
    const Value target = params["target"];
    if (!checkTargetNil(target)) return {};
    const Value quality = recordField(target, "model")["quality"];
    const auto& q = quality.table();
    if (!q) return true;
    const auto& words = params["exception"].table();
    if (!words) return true;
    for (std::size_t i = 1; i <= words->length(); ++i) {
        const Value word = words->get(static_cast<std::int64_t>(i));
        if (word.isText()) {
            if (auto p = q->get(word.text()).toNumber()) {
                if (static_cast<double>(foundation::randomInt(1, 100)) <= *p) return false;
                continue;
            }
        }
        bool listed = false;
        q->forEach([&](const Key&, const Value& v) {
            if (v == word) listed = true;
            return !listed;
        });
        if (listed) return false;
    }
    return true;
}

namespace {
bool loopCount(const Value& type, bool before) {
    const auto& t = type.table();
    if (!t) return false;
    auto loop = t->get("loop").toNumber();
    if (!loop) return false;
    if (*loop == 0) return true;
    const double n = t->get("loopCountNow").toNumber().value_or(1);
    if (before ? n <= *loop : n < *loop) {
        t->set(Key("loopCountNow"), n + 1);
        return true;
    }
    return false;
}
}  // namespace

bool checkLoopCountAtAfter(const Value& type) {
    return loopCount(type, false);
}
bool checkLoopCountAtBefore(const Value& type) {
    return loopCount(type, true);
}

Value actionProbability(const Value&) {
    return {};
}

void printName(const std::string& text) {
    if (!switchOn("funcName")) return;
    traceIndex = 1;
    foundation::print("->");
    foundation::print("[" + text + "]");
}

void printContent(const std::string& text) {
    if (!switchOn("funcContent")) return;
    foundation::print(std::string(static_cast<std::size_t>(traceIndex), '\t') + "-> " + text);
    ++traceIndex;
}

void printEvent(const std::string& text) {
    if (!switchOn("funcEvent")) return;
    foundation::print("* " + text);
}

void registerTools(Table& m) {
    auto put = [&](const char* name, Function::Fn f) {
        m.set(Key(name), Value(Function::make(std::move(f), std::string("action.") + name)));
    };
    put("getParam", getParam);
    put("doFunc", doFunc);
    put("getPosition", getPosition);
    put("groupInsert", groupInsert);
    put("getGroupItem", getGroupItem);
    put("groupRemove", groupRemove);
    put("groupAppend", groupAppend);
    put("groupRemoveItem", groupRemoveItem);
    put("groupNotify", [](const Value& p) { return Value(groupNotify(p["group"], p["event"])); });
    put("getPlayer", [](const Value&) { return getPlayer(); });
    put("getPlayerEntityManager", [](const Value&) { return getPlayerEntityManager(); });
    put("getEnemyEntityManager", [](const Value&) { return getEnemyEntityManager(); });
    put("checkTargetNil", [](const Value& x) { return Value(checkTargetNil(x)); });
    put("checkIsAction", [](const Value& x) { return Value(checkIsAction(x)); });
    put("checkActionException", checkActionException);
    put("checkLoopCountAtAfter", [](const Value& x) { return Value(checkLoopCountAtAfter(x)); });
    put("checkLoopCountAtBefore", [](const Value& x) { return Value(checkLoopCountAtBefore(x)); });
    put("actionProbability", actionProbability);
    put("printName", [](const Value& x) {
        printName(identityText(x));
        return Value();
    });
    put("printContent", [](const Value& x) {
        printContent(identityText(x));
        return Value();
    });
    put("printEvent", [](const Value& x) {
        printEvent(identityText(x));
        return Value();
    });
}

}  // namespace stage::actionfactory
