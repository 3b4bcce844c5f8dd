#include "stage/hotkeyphase.h"

#include <iterator>

#include "battle/view.h"
#include "platform/runtime.h"
#include "stage/stagemanager.h"
#include "stage/tablephase.h"

namespace stage::hotkeyphase {

namespace {

const char* const kModelKeys[] = {"health", "maxHealth", "actionDuration", "moveDistance"};

// The target while it is live.
ObjectPtr liveTarget(const std::weak_ptr<Object>& weak) {
    auto t = weak.lock();
    return t && t->live() ? t : nullptr;
}

Value modelNumber(const Object& t, const char* key) {
    auto n = t.v->path({"model", key}).toNumber();
    return n ? Value(*n) : Value();
}

}  // namespace

TablePtr getDefaultHotkey(const Value&) {
    auto out = Table::make();
    out->reserveTexts(8);
    auto put = [&](const char* key, Value v) { out->set(Key(key), getChangeFunction(v)); };
    auto* rt = platform::Runtime::currentOrNull();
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
    const std::string name = nameValue.isNil() ? std::string() : identityText(nameValue);
    const ObjectPtr target = params["target"].object();
    const bool present = target && target->live();
    std::weak_ptr<Object> weak;
    if (present) weak = target;

    auto out = Table::make();
    out->reserveTexts(6 + std::size(kModelKeys));  // the ten keys below
    auto put = [&](const std::string& key, Function::Fn fn) {
        out->set(Key(key), Value(Function::make(std::move(fn))));
    };
    put(name, [weak](const Value&) -> Value { return Value(weak.lock()); });
    auto viewGetter = [weak](auto read) {
        return [weak, read](const Value&) -> Value {
            auto t = liveTarget(weak);
            if (!t) return {};
            auto view = viewOf(t->v->get("view"));
            return view ? read(*view) : Value();
        };
    };
    put(name + ".xUnit", viewGetter([](battle::View& v) -> Value {
            auto g = v.viewData();
            return g ? Value(g->xUnit) : Value();
        }));
    put(name + ".yUnit", viewGetter([](battle::View& v) -> Value {
            auto g = v.viewData();
            return g ? Value(g->yUnit) : Value();
        }));
    put(name + ".x", viewGetter([](battle::View& v) -> Value {
            return v.sprite() ? Value(v.sprite()->x) : Value();
        }));
    put(name + ".y", viewGetter([](battle::View& v) -> Value {
            return v.sprite() ? Value(v.sprite()->y) : Value();
        }));
    for (const char* key : kModelKeys) {
        put(name + "." + key, [weak, key](const Value&) -> Value {
            auto t = liveTarget(weak);
            return t ? modelNumber(*t, key) : Value();
        });
    }
    put(name + ".displayGroup", [weak](const Value&) -> Value {
        auto t = liveTarget(weak);
        return t ? t->r->path({"delegate", "displayGroup"}) : Value();
    });
    if (present) target->v->set(Key("hotkey"), out);
    return out;
}

TablePtr createHotkey(const Value& params) {
    const Value nameValue = params["name"];
    const std::string name = nameValue.isNil() ? std::string() : identityText(nameValue);
    auto out = Table::make();
    if (const auto& group = params["groupOriginal"].table()) {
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
