#pragma once
// Number changes of model fields.
#include "stage/value.h"

namespace stage::numberphase {

// {value, setValue}: like phaseStringArithmetic, except that the operand is the whole text
// with every occurrence of the operator and every space taken out.
Value setArithmeticValue(const Value& params);
// {value, setValue}: setValue when it is nothing, a truth value, a number or a text; nothing
// for anything else.
Value phase(const Value& params);
// Stubs: nothing.
Value setRandomValue(const Value& params);
Value func(const Value& params);

TablePtr module();

}  // namespace stage::numberphase
