// Range and arithmetic texts and the splitter over any text: never crash, draws stay within
// their sides, and the pieces of a split join back to the text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "stage/mathfunctions.h"
#include "stage/numberphase.h"
#include "stage/tablebuilder.h"
#include "stage/tablephase.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace stage;
    // The input is not zero-terminated and may contain zero bytes, so the text is built from
    // pointer and size.
    const std::string text(reinterpret_cast<const char*>(data), size);

    for (const char* sep : {"~", "+=", "-=", "*=", "/=", "."}) {
        // Pieces count from 1 and empty ones must be kept: "1~2~" has to give "1", "2" and "", or
        // the join would lose the last separator. Comparing length with size shows that the list
        // has no entries besides its numbered ones.
        auto pieces = tablephase::split(text, sep);
        std::string joined;
        for (std::size_t i = 1; i <= pieces->length(); ++i)
            joined += (i > 1 ? sep : "") + pieces->get(static_cast<std::int64_t>(i)).text();
        if (joined != text || pieces->length() != pieces->size()) __builtin_trap();
    }

    const Value drawn = tablephase::phaseStringRandom(Value(text));
    if (!drawn.isNil()) {
        auto sides = tablephase::split(text, "~");
        // A draw that is not nil promises that both sides read as numbers, so they are
        // dereferenced unchecked.
        const double a = *sides->get(1).toNumber();
        const double b = *sides->get(2).toNumber();
        const double n = drawn.number();
        // The sides may come in either order. The slack allows for rounding, and a draw equal to
        // the first side passes as well, which matters when an infinite side turns the bounds into
        // NaN.
        const bool within = n >= std::min(a, b) - 1e-6 * std::fabs(a) - 1e-9 &&
                            n <= std::max(a, b) + 1e-6 * std::fabs(b) + 1e-9;
        if (!drawn.isNumber() || (!within && n != a)) __builtin_trap();
    }

    // The current values cover nil, a whole number, a negative fraction and one so large that
    // multiplying can overflow. Whatever the text says, the result must still be a number.
    for (const Value current : {Value(), Value(7), Value(-3.5), Value(1e300)}) {
        const Value changed =
            tablephase::phaseStringArithmetic(T{{"value", current}, {"addValue", text}});
        if (!changed.isNumber()) __builtin_trap();
        const Value set =
            numberphase::setArithmeticValue(T{{"value", current}, {"setValue", text}});
        if (!set.isNumber()) __builtin_trap();
    }
    tablephase::phase(L{text, T{{"x", text}}});
    return 0;
}
