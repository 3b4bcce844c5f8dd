/*
 * Sets up and tears down the game runtime, steps its frames, and runs its listeners, frame hooks
 * and error reports. The public methods mostly forward to RuntimeImpl, which holds the state;
 * advance moves the virtual clock and hands each step to runFrame. Removing a listener or hook
 * just marks it dead, because a dispatch loop may be walking the list by index; release, late in
 * the frame, erases dead entries and frees the display objects buried since. A list of live
 * runtimes supplies the current one and lets handles check that theirs still exists.
 */
#include "platform/runtime.h"

#include <execinfo.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "platform/runtime_impl.h"
#include "platform/sprite.h"

#ifndef VAROZ_RESOURCE_ROOT
// This fallback is a relative path, so resources are then looked up from the process's working
// directory.
#define VAROZ_RESOURCE_ROOT "resource"
#endif

namespace platform {

namespace {
// Live runtimes, oldest first; the newest is the current one.
std::vector<Runtime*>& liveRuntimes() {
    static std::vector<Runtime*> live;
    return live;
}
// Serials start at 1 and are not reused, so 0 matches no listed runtime.
std::uint64_t gNextSerial = 1;
}  // namespace

Runtime::Runtime(RuntimeOptions options) : impl_(std::make_unique<RuntimeImpl>(*this)) {
    RuntimeImpl& m = *impl_;
    m.clock = options.clock;
    if (!m.clock) {
        auto v = std::make_shared<VirtualClock>();
        m.vclock = v.get();
        m.clock = v;
    } else {
        // A VirtualClock passed in by the caller is recognised too, so advance works on it. The
        // raw pointer stays valid because m.clock shares ownership.
        m.vclock = dynamic_cast<VirtualClock*>(m.clock.get());
    }
    if (!options.textMeasurer) options.textMeasurer = std::make_shared<NullTextMeasurer>();
    if (!options.imageLoader) options.imageLoader = std::make_shared<NullImageLoader>();
    m.options = std::move(options);
    m.rng.seed(m.options.seed);
    m.now = m.vclock ? m.vclock->frameTime() : static_cast<double>(m.clock->mstime());
    m.dirs[static_cast<int>(BaseDir::Resource)] = VAROZ_RESOURCE_ROOT;
    // The error_code overload reports a missing temporary folder without throwing, which lets the
    // constructor fall back to /tmp.
    std::error_code ec;
    auto tmp = std::filesystem::temp_directory_path(ec);
    m.dirs[static_cast<int>(BaseDir::Temporary)] = ec ? std::filesystem::path("/tmp") : tmp;
    m.dirs[static_cast<int>(BaseDir::Documents)] =
        m.dirs[static_cast<int>(BaseDir::Temporary)] / "varoz-documents";
    m.dirs[static_cast<int>(BaseDir::Caches)] =
        m.dirs[static_cast<int>(BaseDir::Temporary)] / "varoz-caches";
    m.timers.reserve(256);
    m.timerHeap.reserve(256);
    m.transitions.reserve(256);
    m.transitionOrder.reserve(256);
    m.drawList.items.reserve(1024);
    serial_ = gNextSerial++;
    // From here on current() returns this runtime, so both root groups are built with it already
    // numbered and listed.
    liveRuntimes().push_back(this);
    m.stage = std::make_shared<Group>(*this);
    m.stage->anchorX = m.stage->anchorY = 0;
    m.overlay = std::make_shared<Group>(*this);
    m.overlay->anchorX = m.overlay->anchorY = 0;
}

// The runtime stays listed until the last step, so handles used by destructors during teardown can
// still find it.
Runtime::~Runtime() {
    RuntimeImpl& m = *impl_;
    // Drop callbacks first: their captures may hold display objects.
    for (auto& t : m.timers) t.fn = nullptr;
    for (auto& t : m.transitions) {
        t.params = {};
        t.target.reset();
    }
    m.release();
    m.overlay->removed_ = true;
    RuntimeImpl::strip(*m.overlay);
    m.overlay.reset();
    m.stage->removed_ = true;
    RuntimeImpl::strip(*m.stage);
    m.stage.reset();
    // Sprites held beyond the runtime must not reach back into it.
    m.detachSprites();
    // Erasing by value lets runtimes die in any order; when the newest goes, the next newest
    // becomes current again.
    std::erase(liveRuntimes(), this);
}

Runtime& Runtime::current() {
    if (liveRuntimes().empty()) throw std::logic_error("no platform runtime");
    return *liveRuntimes().back();
}

Runtime* Runtime::currentOrNull() {
    return liveRuntimes().empty() ? nullptr : liveRuntimes().back();
}

// The pointer is compared with live runtimes before anything is read through it, so a dangling one
// is not followed. The serial catches a reused address: if runtime 1 dies and runtime 2 lands in
// the same place, a handle with serial 1 gets null.
Runtime* Runtime::find(const Runtime* rt, std::uint64_t serial) {
    if (!rt) return nullptr;
    for (Runtime* r : liveRuntimes())
        if (r == rt && r->serial_ == serial) return r;
    return nullptr;
}

Runtime* TimerHandle::rtp() const {
    return Runtime::find(rt_, serial_);
}
Runtime* TransitionHandle::rtp() const {
    return Runtime::find(rt_, serial_);
}

const Clock& Runtime::clock() const {
    return *impl_->clock;
}
VirtualClock* Runtime::virtualClock() const {
    return impl_->vclock;
}
std::int64_t Runtime::mstime() const {
    return impl_->clock->mstime();
}
// Stays fixed for the whole frame, whereas mstime asks the clock on each call. On the virtual
// clock at frame 1 this gives about 16.667 and mstime gives 16.
double Runtime::frameTime() const {
    return impl_->now;
}
std::int64_t Runtime::frameNumber() const {
    return impl_->frame;
}
double Runtime::wallSeconds() const {
    return impl_->clock->wallSeconds();
}

// Adds the clock's own offset and then converts as UTC, so the process's time zone has no effect.
// With wall time 1700000000 and an offset of 3600 the result is 23:13:20 on 14 November 2023.
LocalDateTime Runtime::localTime() const {
    double s = std::floor(wallSeconds()) + static_cast<double>(impl_->clock->utcOffsetSeconds());
    std::time_t t = static_cast<std::time_t>(s);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
            tm.tm_min,         tm.tm_sec,     tm.tm_wday, tm.tm_yday};
}

