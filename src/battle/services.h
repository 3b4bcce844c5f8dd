#pragma once
// The two process-wide services every battle module reads: the monotonic game clock and the
// one random generator. Kept behind one seam so that the battle never reads the system clock
// and every draw comes from the same seeded sequence, in call order.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace battle {

// Game clock in whole milliseconds.
std::int64_t now();

// Uniform whole number in [low, high], both included. Bounds are truncated toward zero
// first; reversed bounds are swapped so a caller's arithmetic slip never aborts a battle.
std::int64_t randomInt(double low, double high);

// A modal alert with a title, a message and its buttons (the platform's, unless a sink is set).
void showAlert(const std::string& title, const std::string& message,
               const std::vector<std::string>& buttons);
// An effect sound through the game's effect player `Sound`.
void playSound(const std::string& file);
// A developer line, written only while debug output is on.
void debugLine(const std::string& text);

// Wiring for start-up and tests.
using ClockSource = std::function<std::int64_t()>;
using RandomSource = std::function<std::int64_t(std::int64_t low, std::int64_t high)>;
void setClockSource(ClockSource source);
void setRandomSource(RandomSource source);
using AlertSink = std::function<void(const std::string& title, const std::string& message,
                                     const std::vector<std::string>& buttons)>;
void setAlertSink(AlertSink sink);
using SoundSink = std::function<void(const std::string& file)>;
void setSoundSink(SoundSink sink);
using DebugLineSink = std::function<void(const std::string&)>;
void setDebugLineSink(DebugLineSink sink);

}  // namespace battle
