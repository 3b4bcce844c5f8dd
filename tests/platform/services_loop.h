#pragma once
// A bare frame loop for the service tests: runs registered hooks phase by phase, with a
// game clock that moves one 60 Hz frame per step. Network tests pump it until their
// completions arrive, waiting on the sockets in between (bounded by a wall-clock limit).
#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

#include "platform/clock.h"
#include "platform/framehooks.h"

namespace platform::testing {

class TestLoop : public FrameHooks, public Clock {
  public:
    FrameHookId addFrameHook(FramePhase phase, FrameHook hook) override {
        hooks_.push_back({++nextId_, phase, std::move(hook), false});
        return nextId_;
    }
    void removeFrameHook(FrameHookId id) override {
        for (auto& h : hooks_) {
            if (h.id == id) h.removed = true;
        }
    }
    std::int64_t mstime() const override { return frames_ * 1000 / 60; }
    double wallSeconds() const override { return 1700000000.0 + static_cast<double>(frames_) / 60; }
    std::int64_t utcOffsetSeconds() const override { return 0; }

    void step() {
        ++frames_;
        for (int phase = 0; phase <= static_cast<int>(FramePhase::Draw); ++phase) {
            // Hooks added during the frame run from the next one.
            std::size_t count = hooks_.size();
            for (std::size_t i = 0; i < count; ++i) {
                if (!hooks_[i].removed && static_cast<int>(hooks_[i].phase) == phase) {
                    auto fn = hooks_[i].fn;
                    fn();
                }
            }
        }
        hooks_.erase(
            std::remove_if(hooks_.begin(), hooks_.end(), [](const Entry& e) { return e.removed; }),
            hooks_.end());
    }
    void advance(std::int64_t ms) {
        std::int64_t until = mstime() + ms;
        while (mstime() < until) step();
    }
    std::int64_t frames() const { return frames_; }

    // Steps frames until `done()`, calling `wait()` before each; false after `limitMs` of
    // real time.
    template <class Done, class Wait>
    bool pumpUntil(Done done, Wait wait, int limitMs = 10000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            wait();
            step();
        }
        return true;
    }

  private:
    struct Entry {
        FrameHookId id;
        FramePhase phase;
        FrameHook fn;
        bool removed;
    };
    std::vector<Entry> hooks_;
    FrameHookId nextId_ = 0;
    std::int64_t frames_ = 0;
};

}  // namespace platform::testing