// advance(40) runs two frames and keeps about 6.667 ms; a following advance(10) brings the
// remainder to one frame length and runs a third.
void Runtime::advance(double ms) {
    RuntimeImpl& m = *impl_;
    if (!m.vclock) throw std::logic_error("advance needs the virtual clock");
    if (ms < 0) return;
    m.pendingAdvance += ms;
    // The small tolerance stops rounding from delaying a frame that is due; the remainder may end
    // a hair below zero.
    while (m.pendingAdvance + 1e-9 >= kFrameMs) {
        m.pendingAdvance -= kFrameMs;
        m.vclock->stepFrame();
        runFrame(m.vclock->frameTime());
    }
}

void Runtime::runFrame(double nowMs) {
    RuntimeImpl& m = *impl_;
    if (m.inFrame) throw std::logic_error("runFrame inside a frame");
    m.inFrame = true;
    // A time earlier than the last frame's is raised to it, so timers and transitions do not see
    // time run backwards.
    m.now = std::max(m.now, nowMs);
    ++m.frame;
    m.dispatchInput();
    m.runHooks(FramePhase::Input);
    m.runHooks(FramePhase::Network);
    m.runHooks(FramePhase::Audio);
    m.runTimers();
    m.runHooks(FramePhase::Timers);
    m.runTransitions();
    m.runHooks(FramePhase::Transitions);
    m.runSprites();
    m.runHooks(FramePhase::Sprites);
    m.runEnterFrame();
    m.runHooks(FramePhase::EnterFrame);
    // Runs after the callbacks above and before drawing. Objects removed by a Release or Draw hook
    // wait in the graveyard until the next frame.
    m.release();
    m.runHooks(FramePhase::Release);
    m.draw();
    m.runHooks(FramePhase::Draw);
    m.inFrame = false;
}

