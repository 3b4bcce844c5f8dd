/*
 * Applies a textual change such as "+=5" to a number, and passes plain values through in phase. A
 * change that cannot be read leaves the current number as it was.
 */
#include "stage/numberphase.h"

#include <algorithm>

#include "platform/json.h"

namespace stage::numberphase {

namespace {
void eraseAll(std::string& s, const std::string& what) {
    // Searches from the start after each erase, so an operator formed by the erase goes too:
    // "++==5" ends as "5".
    for (auto at = s.find(what); at != std::string::npos; at = s.find(what))
        s.erase(at, what.size());
}
}  // namespace

Value setArithmeticValue(const Value& params) {
    const double current = params["value"].toNumber().value_or(0);
    const Value change = params["setValue"];
    if (!change.isText()) return current;
    std::string operand = change.text();
    const char* op = nullptr;
    // The order of this list decides, not the position in the text. Without one of the four
    // operators the value stays, so a plain "12" changes nothing.
    for (const char* candidate : {"+=", "-=", "*=", "/="}) {
        if (operand.find(candidate) != std::string::npos) {
            op = candidate;
            break;
        }
    }
    if (!op) return current;
    eraseAll(operand, op);
    eraseAll(operand, " ");
    const bool percent = operand.find('%') != std::string::npos;
    if (percent) eraseAll(operand, "%");
    auto n = platform::numberFromText(operand);
    if (!n) return current;
    // A percentage refers to the current value: 50 with "+=20%" gives x = 10 and the result 60.
    const double x = percent ? current * *n / 100 : *n;
    switch (op[0]) {
        case '+':
            return current + x;
        case '-':
            // The operand keeps its own sign, so "-=-5" adds 5.
            return current - x;
        case '*':
            return current * x;
        default:
            return x == 0 ? current : current / x;  // no infinity in a model field
    }
}

Value phase(const Value& params) {
    const Value v = params["setValue"];
    switch (v.kind()) {
        case Kind::Nil:
        case Kind::Bool:
        case Kind::Number:
        case Kind::Text:
            return v;
        default:
            return {};
    }
}

Value setRandomValue(const Value&) {
    return {};
}
Value func(const Value&) {
    return {};
}

TablePtr module() {
    auto m = Table::make();
    m->set(Key("setArithmeticValue"), Value(Function::make(setArithmeticValue)));
    m->set(Key("phase"), Value(Function::make(phase)));
    m->set(Key("setRandomValue"), Value(Function::make(setRandomValue)));
    m->set(Key("func"), Value(Function::make(func)));
    return m;
}

}  // namespace stage::numberphase
