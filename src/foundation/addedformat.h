#pragma once
// Number formatting shared by the stores and the screens.
#include <string>
#include <string_view>

namespace foundation {

// The stored text of a number: at most 14 significant digits, as %.14g writes it.
std::string numberText(double value);

// Thousands grouping of the whole part, counted from the right; a leading minus stays in
// front, the fraction is not grouped. Text that does not begin with digits is unchanged.
std::string comma_value(std::string_view text, std::string_view sep = ",", int group = 3);
std::string comma_value(double number, std::string_view sep = ",", int group = 3);

inline double milliSecondToSecond(double ms) {
    return ms / 1000.0;
}

}  // namespace foundation