Group& Runtime::overlay() {
    return *impl_->overlay;
}
const std::shared_ptr<Group>& Runtime::overlayPtr() {
    return impl_->overlay;
}
Group& Runtime::stage() {
    return *impl_->stage;
}
const std::shared_ptr<Group>& Runtime::stagePtr() {
    return impl_->stage;
}
double Runtime::contentWidth() const {
    return impl_->options.contentWidth;
}
double Runtime::contentHeight() const {
    return impl_->options.contentHeight;
}
double Runtime::contentScale() const {
    return impl_->options.contentScale;
}
Point Runtime::screenOrigin() const {
    return impl_->screenOrigin;
}
void Runtime::setScreenOrigin(Point origin) {
    impl_->screenOrigin = origin;
}
void Runtime::setContentScale(double scale) {
    impl_->options.contentScale = scale;
}

// Splits on both slash kinds and appends the remaining names to the base folder. Dropped ".."
// segments do not cancel the name before them: "/a/../b\c.png" becomes a/b/c.png under the base,
// and an empty path gives the base itself.
std::filesystem::path Runtime::resolve(std::string_view path, BaseDir base) const {
    std::filesystem::path out = impl_->dirs[static_cast<int>(base)];
    std::size_t i = 0;
    // With <=, a path ending in a separator takes one more pass on an empty segment, which is
    // skipped; substr accepts a start equal to the size.
    while (i <= path.size()) {
        std::size_t j = path.find_first_of("/\\", i);
        if (j == std::string_view::npos) j = path.size();
        std::string_view seg = path.substr(i, j - i);
        if (!seg.empty() && seg != "." && seg != "..") out /= std::string(seg);
        i = j + 1;
    }
    return out;
}

void Runtime::setBaseDirectory(BaseDir base, std::filesystem::path dir) {
    impl_->dirs[static_cast<int>(base)] = std::move(dir);
}

std::filesystem::path Runtime::baseDirectory(BaseDir base) const {
    return impl_->dirs[static_cast<int>(base)];
}
TextMeasurer& Runtime::textMeasurer() {
    return *impl_->options.textMeasurer;
}
ImageLoader& Runtime::imageLoader() {
    return *impl_->options.imageLoader;
}
void Runtime::setRenderer(std::shared_ptr<Renderer> renderer) {
    impl_->options.renderer = std::move(renderer);
}
const DrawList& Runtime::drawList() const {
    if (impl_->drawListStale) impl_->fillDrawList();
    return impl_->drawList;
}

std::mt19937_64& Runtime::random() {
    return impl_->rng;
}
std::uint64_t Runtime::seed() const {
    return impl_->options.seed;
}

// --- listeners ---

namespace {

// An empty function yields 0, an id no listener gets. Ids come from one counter shared by all the
// listener lists, which is why removeListener needs no list name.
template <class F>
ListenerId addTo(RuntimeImpl& m, std::vector<RtListener<F>>& list, F fn) {
    if (!fn) return 0;
    ListenerId id = m.newListenerId();
    list.push_back({id, std::make_shared<F>(std::move(fn)), true});
    return id;
}

// Reports success for a live match alone, so the || chain in removeListener stops at the list that
// held the id. An unknown or already removed id changes nothing.
template <class F>
bool markDead(std::vector<RtListener<F>>& list, ListenerId id) {
    for (auto& l : list)
        if (l.id == id && l.live) {
            l.live = false;
            return true;
        }
    return false;
}

}  // namespace

