#pragma once
// Random draws of the template language.
#include "stage/value.h"

namespace stage::mathfunctions {

// Decimal places are taken from the minimum's value (at most 6): "3.0~5.0" draws 3, 4 or 5,
// 1.5 to 2.5 draws in steps of 0.1. A minimum above the maximum draws between the two.
// Sides that are not both numbers (or numeric texts) give nothing; an empty range or bounds
// beyond ±2^53 give the minimum.
Value random(const Value& min, const Value& max);
// {min, max}
Value random(const Value& params);

TablePtr module();

}  // namespace stage::mathfunctions
