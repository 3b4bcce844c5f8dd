#pragma once
// The developer's meters: the frame-rate and memory label at the bottom of the screen,
// practically invisible until tapped twice, and the simulator's overlay with the device id,
// the server and the heart count.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/managedgroup.h"
#include "platform/display.h"

namespace foundation {

// 60 until the first measurement, then the last measured frame rate.
extern double DISPLAY_FPS;

// Texture memory in bytes comes from the renderer's texture registry; a source set here
// (tests) counts instead.
void setTextureMemorySource(std::function<double()> bytes);

// "59 012.34 001873": whole frames per second, texture megabytes cut to two decimals,
// script kilobytes.
std::string meterLabel(double fps, double textureBytes, double scriptKilobytes);

class Meter : public std::enable_shared_from_this<Meter> {
  public:
    const std::shared_ptr<platform::Group>& group() const { return group_; }
    const std::shared_ptr<platform::Text>& label() const { return label_; }
    // The per-frame updater is registered.
    bool added() const { return updater_ != 0; }
    // What a tap does: stops a measuring meter (still invisible), or starts and shows it.
    void toggle();

  private:
    friend std::shared_ptr<Meter> memoryMeter();
    Meter() = default;
    void start();
    void stop();
    void update();

    std::shared_ptr<platform::Group> group_;
    std::shared_ptr<platform::Text> label_;
    platform::ListenerId updater_ = 0;
    std::int64_t previous_ = 0;
    // The heap reading walks the allocator's free lists: it is taken a few times a second of
    // real time, not at every frame.
    double memoryKb_ = 0;
    std::optional<std::chrono::steady_clock::time_point> memoryReadAt_;
};

// Nothing to collect: memory is freed as objects go.
void memoryCollect();
// A further meter, exactly as the one made at load.
std::shared_ptr<Meter> memoryMeter();
// Module load: the meter of the current runtime (a second call changes nothing).
void loadAddedMemory();
std::shared_ptr<Meter> loadedMeter();

// The simulator's overlay: fades to 0.25 and back to 0.5 every second for ever, raised and
// with the heart count read again at the start of every cycle.
std::shared_ptr<ManagedGroup> showDeveloperOverlay();

}  // namespace foundation