ListenerId Runtime::addTouchListener(TouchListener fn) {
    return addTo(*impl_, impl_->touchListeners, std::move(fn));
}
ListenerId Runtime::addTapListener(TapListener fn) {
    return addTo(*impl_, impl_->tapListeners, std::move(fn));
}
ListenerId Runtime::addKeyListener(KeyListener fn) {
    return addTo(*impl_, impl_->keyListeners, std::move(fn));
}
ListenerId Runtime::addKeyFilter(KeyListener fn) {
    return addTo(*impl_, impl_->keyFilters, std::move(fn));
}
ListenerId Runtime::addApplicationListener(ApplicationListener fn) {
    return addTo(*impl_, impl_->appListeners, std::move(fn));
}
ListenerId Runtime::addEnterFrameListener(EnterFrameListener fn) {
    return addTo(*impl_, impl_->enterFrameListeners, std::move(fn));
}
ListenerId Runtime::addUnhandledErrorListener(UnhandledErrorListener fn) {
    return addTo(*impl_, impl_->errorListeners, std::move(fn));
}

void Runtime::removeListener(ListenerId id) {
    RuntimeImpl& m = *impl_;
    markDead(m.touchListeners, id) || markDead(m.tapListeners, id) ||
        markDead(m.keyListeners, id) || markDead(m.keyFilters, id) ||
        markDead(m.appListeners, id) || markDead(m.enterFrameListeners, id) ||
        markDead(m.errorListeners, id);
}

void RuntimeImpl::runEnterFrame() {
    EnterFrameEvent ev{self.mstime(), frame};
    // The count is taken up front, so a listener added during the pass first runs next frame. One
    // removed by an earlier listener in the same pass is skipped.
    const std::size_t n = enterFrameListeners.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!enterFrameListeners[i].live) continue;
        // This copy keeps the callable alive and in place if the callback adds a listener and the
        // vector reallocates.
        std::shared_ptr<EnterFrameListener> fn = enterFrameListeners[i].fn;
        self.guarded("enterFrame listener", [&] { (*fn)(ev); });
    }
}

// --- error boundary ---

void Runtime::guard(const char* where, const std::function<void()>& fn) {
    guarded(where, fn);
}

void Runtime::reportError(const char* where, const std::string& message) {
    RuntimeImpl& m = *impl_;
    UnhandledErrorEvent ev;
    ev.message = message;
    ev.stackTrace = std::string("in ") + where + "\n";
    void* frames[32];
    // When called from guarded, the stack has already unwound to the catch block, so the trace
    // shows where the error was caught, not where it was thrown. The printing loop starts at 1 to
    // leave out this function's own frame.
    int n = backtrace(frames, 32);
    if (char** names = backtrace_symbols(frames, n)) {
        for (int i = 1; i < n; ++i) ev.stackTrace += std::string("  ") + names[i] + "\n";
        // backtrace_symbols returns a single allocated block, so the strings in it are not freed
        // one by one.
        std::free(names);
    }
    if (m.reportingError) {
        // An error inside an error listener is not reported again, or it would recurse.
        std::fprintf(stderr, "unhandled error in error listener: %s\n", message.c_str());
        return;
    }
    m.reportingError = true;
    bool handled = false;
    const std::size_t count = m.errorListeners.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (!m.errorListeners[i].live) continue;
        std::shared_ptr<UnhandledErrorListener> fn = m.errorListeners[i].fn;
        try {
            // The call stands left of || so that later listeners still run after one has returned
            // true.
            handled = (*fn)(ev) || handled;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "unhandled error in error listener: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "unhandled error in error listener\n");
        }
    }
    m.reportingError = false;
    if (!handled)
        std::fprintf(stderr, "unhandled error: %s\n%s", message.c_str(), ev.stackTrace.c_str());
}

// --- frame hooks ---

