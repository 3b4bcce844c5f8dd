/*
 * Routes the battle's clock, random draws, alerts, sounds and debug lines to a replaceable
 * function or, when none is set, to the platform or foundation. Each replacement sits in a
 * function-local static, so it exists from its first use, even while other static objects are
 * still being set up. A setter changes it for the whole process, and passing an empty function
 * brings the default path back.
 */
#include "battle/services.h"

#include <cmath>
#include <utility>

#include "foundation/addedlog.h"
#include "foundation/random.h"
#include "foundation/soundmanager.h"
#include "platform/alert.h"
#include "platform/runtime.h"

namespace battle {
namespace {

ClockSource& clockSource() {
    static ClockSource source;
    return source;
}

RandomSource& randomSource() {
    static RandomSource source;
    return source;
}

AlertSink& alertSink() {
    static AlertSink sink;
    return sink;
}

SoundSink& soundSink() {
    static SoundSink sink;
    return sink;
}

DebugLineSink& debugSink() {
    static DebugLineSink sink;
    return sink;
}

}  // namespace

void showAlert(const std::string& title, const std::string& message,
               const std::vector<std::string>& buttons) {
    if (auto& sink = alertSink()) {
        sink(title, message, buttons);
        return;
    }
    // With neither a sink nor a running runtime the alert is dropped silently.
    if (platform::Runtime::currentOrNull())
        platform::Alerts::current().showAlert(title, message, buttons, {});
}

void debugLine(const std::string& text) {
    if (auto& sink = debugSink()) {
        sink(text);
        return;
    }
    foundation::print(text);
}

void playSound(const std::string& file) {
    if (auto& sink = soundSink()) {
        sink(file);
        return;
    }
    foundation::makeSound().play(file);
}

void setSoundSink(SoundSink sink) {
    soundSink() = std::move(sink);
}

void setAlertSink(AlertSink sink) {
    alertSink() = std::move(sink);
}

void setDebugLineSink(DebugLineSink sink) {
    debugSink() = std::move(sink);
}

std::int64_t now() {
    if (auto& source = clockSource()) return source();
    if (auto* rt = platform::Runtime::currentOrNull()) return rt->mstime();
    return 0;
}

// Bounds are cut before they are swapped: (2.9, -1.5) becomes 2 and -1, then the draw runs over
// -1..2. A replacement source therefore receives ordered whole bounds too.
std::int64_t randomInt(double low, double high) {
    auto a = static_cast<std::int64_t>(std::trunc(low));
    auto b = static_cast<std::int64_t>(std::trunc(high));
    if (a > b) std::swap(a, b);
    if (auto& source = randomSource()) return source(a, b);
    return foundation::randomInt(a, b);
}

void setClockSource(ClockSource source) {
    clockSource() = std::move(source);
}

void setRandomSource(RandomSource source) {
    randomSource() = std::move(source);
}

}  // namespace battle
