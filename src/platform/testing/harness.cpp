/*
 * Drives a runtime on a virtual clock, one fixed-length frame at a time, so that tests can post
 * input at chosen times and inspect the nodes and draw lists that result. Callbacks queued with
 * at() wait in scheduled_; step() first runs those due by the coming frame and then advances the
 * runtime, so the input they post is there when the frame begins. press() and drag() post their
 * first touch at once and queue the rest. Lookups walk the stage and then the overlay, while the
 * drawn functions flatten a draw list into plain records.
 */
#include "platform/testing/harness.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace platform::testing {

namespace {

// The process id keeps test processes that run side by side apart, and the counter does the same
// for several harnesses in one process.
std::filesystem::path makeTempDir() {
    static std::atomic<int> counter{0};
    auto base = std::filesystem::temp_directory_path() /
                ("varoz-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(base / "documents");
    std::filesystem::create_directories(base / "caches");
    std::filesystem::create_directories(base / "tmp");
    return base;
}

void walk(const std::shared_ptr<DisplayObject>& o,
          const std::function<void(const std::shared_ptr<DisplayObject>&)>& fn) {
    fn(o);
    if (o->type() == NodeType::Group)
        for (const auto& c : static_cast<const Group&>(*o).children()) walk(c, fn);
}

// The stage, then the overlay above it (alerts and indicators).
void walkRoots(Runtime& rt, const std::function<void(const std::shared_ptr<DisplayObject>&)>& fn) {
    walk(rt.stagePtr(), fn);
    walk(rt.overlayPtr(), fn);
}

}  // namespace

Harness::Harness(HarnessOptions options) {
    clock_ = std::make_shared<VirtualClock>();
    clock_->setWallSeconds(options.wallSeconds);
    clock_->setUtcOffsetSeconds(options.utcOffsetSeconds);
    images_ = std::make_shared<NullImageLoader>();
    RuntimeOptions ro;
    ro.clock = clock_;
    ro.imageLoader = images_;
    ro.seed = options.seed;
    ro.contentScale = options.contentScale;
    runtime_ = std::make_unique<Runtime>(std::move(ro));
    if (options.tempFolders) {
        temp_ = makeTempDir();
        runtime_->setBaseDirectory(BaseDir::Documents, temp_ / "documents");
        runtime_->setBaseDirectory(BaseDir::Caches, temp_ / "caches");
        runtime_->setBaseDirectory(BaseDir::Temporary, temp_ / "tmp");
    }
    // The listener captures this, so the harness has to stay at one address while the runtime
    // lives. Its unique_ptr member and declared destructor already rule out copying and moving.
    runtime_->addUnhandledErrorListener([this](const UnhandledErrorEvent& e) {
        errors_.push_back(e);
        return true;
    });
}

Harness::~Harness() {
    // The runtime goes first because its error listener writes to errors_. Members are destroyed
    // in reverse order, so without this line errors_ would be gone before the runtime.
    runtime_.reset();
    if (!temp_.empty()) {
        // The error_code overload reports a failed removal without throwing; an exception leaving
        // a destructor would end the test process.
        std::error_code ec;
        std::filesystem::remove_all(temp_, ec);
    }
}

void Harness::runScheduled() {
    const double next = clock_->frameTime() + kFrameMs;
    while (true) {
        // The search is repeated on each pass because a callback may queue more work, which still
        // runs now if it is due by next. Entries at 50, 20 and 20 run as the two 20s in the order
        // they were queued, then the 50.
        auto it = std::min_element(scheduled_.begin(), scheduled_.end(),
                                   [](const Scheduled& a, const Scheduled& b) {
                                       return a.at != b.at ? a.at < b.at : a.seq < b.seq;
                                   });
        if (it == scheduled_.end() || it->at > next + 1e-6) break;
        // Taken out and erased before the call: fn may call at(), which can reallocate scheduled_
        // and invalidate the iterator.
        auto fn = std::move(it->fn);
        scheduled_.erase(it);
        fn();
    }
}

void Harness::step() {
    runScheduled();
    runtime_->advance(kFrameMs);
}

void Harness::advance(double ms) {
    // Frame by frame, so that scheduled input lands in the right frame; remainders carry
    // over as they do on the runtime.
    if (ms > 0) pending_ += ms;
    // The tolerance lets fractions that add up to just under a frame count as one. Two calls of
    // half a frame run nothing on the first and one frame on the second.
    while (pending_ + 1e-9 >= kFrameMs) {
        pending_ -= kFrameMs;
        step();
    }
}

void Harness::at(double atMs, std::function<void()> fn) {
    scheduled_.push_back({atMs, seq_++, std::move(fn)});
}

void Harness::touch(TouchPhase phase, double x, double y, TouchId id) {
    runtime_->postTouch({phase, x, y, id});
}

void Harness::press(double x, double y, double holdMs, TouchId id) {
    touch(TouchPhase::Began, x, y, id);
    // The posted touch is delivered one frame from now, so the hold is measured from that frame's
    // time.
    at(clock_->frameTime() + kFrameMs + holdMs,
       [this, x, y, id] { touch(TouchPhase::Ended, x, y, id); });
}

void Harness::drag(double x0, double y0, double x1, double y1, double ms, TouchId id) {
    touch(TouchPhase::Began, x0, y0, id);
    const double start = clock_->frameTime() + kFrameMs;
    // A fraction of a frame is dropped, but at least one move is made. A drag lasting 3.7 frames
    // gives 3 moves, at 1/3, 2/3 and the whole of the way.
    const int steps = std::max(1, static_cast<int>(ms / kFrameMs));
    for (int i = 1; i <= steps; ++i) {
        double f = static_cast<double>(i) / steps;
        double x = x0 + (x1 - x0) * f, y = y0 + (y1 - y0) * f;
        at(start + i * kFrameMs, [this, x, y, id, last = i == steps] {
            touch(TouchPhase::Moved, x, y, id);
            if (last) touch(TouchPhase::Ended, x, y, id);
        });
    }
}

void Harness::tap(double x, double y) {
    runtime_->postTap(x, y);
}

void Harness::key(std::string_view keyName, KeyPhase phase) {
    runtime_->postKey({std::string(keyName), phase});
}

void Harness::application(ApplicationEventType type) {
    runtime_->postApplicationEvent(type);
}

void Harness::addImage(std::string_view path, BaseDir base, int width, int height) {
    images_->addVirtual(runtime_->resolve(path, base), width, height);
}

std::shared_ptr<DisplayObject> Harness::find(std::string_view name) const {
    std::shared_ptr<DisplayObject> found;
    walkRoots(*runtime_, [&](const auto& o) {
        // The walk has no early exit, so the test on found is what keeps the first match.
        if (!found && o->name == name) found = o;
    });
    return found;
}

std::vector<std::shared_ptr<DisplayObject>> Harness::findAll(std::string_view name) const {
    std::vector<std::shared_ptr<DisplayObject>> out;
    walkRoots(*runtime_, [&](const auto& o) {
        if (o->name == name) out.push_back(o);
    });
    return out;
}

std::vector<std::shared_ptr<DisplayObject>> Harness::findAll(NodeType type) const {
    std::vector<std::shared_ptr<DisplayObject>> out;
    walkRoots(*runtime_, [&](const auto& o) {
        // The two roots are left out, so a search by type returns just the nodes inside them.
        if (o->type() == type && o != runtime_->stagePtr() && o != runtime_->overlayPtr())
            out.push_back(o);
    });
    return out;
}

namespace {

// Names and bounds are copied, but node stays a raw pointer that keeps nothing alive; don't follow
// it once the node may have been destroyed.
std::vector<DrawnNode> toDrawn(const DrawList& list) {
    std::vector<DrawnNode> out;
    out.reserve(list.items.size());
    for (const auto& it : list.items)
        out.push_back({it.node, it.type, it.node->name, it.contentBounds, it.alpha});
    return out;
}

}  // namespace

std::vector<DrawnNode> Harness::drawn() const {
    return toDrawn(runtime_->drawList());
}

std::vector<DrawnNode> Harness::drawNow() {
    return toDrawn(runtime_->buildDrawList());
}

std::vector<std::string> Harness::drawnNames() const {
    std::vector<std::string> out;
    for (const auto& it : runtime_->drawList().items)
        if (!it.node->name.empty()) out.push_back(it.node->name);
    return out;
}

}  // namespace platform::testing
