#pragma once
// Internal state of the runtime, shared by the implementation files. Not a public header.
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/runtime.h"
#include "platform/sprite.h"

namespace platform {

struct TimerSlot {
    std::uint32_t gen = 1;
    bool live = false;  // made and not cancelled/finished
    bool paused = false;
    double delay = 0;
    double due = 0;
    double remaining = 0;  // kept while paused
    int iterations = 1;
    int count = 0;
    std::int64_t minFrame = 0;  // first frame that may fire it
    std::uint64_t seq = 0;      // creation order
    std::uint32_t version = 0;  // bumps when the schedule changes; stale heap entries skip
    bool hasOwner = false;
    std::weak_ptr<DisplayObject> owner;
    const DisplayObject* ownerRaw = nullptr;  // valid while `owner` has not expired
    TimerListener fn;
};

struct TimerEntry {
    double due;
    std::uint64_t seq;
    std::uint32_t slot;
    std::uint32_t version;
};

struct TransitionSlot {
    std::uint32_t gen = 1;
    bool live = false;
    bool paused = false;
    bool started = false;
    std::shared_ptr<DisplayObject> target;
    TransitionParams params;
    double createdAt = 0;
    double startAt = 0;  // createdAt + delay
    double pausedAt = 0;
    double pausedTotal = 0;
    std::int64_t minFrame = 0;
    double lastFraction = 0;
    struct Channel {
        Property prop;
        double from;
        double to;
    };
    std::array<Channel, 10> channels{};
    int numChannels = 0;
};

template <class F>
struct RtListener {
    ListenerId id;
    std::shared_ptr<F> fn;
    bool live;
};

struct PendingInput {
    enum Kind { Touch, Tap, Key, App } kind = Touch;
    TouchInput touch;
    double x = 0, y = 0;
    KeyEvent key;
    ApplicationEventType app = ApplicationEventType::Start;
    bool sceneOnly = false;  // a cancel for the scene's objects, past whatever covers them now
};

struct TouchState {
    TouchId id;
    double xStart, yStart;
    std::int64_t startTime;
    bool active;
    double lastX = 0, lastY = 0;
};

struct RuntimeImpl {
    explicit RuntimeImpl(Runtime& owner) : self(owner) {}
    Runtime& self;
    RuntimeOptions options;
    std::shared_ptr<Clock> clock;
    VirtualClock* vclock = nullptr;
    double pendingAdvance = 0;
    double now = 0;
    std::int64_t frame = 0;
    bool inFrame = false;
    std::mt19937_64 rng;
    std::shared_ptr<Group> stage;
    Point screenOrigin;
    std::shared_ptr<Group> overlay;
    std::array<std::filesystem::path, 4> dirs;
    DrawList drawList;
    // With no renderer nothing paints the list, so a frame only marks it out of date and the
    // first reader builds it.
    bool drawListStale = false;
    void fillDrawList();
    DisplayMetrics metrics;
    ListenerId nextListenerId = 1;

    // timers
    std::vector<TimerSlot> timers;
    std::vector<std::uint32_t> freeTimers;
    std::vector<TimerEntry> timerHeap;
    std::vector<TimerEntry> timerDeferred;
    std::uint64_t timerSeq = 0;
    std::size_t liveTimers = 0;

    // transitions
    std::vector<TransitionSlot> transitions;
    std::vector<std::uint32_t> freeTransitions;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> transitionOrder;  // slot, generation
    std::size_t liveTransitions = 0;

    // sprites: every live sprite, by slot
    std::vector<Sprite*> sprites;
    std::vector<std::shared_ptr<Sprite>> spriteSnapshot;

    // removed objects waiting for the release phase
    std::vector<std::shared_ptr<DisplayObject>> graveyard;
    std::vector<std::shared_ptr<DisplayObject>> graveyardWork;
    bool anyRemoved = false;

    // input
    std::vector<PendingInput> input;
    std::vector<PendingInput> inputSnapshot;
    std::vector<TouchState> touches;
    std::vector<TouchId> cancelledTouches;  // their later moves and release are dropped
    std::vector<std::pair<TouchId, std::weak_ptr<DisplayObject>>> focus;
    std::weak_ptr<DisplayObject> focusAll;
    bool hasFocusAll = false;
    std::vector<std::shared_ptr<DisplayObject>> hitBuffer;
    std::vector<std::shared_ptr<DisplayObject>> tapBuffer;
    double lastTapX = 0, lastTapY = 0;
    std::int64_t lastTapTime = -100000;
    int tapCount = 0;

    // runtime listeners
    std::vector<RtListener<TouchListener>> touchListeners;
    std::vector<RtListener<TapListener>> tapListeners;
    std::vector<RtListener<KeyListener>> keyListeners;
    std::vector<RtListener<KeyListener>> keyFilters;
    std::vector<RtListener<ApplicationListener>> appListeners;
    std::vector<RtListener<EnterFrameListener>> enterFrameListeners;
    std::vector<RtListener<UnhandledErrorListener>> errorListeners;
    bool reportingError = false;

    // frame hooks per phase
    struct Hook {
        FrameHookId id;
        FramePhase phase;
        std::shared_ptr<FrameHook> fn;
        bool live;
    };
    std::vector<Hook> hooks;
    FrameHookId nextHookId = 1;
    int hookDepth = 0;

    // phases (implemented in the matching .cpp files)
    void runHooks(FramePhase phase);
    void dispatchInput();
    void dispatchTap(double x, double y, std::int64_t t);
    void runTimers();
    void runTransitions();
    void runSprites();
    void runEnterFrame();
    void release();
    void draw();

    TimerSlot* timer(const TimerHandle& h);
    TransitionSlot* transition(const TransitionHandle& h);
    static TimerHandle makeTimerHandle(Runtime* rt, std::uint32_t slot, std::uint32_t gen) {
        return TimerHandle(rt, rt->serial(), slot, gen);
    }
    static TransitionHandle makeTransitionHandle(Runtime* rt, std::uint32_t slot,
                                                 std::uint32_t gen) {
        return TransitionHandle(rt, rt->serial(), slot, gen);
    }
    void pushTimer(std::uint32_t slot);
    void finishTimer(std::uint32_t slot);
    void finishTransition(std::uint32_t slot);
    void registerSprite(Sprite& s);
    void unregisterSprite(Sprite& s);
    void detachSprites();
    void bury(std::shared_ptr<DisplayObject> obj);
    static void strip(DisplayObject& o);
    // What a hit walk collects: every hit node; only the hit nodes that listen (a dispatch,
    // which calls nothing else, so branches without a listening node are skipped); or nothing,
    // answering only whether anything is hit.
    enum class HitWalk { All, Listening, Any };
    // Hits under a point, front to back: the overlay first, then the stage.
    void collectRootHits(double x, double y, std::vector<std::shared_ptr<DisplayObject>>& out,
                         bool sceneOnly = false, HitWalk walk = HitWalk::All);
    void collectDraw(const DisplayObject& obj, const Affine& parentTransform, double alpha,
                     Color tint, int mask);
    // Whether `obj` is hit (a group: any of its children). In a Listening walk the answer is
    // exact only when `needHit` is set: an ancestor that listens still needs it.
    bool collectHits(const std::shared_ptr<DisplayObject>& obj, const Affine& parentTransform,
                     double px, double py, std::vector<std::shared_ptr<DisplayObject>>& out,
                     HitWalk walk = HitWalk::All, bool needHit = true);
    ListenerId newListenerId() { return nextListenerId++; }
};

}  // namespace platform
