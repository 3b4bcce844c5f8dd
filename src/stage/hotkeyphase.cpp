/*
 * Builds the tables that map texts to getters. The default table freezes values of the stage and
 * the screen centre at the moment of the call, whereas a target's table reads the target anew at
 * each call through a weak hold. The target getters check that the target is live before they read
 * its model, view or delegate, and give nothing otherwise. A live target stores its own table; as
 * the getters hold it weakly, this makes no ownership cycle.
 */
#include "stage/hotkeyphase.h"

#include <iterator>

#include "battle/view.h"
#include "platform/runtime.h"
#include "stage/stagemanager.h"
#include "stage/tablephase.h"

namespace stage::hotkeyphase {

namespace {

// The order is tied to the modelField indices used in getTargetHotkey: a key moved here must keep
// its index there, and a new one needs another put line and a larger count in the assertion.
const char* const kModelKeys[] = {"health", "maxHealth", "actionDuration", "moveDistance"};

Value modelNumber(const Object& t, const char* key) {
    auto n = t.v->path({"model", key}).toNumber();
    // A field without a number gives nothing rather than 0, so a missing health cannot be taken
    // for zero health.
    return n ? Value(*n) : Value();
}

// The getters of a target's hot-key table, each run on the target while it is held.
template <std::size_t I>
Value modelField(Object& t, const Value&) {
    return t.live() ? modelNumber(t, kModelKeys[I]) : Value();
}

// The reader is a template argument instead of a capture, so each use is a plain function that can
// be bound to the target without a closure of its own.
template <Value (*Read)(battle::View&)>
Value viewField(Object& t, const Value&) {
    if (!t.live()) return {};
    // The shared hold keeps the view alive while it is read.
    auto view = viewOf(t.v->get("view"));
    return view ? Read(*view) : Value();
}
Value viewXUnit(battle::View& v) {
    auto g = v.viewData();
    return g ? Value(g->xUnit) : Value();
}
Value viewYUnit(battle::View& v) {
    auto g = v.viewData();
    return g ? Value(g->yUnit) : Value();
}
Value viewX(battle::View& v) {
    // Taken from the sprite itself, unlike the unit getters, which use the view data; a view
    // without a sprite gives nothing.
    return v.sprite() ? Value(v.sprite()->x) : Value();
}
Value viewY(battle::View& v) {
    return v.sprite() ? Value(v.sprite()->y) : Value();
}

}  // namespace

TablePtr getDefaultHotkey(const Value&) {
    auto out = Table::make();
    out->reserveTexts(8);
    auto put = [&](const char* key, Value v) { out->set(Key(key), getChangeFunction(v)); };
    auto* rt = platform::Runtime::currentOrNull();
    // Without a runtime both stay nil, and the two centre keys are still set, with getters that
    // give nothing.
    Value centerX, centerY;
    if (rt) {
        centerX = rt->contentWidth() / 2;
        centerY = rt->contentHeight() / 2;
    }
    put("display.centerX", centerX);
    put("display.centerY", centerY);
    const Value state(stageManager().v);
    const Value display = state["display"];
    put("display.ui", display["ui"]);
    put("display.entity", display["entity"]);
    put("display.map", display["map"]);
    put("display.effect", display["effect"]);
    put("playerList", state["entity"]["player"]["entityManager"]);
    put("enemyList", state["entity"]["enemy"]["entityManager"]);
    return out;
}

TablePtr getTargetHotkey(const Value& params) {
    const Value nameValue = params["name"];
    // A missing name becomes the empty text, so the keys are then "" and ".xUnit", ".health" and
    // so on.
    const std::string name = nameValue.isNil() ? std::string() : identityText(nameValue);
    const ObjectPtr target = params["target"].object();
    const bool present = target && target->live();
    std::weak_ptr<Object> weak;
    // Left empty for a missing or removed target, so the first getter's lock gives nothing from
    // the start.
    if (present) weak = target;

    auto out = Table::make();
    out->reserveTexts(6 + std::size(kModelKeys));  // the ten keys below
    // The target itself, live or not: the one getter that keeps a closure.
    out->set(Key(name), Value(Function::make([weak](const Value&) -> Value {
                 return Value(weak.lock());
             })));
    // The others read the live target through a weak hold in the function.
    auto put = [&](std::string key, Function::Method read) {
        out->set(Key(std::move(key)), Value(Function::bound(weak, read)));
    };
    put(name + ".xUnit", viewField<viewXUnit>);
    put(name + ".yUnit", viewField<viewYUnit>);
    put(name + ".x", viewField<viewX>);
    put(name + ".y", viewField<viewY>);
    put(name + "." + kModelKeys[0], modelField<0>);
    put(name + "." + kModelKeys[1], modelField<1>);
    put(name + "." + kModelKeys[2], modelField<2>);
    put(name + "." + kModelKeys[3], modelField<3>);
    static_assert(std::size(kModelKeys) == 4);
    // The display group is reached through the delegate in `r`, not through the values in `v` that
    // the model getters use.
    put(name + ".displayGroup", [](Object& t, const Value&) -> Value {
        return t.live() ? t.r->path({"delegate", "displayGroup"}) : Value();
    });
    if (present) target->v->set(Key("hotkey"), out);
    return out;
}

TablePtr createHotkey(const Value& params) {
    const Value nameValue = params["name"];
    const std::string name = nameValue.isNil() ? std::string() : identityText(nameValue);
    auto out = Table::make();
    if (const auto& group = params["groupOriginal"].table()) {
        // With the name "oneself", an entry `speed` = 3 becomes "oneself.speed" = 3; a nested
        // table is passed on as one value, its own keys unprefixed.
        group->forEach(
            [&](const Key& k, const Value& v) { out->set(Key(name + "." + k.str()), v); });
    }
    return out;
}

Value getChangeFunction(const Value& value) {
    return Function::constant(value);
}

Value changeHotkeyParams(const Value& params) {
    return tablephase::changeParams(params);
}

TablePtr module() {
    auto m = Table::make();
    // The three table makers return a TablePtr, so a lambda turns the result into a Value; the two
    // functions after them already return one and are wrapped directly.
    m->set(Key("getDefaultHotkey"),
           Value(Function::make([](const Value& a) { return Value(getDefaultHotkey(a)); },
                                "hotkeyPhase.getDefaultHotkey")));
    m->set(Key("getTargetHotkey"),
           Value(Function::make([](const Value& a) { return Value(getTargetHotkey(a)); },
                                "hotkeyPhase.getTargetHotkey")));
    m->set(Key("createHotkey"),
           Value(Function::make([](const Value& a) { return Value(createHotkey(a)); },
                                "hotkeyPhase.createHotkey")));
    m->set(Key("getChangeFunction"),
           Value(Function::make(getChangeFunction, "hotkeyPhase.getChangeFunction")));
    m->set(Key("changeHotkeyParams"),
           Value(Function::make(changeHotkeyParams, "hotkeyPhase.changeHotkeyParams")));
    return m;
}

}  // namespace stage::hotkeyphase
