/*
 * Offers two small helpers, also as a table of functions: one resolves a function value by calling
 * it, the other gives an empty value.
 */
#include "stage/tablefunctionphase.h"

namespace stage::tablefunctionphase {

Value getParam(const Value& value) {
    return value.isFunction() ? value() : value;
}

Value phase(const Value&) {
    return {};
}

TablePtr module() {
    auto m = Table::make();
    m->set(Key("getParam"), Value(Function::make(getParam)));
    m->set(Key("phase"), Value(Function::make(phase)));
    return m;
}

}  // namespace stage::tablefunctionphase