FrameHookId Runtime::addFrameHook(FramePhase phase, FrameHook hook) {
    RuntimeImpl& m = *impl_;
    if (!hook) return 0;
    // Hook ids have their own counter, so a hook id can equal a listener id; each must go to its
    // own remove call.
    FrameHookId id = m.nextHookId++;
    m.hooks.push_back({id, phase, std::make_shared<FrameHook>(std::move(hook)), true});
    return id;
}

void Runtime::removeFrameHook(FrameHookId id) {
    for (auto& h : impl_->hooks)
        if (h.id == id) h.live = false;
}

void RuntimeImpl::runHooks(FramePhase phase) {
    if (hooks.empty()) return;
    // A hook added during this pass for the same phase waits for the next frame, but one added for
    // a later phase still runs in this frame.
    const std::size_t n = hooks.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!hooks[i].live || hooks[i].phase != phase) continue;
        std::shared_ptr<FrameHook> fn = hooks[i].fn;
        self.guarded("frame hook", [&] { (*fn)(); });
    }
}

// --- release ---

void RuntimeImpl::bury(std::shared_ptr<DisplayObject> obj) {
    // The flag makes the next release sweep timers and transitions too. Holding the pointer keeps
    // the object alive until then, even if its own callback removed it.
    anyRemoved = true;
    graveyard.push_back(std::move(obj));
}

void RuntimeImpl::release() {
    auto compact = [](auto& list) { std::erase_if(list, [](const auto& l) { return !l.live; }); };
    compact(touchListeners);
    compact(tapListeners);
    compact(keyListeners);
    compact(keyFilters);
    compact(appListeners);
    compact(enterFrameListeners);
    compact(errorListeners);
    compact(hooks);
    if (!anyRemoved) return;
    // Cleared before the sweep, so a removal caused by the sweep itself sets it again and the next
    // release checks timers and transitions once more.
    anyRemoved = false;
    // Timers and transitions of removed objects may hold captures that keep objects alive;
    // drop them now rather than when they would next have run.
    for (std::uint32_t i = 0; i < timers.size(); ++i) {
        TimerSlot& t = timers[i];
        // hasOwner is needed because a timer without an owner also has an expired weak_ptr. The
        // expired test must come first, since ownerRaw dangles once the owner is gone.
        if (t.live && t.hasOwner && (t.owner.expired() || t.ownerRaw->isRemoved())) finishTimer(i);
    }
    // The runtime's teardown has already dropped every target.
    for (const auto& [slot, gen] : transitionOrder) {
        TransitionSlot& t = transitions[slot];
        // Slots are reused, so an order entry counts only while its generation matches: entry (3,
        // 1) is stale once slot 3 holds generation 2.
        if (t.live && t.gen == gen && (!t.target || t.target->isRemoved())) finishTransition(slot);
    }
    std::erase_if(transitionOrder, [&](const auto& e) {
        const TransitionSlot& t = transitions[e.first];
        return !t.live || t.gen != e.second;
    });
    // Freeing may run destructors that remove more objects; take the list as it stands.
    while (!graveyard.empty()) {
        // After the swap, objects buried by destructors go into the other vector and not the one
        // being cleared; the loop repeats until none are added.
        graveyardWork.swap(graveyard);
        // Dropping listeners and children first breaks cycles, such as a listener that captures
        // its own object, which would otherwise keep it from being freed.
        for (auto& d : graveyardWork) strip(*d);
        graveyardWork.clear();
    }
}

void RuntimeImpl::strip(DisplayObject& o) {
    o.touchListeners_.clear();
    o.tapListeners_.clear();
    if (o.type() == NodeType::Sprite) static_cast<Sprite&>(o).listeners_.clear();
    if (o.type() == NodeType::Group) {
        auto& g = static_cast<Group&>(o);
        for (auto& c : g.children_) {
            // A child held elsewhere can outlive this group, so its parent link is cleared before
            // the group lets go.
            c->parent_ = nullptr;
            strip(*c);
        }
        g.children_.clear();
    }
}

}  // namespace platform
