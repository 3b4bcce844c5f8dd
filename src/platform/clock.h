#pragma once
// Every time the game reads comes from here: no code reads the system clock directly, so
// tests drive a virtual clock and the SDL shell feeds real time through the same seam.
#include <cstdint>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Game clock in whole milliseconds since the runtime started; never goes backwards.
    virtual std::int64_t mstime() const = 0;
    // Wall clock: seconds since the Unix epoch (fractional).
    virtual double wallSeconds() const = 0;
    // Local time zone offset from UTC, in seconds, for local dates.
    virtual std::int64_t utcOffsetSeconds() const = 0;
};

}  // namespace platform
