/*
 * Offers two functions as a module record; `init` hands the object to its own `show` entry if that
 * is a function, else gives nothing.
 */
#include "stage/treasure.h"

namespace stage::treasure {

Value init(const Value& object) {
    const Value showFn = object["show"];
    if (showFn.isFunction()) return showFn(object);
    return {};
}

Value show(const Value&) {
    return {};
}

TablePtr module() {
    auto m = Table::make();
    m->set(Key("init"), Value(Function::make(init, "treasure.init")));
    m->set(Key("show"), Value(Function::make(show, "treasure.show")));
    return m;
}

}  // namespace stage::treasure
