#pragma once
// Test harness: a runtime on the virtual clock with null backends, input injection at given
// times, node lookup and the flat list of what the last frame drew.
//
//   platform::testing::Harness h;            // becomes the current runtime
//   auto button = platform::newRect(100, 100, 40, 20);
//   h.tap(100, 100);                          // delivered during the next frames
//   h.advance(100);
//   EXPECT_EQ(h.drawn().size(), 1u);
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime.h"

namespace platform::testing {

struct HarnessOptions {
    std::uint64_t seed = 1;
    double wallSeconds = 1700000000.0;  // at mstime 0
    std::int64_t utcOffsetSeconds = 0;
    double contentScale = 1;
    // Documents and caches go to a fresh temporary folder removed with the harness; the
    // resource folder is the build's.
    bool tempFolders = true;
};

// One visible node as the last frame drew it.
struct DrawnNode {
    const DisplayObject* node = nullptr;
    NodeType type = NodeType::Rect;
    std::string name;
    Bounds bounds;  // content bounds
    double alpha = 1;
};

class Harness {
  public:
    explicit Harness(HarnessOptions options = {});
    ~Harness();

    Runtime& rt() { return *runtime_; }
    VirtualClock& clock() { return *clock_; }
    NullImageLoader& images() { return *images_; }
    std::int64_t now() const { return runtime_->mstime(); }

    // Runs the frames that fall within the next `ms`, injecting scheduled input on the way.
    void advance(double ms);
    // Runs exactly one frame.
    void step();
    // Runs `fn` at the first frame at or after mstime `atMs` (before that frame's input phase).
    void at(double atMs, std::function<void()> fn);

    // Input, posted now and delivered in the next frame.
    void touch(TouchPhase phase, double x, double y, TouchId id = 1);
    // Touch began now, ended `holdMs` later (a quick one also makes a tap).
    void press(double x, double y, double holdMs = 50, TouchId id = 1);
    // A touch from (x0, y0) to (x1, y1) over `ms` with moves every frame.
    void drag(double x0, double y0, double x1, double y1, double ms, TouchId id = 1);
    // A tap event only (no touch phases).
    void tap(double x, double y);
    void key(std::string_view keyName, KeyPhase phase = KeyPhase::Down);
    void application(ApplicationEventType type);

    // Makes an image path resolvable without a file: `path` under `base` gets the pixel size.
    void addImage(std::string_view path, BaseDir base, int width, int height);

    // First node on the stage, then the overlay (depth first, back to front) with that name;
    // null when none.
    std::shared_ptr<DisplayObject> find(std::string_view name) const;
    std::vector<std::shared_ptr<DisplayObject>> findAll(std::string_view name) const;
    std::vector<std::shared_ptr<DisplayObject>> findAll(NodeType type) const;
    template <class T>
    std::shared_ptr<T> findAs(std::string_view name) const {
        return std::dynamic_pointer_cast<T>(find(name));
    }

    // Visible nodes drawn by the last frame, back to front.
    std::vector<DrawnNode> drawn() const;
    // Draws now (no frame runs) and returns the result.
    std::vector<DrawnNode> drawNow();
    // Names of drawn nodes, back to front, skipping unnamed ones.
    std::vector<std::string> drawnNames() const;

    // Unhandled errors reported so far (they are marked handled, so nothing goes to stderr).
    const std::vector<UnhandledErrorEvent>& errors() const { return errors_; }

  private:
    void runScheduled();
    std::shared_ptr<VirtualClock> clock_;
    std::shared_ptr<NullImageLoader> images_;
    std::unique_ptr<Runtime> runtime_;
    std::filesystem::path temp_;
    struct Scheduled {
        double at;
        std::uint64_t seq;
        std::function<void()> fn;
    };
    std::vector<Scheduled> scheduled_;
    std::uint64_t seq_ = 0;
    double pending_ = 0;
    std::vector<UnhandledErrorEvent> errors_;
};

}  // namespace platform::testing
