/*
 * Turns an easing curve and a time fraction into progress by dispatching to tweeny's curve
 * functions, and converts curves to and from their names. Both name lookups scan one constant
 * table, while the evaluation uses a separate switch, so a new curve has to be added to both.
 * Nothing here keeps state between calls.
 */
#include "platform/easing.h"

#include <cstdint>
// tweeny needs the fixed-width types before its own headers.
#include <tweeny/easing.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace platform {

namespace {

// Runs a tweeny curve over the range 0.0 to 1.0, so the value it returns is itself the progress
// fraction. Only the position is narrowed to float; the range and result stay double.
template <class E>
double run(const E& e, double t) {
    return e.template run<double>(static_cast<float>(t), 0.0, 1.0);
}

struct Named {
    Easing e;
    const char* name;
};

// Holds one row per enumerator, and the size must match the rows. With too few rows the remainder
// would be zero-filled with a null name, which easingFromName would then try to read as a string.
constexpr std::array<Named, 31> kNames{{
    {Easing::Linear, "linear"},           {Easing::InQuad, "inQuad"},
    {Easing::OutQuad, "outQuad"},         {Easing::InOutQuad, "inOutQuad"},
    {Easing::InCubic, "inCubic"},         {Easing::OutCubic, "outCubic"},
    {Easing::InOutCubic, "inOutCubic"},   {Easing::InQuart, "inQuart"},
    {Easing::OutQuart, "outQuart"},       {Easing::InOutQuart, "inOutQuart"},
    {Easing::InQuint, "inQuint"},         {Easing::OutQuint, "outQuint"},
    {Easing::InOutQuint, "inOutQuint"},   {Easing::InSine, "inSine"},
    {Easing::OutSine, "outSine"},         {Easing::InOutSine, "inOutSine"},
    {Easing::InExpo, "inExpo"},           {Easing::OutExpo, "outExpo"},
    {Easing::InOutExpo, "inOutExpo"},     {Easing::InCirc, "inCirc"},
    {Easing::OutCirc, "outCirc"},         {Easing::InOutCirc, "inOutCirc"},
    {Easing::InBack, "inBack"},           {Easing::OutBack, "outBack"},
    {Easing::InOutBack, "inOutBack"},     {Easing::InElastic, "inElastic"},
    {Easing::OutElastic, "outElastic"},   {Easing::InOutElastic, "inOutElastic"},
    {Easing::InBounce, "inBounce"},       {Easing::OutBounce, "outBounce"},
    {Easing::InOutBounce, "inOutBounce"},
}};

}  // namespace

// The test below is written as a negation so that NaN, which fails every comparison, gives 0 like
// a negative time does. Times from 1 upwards give 1, so the curves see only values strictly
// between the ends.
double ease(Easing e, double t) {
    // Exact ends: tweeny's expo curves miss 0 and 1 by 2^-10, and a finished transition
    // must land exactly on its target.
    if (!(t > 0)) return 0;
    if (t >= 1) return 1;
    using E = tweeny::easing;
    // There is no default case, which lets compilers that check enum switches point out a curve
    // without a branch.
    switch (e) {
        case Easing::Linear:
            return t;
        case Easing::InQuad:
            return run(E::quadraticIn, t);
        case Easing::OutQuad:
            return run(E::quadraticOut, t);
        case Easing::InOutQuad:
            return run(E::quadraticInOut, t);
        case Easing::InCubic:
            return run(E::cubicIn, t);
        case Easing::OutCubic:
            return run(E::cubicOut, t);
        case Easing::InOutCubic:
            return run(E::cubicInOut, t);
        case Easing::InQuart:
            return run(E::quarticIn, t);
        case Easing::OutQuart:
            return run(E::quarticOut, t);
        case Easing::InOutQuart:
            return run(E::quarticInOut, t);
        case Easing::InQuint:
            return run(E::quinticIn, t);
        case Easing::OutQuint:
            return run(E::quinticOut, t);
        case Easing::InOutQuint:
            return run(E::quinticInOut, t);
        case Easing::InSine:
            return run(E::sinusoidalIn, t);
        case Easing::OutSine:
            return run(E::sinusoidalOut, t);
        case Easing::InOutSine:
            return run(E::sinusoidalInOut, t);
        case Easing::InExpo:
            return run(E::exponentialIn, t);
        case Easing::OutExpo:
            return run(E::exponentialOut, t);
        case Easing::InOutExpo:
            return run(E::exponentialInOut, t);
        case Easing::InCirc:
            return run(E::circularIn, t);
        case Easing::OutCirc:
            return run(E::circularOut, t);
        case Easing::InOutCirc:
            return run(E::circularInOut, t);
        case Easing::InBack:
            return run(E::backIn, t);
        case Easing::OutBack:
            return run(E::backOut, t);
        case Easing::InOutBack:
            return run(E::backInOut, t);
        case Easing::InElastic:
            return run(E::elasticIn, t);
        case Easing::OutElastic:
            return run(E::elasticOut, t);
        case Easing::InOutElastic:
            return run(E::elasticInOut, t);
        case Easing::InBounce:
            return run(E::bounceIn, t);
        case Easing::OutBounce:
            return run(E::bounceOut, t);
        case Easing::InOutBounce:
            return run(E::bounceInOut, t);
    }
    // Reached only by a value outside the enumerators, which then behaves as linear, matching the
    // fallback in toString.
    return t;
}

// The returned pointer refers to a string literal, so it stays valid for the whole run and must
// not be freed.
const char* toString(Easing e) {
    for (const auto& n : kNames)
        if (n.e == e) return n.name;
    return "linear";
}

// Matches whole names only: "INQUAD" finds InQuad, while "quad" finds nothing.
std::optional<Easing> easingFromName(std::string_view name) {
    for (const auto& n : kNames) {
        std::string_view s = n.name;
        // Equal lengths are required before std::equal runs, because it takes no end for `name`
        // and would read past a shorter one.
        if (s.size() != name.size()) continue;
        // The casts to unsigned char matter because std::tolower is undefined for negative values
        // other than EOF.
        bool same = std::equal(s.begin(), s.end(), name.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) ==
                   std::tolower(static_cast<unsigned char>(b));
        });
        if (same) return n.e;
    }
    return std::nullopt;
}

}  // namespace platform
