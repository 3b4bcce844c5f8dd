/*
 * Builds one shared action table on first request, filling it through a registration function per
 * area; later additions and the debug switches go through that same table.
 */
#include "stage/actionfactory.h"

#include "stage/tablebuilder.h"

namespace stage::actionfactory {

void registerTools(Table& m);
void registerTimers(Table& m);
void registerOrder(Table& m);
void registerConditions(Table& m);
void registerBullet(Table& m);
void registerStatus(Table& m);
void registerDamage(Table& m);
void registerMove(Table& m);
void registerEntity(Table& m);
void registerView(Table& m);

namespace {
TablePtr gModule;
}  // namespace

TablePtr module() {
    if (!gModule) {
        // Assigned before the registration calls, so one that calls module() or registerAction
        // gets this table instead of starting the build again.
        gModule = Table::make();
        gModule->set(Key("debug"), T{{"all", false},
                                     {"funcName", true},
                                     {"funcContent", true},
                                     {"funcEvent", true},
                                     {"index", 1},
                                     {"addKeyName", false}});
        registerTools(*gModule);
        registerTimers(*gModule);
        registerOrder(*gModule);
        registerConditions(*gModule);
        registerBullet(*gModule);
        registerStatus(*gModule);
        registerDamage(*gModule);
        registerMove(*gModule);
        registerEntity(*gModule);
        registerView(*gModule);
    }
    return gModule;
}

void registerAction(const std::string& name, Value fn) {
    // Returning before module() means a nil value neither builds the table nor clears an existing
    // entry.
    if (fn.isNil()) return;
    module()->set(Key(name), std::move(fn));
}

TablePtr debug() {
    // The switches sit under an ordinary key, so an action registered as "debug" would replace
    // them.
    return module()->get("debug").table();
}

}  // namespace stage::actionfactory
