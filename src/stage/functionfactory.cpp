/*
 * Gathers the libraries' module tables into one registry and resolves function paths against it. A
 * path is a list of steps or a dotted text; the text is split and then takes the same walk from
 * the registry down through nested tables. The registry sits in one static pointer, filled on
 * first use and kept until reset(). The display, system, sound and ui entries are small wrappers
 * that look up the runtime, player or object when called.
 */
#include "stage/functionfactory.h"

#include "foundation/soundmanager.h"
#include "foundation/uifactory.h"
#include "platform/runtime.h"
#include "stage/actionfactory.h"
#include "stage/findfunctions.h"
#include "stage/hotkeyphase.h"
#include "stage/mathfunctions.h"
#include "stage/missionmanager.h"
#include "stage/tablephase.h"

namespace stage::functionfactory {

namespace {

TablePtr gRegistry;

Value walk(const Table& root, const Table& steps) {
    const std::size_t n = steps.length();
    if (n == 0) return {};
    Value at;
    const Table* t = &root;
    for (std::size_t i = 1; i <= n; ++i) {
        if (!t) return {};
        const Value step = steps.get(static_cast<std::int64_t>(i));
        at = step.isText() ? t->get(std::string_view(step.text())) : t->getValue(step);
        if (at.isNil()) return {};
        // `at` owns the table that `t` points into, so the raw pointer holds until the next step
        // replaces both. A value that is not a table makes `t` null: that is fine after the last
        // step, but with "find.entity.x" the function reached at "entity" has no members, so the
        // third turn gives nothing.
        t = at.table().get();
    }
    return at;
}

// A getter of a runtime fact; nothing without a runtime.
template <class F>
Value runtimeGetter(F read, const char* name) {
    return Function::make(
        [read](const Value&) -> Value {
            auto* rt = platform::Runtime::currentOrNull();
            return rt ? Value(read(*rt)) : Value();
        },
        name);
}

TablePtr displayModule() {
    auto m = Table::make();
    m->set(Key("contentWidth"),
           runtimeGetter([](platform::Runtime& rt) { return rt.contentWidth(); },
                         "display.contentWidth"));
    m->set(Key("contentHeight"),
           runtimeGetter([](platform::Runtime& rt) { return rt.contentHeight(); },
                         "display.contentHeight"));
    m->set(Key("contentCenterX"),
           runtimeGetter([](platform::Runtime& rt) { return rt.contentWidth() / 2; },
                         "display.contentCenterX"));
    m->set(Key("contentCenterY"),
           runtimeGetter([](platform::Runtime& rt) { return rt.contentHeight() / 2; },
                         "display.contentCenterY"));
    return m;
}

TablePtr systemModule() {
    auto m = Table::make();
    m->set(Key("getTimer"),
           runtimeGetter([](platform::Runtime& rt) { return static_cast<double>(rt.mstime()); },
                         "system.getTimer"));
    return m;
}

TablePtr soundModule() {
    auto m = Table::make();
    // Checked once, while the registry is built: if there is no player then, `sound` stays empty
    // in that registry even if a player is made later, until reset() leads to a new one.
    if (!foundation::Sound()) return m;
    // The player is looked up at each call: it may be dropped and made again meanwhile.
    m->set(Key("play"), Value(Function::make(
                            [](const Value& name) -> Value {
                                auto* player = foundation::Sound();
                                if (!player || !name.isText()) return false;
                                player->play(name.text());
                                return true;
                            },
                            "sound.play")));
    return m;
}

TablePtr uiModule() {
    auto m = Table::make();
    m->set(Key("remove"), Value(Function::make(
                              [](const Value& object) -> Value {
                                  auto ref = object.as<DisplayRef>();
                                  // `d` shares ownership, so the object outlives its own removal;
                                  // a value that is no display reference, or one whose object is
                                  // gone, gives false.
                                  auto d = ref ? ref->get() : nullptr;
                                  if (!d) return false;
                                  foundation::uifactory::remove(d.get());
                                  return true;
                              },
                              "ui.remove")));
    return m;
}

}  // namespace

Value findFunctionForTable(const Value& steps) {
    const auto& s = steps.table();
    if (!s) return {};
    return walk(*registry(), *s);
}

Value findFunctionForString(const Value& text) {
    if (!text.isText()) return {};
    // A single name needs no walk: "findFunction" is read straight from the registry, while
    // "find.entity" becomes the steps "find" and "entity".
    if (text.text().find('.') == std::string::npos) return registry()->get(text.text());
    return findFunctionForTable(tablephase::split(text.text(), "."));
}

Value findFunction(const Value& path) {
    if (path.isTable()) return findFunctionForTable(path);
    if (path.isText()) return findFunctionForString(path);
    return {};
}

TablePtr make() {
    auto r = Table::make();
    r->set(Key("math"), mathfunctions::module());
    r->set(Key("display"), displayModule());
    r->set(Key("system"), systemModule());
    r->set(Key("action"), actionfactory::module());
    r->set(Key("tablePhase"), tablephase::module());
    r->set(Key("find"), findfunctions::module());
    r->set(Key("hotkeyPhase"), hotkeyphase::module());
    r->set(Key("sound"), soundModule());
    r->set(Key("mission"), missionmanager::module());
    r->set(Key("ui"), uiModule());
    // The look-ups are only wrapped here, not run; they ask for the registry when called, by which
    // time it has been stored.
    r->set(Key("findFunction"), Value(Function::make(findFunction, "findFunction")));
    r->set(Key("findFunctionForTable"),
           Value(Function::make(findFunctionForTable, "findFunctionForTable")));
    r->set(Key("findFunctionForString"),
           Value(Function::make(findFunctionForString, "findFunctionForString")));
    return r;
}

TablePtr registry() {
    // The pointer is set only after make() returns, so nothing that make() runs may call
    // registry(): it would still find it empty and start make() again.
    if (!gRegistry) gRegistry = make();
    return gRegistry;
}

void reset() {
    // Whoever still holds the old table keeps it alive and unchanged; only later calls of
    // registry() see the new one.
    gRegistry.reset();
}

}  // namespace stage::functionfactory
